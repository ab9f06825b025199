// The real program on the X display while it waits for its engine: what
// the user does during a wait for the end of a search is not lost (a menu
// clicked while peer positions restart the engine one after another, a click
// right after Ctrl+N, shortcuts and toolbar clicks after a board move, a
// click that opens a modal window), a key held down in a wait keeps the
// window busy for one more stop at most, and a close request ends the
// program within two seconds whatever the engine does (flooding, or deaf
// to "stop"), in every kind of wait, writing the last game once; the main
// window destroyed by another program ends it the same way, with a modal
// window open and in a send of the board link too; a modal window
// destroyed so is closed as if cancelled, and a close in a send of the link
// clicks nothing more into the other client. Always on Top, which gives
// the main window a new X window, is no such destruction: the program goes
// on, in its place, in the band chosen. The two seconds are counted
// from the request and stretched by the load of the machine; every other
// wait is for the thing to happen at all (xtest::kPatienceMs).
#include "xtest_support.h"

#include "game_header.h"
#include "link_xtest_support.h"
#include "peer_client.h"
#include "placement.h"
#include "resource_ids.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xtest::Xdo;
using xtest::XdoOutput;

const char kStartFen[] = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w";
// The File menu's title on the menu bar of the window at the screen's top left.
const QPoint kFileMenu(20, 10);

std::string FenForRed() { return std::string("< FEN ") + kStartFen + " w >"; }

// The program's visible top-level windows: the main window, and an open menu.
int VisibleWindows()
{
    const QString out = XdoOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                   QStringLiteral("KovelmoraMainWndClass")});
    return out.isEmpty() ? 0 : static_cast<int>(out.split(QLatin1Char('\n')).size());
}

// The program from a scratch folder of its own on the test engine (rules as
// given), with a peer socket in a private runtime folder.
class ProgramWaitingForItsEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        xtest::XApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
        ASSERT_TRUE(runtime.isValid());
        ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);
    }
    void TearDown() override
    {
        if (fd >= 0) close(fd);
        xtest::StopProgram(proc);
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TESTENGINE_RULES");
        qunsetenv("TESTENGINE_LOG");
    }

    // Starts the program and waits for its window; false when it never came up.
    bool Start(const char* rules)
    {
        if (fd >= 0) close(fd);
        fd = -1;
        xtest::StopProgram(proc);
        folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid() || !xtest::FillProgramFolder(folder->path())) return false;
        QFile ini(folder->filePath(QStringLiteral("Velmora.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write(QStringLiteral("[SETTINGS]\nPieceSize=1\nReloadLastGame=0\nUsebook=0\nComputerPonder=0\nPlaySound=0\n"
                                 "[TIME]\nTotalTime=30\nMoveInc=0\nTimeoutSec=0\n[ENGINE]\nENGINE=" KOV_TEST_DIR
                                 "/testengine\n")
                      .toUtf8());
        ini.close();
        if (prepare) prepare(folder->path());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("TESTENGINE_RULES", rules);
        qputenv("TESTENGINE_LOG", folder->filePath(QStringLiteral("engine.log")).toLocal8Bit());
        const std::string dir = folder->path().toStdString() + "/";
        if (!xtest::StartProgram(proc, dir, QStringLiteral("C"), dir + "ui.txt") || !xtest::WaitForFile(dir + "ui.txt"))
            return false;
        window = QString::fromStdString(xtest::MainWindowId());
        if (window.isEmpty()) return false;
        Xdo({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"),
             window, QStringLiteral("1000"), QStringLiteral("760")});
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // Without a window manager the window takes the place asked for; the
        // tests that click at fixed places wait for it.
        if (placed && !xtest::WaitUntil([&] { return Report().find("\nsize=1000x760\n") != std::string::npos; }))
            return false;
        const std::string socket = runtime.filePath(QStringLiteral("KovelmoraMainWndClass")).toStdString();
        xtest::WaitUntil([&] { return (fd = PeerConnect(socket)) >= 0; });
        return fd >= 0;
    }
    // The program's description of its window (written anew as it changes).
    std::string Report() const { return xtest::ReadAll(Path("ui.txt")); }
    bool SendPeer(const std::string& text) { return PeerSendPacket(fd, text + std::string(1, '\0')); }

    std::string Path(const char* name) const { return folder->filePath(QString::fromLatin1(name)).toStdString(); }
    // How many lines the engine received that start with prefix.
    int EngineLines(const std::string& prefix) const
    {
        std::istringstream in(xtest::ReadAll(Path("engine.log")));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // Waits until the engine has received n lines that start with prefix.
    bool WaitForEngineLines(const std::string& prefix, int n, int ms = xtest::kPatienceMs) const
    {
        return xtest::WaitUntil([&] { return EngineLines(prefix) >= n; }, ms);
    }
    // Waits up to ms for the number of visible windows to become n.
    static bool WaitForWindows(int n, int ms = xtest::kPatienceMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (VisibleWindows() == n) return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Checks that the program ended within 2 s of the request that started
    // since (stretched by the load of the machine meanwhile), and that no
    // engine outlived it.
    void ExpectEndedWithin2s(const QElapsedTimer& since, const std::set<int>& engines, const std::string& what)
    {
        xtest::CLoadGauge load;
        const qint64 ms = xtest::WaitEnded(proc, since, load);
        EXPECT_GE(ms, 0) << what << ": still running " << xtest::kPatienceMs << " ms after the close request";
        EXPECT_LE(ms, load.Bound(2000)) << what << ": the program took " << ms << " ms to end (" << load.Stretch()
                                        << " tasks ready to run per core)";
        for (int e : engines)
            EXPECT_TRUE(xtest::WaitUntil([e] { return ::kill(e, 0) != 0; })) << what << ": engine " << e << " outlived the program";
    }
    // Asks the window to close and measures from the request until the
    // program has ended.
    void CloseWithin2s(const char* what)
    {
        const std::set<int> engines = xtest::ChildrenOf(proc.processId());
        EXPECT_FALSE(engines.empty()) << what << ": no engine process";
        QElapsedTimer sent;
        ASSERT_TRUE(xtest::RequestClose(window.toUInt(), &sent)) << what;
        ExpectEndedWithin2s(sent, engines, what);
    }

    bool placed = true;  // Start waits for the window at 0,0 in 1000 x 760
    std::function<void(const QString&)> prepare;  // more for the program folder, before Start starts the program
    QTemporaryDir runtime;
    std::unique_ptr<QTemporaryDir> folder;
    QProcess proc;
    QString window;
    int fd = -1;
};

// Every position from the peer restarts the engine, and each restart waits
// for the engine's "bestmove" (a quarter second here): thirty of them keep
// the window in such waits for about ten seconds. A click on the File menu
// made meanwhile opens the menu as soon as the wait it met is over, and so
// does a click made 50 ms after Ctrl+N, which starts a wait of its own.
TEST_F(ProgramWaitingForItsEngine, AClickMadeDuringTheWaitForTheEngineIsHandledRightAfterIt)
{
    ASSERT_TRUE(Start("go => info\nstop => sleep 250 | bestmove"));
    ASSERT_EQ(VisibleWindows(), 1);

    // The computer thinks for red; Ctrl+N stops it, and the click follows at once.
    ASSERT_TRUE(SendPeer(FenForRed()));
    ASSERT_TRUE(WaitForEngineLines("go ", 1)) << "the computer does not think for red";
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("ctrl+n"), QStringLiteral("sleep"), QStringLiteral("0.05"),
                     QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitForWindows(2)) << "the click after Ctrl+N was lost: the File menu never opened";
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitForWindows(1));

    // Thirty positions in one burst, the click once two of them have
    // stopped the engine: the menu opens while the engine is still being
    // restarted for them, not after the last one (how fast it opens is
    // window_latency_bench's to measure).
    const int stops = EngineLines("stop");
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(SendPeer(FenForRed()));
    ASSERT_TRUE(WaitForEngineLines("stop", stops + 2));
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    int stopsWhenOpen = -1;
    const bool opened = xtest::WaitUntil([&] {
        if (VisibleWindows() != 2) return false;
        stopsWhenOpen = EngineLines("stop");
        return true;
    });
    const QImage shot = xtest::Screen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/engine_wait_menu.png"));
    ASSERT_TRUE(opened) << "the click on the File menu was lost while the positions restarted the engine";
    EXPECT_TRUE(WaitForEngineLines("stop", stopsWhenOpen + 1))
        << "the menu opened only after the last restart, not after the wait the click met";
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForWindows(1)) << "the Escape after the menu was lost";
    EXPECT_EQ(proc.state(), QProcess::Running);
}

// Close requests in quick cycles, each on a program of its own: while the
// computer plays red on an engine that floods (with the File menu open, and
// without), and while the window waits for an engine that never answers
// "stop" and no longer reads.
TEST_F(ProgramWaitingForItsEngine, EveryCloseRequestEndsTheProgramWithin2sWhateverTheEngineDoes)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Start("go => flood 100000000 | bestmove"));
        ASSERT_TRUE(SendPeer(FenForRed()));
        ASSERT_TRUE(WaitForEngineLines("go ", 1));
        Xdo({QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(WaitForWindows(2)) << "the File menu did not open under the flood";
        CloseWithin2s("flooding engine, File menu open");

        ASSERT_TRUE(Start("go => flood 100000000 | bestmove"));
        ASSERT_TRUE(SendPeer(FenForRed()));
        ASSERT_TRUE(WaitForEngineLines("go ", 1));
        CloseWithin2s("flooding engine");

        // A new position stops the search; the engine never answers, and
        // the close request comes in the middle of the wait.
        ASSERT_TRUE(Start("go => info\nstop => sleep 600000"));
        ASSERT_TRUE(SendPeer(FenForRed()));
        ASSERT_TRUE(WaitForEngineLines("go ", 1));
        ASSERT_TRUE(SendPeer(FenForRed()));
        ASSERT_TRUE(WaitForEngineLines("stop", 1));
        CloseWithin2s("engine deaf to stop");
    }
}


// The program under a window manager (openbox), as a user has it, in
// analysis on an engine that answers "stop" only after 1.5 s: every click
// and key met in the wait that a move on the board starts does, after the
// wait, what it would have done then.
class ProgramUnderOpenbox : public ProgramWaitingForItsEngine {
protected:
    void SetUp() override
    {
        ProgramWaitingForItsEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "openbox missing";
        ASSERT_TRUE(wm.Start()) << wm.Failure();
        placed = false;
    }
    void TearDown() override
    {
        ProgramWaitingForItsEngine::TearDown();
        wm.Stop();
    }

    // A number of the window report ("plies=3"), -1 when it has none.
    int ReportNumber(const std::string& key) const
    {
        const std::string report = "\n" + Report();
        const std::size_t at = report.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + key.size() + 2);
    }
    int Plies() const { return ReportNumber("plies"); }
    // The place on the screen of a report line "widget=board x y w h" or "button=32772 x y w h".
    QRect ReportRect(const std::string& head) const
    {
        std::istringstream in(Report());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(head + " ", 0) != 0) continue;
            std::istringstream rest(line.substr(head.size()));
            int x = 0, y = 0, w = 0, h = 0;
            if (rest >> x >> y >> w >> h) return QRect(x, y, w, h);
        }
        return {};
    }
    QPoint Button(int id) const { return ReportRect("button=" + std::to_string(id)).center(); }
    // The middle of a square of the board (ICCS name).
    QPoint Square(const char* iccs) const
    {
        const BoardSkinRow& skin = BoardSkin(1);
        const BoardRect b = PieceBox({skin.origin, skin.cell, skin.cell - 2}, xtest::Sq(iccs), false);
        return ReportRect("widget=board").topLeft() + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    static bool Key(const char* keys) { return Xdo({QStringLiteral("key"), QString::fromLatin1(keys)}); }
    // A move on the board: two clicks.
    bool Move(const char* from, const char* to) const { return xtest::Click(Square(from)) && xtest::Click(Square(to)); }
    // A move on the board in analysis; returns once the engine was told to
    // stop, which starts the wait.
    void MoveIntoTheWait(const char* from, const char* to) const
    {
        const int stops = EngineLines("stop");
        ASSERT_TRUE(Move(from, to));
        ASSERT_TRUE(WaitForEngineLines("stop", stops + 1)) << "the move did not stop the engine";
    }
    // The program up, its window focused, analysis on.
    void StartInAnalysis(const char* rules)
    {
        ASSERT_TRUE(Start(rules));
        // The window manager places the window, and moves it where the test
        // asked, a moment after it shows: the clicks wait until the board
        // has stayed in one place for half a second.
        QRect board;
        QElapsedTimer still;
        still.start();
        ASSERT_TRUE(xtest::WaitUntil(
            [&] {
                const QRect now = ReportRect("widget=board");
                if (now != board) {
                    board = now;
                    still.restart();
                }
                return !board.isEmpty() && Plies() == 0 && still.elapsed() >= 500;
            }));
        ASSERT_TRUE(Key("F4"));
        ASSERT_TRUE(WaitForEngineLines("go infinite", 1)) << "analysis did not start";
    }

    lx::CWindowManager wm;
};

// Ctrl+Left and Ctrl+N pressed in the wait that a move on the board starts
// are carried out after it: the move is taken back, then a new game starts.
TEST_F(ProgramUnderOpenbox, ShortcutsPressedInTheWaitAfterABoardMoveAreCarriedOut)
{
    ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 1500 | bestmove"));
    ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h2", "e2"));
    ASSERT_TRUE(Key("ctrl+Left"));
    ASSERT_TRUE(WaitForEngineLines("position fen " + std::string(kStartFen) + " - - 0 1 moves h2e2", 1))
        << "the move was not played";
    EXPECT_TRUE(xtest::WaitUntil([&] { return Plies() == 0; })) << "Ctrl+Left was lost";

    ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h2", "e2"));
    const int starts = EngineLines("uci");
    ASSERT_TRUE(Key("ctrl+n"));
    EXPECT_TRUE(WaitForEngineLines("uci", starts + 1)) << "Ctrl+N was lost: no new game";
    EXPECT_TRUE(xtest::WaitUntil([&] { return Plies() == 0; }));
    EXPECT_EQ(proc.state(), QProcess::Running);
}

// Ctrl+Left held down for a second in the wait that Ctrl+Left starts, then
// File > Exit: the window steps back for the first Ctrl+Left, the held
// key's press and one of its repeats only, and the program ends within a
// few seconds of the key's release, not one engine stop a repeat later.
TEST_F(ProgramUnderOpenbox, AKeyHeldDownInTheWaitKeepsTheWindowBusyForOneMoreStopAtMost)
{
    ASSERT_TRUE(Start("go => info\nstop => sleep 1500 | bestmove"));
    // 24 plies from the peer, before analysis starts.
    const char* const moves[] = {"a0a1", "a9a8", "i0i1", "i9i8", "b0c2", "b9c7", "h0g2", "h9g7",
                                 "c3c4", "c6c5", "g3g4", "g6g5", "a3a4", "a6a5", "i3i4", "i6i5",
                                 "d0e1", "d9e8", "c0e2", "c9e7", "b2b1", "b7b8", "h2h1", "h7h8"};
    for (const char* m : moves) ASSERT_TRUE(SendPeer(std::string("< MOVE r ") + m + " >"));
    ASSERT_TRUE(xtest::WaitUntil([&] { return Plies() == 24; })) << "plies " << Plies();
    ASSERT_TRUE(Key("F4"));
    ASSERT_TRUE(WaitForEngineLines("go infinite", 1)) << "analysis did not start";
    ASSERT_TRUE(Key("ctrl+Left"));
    ASSERT_TRUE(WaitForEngineLines("stop", 1)) << "Ctrl+Left did not stop the engine";
    // The X server repeats a key held down (25 times a second, after 660 ms).
    ASSERT_TRUE(Xdo({QStringLiteral("keydown"), QStringLiteral("ctrl+Left"), QStringLiteral("sleep"),
                     QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl+Left")}));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("alt+f"),
                     QStringLiteral("x")}));
    // Two more engine stops (the held key's press and its one repeat) and
    // the Exit: a few seconds, stretched by the load of the machine; every
    // repeat handed over would take a stop more each.
    xtest::CLoadGauge load;
    const qint64 ms = xtest::WaitEnded(proc, t, load);
    EXPECT_GE(ms, 0) << "File > Exit was lost";
    EXPECT_LE(ms, load.Bound(9000)) << "the program ended " << ms << " ms after the key was let go ("
                                    << load.Stretch() << " tasks ready to run per core)";
    EXPECT_GE(Plies(), 21) << "the window stepped back for the key's repeats";
    EXPECT_LE(Plies(), 22) << "the key held down did not step back";
}

// A click on a toolbar button in the wait counts though the pointer leaves
// the button before the wait is over: "first move" goes back to the start.
TEST_F(ProgramUnderOpenbox, AToolbarClickInTheWaitCountsThoughThePointerMovesAway)
{
    ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 1500 | bestmove"));
    const QPoint first = Button(ID_NAV_FIRST);
    ASSERT_FALSE(first.isNull()) << "no \"first move\" button";
    ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h2", "e2"));
    const QPoint away = Square("e5");
    ASSERT_TRUE(xtest::Click(first));
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y())}));
    ASSERT_TRUE(WaitForEngineLines("position fen " + std::string(kStartFen) + " - - 0 1 moves h2e2", 1));
    EXPECT_TRUE(xtest::WaitUntil([&] { return Plies() == 0; })) << "the toolbar click was lost";
}

// A click in the wait on the settings button opens the modal settings
// window after the wait: the keys typed after the click go to that window
// (Ctrl+Left does nothing there, Escape closes it), and only the Ctrl+Left
// typed after Escape reaches the main window and takes one move back.
TEST_F(ProgramUnderOpenbox, AClickThatOpensAModalWindowKeepsTheRestFromTheWindowBehindIt)
{
    ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 1500 | bestmove"));
    const QPoint settings = Button(ID_SETTINGS);
    ASSERT_FALSE(settings.isNull()) << "no settings button";
    ASSERT_TRUE(Move("h2", "e2"));
    ASSERT_TRUE(WaitForEngineLines("go infinite", 2)) << "the analysis of the first move did not start";
    ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h7", "e7"));
    ASSERT_TRUE(xtest::Click(settings));
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("ctrl+Left"),
                     QStringLiteral("Escape"), QStringLiteral("ctrl+Left")}));
    // The wait ends, the window opens and closes, one move is taken back.
    EXPECT_TRUE(xtest::WaitUntil([&] { return Plies() == 1 && VisibleWindows() == 1; }))
        << "plies " << Plies() << ", windows " << VisibleWindows();
    const QImage shot = xtest::Screen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/engine_wait_modal.png"));
    // Nothing held is left to reach the main window later.
    xtest::Pump(500);
    EXPECT_EQ(Plies(), 1);
    if (VisibleWindows() > 1) Key("Escape");
}

// The close request meets each kind of wait for an engine that answers
// neither "stop" nor "quit": the program ends within two seconds, ends the
// engine, and writes LastGame.pgn once, with the game as it was.
TEST_F(ProgramUnderOpenbox, EveryCloseInAWaitEndsWithin2sAndWritesTheLastGameOnce)
{
    struct Case {
        const char* name;
        bool move;          // a move on the board starts the wait, else the key
        const char* key;
        bool signal;        // the close is SIGTERM, else the window manager's close (Alt+F4)
        int plies;
    } cases[] = {
        {"a move in analysis", true, nullptr, false, 1},
        {"analysis turned off", false, "F4", false, 0},
        {"a new game", false, "ctrl+n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 600000"));
        if (c.move) {
            ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h2", "e2"));
        } else {
            ASSERT_TRUE(Key(c.key));
            ASSERT_TRUE(WaitForEngineLines("stop", 1));
        }
        const std::set<int> engines = xtest::ChildrenOf(proc.processId());
        EXPECT_FALSE(engines.empty()) << "no engine process";
        // Every LastGame.pgn written from now on: a new file put in its place
        // (the creations seen too keep two renames from being merged into
        // one event).
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, folder->path().toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO), 0);
        // The request is made by the signal, or by the keys once xdotool
        // has sent them (the window manager turns them into the close).
        QElapsedTimer sent;
        if (c.signal) {
            sent.start();
            ASSERT_EQ(::kill(static_cast<pid_t>(proc.processId()), SIGTERM), 0);
        } else {
            ASSERT_TRUE(Key("alt+F4"));
            sent.start();
        }
        ExpectEndedWithin2s(sent, engines, c.name);
        int written = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
                const auto* ev = reinterpret_cast<inotify_event*>(p);
                if ((ev->mask & IN_MOVED_TO) && ev->len && std::string(ev->name) == "LastGame.pgn") ++written;
            }
        close(watch);
        EXPECT_EQ(written, 1) << "LastGame.pgn written " << written << " times after the close";
        CGameHeader saved;
        ASSERT_TRUE(ReadPgnFile(saved, Path("LastGame.pgn")));
        const std::size_t at = saved.gameText.find(" moves ");
        const std::string moves = at == std::string::npos ? "" : saved.gameText.substr(at + 7);
        EXPECT_EQ(moves.empty() ? 0 : std::count(moves.begin(), moves.end(), ' ') + 1, c.plies) << moves;
    }
}

// Destroys a window the way another program does (XDestroyWindow, as
// xdotool windowclose), on a connection of the test's own; true when the X
// server took the request.
bool DestroyWindow(unsigned window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool ok = !xcb_connection_has_error(c);
    if (ok) {
        xcb_generic_error_t* e = xcb_request_check(c, xcb_destroy_window_checked(c, window));
        ok = e == nullptr;
        std::free(e);
    }
    xcb_disconnect(c);
    return ok;
}

// Counts the LastGame.pgn files put in place in a folder from the object's
// creation on: each save writes a new file and renames it over the old one
// (the creations are watched too, so that two renames are never merged into
// one event).
class CLastGameSaves {
public:
    explicit CLastGameSaves(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CLastGameSaves()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CLastGameSaves(const CLastGameSaves&) = delete;
    CLastGameSaves& operator=(const CLastGameSaves&) = delete;

    bool Ok() const { return m_fd >= 0; }
    int Count()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n = 0;
        while (m_fd >= 0 && (n = read(m_fd, buf, sizeof buf)) > 0) {
            std::size_t at = 0;
            while (at + sizeof(inotify_event) <= static_cast<std::size_t>(n)) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                if ((ev->mask & IN_MOVED_TO) && ev->len && std::strcmp(ev->name, "LastGame.pgn") == 0) ++m_saves;
                at += sizeof(inotify_event) + ev->len;
            }
        }
        return m_saves;
    }

private:
    int m_fd = -1;
    int m_saves = 0;
};

// The main window's X window destroyed by another program, under openbox
// and with no window manager (the parameter): the program ends as for a
// close request, at any moment, within two seconds of the request: the
// engine (deaf to "stop" and "quit") ended, LastGame.pgn written once, and
// the placement saved as a close request saves it.
class ProgramWhoseWindowIsDestroyed : public ProgramUnderOpenbox, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "openbox") ProgramUnderOpenbox::SetUp();
        else ProgramWaitingForItsEngine::SetUp();
    }

    // Destroys the main window (else sends SIGTERM), then calls
    // afterRequest when given, and checks that the program ended as for a
    // close: within two seconds of the request, the ordinary way, its
    // engine gone, LastGame.pgn written once. Returns the placement it saved.
    std::string EndsAsForAClose(bool destroy, const std::function<void()>& afterRequest = {})
    {
        // The program's bound, measured on the test's clock from the
        // request and stretched by the load of the machine meanwhile.
        const std::set<int> engines = xtest::ChildrenOf(proc.processId());
        EXPECT_FALSE(engines.empty()) << "no engine process";
        CLastGameSaves saves(folder->path());
        EXPECT_TRUE(saves.Ok());
        QElapsedTimer t;
        t.start();
        if (destroy) EXPECT_TRUE(DestroyWindow(window.toUInt()));
        else EXPECT_EQ(::kill(static_cast<pid_t>(proc.processId()), SIGTERM), 0);
        if (afterRequest) afterRequest();
        xtest::CLoadGauge load;
        const qint64 ms = xtest::WaitEnded(proc, t, load);
        EXPECT_GE(ms, 0) << "still running " << xtest::kPatienceMs << " ms after the request";
        if (ms < 0) return {};
        EXPECT_LE(ms, load.Bound(2000)) << "the program took " << ms << " ms to end (" << load.Stretch()
                                        << " tasks ready to run per core)";
        // It ended the ordinary way, making no request on the window that is gone.
        const std::string errors = proc.readAllStandardError().toStdString();
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(proc.exitCode(), 0);
        EXPECT_EQ(errors.find("XCB error"), std::string::npos) << errors;
        for (int e : engines)
            EXPECT_TRUE(xtest::WaitUntil([e] { return ::kill(e, 0) != 0; })) << "engine " << e << " outlived the program";
        EXPECT_EQ(saves.Count(), 1) << "LastGame.pgn written " << saves.Count() << " times after the request";
        CGameHeader saved;
        EXPECT_TRUE(ReadPgnFile(saved, Path("LastGame.pgn")));
        const std::string ini = xtest::ReadAll(Path("Velmora.ini"));
        const std::size_t at = ini.find("PLACEMENT=");
        EXPECT_NE(at, std::string::npos) << "no placement saved";
        if (at == std::string::npos) return {};
        const std::string placement = ini.substr(at + 10, ini.find_first_of("\r\n", at) - at - 10);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(DecodePlacementString(placement, bytes)) << placement;
        return placement;
    }
};

TEST_P(ProgramWhoseWindowIsDestroyed, TheProgramEndsWithin2sAsForACloseAndWritesTheLastGameOnce)
{
    enum Moment { kIdle, kEngineWait, kModalWindow };
    const struct {
        const char* name;
        Moment moment;
        bool destroy; // else SIGTERM, whose placement the others must save too
    } cases[] = {
        {"a close request (SIGTERM), idle in analysis", kIdle, false},
        {"idle in analysis", kIdle, true},
        {"in the wait for the engine after analysis is turned off", kEngineWait, true},
        {"with the modal settings window open", kModalWindow, true},
    };
    std::string closedPlacement;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 600000"));
        if (c.moment == kEngineWait) {
            ASSERT_TRUE(Key("F4"));
            ASSERT_TRUE(WaitForEngineLines("stop", 1));
        } else if (c.moment == kModalWindow) {
            const QPoint settings = Button(ID_SETTINGS);
            ASSERT_FALSE(settings.isNull()) << "no settings button";
            ASSERT_TRUE(xtest::Click(settings));
            ASSERT_TRUE(WaitForWindows(2, 5000)) << "the settings window did not open";
        }
        // The placement is the window's as it last was, not that of a window that is gone.
        const std::string placement = EndsAsForAClose(c.destroy);
        if (!c.destroy) closedPlacement = placement;
        else EXPECT_EQ(placement, closedPlacement);
    }
}

// One of the program's modal windows (the settings sheet) destroyed by
// another program: it is closed as if cancelled, and the main window takes
// input again (F12 opens the sheet anew); a close later ends the program as
// ever.
TEST_P(ProgramWhoseWindowIsDestroyed, AModalWindowDestroyedIsClosedAndTheMainWindowAnswersAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartInAnalysis("go => info\nstop => sleep 600000"));
    ASSERT_TRUE(Key("F12"));
    ASSERT_TRUE(WaitForWindows(2, 5000)) << "the settings sheet did not open";
    const QStringList shown = XdoOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass")})
                                  .split(QLatin1Char('\n'));
    const auto sheet = std::find_if(shown.begin(), shown.end(), [&](const QString& w) { return w != window; });
    ASSERT_NE(sheet, shown.end());
    ASSERT_TRUE(DestroyWindow(sheet->toUInt()));
    ASSERT_TRUE(WaitForWindows(1, 5000));
    ASSERT_TRUE(Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    ASSERT_TRUE(Key("F12"));
    EXPECT_TRUE(WaitForWindows(2, 5000)) << "the main window takes no input after its modal window went";
    ASSERT_TRUE(Key("Escape"));
    EXPECT_TRUE(WaitForWindows(1, 5000)) << "the new settings sheet did not close";
    EndsAsForAClose(false);
}

// The board link's send: the program plays red through the link against
// linkclient, and another program holds the pointer frozen on the press of
// the link's first click, so that the run of clicks waits (handling the
// program's events) for the click to be seen through.
class ProgramInALinkSend : public ProgramWhoseWindowIsDestroyed {
protected:
    // Starts the program and the client, and returns once the link's first
    // press is held by the other program's grab (made on other).
    void StartASendHeldAtItsFirstPress(lx::CLinkClientProcess& client, xcb_connection_t* other)
    {
        ASSERT_TRUE(client.Start({"--title", "DestroyedInASend", "--cell", "30", "--bottom", "red", "--play", "black",
                                  "--pos", "1275,300"}));
        LinkSchemeTable table{};
        table.count = 1;
        table.schemes[0] = lx::CalibratedScheme(client.info(), "DestroyedInASend", LINK_SEND_DRAG);
        // The scheme, and a window placed beside the client rather than
        // maximised over it (the link reads the client's board off the screen).
        prepare = [&table](const QString& folder) {
            ASSERT_TRUE(WriteLinkSchemeFile(folder.toStdString() + "/connect.bin", table));
            WindowPlacement wp;
            wp.left = 0;
            wp.top = 30;
            wp.right = 1000;
            wp.bottom = 790;
            QFile ini(folder + QStringLiteral("/Velmora.ini"));
            ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
            const QByteArray settings = ini.readAll().replace(
                "[SETTINGS]\n", QByteArray("[SETTINGS]\nPLACEMENT=") + PlacementString(wp.ToBytes()).c_str() + "\n");
            ASSERT_TRUE(ini.seek(0));
            ASSERT_EQ(ini.write(settings), settings.size());
        };
        ASSERT_FALSE(xcb_connection_has_error(other));
        xcb_grab_button(other, 0, client.info().board, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        // The engine moves at once and ignores "stop".
        const bool started = Start("go => bestmove\nstop => sleep 600000");
        prepare = nullptr;
        ASSERT_TRUE(started);
        // "Link, Red First": the Link menu's third item.
        ASSERT_TRUE(Key("alt+l"));
        ASSERT_TRUE(WaitForWindows(2, 5000)) << "the Link menu did not open";
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        bool pressed = false;
        ASSERT_TRUE(xtest::WaitUntil(
            [&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(other)) {
                    pressed = pressed || (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
                    std::free(e);
                }
                return pressed;
            },
            30000))
            << "the link never clicked the client's board";
    }
};

// The main window destroyed in the send: the program ends as for a close.
TEST_P(ProgramInALinkSend, TheWindowDestroyedEndsTheProgramWithin2sAsForAClose)
{
    lx::CLinkClientProcess client;
    // The other program's grab goes with its connection, whatever the test's end.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> other(xcb_connect(nullptr, nullptr),
                                                                              &xcb_disconnect);
    ASSERT_NO_FATAL_FAILURE(StartASendHeldAtItsFirstPress(client, other.get()));
    EndsAsForAClose(true);
}

// A close request in the send, the held press let go right after it (the
// client gets it and selects the piece): the send ends in the wait the
// close met and presses nothing more, so the client never gets the move's
// second click.
TEST_P(ProgramInALinkSend, ACloseRequestEndsTheSendWithNoFurtherPress)
{
    lx::CLinkClientProcess client;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> other(xcb_connect(nullptr, nullptr),
                                                                              &xcb_disconnect);
    ASSERT_NO_FATAL_FAILURE(StartASendHeldAtItsFirstPress(client, other.get()));
    EndsAsForAClose(false, [&] {
        xcb_ungrab_button(other.get(), 1, client.info().board, XCB_MOD_MASK_ANY);
        xcb_allow_events(other.get(), XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
        xcb_flush(other.get());
    });
    ASSERT_TRUE(client.Settled());
    EXPECT_EQ(client.Count("move "), 0u) << "the link clicked into the client after the close request";
    EXPECT_EQ(client.Count("stray press"), 0u);
}

// Always on Top switched with the toolbar's pin, under openbox and with no
// window manager, idle and in a wait for the engine: the program's window gets a new X window at each switch,
// and the old one's end is the program's own doing, not a close. After
// each switch the program goes on (the settings sheet opens and closes on
// its keys, after the X server's notice of the old window's end), the
// window stays where it was at its size, in the band the switch chose
// (_NET_WM_STATE_ABOVE under openbox) and TopMost follows; another
// program's destruction of its window then still ends it as for a close.
class ProgramSwitchedAlwaysOnTop : public ProgramWhoseWindowIsDestroyed {
protected:
    // The main window shown now (the pin's switch replaces it).
    QString ShownMainWindow() const
    {
        return XdoOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(proc.processId()), QStringLiteral("--name"), QStringLiteral("^Velmora Chess$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .value(0)
            .trimmed();
    }
    static std::string Geometry(const QString& w)
    {
        return XdoOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w})
            .remove(QRegularExpression(QStringLiteral("WINDOW=\\d+\\s*")))
            .simplified()
            .toStdString();
    }
    static bool Above(const QString& w)
    {
        return xtest::RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), w, QStringLiteral("_NET_WM_STATE")})
                   .find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }
    std::string StoredTopMost() const
    {
        const std::string ini = xtest::ReadAll(Path("Velmora.ini"));
        const std::size_t at = ini.find("TopMost=");
        return at == std::string::npos ? "" : ini.substr(at + 8, 1);
    }
    void ExpectBand(bool on, const std::string& what)
    {
        EXPECT_TRUE(xtest::WaitUntil([&] { return ReportNumber("topmost") == (on ? 1 : 0); })) << what;
        if (std::string(GetParam()) == "openbox") {
            EXPECT_TRUE(xtest::WaitUntil([&] { return Above(window) == on; }))
                << what << ": _NET_WM_STATE_ABOVE " << (on ? "missing" : "left");
        }
    }
};

TEST_P(ProgramSwitchedAlwaysOnTop, EachSwitchChangesOnlyTheBandAndTheProgramGoesOn)
{
    const struct {
        const char* name;
        bool stored;
        std::vector<bool> switches;
        bool inAWait; // the pin clicked in the wait for the engine a board move starts
    } cases[] = {
        {"started in the normal band", false, {true, false, true}, false},
        {"started with TopMost=1", true, {false, true}, false},
        {"switched in an engine wait", false, {true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare = [&c](const QString& folder) {
            if (!c.stored) return;
            QFile ini(folder + QStringLiteral("/Velmora.ini"));
            ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
            const QByteArray settings = ini.readAll().replace("[SETTINGS]\n", "[SETTINGS]\nTopMost=1\n");
            ASSERT_TRUE(ini.seek(0));
            ASSERT_EQ(ini.write(settings), settings.size());
        };
        ASSERT_NO_FATAL_FAILURE(StartInAnalysis(c.inAWait ? "go => info\nstop => sleep 1500 | bestmove" : "go => info\nstop => bestmove"));
        prepare = nullptr;
        ASSERT_TRUE(xtest::WaitUntil([&] { return ShownMainWindow() == window; }));
        ExpectBand(c.stored, "at the start");
        const std::string place = Geometry(window);
        for (bool on : c.switches) {
            const std::string what = on ? "switched on" : "switched off";
            // The test hears of the old window's end when the program does.
            const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> watch(xcb_connect(nullptr, nullptr),
                                                                                      &xcb_disconnect);
            const xcb_window_t old = window.toUInt();
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(watch.get(), old, XCB_CW_EVENT_MASK, &mask);
            std::free(xcb_get_input_focus_reply(watch.get(), xcb_get_input_focus(watch.get()), nullptr));
            const QPoint pin = Button(ID_VIEW_TOPMOST);
            ASSERT_FALSE(pin.isNull()) << "no Always on Top button";
            if (c.inAWait) {
                ASSERT_NO_FATAL_FAILURE(MoveIntoTheWait("h2", "e2"));
            }
            ASSERT_TRUE(xtest::Click(pin));
            bool ended = false;
            ASSERT_TRUE(xtest::WaitUntil([&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(watch.get())) {
                    ended = ended || ((e->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                                      reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == old);
                    std::free(e);
                }
                const QString now = ShownMainWindow();
                return !now.isEmpty() && (now == window ? ReportNumber("topmost") == (on ? 1 : 0) : ended);
            })) << what << ": the window never came back";
            window = ShownMainWindow();
            // Input after the notice is handled: the settings sheet opens and closes.
            ASSERT_TRUE(Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
            ASSERT_TRUE(Key("F12"));
            EXPECT_TRUE(WaitForWindows(2)) << what << ": the settings sheet did not open";
            ASSERT_TRUE(Key("Escape"));
            EXPECT_TRUE(WaitForWindows(1)) << what << ": the settings sheet did not close";
            ASSERT_EQ(proc.state(), QProcess::Running) << what << ": the program ended";
            ExpectBand(on, what);
            EXPECT_EQ(StoredTopMost(), on ? "1" : "0") << what;
            EXPECT_TRUE(xtest::WaitUntil([&] { return Geometry(window) == place; }))
                << what << ": the window moved or changed its size: " << Geometry(window) << ", was " << place;
        }
        EndsAsForAClose(true);
    }
}

INSTANTIATE_TEST_SUITE_P(, ProgramSwitchedAlwaysOnTop, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(, ProgramInALinkSend, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(, ProgramWhoseWindowIsDestroyed, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
