// The real program on the X display while it waits for its engine: what
// the user does during a wait for the end of a search is not lost (a menu
// clicked while peer positions restart the engine one after another, a click
// right after Ctrl+N), and a close request ends the program within two
// seconds whatever the engine does (flooding, or deaf to "stop").
#include "xtest_support.h"

#include "peer_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>

namespace {

using xtest::Pump;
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
        const std::string dir = folder->path().toStdString() + "/";
        if (!xtest::StartProgram(proc, dir, QStringLiteral("C"), dir + "ui.txt") || !xtest::WaitForFile(dir + "ui.txt"))
            return false;
        window = QString::fromStdString(xtest::MainWindowId());
        if (window.isEmpty()) return false;
        Xdo({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"),
             window, QStringLiteral("1000"), QStringLiteral("760")});
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        Pump(500);
        fd = PeerConnect(runtime.filePath(QStringLiteral("KovelmoraMainWndClass")).toStdString());
        return fd >= 0;
    }
    bool SendPeer(const std::string& text) { return PeerSendPacket(fd, text + std::string(1, '\0')); }

    // Waits up to ms for the number of visible windows to become n.
    static bool WaitForWindows(int n, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (VisibleWindows() == n) return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Asks the window to close and measures until the program has ended;
    // checks that no engine outlived it.
    void CloseWithin2s(const char* what)
    {
        const std::set<int> engines = xtest::ChildrenOf(proc.processId());
        EXPECT_FALSE(engines.empty()) << what << ": no engine process";
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(xtest::RequestClose(window.toUInt())) << what;
        const bool ended = proc.waitForFinished(4000);
        const qint64 ms = t.elapsed();
        EXPECT_TRUE(ended) << what << ": still running 4 s after the close request";
        EXPECT_LE(ms, 2000) << what << ": the program took " << ms << " ms to end";
        QThread::msleep(100);
        for (int e : engines) EXPECT_NE(::kill(e, 0), 0) << what << ": engine " << e << " outlived the program";
    }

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
    Pump(1500);
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("ctrl+n"), QStringLiteral("sleep"), QStringLiteral("0.05"),
                     QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitForWindows(2, 3000)) << "the click after Ctrl+N was lost: the File menu never opened";
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitForWindows(1, 3000));

    // Thirty positions in one burst, the click half a second later.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(SendPeer(FenForRed()));
    QThread::msleep(500);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    const bool opened = WaitForWindows(2, 2000);
    const qint64 ms = t.elapsed();
    const QImage shot = xtest::Screen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/engine_wait_menu.png"));
    EXPECT_TRUE(opened) << "the File menu did not open within 2 s of the click while the positions restarted the engine";
    EXPECT_LT(ms, 2000);
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForWindows(1, 3000)) << "the Escape after the menu was lost";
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
        Pump(1500);
        Xdo({QStringLiteral("mousemove"), QString::number(kFileMenu.x()), QString::number(kFileMenu.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(WaitForWindows(2, 2000)) << "the File menu did not open under the flood";
        CloseWithin2s("flooding engine, File menu open");

        ASSERT_TRUE(Start("go => flood 100000000 | bestmove"));
        ASSERT_TRUE(SendPeer(FenForRed()));
        Pump(1500);
        CloseWithin2s("flooding engine");

        // A new position stops the search; the engine never answers, and
        // the close request comes in the middle of the wait.
        ASSERT_TRUE(Start("go => info\nstop => sleep 600000"));
        ASSERT_TRUE(SendPeer(FenForRed()));
        Pump(1000);
        ASSERT_TRUE(SendPeer(FenForRed()));
        Pump(700);
        CloseWithin2s("engine deaf to stop");
    }
}

} // namespace
