// link_bench [scans] [idle-seconds] [presses] [busy-loops]: the cost of
// reading another client's board, and how often a press of the real
// pointer goes astray. Starts linkclient (beside the bench, in build/bin) on
// the X display (DISPLAY; run it under xvfb-run where there is none), then
//  1. times `scans` board reads (ReadClientPosition: 90 blocks in one round
//     trip, hashed and matched): median, 99th percentile and own CPU time per scan;
//  2. keeps a connector linked to the idle client at 20 scans a second for
//     `idle-seconds` and reports the share of one core it used;
//  3. with `busy-loops` processes spinning beside it (3 unless given; they
//     share the cores the bench may use, so run it under taskset to keep
//     them off others), clicks pairs of random points ("拖放", as a move
//     is clicked) into a client whose window moves one cell right and back
//     every 10 ms, until the client has had `presses` presses (1000 unless
//     given; 0 skips this part): first with no window manager, then under
//     openbox (started by the bench; when the display has a manager of its
//     own, under that one only). The client writes down where each press
//     landed: one away from the point it was aimed at went astray. Reported:
//     presses astray per thousand, and how many of them the link found (the
//     click ended as the board did not keep still) or did not.
// Goals: at most 3 ms a scan; linked and idle, at most 5% of one core; no
// press astray with no window manager, and none the link does not find.
// The bench keeps its own settings (Velmora.ini) and connect.bin in a
// scratch folder: the program folder's are neither read nor written.
#include "client_window.h"
#include "connector.h"
#include "link_scheme.h"
#include "link_board.h"
#include "profile.h"
#include "program_folder.h"
#include "test_window_manager.h"
#include "x_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

double CpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double WallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The value below which fraction p of the sorted samples lie.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

class CSilent : public QObject {};

// Processes that only spin, ended with the object (and with the bench).
class CBusyLoops {
public:
    explicit CBusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long n = 0;
                for (;;) n = n + 1;
            }
            if (pid > 0) m_pids.push_back(pid);
        }
    }
    ~CBusyLoops()
    {
        for (pid_t pid : m_pids) kill(pid, SIGKILL);
        for (pid_t pid : m_pids) waitpid(pid, nullptr, 0);
    }
    CBusyLoops(const CBusyLoops&) = delete;
    CBusyLoops& operator=(const CBusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// linkclient as a child: its lines, commands to it, and a wait until it has
// handled every event the X server held for it.
class CClient {
public:
    ~CClient()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool Start(const std::string& program, const QStringList& args)
    {
        m_process.start(QString::fromStdString(program), args);
        return m_process.waitForStarted(5000) && !WaitLine("ready ").empty() && !WaitLine("shown").empty();
    }
    // The first line starting with prefix from line `from` on ("" after 60 s).
    std::string WaitLine(const std::string& prefix, std::size_t from = 0)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (std::size_t i = from; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) return m_lines[i];
            if (t.elapsed() > 60000 || m_process.state() == QProcess::NotRunning) return {};
            m_process.waitForReadyRead(100);
            while (m_process.canReadLine()) {
                std::string line = m_process.readLine().toStdString();
                if (!line.empty() && line.back() == '\n') line.pop_back();
                m_lines.push_back(line);
            }
        }
    }
    // Two rounds of "sync": the first puts the events the server holds for
    // the client in its queue, which it handles before it reads the second.
    bool Settled()
    {
        for (int i = 0; i < 2; ++i) {
            const std::size_t from = m_lines.size();
            m_process.write("sync\n");
            if (WaitLine("sync", from).empty()) return false;
        }
        return true;
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    QProcess m_process;
    std::vector<std::string> m_lines;
};

// Waits until no program holds the pointer and no button is down (a grab
// of our own, on a connection of its own, succeeds and is let go at once).
bool WaitPointerFree()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool free = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (QElapsedTimer t; !free && (!t.isValid() || t.elapsed() < 60000); QThread::msleep(free ? 0 : 2)) {
            if (!t.isValid()) t.start();
            xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
                c, xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                    XCB_CURRENT_TIME),
                nullptr);
            free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(r);
            if (free) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return free;
}

struct PressCount {
    long presses = 0, astray = 0, found = 0, runs = 0, boardMoved = 0;
};

// Clicks pairs of random points of the scheme into the moving client until
// it has had `presses` presses. A press landed on its point when the client
// got it on the board exactly there.
PressCount ClickIntoMovingWindow(const std::string& linkclient, const LinkScheme& s, int presses)
{
    PressCount count;
    CClient client;
    if (!client.Start(linkclient, {"--title", "LinkBenchMoving", "--play", "none", "--cell", "40", "--pos", "100,50",
                                   "--jiggle", "10,40", "--log-presses"})) {
        std::fprintf(stderr, "link_bench: the moving client did not come up\n");
        return count;
    }
    const std::string ready = client.WaitLine("ready ");
    unsigned board = 0;
    std::sscanf(ready.c_str(), "ready top=%*u board=%u", &board);
    LinkPoint points[90];
    SchemeBlockPoints(s, points);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> pick(0, 89);
    // Runs that end before their press make none: bounded all the same.
    while (count.presses < presses && count.runs < 10L * presses) {
        const LinkPoint aimed[2] = {points[pick(rng)], points[pick(rng)]};
        const std::size_t first = client.Lines().size();
        const LinkClicksResult r = LinkRealClicks(static_cast<LinkWindow>(board), aimed, 2);
        if (r.end == LinkClickEnd::Unavailable || r.end == LinkClickEnd::RequestFailed) {
            std::fprintf(stderr, "link_bench: the clicks cannot be made: %s\n", LinkClickEndText(r.end));
            break;
        }
        if (!WaitPointerFree() || !client.Settled()) {
            std::fprintf(stderr, "link_bench: the pointer or the client did not come back\n");
            break;
        }
        ++count.runs;
        const bool moved = r.end == LinkClickEnd::BoardMoved;
        count.boardMoved += moved;
        int i = 0;
        for (std::size_t l = first; l < client.Lines().size(); ++l) {
            const std::string& line = client.Lines()[l];
            const bool onBoard = line.rfind("pressed ", 0) == 0;
            if (!onBoard && line.rfind("offboard press ", 0) != 0) continue;
            int x = 0, y = 0;
            std::sscanf(line.c_str() + line.rfind(' ') + 1, "%d,%d", &x, &y);
            const bool onPoint = onBoard && i < 2 && x == aimed[i].x && y == aimed[i].y;
            ++count.presses;
            if (!onPoint) {
                ++count.astray;
                // Found when it was the send's last press and the link said the board moved.
                count.found += moved && i == r.clicked;
            }
            ++i;
        }
    }
    return count;
}

// The machine's load average over the last minute.
double LoadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

void ReportPresses(const char* under, const PressCount& c, int busy)
{
    const double perThousand = c.presses ? 1000.0 * static_cast<double>(c.astray) / static_cast<double>(c.presses) : 0.0;
    std::printf("%s, window moved every 10 ms, %d busy loops, load average %.1f: %ld presses in %ld runs of two "
                "clicks, %ld astray (%.1f per thousand), %ld of them found by the link, %ld not; %ld runs ended as "
                "the board moved\n",
                under, busy, LoadAverage(), c.presses, c.runs, c.astray, perThousand, c.found, c.astray - c.found,
                c.boardMoved);
}

} // namespace

int main(int argc, char** argv)
{
    const int scans = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int presses = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000;
    const int busy = argc > 4 ? std::max(0, std::atoi(argv[4])) : 3;
    QCoreApplication app(argc, argv);
    if (!LinkDisplayAvailable()) {
        std::fprintf(stderr, "link_bench: no X display (run it under xvfb-run)\n");
        return 1;
    }
    const std::string linkclient = ProgramPath("linkclient");
    // Settings and schemes of the bench's own.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "link_bench: cannot make a scratch folder\n");
        return 1;
    }
    SetProgramFolder(scratch.path().toStdString());
    SetProfilePath(ProgramPath("Velmora.ini"));

    QProcess client;
    client.start(QString::fromStdString(linkclient), {"--title", "LinkBench", "--play", "none", "--cell", "40"});
    if (!client.waitForStarted(5000)) {
        std::fprintf(stderr, "link_bench: cannot start %s\n", linkclient.c_str());
        return 1;
    }
    std::string ready;
    for (QElapsedTimer t; ready.empty();) {
        if (!t.isValid()) t.start();
        if (t.elapsed() > 5000 || !client.waitForReadyRead(1000)) break;
        while (client.canReadLine()) {
            const std::string line = client.readLine().toStdString();
            if (line.rfind("ready ", 0) == 0) ready = line;
        }
    }
    if (ready.empty()) {
        std::fprintf(stderr, "link_bench: linkclient did not come up\n");
        return 1;
    }
    int board = 0, cell = 0, ox = 0, oy = 0, offx = 0, offy = 0;
    std::sscanf(ready.c_str(), "ready top=%*u board=%d start=%*u join=%*u cell=%d origin=%d,%d offset=%d,%d", &board,
                &cell, &ox, &oy, &offx, &offy);
    QThread::msleep(300); // let the first picture reach the screen

    // The scheme, calibrated on the start position.
    LinkScheme s{};
    SetFieldText(s.name, sizeof s.name, "bench");
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, "LinkBench");
    s.boardX = ox - 4;
    s.boardY = oy - 8;
    s.boardOffsetX = offx;
    s.boardOffsetY = offy;
    s.cellSize = cell;
    LinkPoint points[90];
    std::uint32_t grid[90];
    SchemeBlockPoints(s, points);
    if (!LinkReadBlockSignatures(static_cast<LinkWindow>(board), points, 90, grid)) {
        std::fprintf(stderr, "link_bench: cannot read the board\n");
        return 1;
    }
    StartGridSignatures(grid, s.pieceSignature);
    const LinkWindow boardWindow = FindClientWindow(s);
    if (boardWindow == 0) {
        std::fprintf(stderr, "link_bench: the client's board was not found\n");
        return 1;
    }

    // 1. Scans.
    std::vector<double> wall, cpu;
    wall.reserve(scans);
    cpu.reserve(scans);
    int failed = 0;
    for (int i = 0; i < scans; ++i) {
        CBoardState b;
        int flip = 0;
        const double w0 = WallMs(), c0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        if (!ReadClientPosition(b, s, boardWindow, &flip)) ++failed;
        cpu.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
        wall.push_back(WallMs() - w0);
    }
    double cpuSum = 0;
    for (double v : cpu) cpuSum += v;
    std::printf("scans: %d (%d failed)\n", scans, failed);
    std::printf("scan time: median %.3f ms, 99th percentile %.3f ms (goal: at most 3 ms)\n", Percentile(wall, 0.5),
                Percentile(wall, 0.99));
    std::printf("own CPU per scan: %.3f ms\n", cpuSum / scans);

    // 2. Linked and idle at 20 scans a second, the scheme chosen as the
    // program chooses it: from connect.bin by the name in the settings.
    LinkSchemeTable table;
    InitLinkSchemeTable(table);
    table.count = 1;
    table.schemes[0] = s;
    if (!WriteLinkSchemeFile(LinkSchemeFilePath(), table) || !ReadLinkSchemeFile(LinkSchemeFilePath(), g_linkSchemes) ||
        !WriteProfileString("SETTINGS", "CONNECT_MODE", "bench")) {
        std::fprintf(stderr, "link_bench: cannot write the scratch settings in %s\n", ProgramFolder().c_str());
        return 1;
    }
    CSilent frame;
    CConnector connector(&frame, 0);
    connector.SetScanPeriod(50);
    if (!connector.StartLink(-1)) {
        std::fprintf(stderr, "link_bench: the link did not start\n");
        client.kill();
        client.waitForFinished(3000);
        return 1;
    }
    const double w0 = WallMs(), c0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QEventLoop loop;
    QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double share = 100.0 * (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - c0) / (WallMs() - w0);
    std::printf("linked and idle at 20 scans/s for %d s: %.2f%% of one core (goal: at most 5%%)\n", idleSeconds, share);
    connector.StopLink();
    client.kill();
    client.waitForFinished(3000);

    // 3. Presses into a window that moves every 10 ms, beside busy loops.
    if (presses == 0) return 0;
    const CBusyLoops loops(busy);
    std::fflush(stdout);
    if (testwm::Managing()) {
        ReportPresses("under the display's window manager", ClickIntoMovingWindow(linkclient, s, presses), busy);
        return 0;
    }
    ReportPresses("no window manager", ClickIntoMovingWindow(linkclient, s, presses), busy);
    std::fflush(stdout);
    testwm::CWindowManager openbox;
    if (!openbox.Start()) {
        std::fprintf(stderr, "link_bench: %s\n", openbox.Failure().c_str());
        return 1;
    }
    ReportPresses("under openbox", ClickIntoMovingWindow(linkclient, s, presses), busy);
    return 0;
}
