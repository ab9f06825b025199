/*
 * Does the board's arithmetic without any drawing: squares to pixels and back, plus the shapes of
 * marks, lamps, arrows and clocks. A square packs rank and file as rank << 4 | file, with files 3
 * to 11 and ranks 3 to 12 on the board, so 0 can stand for no square. SquareColumnRow and
 * SquareAtColumnRow are inverses for both orientations, and the pixel functions build on them with
 * a shared offset.
 */
#include "board_geometry.h"

#include <cmath>

namespace {

constexpr BoardSkinRow kSkinRows[kBoardSkinCount] = {
    {"small", 42, 26, 5},
    {"medium", 56, 40, 6},
    {"large", 72, 54, 7},
};

// Rounds towards minus infinity, where plain division rounds towards zero. A point one pixel left
// of the grid gives -1 / 40 = -1, not column 0, and so is rejected.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

const BoardSkinRow& BoardSkin(int size)
{
    // An unknown size falls back to the first row, so the lookup stays in range.
    if (size < 0 || size >= kBoardSkinCount) size = 0;
    return kSkinRows[size];
}

// Puts the piece's centre on origin: with origin 30, cell 40 and piece 36 the offset is 30 + 2 -
// 20 = 12, and the piece spans 12 to 48.
int BoardOffset(const BoardGeometry& g) { return g.origin + (g.cell - g.pieceSize) / 2 - g.cell / 2; }

int BoardArrowAnchor(const BoardGeometry& g) { return g.origin + (g.cell - g.pieceSize) / 2; }

BoardPoint SquareColumnRow(int square, bool flipped)
{
    const int file = square & 15, rank = square >> 4;
    if (flipped) return {11 - file, rank - 3};
    return {file - 3, 12 - rank};
}

// Column 0, row 0 is file 3, rank 12 (0xC3), or file 11, rank 3 (0x3B) when flipped.
int SquareAtColumnRow(int column, int row, bool flipped)
{
    if (column < 0 || column > 8 || row < 0 || row > 9) return 0;
    const int file = flipped ? 11 - column : column + 3;
    const int rank = flipped ? row + 3 : 12 - row;
    return rank << 4 | file;
}

BoardRect PieceBox(const BoardGeometry& g, int square, bool flipped)
{
    const BoardPoint cr = SquareColumnRow(square, flipped);
    const int off = BoardOffset(g);
    const int left = cr.x * g.cell + off, top = cr.y * g.cell + off;
    return {left, top, left + g.pieceSize, top + g.pieceSize};
}

// Shares its top-left corner with PieceBox but is sized by the cell, less 2 pixels.
BoardRect MarkBox(const BoardGeometry& g, int square, bool flipped)
{
    const BoardPoint cr = SquareColumnRow(square, flipped);
    const int off = BoardOffset(g);
    const int left = cr.x * g.cell + off, top = cr.y * g.cell + off;
    return {left, top, left + g.cell - 2, top + g.cell - 2};
}

int SquareAtPoint(const BoardGeometry& g, int x, int y, bool flipped)
{
    // The cell is 0 until a skin has loaded; this avoids dividing by it.
    if (g.cell <= 0) return 0;
    const int off = BoardOffset(g);
    return SquareAtColumnRow(FloorDiv(x - off, g.cell), FloorDiv(y - off, g.cell), flipped);
}

SelectionMarkStyle SelectionMarkStyleFor(const BoardRect& box)
{
    const int len = (box.right - box.left) / 4;
    const int pen = len > 12 ? 4 : len > 8 ? 3 : 2;
    return {len, pen};
}

// The middle point of each stroke is the box corner, so one polyline draws both arms.
std::array<std::array<BoardPoint, 3>, 4> SelectionMarkStrokes(const BoardRect& b)
{
    const int L = SelectionMarkStyleFor(b).length;
    return {{
        {{{b.left + L, b.top}, {b.left, b.top}, {b.left, b.top + L}}},
        {{{b.right - L, b.top}, {b.right, b.top}, {b.right, b.top + L}}},
        {{{b.left + L, b.bottom}, {b.left, b.bottom}, {b.left, b.bottom - L}}},
        {{{b.right - L, b.bottom}, {b.right, b.bottom}, {b.right, b.bottom - L}}},
    }};
}

// The order is top pair, then bottom pair, which PaintBoard relies on. The 22 is a 16-pixel lamp
// plus a 6-pixel margin.
std::array<BoardPoint, 4> LampPositions(int w, int h)
{
    return {{{6, 6}, {w - 22, 6}, {6, h - 22}, {w - 22, h - 22}}};
}

bool TopLampsLit(int sideToMove, bool flipped)
{
    const int topSide = flipped ? 0 : 1;
    return sideToMove == topSide;
}

int PieceImageIndex(int piece)
{
    // PaintBoard uses the result as an array index without checking for -1, so its loop has to
    // stay within 16 to 47.
    if (piece < 16 || piece > 47) return -1;
    return PieceTypeTable[piece];
}

bool MoveArrowIsRed(const CBoardState& board, MoveCode move)
{
    const int piece = board.squares[MoveSrc(move)];
    return piece >= 16 && piece <= 31;
}

std::optional<ArrowPolygon> MoveArrowPolygon(const BoardGeometry& g, int arrowWidth, const CBoardState& board,
                                             MoveCode move, bool flipped)
{
    if (move == 0) return std::nullopt;
    const int src = MoveSrc(move), dst = MoveDst(move);
    const int anchor = BoardArrowAnchor(g);
    const BoardPoint s = SquareColumnRow(src, flipped), d = SquareColumnRow(dst, flipped);
    const int x1 = s.x * g.cell + anchor, y1 = s.y * g.cell + anchor;
    int x2 = d.x * g.cell + anchor, y2 = d.y * g.cell + anchor;
    const int srcFile = src & 15, srcRank = src >> 4, dstFile = dst & 15, dstRank = dst >> 4;
    const int piece = board.squares[src];
    const bool knight = PieceImageIndex(piece) % 7 == 3;
    if (srcFile != dstFile && srcRank != dstRank && !knight) {
        y2 += 1;
        if (dstFile > srcFile) x2 += 1;
    }
    const int dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
    // Both points on one spot (an engine line saying "a0a0"): no direction, no arrow.
    if (len == 0.0) return std::nullopt;
    const double t = arrowWidth;
    // (a, -b) is the arrow's direction turned a right angle and scaled to arrowWidth. The shaft is
    // two widths across, the head four across and two long. Straight down with width 4, a = 4 and
    // b = 0: the shaft runs x1 - 4 to x1 + 4, and the head starts 8 above the tip, reaching 8 to
    // each side.
    const int a = static_cast<int>(dy * t / len);
    const int b = static_cast<int>(dx * t / len);
    const int c = static_cast<int>(x2 - 2 * t * dx / len);
    const int e = static_cast<int>(y2 - 2 * t * dy / len);
    return ArrowPolygon{{
        {x1 - a, y1 + b},
        {x1 + a, y1 - b},
        {c + a, e - b},
        {c + 2 * a, e - 2 * b},
        {x2, y2},
        {c - 2 * a, e + 2 * b},
        {c - a, e + b},
    }};
}

std::array<MoveCode, 2> ChooseArrowMoves(const CBoardState& board, MoveCode pv0, MoveCode pv1, MoveCode pondered)
{
    // A pondered move counts only if its source square is occupied on the shown board; it then
    // pushes out pv1. Entries of 0 are skipped by PaintBoard.
    if (pondered != 0 && board.squares[MoveSrc(pondered)] != 0) return {pondered, pv0};
    return {pv0, pv1};
}

BoardViewLayout BoardViewLayoutFor(int W, int H)
{
    BoardViewLayout l;
    l.redClock = {W / 2 - 120, H + 10, W / 2 - 8, H + 31};
    l.blackClock = {W / 2 + 8, H + 10, W / 2 + 120, H + 31};
    // Each bar: its clock's rectangle shrunk by 21 * 4 / 9 on both sides
    // vertically, then moved down by its own height plus 10.
    auto bar = [](const BoardRect& clock) {
        // For a clock from H + 10 to H + 31, shrink is 9 and the bar is 3 high; moving down 13
        // puts it at H + 32 to H + 35, just under the clock.
        const int shrink = clock.Height() * 4 / 9;
        BoardRect r{clock.left, clock.top + shrink, clock.right, clock.bottom - shrink};
        const int down = r.Height() + 10;
        r.top += down;
        r.bottom += down;
        return r;
    };
    l.redBar = bar(l.redClock);
    l.blackBar = bar(l.blackClock);
    return l;
}
