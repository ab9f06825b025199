// The book pane of build/bin/kovelmora on the X display, in a program folder
// with an opening book and a bookinfo.bin: the pane is brought to the front
// with its accelerator and photographed (build/tests/book_pane.png); the
// book rows show their check marks.
#include "book_fixtures.h"
#include "xtest_support.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace bookinfotest;

namespace {

// Places where a 12 x 12 dark square outline (a check box of the list) is drawn.
int CheckBoxesIn(const QImage& img)
{
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 70; };
    int found = 0;
    for (int y = 0; y + 11 < img.height(); ++y)
        for (int x = 0; x + 11 < img.width(); ++x) {
            bool box = true;
            for (int i = 0; i < 12 && box; ++i)
                box = dark(x + i, y) && dark(x + i, y + 11) && dark(x, y + i) && dark(x + 11, y + i);
            // An outline, not a dark area: the inside next to the edge is light.
            if (box && !dark(x + 1, y + 1) && !dark(x + 10, y + 10)) ++found;
        }
    return found;
}

void Key(const std::string& window, const char* keys)
{
    xtest::RunTool("xdotool", {"windowfocus", "--sync", QString::fromStdString(window)});
    xtest::RunTool("xdotool", {"key", keys});
}

// Waits until the window report (rewritten as the window changes) holds a
// line that starts with start and ends with end.
bool WaitForReportLine(const std::string& report, const std::string& start, const std::string& end)
{
    QElapsedTimer t;
    t.start();
    do {
        std::istringstream in(xtest::ReadAll(report));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0 && line.size() >= end.size() &&
                line.compare(line.size() - end.size(), end.size(), end) == 0)
                return true;
        QThread::msleep(50);
    } while (t.elapsed() < xtest::kPatienceMs);
    return false;
}

} // namespace

TEST(BookPaneOnDisplay, ShowsTheBookMovesAndTheGamesOfThePosition)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string dir = xtest::MakeProgramFolder("xprog_book");
    for (const char* f : {"nbook.bin", "bookinfo.bin"}) fs::remove(dir + f);
    ASSERT_TRUE(WriteBookFile(dir + "nbook.bin", StandardOpeningBook()));
    const std::vector<std::uint8_t> info = MakeStandardBook().bytes;
    std::ofstream(dir + "bookinfo.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
    std::ofstream(dir + "Velmora.ini") << "[SETTINGS]\nExecuteCount=5\nBookIndex=0\n[BOOKINFO]\nAutoLoadBookInfo=1\n";
    const std::string report = dir + "ui.txt";

    QProcess prog;
    ASSERT_TRUE(xtest::StartProgram(prog, dir, QStringLiteral("zh_TW.UTF-8"), report));
    ASSERT_TRUE(xtest::WaitForFile(report)) << "the window never came up";

    const std::string wid = xtest::MainWindowId();
    ASSERT_FALSE(wid.empty());
    // A window tall enough for both halves of the pane.
    xtest::RunTool("xdotool", {"windowsize", "--sync", QString::fromStdString(wid), "1200", "950"});
    // The book pane is tabbed behind the record: its accelerator hides it,
    // the second press brings it back in front.
    Key(wid, "alt+2");
    ASSERT_TRUE(WaitForReportLine(report, "pane=32862 ", " visible=0")) << "the book pane did not hide";
    Key(wid, "alt+2");
    ASSERT_TRUE(WaitForReportLine(report, "pane=32862 ", " visible=1")) << "the book pane did not come back";

    // Photographed again until the rows are painted.
    const std::string png = std::string(KOV_TEST_DIR) + "/book_pane.png";
    int boxes = 0;
    QElapsedTimer painting;
    painting.start();
    do {
        fs::remove(png);
        ASSERT_EQ(QProcess::execute(QString::fromStdString(std::string(KOV_BIN_DIR) + "/../tools/kovshot"),
                                    {QString::fromStdString(png)}), 0);
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        boxes = CheckBoxesIn(img.convertToFormat(QImage::Format_RGB32));
    } while (boxes < 5 && painting.elapsed() < xtest::kPatienceMs);
    EXPECT_GE(boxes, 5) << "the five book rows with their marks";

    ::kill(static_cast<pid_t>(prog.processId()), SIGTERM);
    ASSERT_TRUE(prog.waitForFinished(xtest::kPatienceMs));
    EXPECT_EQ(prog.exitCode(), 0);
}
