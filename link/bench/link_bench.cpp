// link_bench [scans] [idle-seconds]: the cost of reading another client's
// board. Starts linkclient (beside the bench, in build/bin) on the X display
// (DISPLAY; run it under xvfb-run where there is none), then
//  1. times `scans` board reads (ReadClientPosition: 90 blocks in one round
//     trip, hashed and matched): median, 99th percentile and own CPU time per scan;
//  2. keeps a connector linked to the idle client at 20 scans a second for
//     `idle-seconds` and reports the share of one core it used.
// Goals: at most 3 ms a scan; linked and idle, at most 5% of one core.
// The bench keeps its own settings (Velmora.ini) and connect.bin in a
// scratch folder: the program folder's are neither read nor written.
#include "client_window.h"
#include "connector.h"
#include "link_scheme.h"
#include "profile.h"
#include "program_folder.h"
#include "x_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

} // namespace

int main(int argc, char** argv)
{
    const int scans = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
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
    return 0;
}
