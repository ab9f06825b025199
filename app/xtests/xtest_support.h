// Shared pieces of the tests that run on the X display.
#pragma once

#include "board_geometry.h"
#include "display_tools.h"
#include "private_config_home.h"
#include "test_patience.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace xtest {

using testpatience::CLoadGauge;
using testpatience::kPatienceMs;

// The one QApplication of the test program, on the display the test runs on.
inline QApplication* XApp()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "app_xtests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// Runs the event loop for about ms milliseconds.
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Runs the event loop until done() or ms pass.
inline bool WaitUntil(const std::function<bool()>& done, int ms = kPatienceMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        Pump(100);
    }
    return true;
}

// Waits up to kPatienceMs for proc to end, sampling the load meanwhile;
// the milliseconds from since (started when the request to end was made)
// to the end, or -1 when it did not end.
inline qint64 WaitEnded(QProcess& proc, const QElapsedTimer& since, CLoadGauge& load)
{
    load.Sample();
    while (proc.state() != QProcess::NotRunning && !proc.waitForFinished(20)) {
        load.Sample();
        if (since.elapsed() > kPatienceMs) return -1;
    }
    return since.elapsed();
}

// Keys to a window: focused first, then typed one by one. The caller waits
// for their effect.
inline bool Keys(const QString& window, const QStringList& keys)
{
    if (window.isEmpty()) return false;
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")};
    args += keys;
    return Xdo(args);
}

// Runs a tool (xdotool, xprop, ...) and returns what it wrote; "" when it
// did not finish within 10 s.
inline std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// The environment of the program as a user starts it on the display
// (LANG=lang, no locale or platform overrides), writing its window report
// to report.
inline QProcessEnvironment ProgramEnvironment(const QString& lang, const QString& report)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_CTYPE"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("KOVELMORA_UI_REPORT"), report);
    return env;
}

// Starts dir's kovelmora as a user would, on the display (LANG=lang),
// writing its window report to report.
inline bool StartProgram(QProcess& prog, const std::string& dir, const QString& lang, const std::string& report)
{
    prog.setProcessEnvironment(ProgramEnvironment(lang, QString::fromStdString(report)));
    prog.setWorkingDirectory(QString::fromStdString(dir));
    prog.start(QString::fromStdString(dir + "kovelmora"), {});
    return prog.waitForStarted(5000);
}

// Waits (kPatienceMs at most) for a file to appear (the window report once
// the window is up).
inline bool WaitForFile(const std::string& path)
{
    QElapsedTimer t;
    t.start();
    while (!std::filesystem::exists(path) && t.elapsed() < kPatienceMs) QThread::msleep(100);
    return std::filesystem::exists(path);
}

// The X id of the program's main window, "" when there is none.
inline std::string MainWindowId()
{
    const std::string ids = RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                                 QStringLiteral("KovelmoraMainWndClass")});
    return ids.substr(0, ids.find('\n'));
}

// A program folder of its own in the test folder: the program and its engine
// copied (each finds its files beside itself), the assets linked (no
// settings, layout or games). Returns it with a final "/".
inline std::string MakeProgramFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string bin = KOV_BIN_DIR;
    const std::string dir = std::string(KOV_TEST_DIR) + "/" + name + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(bin)) {
        const std::string f = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (f == "kovelmora" || f == "nimbalt" || f == "log" || ext == ".ini" || ext == ".xml" || ext == ".pgn")
            continue;
        fs::create_symlink(e.path(), dir + f);
    }
    fs::copy_file(bin + "/kovelmora", dir + "kovelmora");
    fs::copy_file(bin + "/nimbalt", dir + "nimbalt");
    return dir;
}

// Makes folder a program folder of its own out of build/bin (see the
// two-argument FillProgramFolder).
inline bool FillProgramFolder(const QString& folder) { return FillProgramFolder(folder, QStringLiteral(KOV_BIN_DIR)); }

// ---------------------------------------------------------------- the real program

// The board square of an ICCS name such as "e0".
inline int Sq(const char* iccs) { return (iccs[1] - '0' + 3) << 4 | (iccs[0] - 'a' + 3); }

inline QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The screen once done(shot) holds, grabbed again and again for up to ms;
// the last grab when it never does.
inline QImage ScreenWhen(const std::function<bool(const QImage&)>& done, int ms = kPatienceMs)
{
    QElapsedTimer t;
    t.start();
    QImage shot = Screen();
    while (!done(shot) && t.elapsed() < ms) {
        Pump(50);
        shot = Screen();
    }
    return shot;
}

// The screen once it has stopped changing (alike for quietMs, two grabs in a
// row at the least), for a picture taken after the change a test waited for
// has been painted; the last grab when it never settles within ms.
inline QImage SettledScreen(int ms = 3000, int quietMs = 0)
{
    QElapsedTimer t, quiet;
    t.start();
    quiet.start();
    QImage last = Screen();
    for (;;) {
        Pump(25);
        QImage shot = Screen();
        if (shot != last) {
            quiet.restart();
            last = std::move(shot);
        } else if (quiet.elapsed() >= quietMs) {
            return shot;
        }
        if (t.elapsed() >= ms) return last;
    }
}

// The screen once the pixels of rect differ from before's.
inline QImage ScreenChangedIn(const QImage& before, const QRect& rect, int ms = kPatienceMs)
{
    const QImage was = before.copy(rect);
    return ScreenWhen([&](const QImage& shot) { return shot.copy(rect) != was; }, ms);
}

// The visible top-level windows of process pid.
inline std::set<QString> WindowsOf(qint64 pid)
{
    std::set<QString> ids;
    const QString out = XdoOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid)});
    for (const QString& id : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) ids.insert(id.trimmed());
    return ids;
}

// Waits up to ms for a visible window of pid that is not one of before (a
// dialog the program opened); its id, or "" when none shows.
inline QString WaitForNewWindow(qint64 pid, const std::set<QString>& before, int ms = kPatienceMs)
{
    QElapsedTimer t;
    t.start();
    do {
        for (const QString& id : WindowsOf(pid))
            if (!before.count(id)) return id;
        Pump(50);
    } while (t.elapsed() < ms);
    return {};
}

// Waits for a visible window of pid that is not one of before (a dialog
// it opened) and gives it the keyboard, so keys typed next go to it: its
// id once X has the input focus on it, "" when none shows or it never
// takes the focus.
inline QString WaitForFocusedWindow(qint64 pid, const std::set<QString>& before)
{
    const QString id = WaitForNewWindow(pid, before);
    if (id.isEmpty()) return {};
    const bool focused = WaitUntil([&] {
        Xdo({QStringLiteral("windowfocus"), id});
        return XdoOutput({QStringLiteral("getwindowfocus")}) == id;
    });
    return focused ? id : QString();
}

// Waits up to ms until window id of pid is no longer visible.
inline bool WaitWindowGone(qint64 pid, const QString& id, int ms = kPatienceMs)
{
    return WaitUntil([&] { return !WindowsOf(pid).count(id); }, ms);
}

// Where the pointer is.
inline QPoint PointerPosition()
{
    QPoint at(-1, -1);
    for (const QString& line : XdoOutput({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X="))) at.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y="))) at.setY(line.mid(2).toInt());
    }
    return at;
}

inline bool Click(const QPoint& p, int button = 1)
{
    // "mousemove --sync" waits for the pointer to move, in vain when it is
    // there already.
    if (PointerPosition() == p) return Xdo({QStringLiteral("click"), QString::number(button)});
    return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("click"), QString::number(button)});
}

// Where board.png's top-left corner is on the screen: the first place where
// a few rows of the board's own pixels match.
inline std::optional<QPoint> FindBoard(const QImage& screen, const QImage& board)
{
    const int h = board.height(), w = board.width();
    // Probe points on the frame and in the middle of the river, away from
    // pieces, labels and lamps.
    const QPoint probes[] = {{1, h / 3}, {w - 2, h / 2}, {w / 2 + 3, 1}, {w / 2, h / 2}, {w / 2 + 3, h / 2 + 3},
                             {3, 3}, {w - 4, h - 4}};
    for (int y = 0; y + h <= screen.height(); ++y)
        for (int x = 0; x + w <= screen.width(); ++x) {
            bool all = true;
            for (const QPoint& p : probes)
                if ((screen.pixel(x + p.x(), y + p.y()) & 0xFFFFFF) != (board.pixel(p) & 0xFFFFFF)) {
                    all = false;
                    break;
                }
            if (all) return QPoint(x, y);
        }
    return std::nullopt;
}

// build/bin/kovelmora started as a user would, from a scratch program folder
// of its own (the executable and the engine copied, the assets linked), so
// the test's settings and last game stay out of build/bin.
class ProgramOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        XApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
        ASSERT_TRUE(QFile::exists(QStringLiteral(KOV_BIN_DIR "/kovelmora")));
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(FillProgramFolder(folder.path()));
    }
    void TearDown() override { Stop(); }

    void WriteSettings(int pieceSize, int bkIndex)
    {
        QFile ini(folder.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The engine answers at depth 3, on a one-minute game.
        ini.write(QStringLiteral("[SETTINGS]\nPieceSize=%1\nBkIndex=%2\nReloadLastGame=0\n"
                                 "[TIME]\nTotalTime=1\nMoveInc=0\nPreStepDepth=3\nTimeoutSec=0\n")
                      .arg(pieceSize)
                      .arg(bkIndex)
                      .toLatin1());
    }

    // Starts the program (LANG=lang: "C" English, "zh_CN.UTF-8" the built-in
    // Chinese) and waits until its board shows on the screen.
    std::optional<QPoint> Start(int pieceSize, const QString& lang = QStringLiteral("C"))
    {
        board = QImage(QStringLiteral(KOV_BIN_DIR "/png/%1/board.png").arg(BoardSkin(pieceSize).folder))
                    .convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(board.isNull());
        proc.setProgram(folder.filePath(QStringLiteral("kovelmora")));
        proc.setWorkingDirectory(folder.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), lang);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(extraEnv);
        proc.setProcessEnvironment(env);
        proc.start();
        if (!proc.waitForStarted(5000)) return std::nullopt;
        QElapsedTimer t;
        t.start();
        bool sized = false;
        while (t.elapsed() < kPatienceMs && proc.state() == QProcess::Running) {
            Pump(200);
            // No window manager maximises the window on Xvfb: the user drags it large.
            if (!sized)
                sized = Xdo({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"),
                             QStringLiteral("windowmove"), QStringLiteral("0"), QStringLiteral("0"),
                             QStringLiteral("windowsize"), QStringLiteral("1270"), QStringLiteral("1000")});
            shot = Screen();
            if (auto at = FindBoard(shot, board)) return at;
        }
        shot.save(QStringLiteral(KOV_TEST_DIR "/program_no_board.png"));
        return std::nullopt;
    }
    void Stop() { StopProgram(proc); }
    QPoint Centre(const QPoint& at, int size, const char* iccs) const
    {
        const BoardSkinRow& s = BoardSkin(size);
        const BoardRect b = PieceBox({s.origin, s.cell, s.cell - 2}, Sq(iccs), false);
        return at + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    BoardRect Mark(int size, const char* iccs) const
    {
        const BoardSkinRow& s = BoardSkin(size);
        return MarkBox({s.origin, s.cell, s.cell - 2}, Sq(iccs), false);
    }

    QTemporaryDir folder;
    QProcess proc;
    QProcessEnvironment extraEnv;  // more for the program's environment
    QImage board, shot;
};

} // namespace xtest
