// panes_flood_bench: the real main window, every pane on screen, in analysis
// mode while the test engine floods it with info lines and then with text
// lines, as fast as the window takes them.
//
//   build/bin/panes_flood_bench [INFO_LINES [TEXT_LINES]]   (default 200000 20000)
//
// Prints the lines handled per second, the longest gap of the event loop (a
// 5 ms timer), the growth of the resident memory, and the search rows and
// output lines kept. Goals: no gap over 50 ms, growth under 50 MB, the caps
// held, at least 5,000 lines a second. Exit status 0 when every goal is met.
// Without a display it runs on Qt's offscreen platform.
#include "board_drawer.h"
#include "clock.h"
#include "main_frame.h"
#include "profile.h"
#include "resource_ids.h"
#include "think_board.h"
#include "program_folder.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    const long infoLines = argc > 1 ? std::atol(argv[1]) : 200000;
    const long textLines = argc > 2 ? std::atol(argv[2]) : 20000;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // A scratch program folder for the settings; pictures from ours.
    char tmpl[] = "/tmp/kovfloodXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const std::string dir = std::string(tmpl) + "/";
    SetProgramFolder(dir);
    SetProfilePath(dir + "Velmora.ini");
    const QString bin = QCoreApplication::applicationDirPath() + "/";
    SetBoardImageFolder(bin);
    CAutoClock::SetDigitBitmapPath(bin + "res/153.png");
    WriteProfileInt("SETTINGS", "PlaySound", 0);
    WriteProfileInt("SETTINGS", "Usebook", 0);
    WriteProfileInt("SETTINGS", "ComputerPonder", 0);
    WriteProfileString("ENGINE", "ENGINE", KOV_TESTENGINE);
    const std::string last = "flood text line " + std::to_string(textLines - 1) + " of " + std::to_string(textLines);
    const std::string rules = "go => search | flood " + std::to_string(infoLines) + " | floodtext " +
                              std::to_string(textLines);
    setenv("TESTENGINE_RULES", rules.c_str(), 1);

    auto* frame = new CMainFrame();
    frame->PreCreateWindow();
    if (frame->OnCreate() != 0) return 2;
    frame->ApplyTimeSettings(nullptr);
    frame->SetPosition(StartFen); // a new game starts the engine
    frame->resize(1400, 900);
    frame->show();
    // Every pane on screen at once: the tabbed ones each get a place of their
    // own, and the thinking board shows the position.
    const struct {
        int id;
        Qt::DockWidgetArea area;
    } places[] = {{ID_PANE_RECORD, Qt::LeftDockWidgetArea}, {ID_PANE_BOOK, Qt::TopDockWidgetArea},
                  {ID_PANE_TREE, Qt::TopDockWidgetArea},    {ID_PANE_ENGINE, Qt::RightDockWidgetArea},
                  {ID_PANE_SEARCH, Qt::BottomDockWidgetArea}};
    for (const auto& p : places) {
        QDockWidget* dock = frame->Pane(p.id);
        if (!dock) continue;
        frame->addDockWidget(p.area, dock);
        dock->show();
    }
    frame->OnThinkBoard();
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    int panesShown = 0;
    for (const auto& p : places)
        if (frame->Pane(p.id) && !frame->Pane(p.id)->visibleRegion().isEmpty()) ++panesShown;
    const bool thinkBoardShown = frame->m_thinkBoard && frame->m_thinkBoard->isVisible();
    if (!frame->m_engine.m_bRunning) {
        std::fprintf(stderr, "the test engine did not start: %s\n", KOV_TESTENGINE);
        return 2;
    }

    // The event loop's pulse: the longest time between two ticks of a 5 ms timer.
    QElapsedTimer pulse;
    qint64 lastTick = 0, longestGap = 0;
    double peakMb = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = pulse.elapsed();
        if (now - lastTick > longestGap) longestGap = now - lastTick;
        lastTick = now;
        if (now % 100 < 5) peakMb = std::max(peakMb, ResidentMb());
    });

    const double startMb = ResidentMb();
    const int rowsBefore = frame->m_searchInfo.ChangeCount();
    const int textBefore = frame->m_engineOutput.ChangeCount();
    QElapsedTimer clock;
    clock.start();
    pulse.start();
    timer.start(5);
    frame->OnAnalysisMode();
    // The program's own event loop runs until the last text line arrived.
    bool done = false;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const COutputModel& out = frame->m_engineOutput;
        done = out.Count() > 0 && out.Line(out.Count() - 1).text == last + "\r\n";
        if (done || clock.elapsed() > 600000) loop.quit();
    });
    check.start(20);
    loop.exec();
    check.stop();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    timer.stop();
    const double endMb = ResidentMb();
    peakMb = std::max(peakMb, endMb);
    const long rowsAdded = frame->m_searchInfo.ChangeCount() - rowsBefore;
    const long textAdded = frame->m_engineOutput.ChangeCount() - textBefore;
    const int rowsKept = frame->m_searchInfo.Count();
    const int linesKept = frame->m_engineOutput.Count();

    const double handled = static_cast<double>(rowsAdded + textAdded);
    const double rate = seconds > 0 ? handled / seconds : 0;
    const double growth = peakMb - startMb;
    std::printf("flood of %ld info and %ld text lines %s\n", infoLines, textLines, done ? "handled" : "NOT finished");
    std::printf("  panes on screen: %d of 5, thinking board %s\n", panesShown, thinkBoardShown ? "shown" : "hidden");
    std::printf("  %.0f lines in %.2f s: %.0f lines/s              (goal >= 5000)\n", handled, seconds, rate);
    std::printf("  longest event-loop gap: %lld ms              (goal <= 50)\n", static_cast<long long>(longestGap));
    std::printf("  resident memory %.1f MB -> peak %.1f MB: +%.1f MB (goal < 50)\n", startMb, peakMb, growth);
    std::printf("  search rows kept %d of %ld added (cap %d); output lines kept %d (cap %d)\n", rowsKept, rowsAdded,
                CSearchInfoModel::kMaxRows, linesKept, COutputModel::kMaxLines);
    const bool ok = done && panesShown == 5 && thinkBoardShown && rate >= 5000 && longestGap <= 50 && growth < 50 && rowsKept <= CSearchInfoModel::kMaxRows &&
                    linesKept <= COutputModel::kMaxLines;
    std::printf("%s\n", ok ? "all goals met" : "GOALS MISSED");
    std::fflush(stdout);

    frame->OnAnalysisMode(); // stops the search
    frame->OnClose();
    frame->OnDestroy();
    frame->hide();
    delete frame;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
