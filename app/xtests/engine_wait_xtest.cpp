// The real program on the X display while it waits for its engine: what
// the user does during a wait for the end of a search is not lost (a menu
// clicked while peer positions restart the engine one after another, a click
// right after Ctrl+N, shortcuts and toolbar clicks after a board move, a
// click that opens a modal window), and a close request ends the program
// within two seconds whatever the engine does (flooding, or deaf to "stop"),
// in every kind of wait, writing the last game once. The two seconds are
// counted from the request and stretched by the load of the machine; every
// other wait is for the thing to happen at all (xtest::kPatienceMs).
#include "xtest_support.h"

#include "game_header.h"
#include "link_xtest_support.h"
#include "peer_client.h"
#include "resource_ids.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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
    // flood_window_bench's to measure).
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
        ASSERT_TRUE(wm.Start()) << "openbox did not start";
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
    EXPECT_TRUE(xtest::WaitUntil([&] { return Plies() == 1 && VisibleWindows() == 1; }, 8000))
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

} // namespace
