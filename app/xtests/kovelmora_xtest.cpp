// Starts build/bin/kovelmora on the X display as a user would (from its own
// program folder), looks at the window from outside, takes a screenshot,
// closes it with SIGTERM and checks what the close leaves behind.
#include "xtest_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "xtest_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

using xtest::ChildrenOf;

namespace {

using xtest::MakeProgramFolder;
using xtest::RunTool;

using xtest::ReadAll;

struct Shot {
    int distinctColours = 0;
    int darkMenuPixels = 0;
    int woodPixels = 0;
};

Shot Analyse(const QImage& img, int w, int h)
{
    Shot s;
    std::set<unsigned> colours;
    for (int y = 0; y < std::min(h, img.height()); ++y)
        for (int x = 0; x < std::min(w, img.width()); ++x) {
            QRgb p = img.pixel(x, y);
            colours.insert(p & 0xFFFFFF);
            if (y < 20 && qGray(p) < 80) ++s.darkMenuPixels;
            // The board's wood: a warm light brown.
            if (qRed(p) > 200 && qGreen(p) > 150 && qGreen(p) < 215 && qBlue(p) > 80 && qBlue(p) < 160) ++s.woodPixels;
        }
    s.distinctColours = static_cast<int>(colours.size());
    return s;
}

class KovelmoraOnDisplay : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(KovelmoraOnDisplay, OpensARealWindowWithMenusAndPanesAndClosesCleanly)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string lang = GetParam();
    const std::string tag = lang == "C" ? "C" : lang.substr(0, 5);
    const std::string dir = MakeProgramFolder("xprog_" + tag);
    const std::string report = dir + "ui.txt";

    QProcess prog;
    ASSERT_TRUE(xtest::StartProgram(prog, dir, QString::fromStdString(lang), report));
    const qint64 pid = prog.processId();

    ASSERT_TRUE(xtest::WaitForFile(report)) << "the window never came up";
    const std::string ui = ReadAll(report);

    // The window as the rest of the desktop sees it.
    const std::string wid = xtest::MainWindowId();
    ASSERT_FALSE(wid.empty());
    EXPECT_NE(RunTool("xprop", {"-id", QString::fromStdString(wid), "WM_CLASS"}).find("\"KovelmoraMainWndClass\""), std::string::npos);
    EXPECT_NE(RunTool("xdotool", {"getwindowname", QString::fromStdString(wid)}).find("Velmora Chess"), std::string::npos);

    // What the window holds.
    EXPECT_NE(ui.find("class=KovelmoraMainWndClass\n"), std::string::npos) << ui;
    EXPECT_NE(ui.find("size=600x470\n"), std::string::npos) << ui;  // first run
    if (lang == "C") {
        EXPECT_NE(ui.find("menus=&File|&View|&Engine|&Game|&Link|&Help\n"), std::string::npos) << ui;
        EXPECT_NE(ui.find("pane=32861 Record area=right tabbed=3 visible=1"), std::string::npos) << ui;
        EXPECT_NE(ui.find("pane=32865 Search Details area=bottom tabbed=0 visible=1"), std::string::npos) << ui;
        // The status line is emptied by the new game of the start-up.
        EXPECT_NE(ui.find("\nstatus="), std::string::npos) << ui;
    } else {
        EXPECT_NE(ui.find("menus=檔案(&F)|查看(&V)|引擎|遊戲(&G)|連線|說明(&H)\n"), std::string::npos) << ui;
        EXPECT_NE(ui.find("pane=32861 棋譜 area=right tabbed=3 visible=1"), std::string::npos) << ui;
        EXPECT_NE(ui.find("pane=32865 思考細節 area=bottom tabbed=0 visible=1"), std::string::npos) << ui;
        EXPECT_NE(ui.find("\nstatus="), std::string::npos) << ui;
    }
    for (const char* pane : {"pane=32861 ", "pane=32862 ", "pane=32863 ", "pane=32864 ", "pane=32865 "})
        EXPECT_NE(ui.find(pane), std::string::npos) << pane;
    EXPECT_NE(ui.find("toolbar=128 "), std::string::npos);
    EXPECT_NE(ui.find("toolbar=161 "), std::string::npos);

    // The screenshot: a drawn window with a menu bar and the board, taken
    // again until the window has painted them.
    const std::string png = std::string(KOV_TEST_DIR) + "/kovelmora_" + tag + ".png";
    Shot s;
    QElapsedTimer painting;
    painting.start();
    do {
        fs::remove(png);
        ASSERT_EQ(QProcess::execute(QString::fromStdString(std::string(KOV_BIN_DIR) + "/../tools/kovshot"),
                                    {QString::fromStdString(png)}), 0);
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        s = Analyse(img, 600, 470);
    } while ((s.distinctColours <= 100 || s.darkMenuPixels <= 40 || s.woodPixels <= 5000) && painting.elapsed() < xtest::kPatienceMs);
    EXPECT_GT(s.distinctColours, 100);
    EXPECT_GT(s.darkMenuPixels, 40);
    EXPECT_GT(s.woodPixels, 5000);

    // Closing: the engine ends with the program and the layout is saved.
    const std::set<int> kids = ChildrenOf(pid);
    EXPECT_FALSE(kids.empty()) << "no engine process";
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(prog.waitForFinished(xtest::kPatienceMs));
    EXPECT_EQ(prog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(prog.exitCode(), 0);
    for (int k : kids) EXPECT_TRUE(xtest::WaitGone(k, xtest::kPatienceMs)) << "child " << k << " outlived the program";
    const std::string ini = ReadAll(dir + "Velmora.ini");
    EXPECT_NE(ini.find("PLACEMENT="), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + (lang == "C" ? "velmora0.xml" : "velmora950.xml")));
    EXPECT_TRUE(fs::exists(dir + "nimbalt.ini"));
}

INSTANTIATE_TEST_SUITE_P(Languages, KovelmoraOnDisplay, ::testing::Values("C", "zh_TW.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "C" ? std::string("English") : std::string("Chinese");
                         });
