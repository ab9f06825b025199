// window_latency_bench: how soon the real programs (build/bin/kovelmora and
// build/bin/tomewright) answer on the X display, used as a user would
// through xdotool, xclip and the peer socket.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/window_latency_bench [TRIES [STARTS]]
//                                                            (default 20 4)
//
// - Start-up: each program STARTS times from a scratch program folder of
//   its own, timed from the start of the process until the X server maps
//   its main window. The processor time the program used by then is
//   printed beside it: about what the start-up takes on an idle machine.
// - Paste lit: TRIES times another program (xclip) takes the clipboard with
//   a position (a FEN, and a FEN with moves, in turn); timed from the start
//   of xclip until the Paste toolbar button changes on the screen. Between
//   two tries xclip takes it with a text that is no game, and Paste goes
//   off again (timed too).
// - A menu during engine restarts: TRIES times a burst of peer positions,
//   each of which restarts the test engine (its "stop" takes 250 ms); once
//   two of them have stopped the engine the File menu is clicked, timed
//   from the click until the menu shows on the screen.
//
// Goals: the main window mapped within 15 s of the start, Paste lit within
// 1 s, every menu shown within 2 s. Exit status 0 when every goal is met.
#include "display_tools.h"
#include "peer_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xtest::Differing;
using xtest::Grab;
using xtest::ReadAll;
using xtest::Xdo;

const char kStartFen[] = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w";
const int kPatienceMs = 60000;  // for what has to happen before a measure
const int kTryMs = 10000;       // a try counted as "never" after this

// Times in ms of one measure: median, worst, and the tries that never came.
struct Tally {
    std::vector<double> ms;
    int missed = 0;
    void Add(double t)
    {
        if (t < 0) ++missed;
        else ms.push_back(t);
    }
    double Median() const
    {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    bool Within(double limitMs) const { return missed == 0 && !ms.empty() && Worst() <= limitMs; }
    void Print(const char* what) const
    {
        std::printf("%s: %zu times, median %.1f ms, worst %.1f ms, %d never\n", what, ms.size() + missed, Median(),
                    Worst(), missed);
    }
};

std::string LoadAverage()
{
    std::string s = ReadAll("/proc/loadavg");
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

// The processor time (user and system) a process has used, in ms.
double CpuMs(qint64 pid)
{
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) rest >> field;  // state ... cmajflt
    long utime = 0, stime = 0;
    rest >> utime >> stime;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The top-level windows the X server maps, as it reports them.
class CMapWatch {
public:
    CMapWatch() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        if (r) m_pidAtom = r->atom;
        std::free(r);
    }
    ~CMapWatch() { xcb_disconnect(m_c); }
    CMapWatch(const CMapWatch&) = delete;
    CMapWatch& operator=(const CMapWatch&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c) && m_pidAtom != XCB_ATOM_NONE; }

    // Forgets the maps reported so far.
    void Drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) std::free(e);
    }

    // Waits up to ms for a window of process pid (no menu or tooltip) to be
    // mapped; true when it was.
    bool WaitMapped(qint64 pid, int ms)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                bool mine = false;
                if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                    const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                    mine = !m->override_redirect && PidOf(m->window) == pid;
                }
                std::free(e);
                if (mine) return true;
            }
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_c)) return false;
            pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<qint64>(left, 100)));
        }
    }

private:
    qint64 PidOf(xcb_window_t w)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return pid;
    }

    xcb_connection_t* m_c;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

// The environment of the programs as a user starts them on the display,
// with a private runtime folder (the peer socket).
QProcessEnvironment ProgramEnvironment(const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_CTYPE"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

bool WriteFile(const QString& path, const std::string& text)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Start-ups of one program: each from a scratch folder that prepare fills
// (false when it cannot), the program at folder/name.
template <class Prepare>
bool MeasureStarts(const QString& bin, const char* name, int starts, const QString& runtime, CMapWatch& maps,
                   Prepare prepare, Tally& wall, Tally& cpu)
{
    for (int i = 0; i < starts; ++i) {
        QTemporaryDir folder;
        if (!folder.isValid() || !prepare(bin, folder.path())) return false;
        QProcess prog;
        QProcessEnvironment env = ProgramEnvironment(runtime);
        env.insert(QStringLiteral("HOME"), folder.path());
        prog.setProcessEnvironment(env);
        prog.setWorkingDirectory(folder.path());
        maps.Drain();
        QElapsedTimer t;
        t.start();
        prog.start(folder.filePath(QString::fromLatin1(name)), {});
        if (!prog.waitForStarted(kPatienceMs)) return false;
        if (maps.WaitMapped(prog.processId(), kPatienceMs)) {
            wall.Add(static_cast<double>(t.nsecsElapsed()) / 1e6);
            cpu.Add(CpuMs(prog.processId()));
            std::fprintf(stderr, "%s start-up %d: %.0f ms (%.0f ms of processor time)\n", name, i + 1, wall.ms.back(),
                         cpu.ms.back());
        } else {
            wall.Add(-1);
            std::fprintf(stderr, "%s start-up %d: no window\n", name, i + 1);
        }
        xtest::StopProgram(prog, 10000);
    }
    return true;
}

// The main program on the test engine, at the screen's top left in
// 1000 x 760, talking to the bench over the peer socket.
class CProgram {
public:
    bool Start(const QString& bin, const QString& runtime)
    {
        if (!m_folder.isValid() || !xtest::FillProgramFolder(m_folder.path(), bin)) return false;
        if (!WriteFile(Path("Velmora.ini"),
                       "[SETTINGS]\nPieceSize=1\nReloadLastGame=0\nUsebook=0\nComputerPonder=0\nPlaySound=0\n"
                       "[TIME]\nTotalTime=30\nMoveInc=0\nTimeoutSec=0\n[ENGINE]\nENGINE=" KOV_TESTENGINE "\n"))
            return false;
        QProcessEnvironment env = ProgramEnvironment(runtime);
        env.insert(QStringLiteral("KOVELMORA_UI_REPORT"), Path("ui.txt"));
        // Every position restarts the engine; a stop is answered after a quarter second.
        env.insert(QStringLiteral("TESTENGINE_RULES"), QStringLiteral("go => info\nstop => sleep 250 | bestmove"));
        env.insert(QStringLiteral("TESTENGINE_LOG"), Path("engine.log"));
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_folder.path());
        m_proc.start(Path("kovelmora"), {});
        if (!m_proc.waitForStarted(kPatienceMs)) return false;
        if (!Wait([&] { return !Report().empty(); })) return false;
        const QString window = xtest::XdoOutput({QStringLiteral("search"), QStringLiteral("--pid"),
                                                 QString::number(m_proc.processId()), QStringLiteral("--class"),
                                                 QStringLiteral("KovelmoraMainWndClass")})
                                   .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty()) return false;
        Xdo({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"),
             window, QStringLiteral("1000"), QStringLiteral("760")});
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        if (!Wait([&] { return Report().find("\nsize=1000x760\n") != std::string::npos; })) return false;
        const std::string socket = QDir(runtime).filePath(QStringLiteral("KovelmoraMainWndClass")).toStdString();
        return Wait([&] { return (m_fd = PeerConnect(socket)) >= 0; });
    }
    ~CProgram()
    {
        if (m_fd >= 0) close(m_fd);
        xtest::StopProgram(m_proc, 10000);
    }

    QString Path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }
    std::string Report() const { return ReadAll(Path("ui.txt").toStdString()); }
    std::map<std::string, QRect> Places() const { return xtest::Places(Report()); }
    bool SendPeer(const std::string& text) { return PeerSendPacket(m_fd, text + std::string(1, '\0')); }
    // How many lines the engine received that start with prefix.
    int EngineLines(const std::string& prefix) const
    {
        std::istringstream in(ReadAll(Path("engine.log").toStdString()));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    // Whether the report's "paste=N enabled=E" line says Paste is lit (on) or off.
    bool PasteEnabled(bool on) const
    {
        std::istringstream in(Report());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("paste=", 0) == 0)
                return line.size() >= 9 && line.compare(line.size() - 9, 9, on ? "enabled=1" : "enabled=0") == 0;
        return false;
    }

    template <class Done>
    static bool Wait(Done done, int ms = kPatienceMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QThread::msleep(20);
        }
        return true;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_proc;
    int m_fd = -1;
};

// Waits up to ms for region to differ from image in at least 10 pixels; the
// ms from since, or -1.
double MsUntilChanged(const QRect& region, const QImage& image, const QElapsedTimer& since, int ms)
{
    while (since.elapsed() < ms) {
        if (Differing(image, Grab(region)) >= 10) return static_cast<double>(since.nsecsElapsed()) / 1e6;
        QThread::msleep(1);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int tries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window_latency_bench needs an X display: run it under xvfb-run -a\n");
        return 2;
    }
    unsetenv("QT_QPA_PLATFORM");
    QGuiApplication app(argc, argv);
    for (const char* tool : {"xdotool", "xclip"}) {
        QProcess p;
        p.start(QString::fromLatin1(tool), {QStringLiteral("-version")});
        if (!p.waitForStarted(5000)) {
            std::fprintf(stderr, "window_latency_bench needs %s\n", tool);
            return 2;
        }
        p.waitForFinished(5000);
    }
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir runtime;
    if (!runtime.isValid() || chmod(runtime.path().toLocal8Bit().constData(), 0700) != 0) return 2;
    const std::string loadBefore = LoadAverage();

    // Start-ups, each program from a folder of its own.
    CMapWatch maps;
    if (!maps.ok()) {
        std::fprintf(stderr, "no X connection for the window maps\n");
        return 2;
    }
    Tally mainWall, mainCpu, builderWall, builderCpu;
    const auto mainFolder = [](const QString& from, const QString& folder) {
        return xtest::FillProgramFolder(folder, from) &&
               WriteFile(QDir(folder).filePath(QStringLiteral("Velmora.ini")), "[SETTINGS]\nPieceSize=1\nPlaySound=0\n");
    };
    const auto builderFolder = [](const QString& from, const QString& folder) {
        const QString to = QDir(folder).filePath(QStringLiteral("tomewright"));
        return QFile::copy(QDir(from).filePath(QStringLiteral("tomewright")), to) &&
               QFile::setPermissions(to, QFile::permissions(QDir(from).filePath(QStringLiteral("tomewright"))));
    };
    if (!MeasureStarts(bin, "kovelmora", starts, runtime.path(), maps, mainFolder, mainWall, mainCpu) ||
        !MeasureStarts(bin, "tomewright", starts, runtime.path(), maps, builderFolder, builderWall, builderCpu)) {
        std::fprintf(stderr, "a program could not be started\n");
        return 2;
    }

    CProgram program;
    if (!program.Start(bin, runtime.path())) {
        std::fprintf(stderr, "the main program did not come up on the test engine:\n%s", program.Report().c_str());
        return 2;
    }
    std::map<std::string, QRect> places = program.Places();
    const QRect menubar = places["widget:menubar"], paste = places["button:57637"];
    if (menubar.isEmpty() || paste.isEmpty()) {
        std::fprintf(stderr, "the window did not report its menu bar and Paste button:\n%s", program.Report().c_str());
        return 2;
    }
    // The pointer away from the window: no button is hovered.
    Xdo({QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("900")});

    // Paste lit by a position on the clipboard, and off again by a text
    // that is none.
    Tally lit, off;
    int reportDisagreed = 0;
    auto owner = std::make_unique<xtest::ClipboardOwner>("no game here");
    if (!CProgram::Wait([&] { return program.PasteEnabled(false); })) {
        std::fprintf(stderr, "Paste is lit with no game on the clipboard:\n%s", program.Report().c_str());
        return 2;
    }
    QThread::msleep(300);
    for (int i = 0; i < tries; ++i) {
        const QImage unlit = Grab(paste);
        const std::string game = std::string(kStartFen) + (i % 2 ? " moves h2e2 h9g7 h0g2 i9h9\n" : "\n");
        QElapsedTimer t;
        t.start();
        auto next = std::make_unique<xtest::ClipboardOwner>(QByteArray::fromStdString(game));
        const double litMs = MsUntilChanged(paste, unlit, t, kTryMs);
        lit.Add(litMs);
        owner = std::move(next);  // the one before has lost the clipboard
        if (!CProgram::Wait([&] { return program.PasteEnabled(true); }, kTryMs)) ++reportDisagreed;
        QThread::msleep(100);
        const QImage shown = Grab(paste);
        t.start();
        next = std::make_unique<xtest::ClipboardOwner>(QByteArray("no game here ") + QByteArray::number(i));
        const double offMs = MsUntilChanged(paste, shown, t, kTryMs);
        off.Add(offMs);
        std::fprintf(stderr, "paste %d: lit %.1f ms, off %.1f ms (-1: never)\n", i + 1, litMs, offMs);
        owner = std::move(next);
        if (!CProgram::Wait([&] { return program.PasteEnabled(false); }, kTryMs)) ++reportDisagreed;
        QThread::msleep(100);
    }
    owner.reset();

    // The File menu clicked while a burst of peer positions restarts the
    // engine one after another.
    const QPoint menuTitle = menubar.topLeft() + QPoint(20, menubar.height() / 2);
    const QRect menuArea(menubar.left(), menubar.bottom() + 1, 200, 150);
    const std::string position = std::string("< FEN ") + kStartFen + " w >";
    const int burst = 6;
    Tally menus;
    int afterRestarts = 0;
    for (int i = 0; i < tries; ++i) {
        const int stops = program.EngineLines("stop");
        for (int k = 0; k < burst; ++k)
            if (!program.SendPeer(position)) {
                std::fprintf(stderr, "the peer socket closed\n");
                return 2;
            }
        CProgram::Wait([&] { return program.EngineLines("stop") >= stops + 2; });
        const QImage closed = Grab(menuArea);
        const double ms = xtest::TimeToChange(
            menuArea, 200,
            [&] {
                Xdo({QStringLiteral("mousemove"), QString::number(menuTitle.x()), QString::number(menuTitle.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
            },
            kTryMs);
        menus.Add(ms);
        std::fprintf(stderr, "menu %d: %.1f ms (-1: never)\n", i + 1, ms);
        // The menu came only once the burst was over (not right after the
        // wait the click met).
        if (program.EngineLines("stop") >= stops + burst - 1) ++afterRestarts;
        Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        xtest::WaitUntilBack(menuArea, closed, kPatienceMs);
        Xdo({QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("900")});
        // The burst's restarts over: the engine log quiet for a second.
        int seen = -1;
        CProgram::Wait([&] {
            const int now = program.EngineLines("go ");
            if (now == seen) return true;
            seen = now;
            QThread::msleep(1000);
            return false;
        });
    }

    const std::string loadAfter = LoadAverage();
    std::printf("load average (1, 5 min): %s at the start, %s at the end, %u cores\n", loadBefore.c_str(),
                loadAfter.c_str(), QThread::idealThreadCount() > 0 ? unsigned(QThread::idealThreadCount()) : 1u);
    mainWall.Print("kovelmora start-up, window mapped");
    mainCpu.Print("  its processor time by then");
    builderWall.Print("tomewright start-up, window mapped");
    builderCpu.Print("  its processor time by then");
    lit.Print("Paste lit after xclip took the clipboard");
    off.Print("Paste off after xclip took it with no game");
    if (reportDisagreed) std::printf("the window report disagreed with the screen %d times\n", reportDisagreed);
    menus.Print("File menu shown during engine restarts");
    std::printf("  %d of %zu menus shown only once the burst of %d restarts was over\n", afterRestarts,
                menus.ms.size() + menus.missed, burst);
    const bool ok = mainWall.Within(15000) && builderWall.Within(15000) && lit.Within(1000) && reportDisagreed == 0 &&
                    menus.Within(2000);
    std::printf("goals %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
