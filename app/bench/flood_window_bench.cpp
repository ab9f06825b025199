// flood_window_bench: the real program (build/bin/kovelmora) on the X display
// while an engine floods it, used as a user would through xdotool.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/flood_window_bench [SECONDS [RATE]]
//                                                        (default 60 10000)
//
// The engine is the test engine, answering every "go" with RATE info lines a
// second. The first half of the time the window analyses (F4); meanwhile the
// bench opens the first menu and clicks a red piece, over and over, and
// measures how long each takes to show on the screen. The second half the
// computer plays red on a running clock, and the bench checks each second
// that the red clock's face has changed. At the end it asks the window to
// close (WM_DELETE_WINDOW) and measures how long the program takes to end,
// and whether the engine went with it. The resident memory of the program
// is sampled throughout.
//
// Goals: every menu and click shown within 100 ms, the clock's face changed
// every second, memory growth under 50 MB, the program ended within 2 s of
// the close request with no engine left. Exit status 0 when every goal is met.
#include "board_geometry.h"
#include "display_tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xtest::ChildrenOf;
using xtest::Differing;
using xtest::Grab;
using xtest::Places;
using xtest::TimeToChange;
using xtest::WaitUntilBack;
using xtest::ReadAll;
using xtest::Xdo;
using xtest::XdoOutput;

long ResidentKb(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Worst {
    double worst = 0;
    int count = 0, missed = 0;
    void Add(double ms)
    {
        ++count;
        if (ms < 0) ++missed;
        else worst = std::max(worst, ms);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 60;
    const int rate = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "flood_window_bench needs an X display: run it under xvfb-run -a\n");
        return 2;
    }
    unsetenv("QT_QPA_PLATFORM");
    QGuiApplication app(argc, argv);
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0) {
        std::fprintf(stderr, "flood_window_bench needs xdotool\n");
        return 2;
    }

    // A program folder of its own: the program copied, everything else linked.
    char tmpl[] = "/tmp/kovfloodwinXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const QString dir = QString::fromLocal8Bit(tmpl) + QLatin1Char('/');
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& name : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name == QStringLiteral("kovelmora")) {
            QFile::copy(bin.filePath(name), dir + name);
            QFile::setPermissions(dir + name, QFile::permissions(bin.filePath(name)));
        } else if (name != QStringLiteral("log") && !name.endsWith(QStringLiteral(".ini")) &&
                   !name.endsWith(QStringLiteral(".xml")) && !name.endsWith(QStringLiteral(".pgn"))) {
            QFile::link(bin.filePath(name), dir + name);
        }
    }
    {
        std::ofstream ini((dir + QStringLiteral("Velmora.ini")).toStdString(), std::ios::binary);
        ini << "[SETTINGS]\r\nPieceSize=1\r\nPlaySound=0\r\nUsebook=0\r\nReloadLastGame=0\r\n"
            << "[TIME]\r\nTotalTime=30\r\nMoveInc=0\r\n"
            << "[ENGINE]\r\nENGINE=" << KOV_TESTENGINE << "\r\n";
    }
    const std::string report = (dir + QStringLiteral("ui.txt")).toStdString();

    QProcess prog;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("KOVELMORA_UI_REPORT"), QString::fromStdString(report));
    // Every search floods; "stop" ends the flood and answers at once.
    env.insert(QStringLiteral("TESTENGINE_RULES"),
               QStringLiteral("go => flood %1 %2 | bestmove").arg(qint64(rate) * seconds).arg(rate));
    prog.setProcessEnvironment(env);
    prog.setWorkingDirectory(dir);
    prog.start(dir + QStringLiteral("kovelmora"), {});
    if (!prog.waitForStarted(5000)) {
        std::fprintf(stderr, "kovelmora did not start\n");
        return 2;
    }
    const qint64 pid = prog.processId();

    // The window at the top left, large, as a user would drag it (Xvfb has
    // no window manager); then its parts as the program reports them.
    QString window;
    QElapsedTimer wait;
    wait.start();
    while (window.isEmpty() && wait.elapsed() < 15000) {
        QThread::msleep(100);
        window = XdoOutput({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass")})
                     .section(QLatin1Char('\n'), 0, 0);
    }
    if (window.isEmpty()) {
        std::fprintf(stderr, "the window never came up\n");
        return 2;
    }
    Xdo({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"),
         window, QStringLiteral("1270"), QStringLiteral("1000")});
    std::map<std::string, QRect> places;
    while (wait.elapsed() < 20000) {
        QThread::msleep(200);
        places = Places(ReadAll(report));
        if (places.count("widget:board") && places["widget:board"].width() > 0 && places.count("widget:menubar") &&
            places["widget:menubar"].width() > 1000)
            break;
    }
    const QRect menubar = places["widget:menubar"], board = places["widget:board"];
    const QRect redClock = places["widget:red-clock"];
    const QRect computerRed = places["button:32789"];
    if (board.isEmpty() || menubar.isEmpty() || redClock.isEmpty() || computerRed.isEmpty()) {
        std::fprintf(stderr, "the window did not report its parts:\n%s", ReadAll(report).c_str());
        prog.kill();
        return 2;
    }
    Xdo({QStringLiteral("windowfocus"), window});  // keys go to the window, as after a click on it
    QThread::msleep(500);
    const long rssStart = ResidentKb(pid);
    long rssMax = rssStart;

    // The first menu opens below the menu bar. The clicks pick up the two
    // red cannons in turn; a picked-up piece shows the blue corner marks.
    const QPoint menuTitle = menubar.topLeft() + QPoint(20, menubar.height() / 2);
    const QRect menuArea(menubar.left(), menubar.bottom() + 1, 200, 150);
    const BoardSkinRow& skin = BoardSkin(1);
    const BoardGeometry geometry{skin.origin, skin.cell, skin.cell - 2};
    struct Target {
        QPoint at;
        QPoint corners[2];
    };
    std::vector<Target> cannons;
    for (int file : {7, 1}) {
        const int square = (2 + 3) << 4 | (file + 3);
        const BoardRect piece = PieceBox(geometry, square, false);
        const BoardRect mark = MarkBox(geometry, square, false);
        cannons.push_back({board.topLeft() + QPoint((piece.left + piece.right) / 2, (piece.top + piece.bottom) / 2),
                           {board.topLeft() + QPoint(mark.left + 2, mark.top),
                            board.topLeft() + QPoint(mark.right - 2, mark.bottom)}});
    }
    auto marked = [](const Target& t) {
        for (const QPoint& c : t.corners)
            if ((Grab(QRect(c, QSize(1, 1))).pixel(0, 0) & 0xFFFFFF) != 0x0000FFu) return false;
        return true;
    };
    auto click = [](const QPoint& p) {
        Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    };

    // Half the time: the window analyses under the flood.
    Xdo({QStringLiteral("mousemove"), QString::number(board.right() + 40), QString::number(board.center().y())});
    Xdo({QStringLiteral("key"), QStringLiteral("F4")});
    QThread::msleep(1000);
    Worst menus, clicks;
    QElapsedTimer phase;
    phase.start();
    while (phase.elapsed() < seconds * 500) {
        const QImage closed = Grab(menuArea);
        menus.Add(TimeToChange(menuArea, 200, [&] { click(menuTitle); }));
        Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        WaitUntilBack(menuArea, closed);
        const Target& cannon = cannons[clicks.count % 2];
        if (marked(cannon)) {
            std::fprintf(stderr, "the cannon was marked before the click\n");
            clicks.Add(-1);
        } else {
            click(cannon.at);
            QElapsedTimer t;
            t.start();
            double ms = -1;
            while (t.elapsed() < 3000 && ms < 0) {
                if (marked(cannon)) ms = t.nsecsElapsed() / 1e6;
                else QThread::msleep(1);
            }
            clicks.Add(ms);
        }
        rssMax = std::max(rssMax, ResidentKb(pid));
        QThread::msleep(300);
    }
    Xdo({QStringLiteral("key"), QStringLiteral("F4")});
    QThread::msleep(1000);

    // The other half: the computer plays red on the clock, under the flood.
    Xdo({QStringLiteral("mousemove"), QString::number(computerRed.center().x()), QString::number(computerRed.center().y()),
         QStringLiteral("click"), QStringLiteral("1")});
    Xdo({QStringLiteral("mousemove"), QString::number(board.right() + 40), QString::number(board.center().y())});
    QThread::msleep(1500);
    int ticks = 0, moved = 0;
    QImage face = Grab(redClock);
    phase.restart();
    while (phase.elapsed() < seconds * 500) {
        QThread::msleep(1000);
        const QImage now = Grab(redClock);
        ++ticks;
        if (Differing(face, now) > 0) ++moved;
        face = now;
        rssMax = std::max(rssMax, ResidentKb(pid));
    }

    // The close request, while the computer still thinks.
    const std::set<int> engines = ChildrenOf(pid);
    QElapsedTimer closing;
    closing.start();
    xtest::RequestClose(window.toUInt());
    const bool ended = prog.waitForFinished(10000);
    const double closeMs = closing.nsecsElapsed() / 1e6;
    if (!ended) prog.kill();
    QThread::msleep(200);
    int left = 0;
    for (int e : engines)
        if (::kill(e, 0) == 0) ++left;

    const double growthMb = (rssMax - rssStart) / 1024.0;
    std::printf("flood: %d lines/s for %d s (analysis %d s, computer on the clock %d s)\n", rate, seconds,
                seconds / 2, seconds / 2);
    std::printf("menu opened: %d times, slowest %.1f ms, %d never shown\n", menus.count, menus.worst, menus.missed);
    std::printf("board click drawn: %d times, slowest %.1f ms, %d never shown\n", clicks.count, clicks.worst,
                clicks.missed);
    std::printf("red clock face changed in %d of %d seconds\n", moved, ticks);
    std::printf("resident memory: %.1f MB at start, %.1f MB at most (growth %.1f MB)\n", rssStart / 1024.0,
                rssMax / 1024.0, growthMb);
    std::printf("close request: program %s after %.0f ms, %d of %zu engine processes left\n",
                ended ? "ended" : "still running", closeMs, left, engines.size());
    const bool ok = menus.missed == 0 && menus.worst <= 100 && clicks.missed == 0 && clicks.worst <= 100 &&
                    ticks > 0 && moved == ticks && growthMb < 50 && ended && closeMs <= 2000 && left == 0 &&
                    !engines.empty();
    std::printf("goals %s\n", ok ? "met" : "NOT met");
    QDir(dir).removeRecursively();
    return ok ? 0 : 1;
}
