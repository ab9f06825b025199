/*
 * Stands in for a real desktop by answering connector calls from plain fields that a test sets,
 * and by recording what the connector does. Present supplies the client windows and Show fills the
 * cells that ReadCells later copies out. Clicks go into a list and then to a callback, where a
 * test can change the board. PointToSquare undoes Show's layout, turning click points back into
 * squares.
 */
#include "fake_link_desktop.h"

#include "board.h"
#include "x_display.h"

#include <algorithm>

CFakeLinkDesktop::CFakeLinkDesktop() { std::fill(std::begin(cells), std::end(cells), -1); }

void CFakeLinkDesktop::Present(LinkWindow start, LinkWindow join)
{
    present = true;
    windows.start = start;
    windows.join = join;
    // Buttons start hidden, so ButtonViewable stays false until the test sets their entry to true.
    if (start) viewable[start] = false;
    if (join) viewable[join] = false;
}

void CFakeLinkDesktop::Show(const char* fen, int flip)
{
    CBoardState b;
    // Clearing comes before parsing, so a rejected FEN leaves an empty board, not the previous
    // position.
    std::fill(std::begin(cells), std::end(cells), -1);
    if (!BoardFromFen(b, fen, FenOptions{false})) return;
    for (int y = 3; y <= 12; ++y)
        for (int x = 3; x <= 11; ++x) {
            const int piece = b.squares[y << 4 | x];
            if (piece < 16) continue;
            // Row 0 is the top of the display. Unflipped, square x 5, y 11 lands in row 1, column
            // 2, which is cell 11.
            const int row = flip ? y - 3 : 12 - y;
            const int column = flip ? 11 - x : x - 3;
            cells[row * 9 + column] = PieceTypeTable[piece];
        }
}

int CFakeLinkDesktop::PointToSquare(const LinkScheme& s, LinkPoint p, int flip)
{
    if (s.cellSize <= 0) return 0;
    const int dx = p.x - s.boardX;
    const int dy = p.y - s.boardY;
    // Only exact grid points count; a click one pixel off gives 0.
    if (dx < 0 || dy < 0 || dx % s.cellSize || dy % s.cellSize) return 0;
    int column = dx / s.cellSize;
    int row = dy / s.cellSize;
    if (column > 8 || row > 9) return 0;
    if (flip) column = 8 - column;
    else row = 9 - row;
    // With the board at (10, 10), cell 40 and no flip, point (90, 50) gives column 2, row 8, so
    // 0xB5. Real squares start at 0x33, which leaves 0 free to mean none.
    return (row + 3) << 4 | (column + 3);
}

bool CFakeLinkDesktop::FindClient(const LinkScheme& scheme, LinkClientWindows& out)
{
    ++finds;
    if (!present || LinkSchemeKeywords(scheme).empty()) return false;
    out = windows;
    // Only the caller's copy loses its buttons; the stored windows keep them.
    if (!scheme.autoJoin) out.start = out.join = 0;
    return true;
}

bool CFakeLinkDesktop::WindowExists(LinkWindow window) { return present && boardExists && window == windows.board; }

bool CFakeLinkDesktop::ReadCells(const LinkScheme&, LinkWindow board, int out[90])
{
    ++reads;
    if (readFails || board != windows.board) return false;
    std::copy(std::begin(cells), std::end(cells), out);
    return true;
}

LinkWindow CFakeLinkDesktop::FindPopup(LinkWindow top) { return top == windows.top ? popup : 0; }

void CFakeLinkDesktop::ClosePopup(LinkWindow window)
{
    closedPopups.push_back(window);
    if (window == popup) popup = 0;
}

bool CFakeLinkDesktop::ButtonViewable(LinkWindow button)
{
    auto it = viewable.find(button);
    return it != viewable.end() && it->second;
}

std::string CFakeLinkDesktop::WindowTitle(LinkWindow window)
{
    auto it = titles.find(window);
    return it == titles.end() ? std::string() : it->second;
}

void CFakeLinkDesktop::ClickButton(LinkWindow button) { buttonClicks.push_back(button); }

void CFakeLinkDesktop::Raise(LinkWindow)
{
    ++raises;
    if (raiseUncovers) covered = false;
}

bool CFakeLinkDesktop::PointOverBoard(LinkWindow board, LinkPoint) { return board == windows.board && !covered; }

bool CFakeLinkDesktop::ClickPoints(LinkWindow board, LinkPoint from, LinkPoint to, int mode,
                                   const std::function<bool()>& goOn)
{
    for (int i = 0; clickWaits && i < 2; ++i) {
        Pause(kLinkClickStepMs);
        // Asked after the pause, so whatever onPause changed can still stop the press.
        if (goOn && !goOn()) return false;
        ++presses;
    }
    clicks.push_back({board, from, to, mode});
    if (onClick) onClick(clicks.back());
    return true;
}

void CFakeLinkDesktop::Pause(int ms)
{
    pausedMs += ms;
    if (onPause) onPause(ms);
}

LinkScheme FakeLinkScheme(const char* name, int sendMode)
{
    LinkScheme s{};
    SetFieldText(s.name, sizeof s.name, name);
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, "Fake");
    s.boardX = 10;
    s.boardY = 10;
    s.cellSize = 40;
    s.sendMode = static_cast<std::uint8_t>(sendMode);
    for (int k = 0; k < 14; ++k) s.pieceSignature[k] = 0x1000u + static_cast<unsigned>(k);
    return s;
}
