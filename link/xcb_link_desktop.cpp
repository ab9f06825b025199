// The connector's desktop on the link's X connection.
#include "link_desktop.h"

#include "book_trace.h"
#include "client_window.h"
#include "x_display.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The right and bottom edges are exclusive: in a 270 x 300 window, x = 269 is inside and x = 270
// is not. A window whose geometry cannot be read counts as containing no point, so callers need no
// separate existence check.
bool InsideWindow(LinkWindow window, LinkPoint p)
{
    LinkRect rect{};
    return LinkWindowGeometry(window, rect) && p.x >= 0 && p.y >= 0 && p.x < rect.width && p.y < rect.height;
}

// Holds no state of its own: the own window is set through a free function of the link's display
// layer, so two instances would share it and the last one set applies.
class CXcbLinkDesktop final : public ILinkDesktop {
public:
    explicit CXcbLinkDesktop(LinkWindow ownWindow) { SetLinkOwnWindow(ownWindow); }

    void SetOwnWindow(LinkWindow window) override { SetLinkOwnWindow(window); }

    bool FindClient(const LinkScheme& scheme, LinkClientWindows& out) override
    {
        // Filled locally first, so that out keeps its previous contents when no client is found.
        LinkClientWindows found;
        found.board = FindClientWindow(scheme, &found.top, &found.start, &found.join);
        if (found.board == 0) return false;
        out = found;
        return true;
    }

    bool WindowExists(LinkWindow window) override { return LinkWindowExists(window); }

    bool ReadCells(const LinkScheme& scheme, LinkWindow board, int cells[90]) override
    {
        return ReadScreenBoard(cells, scheme, board);
    }

    LinkWindow FindPopup(LinkWindow top) override { return LinkFindPopup(top); }
    void ClosePopup(LinkWindow popup) override { LinkClosePopup(popup); }
    bool ButtonViewable(LinkWindow button) override { return LinkWindowViewable(button); }
    std::string WindowTitle(LinkWindow window) override { return LinkWindowTitle(window); }

    void ClickButton(LinkWindow button) override
    {
        LinkRect rect{};
        if (!LinkWindowGeometry(button, rect)) return;
        // The click point is relative to the button itself, so only the size is used and not
        // rect.x or rect.y. A 75 x 23 button is clicked at (37, 11).
        LinkSyntheticClick(button, {rect.width / 2, rect.height / 2}, false);
    }

    void Raise(LinkWindow top) override { LinkRaiseWindow(top); }

    bool PointOverBoard(LinkWindow board, LinkPoint point) override
    {
        LinkPoint screen{};
        if (!InsideWindow(board, point) || !LinkTranslatePoint(board, LinkRootWindow(), point, screen)) return false;
        // The deepest window at the point must be the board itself, so a child window of the board
        // lying there gives false, just like another program's window on top.
        return LinkWindowAt(screen) == board;
    }

    bool ClickPoints(LinkWindow board, LinkPoint from, LinkPoint to, int mode,
                     const std::function<bool()>& goOn) override
    {
        // Both ends are tested before anything is clicked, so a bad destination cannot leave a
        // piece picked up on the client's board.
        if (!InsideWindow(board, from) || !InsideWindow(board, to)) {
            DebugTrace("CConnector::RealSendMove: a point lies outside the board window\n");
            return false;
        }
        switch (mode) {
        case LINK_SEND_HX: {
            // Each send is checked; a failed one is written down and the sequence goes on.
            const int failed = LinkSyntheticClick(board, from, true) | LinkSyntheticClick(board, to, true) << 2;
            static const char* const kLines[4] = {"CConnector::RealSendMove 1\n", "CConnector::RealSendMove 2\n",
                                                  "CConnector::RealSendMove 3\n", "CConnector::RealSendMove 4\n"};
            for (int i = 0; i < 4; ++i)
                if (failed & (1 << i)) DebugTrace(kLines[i]);
            return failed == 0;
        }
        case LINK_SEND_QQ:
            LinkSyntheticClick(board, from, false);
            LinkSyntheticClick(board, to, false);
            // The sends are unchecked, so true means only that both clicks were issued.
            return true;
        case LINK_SEND_DRAG: {
            // Click by click, each confirmed; a run that stops is clicked
            // again by the connector's resend.
            const LinkPoint points[2] = {from, to};
            const LinkClicksResult r = LinkRealClicks(board, points, 2, kLinkClickStepMs, [&](int ms) {
                Pause(ms);
                // Asked after the pause, so goOn sees whatever the event loop changed meanwhile.
                // An empty goOn never stops the run.
                return !goOn || goOn();
            });
            if (r.end == LinkClickEnd::Done) return true;
            const std::string line = "CConnector::RealSendMove: " + std::to_string(r.clicked) + " of 2 clicks, " +
                                     LinkClickEndText(r.end) + "\n";
            DebugTrace(line.c_str());
            return false;
        }
        default:
            return false;
        }
    }

    // On the program's own thread the wait runs the event loop, so the
    // window goes on painting and answering while a send waits.
    void Pause(int ms) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application, or on another thread, a plain sleep does not hold up the
        // program's event handling.
        if (!app || QThread::currentThread() != app->thread()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        QEventLoop loop;
        // The loop is the timer's context object, so the quit runs on this thread once exec() is
        // processing events.
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

} // namespace

std::unique_ptr<ILinkDesktop> MakeXcbLinkDesktop(LinkWindow ownWindow)
{
    return std::make_unique<CXcbLinkDesktop>(ownWindow);
}
