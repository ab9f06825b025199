// Shared pieces of the link's tests on the X display: the linkclient
// program as a child process (a client's board, or a logger window that
// must never be clicked), another program moving the pointer, a window
// manager for a test's length, the pointer put somewhere, a scheme
// calibrated on a client's board, and a player standing in for the main
// window.
#pragma once

#include "board.h"
#include "client_window.h"
#include "connector.h"
#include "link_board.h"
#include "link_scheme.h"
#include "messages.h"
#include "movegen.h"
#include "test_patience.h"
#include "test_window_manager.h"
#include "x_display.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>

namespace lx {

using testpatience::CLoadGauge;
using testpatience::kPatienceMs;

inline QCoreApplication* App()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "link_xtests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return qApp;
}

// A helper program ends with the test program, also when a time-out kills it.
inline void EndWithParent(QProcess& p)
{
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Runs the event loop until pred holds or ms pass; returns pred's last answer.
inline bool WaitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// A round trip on the link's own connection: the X server has done all the
// link asked of it before.
inline bool LinkRoundTrip()
{
    LinkPoint ignored{};
    return LinkPointerPosition(ignored);
}

// Waits until no other program holds the pointer: a grab of our own, on a
// connection of its own, succeeds (and is let go at once).
inline bool WaitPointerFree(int ms)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const bool free = WaitFor(
        [&] {
            xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
                c, xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                nullptr);
            const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(r);
            if (ok) {
                // Let go, and known to be let go before anything else happens.
                xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            }
            return ok;
        },
        ms);
    xcb_disconnect(c);
    return free;
}

// linkclient, its window ids and geometry, and every line it printed.
class CLinkClientProcess {
public:
    struct Info {
        LinkWindow top = 0, board = 0, start = 0, join = 0;
        int cell = 0, originX = 0, originY = 0, offsetX = 0, offsetY = 0;
    };

    CLinkClientProcess() = default;
    ~CLinkClientProcess() { Kill(); }

    // Starts linkclient with args and waits until its window shows its
    // first picture (under a window manager, once the manager has mapped it).
    bool Start(const QStringList& args)
    {
        App();
        m_process.setProgram(KOV_LINKCLIENT);
        EndWithParent(m_process);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000)) return false;
        const std::string ready = WaitLine("ready ");
        if (ready.empty()) return false;
        std::istringstream in(ready.substr(6));
        std::string field;
        while (in >> field) {
            const std::size_t eq = field.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "top") m_info.top = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "board") m_info.board = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "start") m_info.start = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "join") m_info.join = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "cell") m_info.cell = std::stoi(value);
            else if (key == "origin") std::sscanf(value.c_str(), "%d,%d", &m_info.originX, &m_info.originY);
            else if (key == "offset") std::sscanf(value.c_str(), "%d,%d", &m_info.offsetX, &m_info.offsetY);
        }
        if (WaitLine("shown").empty() || !Sync()) return false;
        // Under a window manager: taken in as a top-level window (WM_STATE set).
        return WaitFor(
            [&] {
                const std::vector<LinkWindow> tops = LinkTopLevelWindows();
                return std::find(tops.begin(), tops.end(), m_info.top) != tops.end();
            },
            kPatienceMs);
    }
    // A logger window of w x h at (x, y): it writes down every click it gets.
    bool StartLogger(int x, int y, int w, int h, bool overrideRedirect = false)
    {
        QStringList args{"--logger", QString("%1,%2").arg(w).arg(h), "--pos", QString("%1,%2").arg(x).arg(y),
                         "--title", "LinkLogger"};
        if (overrideRedirect) args << "--override";
        return Start(args);
    }

    void Command(const std::string& line)
    {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(1000);
    }
    // Everything asked so far has reached the display.
    bool Sync()
    {
        const std::size_t before = Count("sync");
        Command("sync");
        return WaitFor([&] { return Count("sync") > before; }, kPatienceMs);
    }
    // True once the client has handled every event the X server held for it
    // (and what the link asked of the server before, when the caller made a
    // round trip on the link's connection first): one round trip of the
    // client's puts those events in its queue, and it handles its queue
    // before it reads its next command, the second "sync".
    bool Settled() { return Sync() && Sync(); }

    // Reads what the client printed.
    void Poll()
    {
        m_buffer += m_process.readAllStandardOutput().toStdString();
        std::size_t nl;
        while ((nl = m_buffer.find('\n')) != std::string::npos) {
            m_lines.push_back(m_buffer.substr(0, nl));
            m_buffer.erase(0, nl + 1);
        }
    }
    const std::vector<std::string>& Lines()
    {
        Poll();
        return m_lines;
    }
    std::size_t Count(const std::string& prefix)
    {
        std::size_t n = 0;
        for (const std::string& l : Lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // The first line starting with prefix printed after the first `skip` such lines.
    std::string WaitLine(const std::string& prefix, int ms = kPatienceMs, std::size_t skip = 0)
    {
        std::string found;
        WaitFor(
            [&] {
                std::size_t seen = 0;
                for (const std::string& l : Lines())
                    if (l.rfind(prefix, 0) == 0 && seen++ == skip) {
                        found = l;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    // The client's game record: every move it played or took, in order.
    std::vector<std::string> Moves()
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.rfind("move ", 0) == 0) out.push_back(l.substr(5, 4));
        return out;
    }
    // The FEN after the client's last move (or its last new game).
    std::string LastFen()
    {
        std::string fen;
        for (const std::string& l : Lines()) {
            if (l.rfind("new ", 0) == 0) fen = l.substr(4);
            if (l.rfind("move ", 0) == 0) {
                const std::string rest = l.substr(10);
                fen = rest.substr(0, rest.rfind(' '));
            }
        }
        return fen;
    }

    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    const Info& info() const { return m_info; }

private:
    QProcess m_process;
    Info m_info;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// Another program moving the pointer (XTest motions, as a mouse does) to a
// new place inside a rectangle every periodMs while the object lives.
class CPointerWanderer {
public:
    ~CPointerWanderer() { Stop(); }
    bool Start(int x, int y, int w, int h, int periodMs = 10)
    {
        App();
        m_process.setProgram(KOV_LINKCLIENT);
        EndWithParent(m_process);
        m_process.setArguments({"--wander", QString("%1,%2,%3,%4").arg(x).arg(y).arg(w).arg(h), "--period",
                                QString::number(periodMs)});
        m_process.start();
        if (!m_process.waitForStarted(5000)) return false;
        std::string out;
        return WaitFor(
            [&] {
                out += m_process.readAllStandardOutput().toStdString();
                return out.find("wandering") != std::string::npos;
            },
            kPatienceMs);
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
};

// Puts the real pointer at a point of the root window (on a connection of
// the test's own) and waits until it is there.
inline void ParkPointer(int x, int y)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    LinkPoint at{};
    EXPECT_TRUE(WaitFor([&] { return LinkPointerPosition(at) && at.x == x && at.y == y; }, kPatienceMs));
}

// A reparenting window manager (openbox) on the test's display while the
// object lives, started again when it does not come up or ends.
using CWindowManager = testwm::CWindowManager;

// A scheme for the client's board, calibrated the way the scheme manager
// does it: the sample block sits 4 pixels left of and 8 above each point,
// and the fourteen signatures come from the start position with red at the
// bottom.
inline LinkScheme CalibratedScheme(const CLinkClientProcess::Info& info, const std::string& keywords, int sendMode)
{
    LinkScheme s{};
    SetFieldText(s.name, sizeof s.name, "linkclient");
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, keywords);
    s.boardX = info.originX - 4;
    s.boardY = info.originY - 8;
    s.boardOffsetX = info.offsetX;
    s.boardOffsetY = info.offsetY;
    s.cellSize = info.cell;
    s.sendMode = static_cast<std::uint8_t>(sendMode);
    LinkPoint points[90];
    std::uint32_t grid[90];
    SchemeBlockPoints(s, points);
    EXPECT_TRUE(LinkReadBlockSignatures(info.board, points, 90, grid));
    StartGridSignatures(grid, s.pieceSignature);
    return s;
}

// linkclient's piece picture: a disc of 0.45 cell around the point, every
// pixel whose centre lies within it. True when the 8 x 16 sample block
// whose top-left corner is (dx, dy) from the point lies wholly on it.
inline bool BlockOnLinkclientPiece(int cell, int dx, int dy)
{
    const double radius = cell * 0.45;
    for (int y = dy; y < dy + kBlockHeight; ++y)
        for (int x = dx; x < dx + kBlockWidth; ++x)
            if (std::sqrt(double(x * x + y * y)) > radius) return false;
    return true;
}

// Drops of the finder over the top-left rook of a client of cell: block
// corners (dx, dy) from its point, step pixels apart, each with the pointer
// on the piece, and more drops off that grid.
struct DropGrid {
    int cell;
    int step;
    std::vector<LinkPoint> more;

    std::vector<LinkPoint> Drops() const
    {
        const double radius = cell * 0.45;
        const int reach = static_cast<int>(radius) / step * step;
        std::vector<LinkPoint> out;
        for (int dy = -reach; dy <= reach; dy += step)
            for (int dx = -reach; dx <= reach; dx += step)
                if (std::sqrt(double(dx * dx + dy * dy)) <= radius) out.push_back({dx, dy});
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }
};

// Positions that put every kind of piece on points of every surrounding
// (corners, edges, the river's banks, the palaces, the open board): the 32
// pieces scattered at seeded random points, each king inside its palace
// (red's at the bottom, so that the picture reads the right way up).
inline std::vector<std::string> ScatteredFens(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (int n = 0; n < count; ++n) {
        char grid[10][9];
        std::memset(grid, 0, sizeof grid);
        auto place = [&](char letter, int rowFrom, int rowTo, int colFrom, int colTo) {
            for (;;) {
                const int r = std::uniform_int_distribution<int>(rowFrom, rowTo)(rng);
                const int c = std::uniform_int_distribution<int>(colFrom, colTo)(rng);
                if (grid[r][c]) continue;
                grid[r][c] = letter;
                return;
            }
        };
        place('k', 0, 2, 3, 5);
        place('K', 7, 9, 3, 5);
        for (const char* pieces : {"aabbnnrrccppppp", "AABBNNRRCCPPPPP"})
            for (const char* p = pieces; *p; ++p) place(*p, 0, 9, 0, 8);
        std::string fen;
        for (int r = 0; r < 10; ++r) {
            int empty = 0;
            for (int c = 0; c < 9; ++c) {
                if (!grid[r][c]) {
                    ++empty;
                    continue;
                }
                if (empty) fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += grid[r][c];
            }
            if (empty) fen += static_cast<char>('0' + empty);
            fen += r < 9 ? "/" : " w";
        }
        out.push_back(fen);
    }
    return out;
}

// Drives the client (red at the bottom) through the scattered positions and
// then a seeded game of up to `plies` moves, and reads the board with every
// scheme after each step. Returns, per scheme, the first position it misread
// ("" when it read them all).
inline std::vector<std::string> MisreadPositions(CLinkClientProcess& client, const std::vector<LinkScheme>& schemes,
                                                 int plies = 30, unsigned seed = 3)
{
    std::vector<std::string> misread(schemes.size());
    auto readAll = [&](const std::string& fen, const std::string& what) {
        if (!client.Sync()) {
            ADD_FAILURE() << "the client did not answer";
            return;
        }
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            if (!misread[i].empty()) continue;
            CBoardState read;
            int flip = -1;
            const bool ok = ReadClientPosition(read, schemes[i], client.info().board, &flip);
            if (!ok || flip != 0 || BoardToFen(read).substr(0, fen.find(' ')) != fen.substr(0, fen.find(' ')))
                misread[i] = what + ": " + fen + " read as " + (ok ? BoardToFen(read) : std::string("nothing"));
        }
    };
    for (const std::string& fen : ScatteredFens(8, seed)) {
        client.Command("new " + fen);
        readAll(fen, "scattered");
    }
    client.Command("new");
    CBoardState game;
    BoardFromFen(game, StartFen);
    readAll(StartFen, "start");
    std::mt19937 rng(seed);
    for (int ply = 0; ply < plies; ++ply) {
        CMoveList list;
        GenerateLegalMoves(list, game);
        if (list.count == 0) break;
        const MoveCode m = list.moves[std::uniform_int_distribution<int>(0, list.count - 1)(rng)];
        BoardMakeMove(game, m);
        client.Command("move " + MoveToIccs(m));
        readAll(BoardToFen(game), "ply " + std::to_string(ply + 1) + " " + MoveToIccs(m));
    }
    return misread;
}

// Stands in for the main window: plays the side shown at the bottom with
// seeded random moves. Its first answer is given inside WM_LINK_MOVE, the
// others a little later, as an engine would.
class CPlayer : public QObject {
public:
    CConnector* connector = nullptr;
    CBoardState game{};
    std::vector<std::string> moves; // since the announced position
    std::vector<CMessage> messages;
    int side = -1;
    bool answeredInside = false;
    std::mt19937 rng{7};

    int Count(unsigned msg) const
    {
        int n = 0;
        for (const CMessage& m : messages) n += m.msg == msg;
        return n;
    }

    bool event(QEvent* e) override
    {
        if (e->type() != CMessageEvent::EventType()) return QObject::event(e);
        const CMessage m = static_cast<CMessageEvent*>(e)->message;
        messages.push_back(m);
        if (m.msg == WM_LINK_GAME_START) {
            BoardFromFen(game, m.text.c_str());
            moves.clear();
            side = static_cast<int>(m.lParam);
            if (game.side == side) QTimer::singleShot(20, this, [this] { Answer(); });
        } else if (m.msg == WM_LINK_MOVE) {
            const auto move = static_cast<MoveCode>(m.wParam);
            BoardMakeMove(game, move);
            moves.push_back(MoveToIccs(move));
            if (!answeredInside) {
                answeredInside = true;
                Answer();
            } else {
                QTimer::singleShot(20, this, [this] { Answer(); });
            }
        }
        e->accept();
        return true;
    }

    void Answer()
    {
        if (game.side != side || !connector || !connector->m_active) return;
        CMoveList list;
        GenerateLegalMoves(list, game);
        if (list.count == 0) return;
        const MoveCode move = list.moves[std::uniform_int_distribution<int>(0, list.count - 1)(rng)];
        BoardMakeMove(game, move);
        moves.push_back(MoveToIccs(move));
        connector->SendLinkMove(move);
    }
};

// The connector with a player standing in for the main window, scanning
// every 50 ms.
struct CLinkedPlayer {
    CPlayer player;
    CConnector link{&player, 0};
    CLinkedPlayer()
    {
        player.connector = &link;
        link.SetScanPeriod(50);
    }
};

// The board part of a FEN (without the side letter).
inline std::string FenBoard(const std::string& fen) { return fen.substr(0, fen.find(' ')); }

} // namespace lx
