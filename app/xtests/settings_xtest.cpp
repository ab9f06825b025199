// The settings sheet of the real program on the X display, used with the
// keyboard only: opened from the Engine menu and with F12, a screenshot of
// each page in English and Chinese, one change on each page confirmed with
// Enter and in effect after a restart, and the dark skin chosen, kept over
// Cancel and restarts, and switched off. Leaves settings_<lang>_page<n>.png
// and settings_dark.png in the test folder.
#include "xtest_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using xtest::Pump;
using xtest::XApp;

using xtest::ReadAll;

std::string Tool(const QStringList& args) { return xtest::RunTool(QStringLiteral("xdotool"), args); }

// Keys to the window that has the input focus; whoever waits for their
// effect waits for it.
bool Keys(const QStringList& keys)
{
    QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    args += keys;
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

using xtest::Screen;
using xtest::ScreenWhen;

// The mean grey of a part of the screen.
int MeanGrey(const QImage& img, const QRect& r)
{
    long long sum = 0, n = 0;
    for (int y = r.top(); y <= r.bottom() && y < img.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < img.width(); ++x) {
            sum += qGray(img.pixel(x, y));
            ++n;
        }
    return n ? static_cast<int>(sum / n) : -1;
}

// Parts of the main window (1200 x 900 at the screen's corner) the sheet
// leaves in sight: the menu bar, the status bar and the bottom pane's left
// end.
const QRect kMenuBar(0, 0, 1200, 18);
const QRect kStatusBar(0, 884, 300, 14);
const QRect kPane(4, 800, 100, 60);

bool Dark(const QImage& shot)
{
    return MeanGrey(shot, kMenuBar) < 90 && MeanGrey(shot, kStatusBar) < 90 && MeanGrey(shot, kPane) < 90;
}
bool LightBars(const QImage& shot) { return MeanGrey(shot, kMenuBar) > 170; }

class SettingsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        XApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
        // A program folder of its own: program and engine copied, the rest linked.
        dir_ = xtest::MakeProgramFolder(std::string("xsettings_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { Stop(); }

    // Starts the program and waits for its window.
    bool Start(const char* lang = "C")
    {
        const std::string report = dir_ + "ui.txt";
        fs::remove(report);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_CTYPE"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        env.insert(QStringLiteral("KOVELMORA_UI_REPORT"), QString::fromStdString(report));
        proc_.setProcessEnvironment(env);
        proc_.setWorkingDirectory(QString::fromStdString(dir_));
        proc_.start(QString::fromStdString(dir_ + "kovelmora"), {});
        if (!proc_.waitForStarted(5000)) return false;
        // The window is up once it reports; the report is read again once the
        // engine's first lines (up to its "uciok") are in it.
        if (!xtest::WaitUntil([&] { return fs::exists(report); })) return false;
        xtest::WaitUntil([&] { return ReadAll(report).find("uciok") != std::string::npos; });
        ui_ = ReadAll(report);
        // No window manager places the window: the user makes it large, so
        // the sheet opens in its middle with the bars in sight.
        Tool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"), QStringLiteral("windowmove"),
              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"), QStringLiteral("1200"), QStringLiteral("900")});
        if (!xtest::WaitUntil([&] { return ReadAll(report).find("\nsize=1200x900\n") != std::string::npos; }))
            return false;
        return !ui_.empty() && Focus(QStringLiteral("KovelmoraMainWndClass"), true);
    }
    void Stop() { xtest::StopProgram(proc_, xtest::kPatienceMs, 3000); }

    // The window found by class or by name, given the input focus.
    static std::string Find(const QString& what, bool byClass, int ms = xtest::kPatienceMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() <= ms) {
            const std::string found =
                Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), byClass ? QStringLiteral("--class") : QStringLiteral("--name"), what});
            if (!found.empty()) return found.substr(0, found.find('\n'));
            Pump(100);
        }
        return {};
    }
    static bool Focus(const QString& what, bool byClass)
    {
        const std::string id = Find(what, byClass);
        if (id.empty()) return false;
        Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(id)});
        return true;
    }
    // The sheet's window (by its caption), given the input focus for the
    // keys that follow; "" when it does not show.
    static std::string Sheet(const QString& caption, int ms = xtest::kPatienceMs)
    {
        const std::string id = Find(QLatin1Char('^') + caption + QLatin1Char('$'), false, ms);
        if (!id.empty()) Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(id)});
        return id;
    }
    static QRect Geometry(const std::string& id)
    {
        const std::string g = Tool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromStdString(id)});
        auto value = [&](const char* key) {
            const std::size_t at = g.find(key);
            return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + std::strlen(key));
        };
        return {value("X="), value("Y="), value("WIDTH="), value("HEIGHT=")};
    }
    // Waits until the sheet has closed.
    static bool SheetClosed(const QString& caption)
    {
        return xtest::WaitUntil([&] {
            return Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QLatin1Char('^') + caption + QLatin1Char('$')})
                .empty();
        });
    }
    std::string Settings() const
    {
        std::string text = ReadAll(dir_ + "Velmora.ini");
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

    std::string dir_, ui_;
    QProcess proc_;
};

class SettingsPagesOnScreen : public SettingsOnScreen, public ::testing::WithParamInterface<const char*> {};

// Each page in each language, opened from the menu in English and with F12.
TEST_P(SettingsPagesOnScreen, EveryPageShows)
{
    const std::string lang = GetParam();
    const bool english = lang == "C";
    const QString caption = english ? QStringLiteral("Settings") : QStringLiteral("設置");
    ASSERT_TRUE(Start(lang.c_str()));
    if (english) {
        // "s" once the Engine menu is open, so that the menu takes it.
        const std::set<QString> windows = xtest::WindowsOf(proc_.processId());
        ASSERT_TRUE(Keys({QStringLiteral("alt+e")}));
        ASSERT_FALSE(xtest::WaitForNewWindow(proc_.processId(), windows).isEmpty()) << "no Engine menu";
        ASSERT_TRUE(Keys({QStringLiteral("s")}));
    } else {
        ASSERT_TRUE(Keys({QStringLiteral("F12")}));
    }
    std::string sheet = Sheet(caption);
    ASSERT_FALSE(sheet.empty()) << "no settings sheet";
    const QRect r = Geometry(sheet);
    ASSERT_GT(r.width(), 200);
    ASSERT_GT(r.height(), 150);
    QImage shown;
    for (int page = 0; page < 5; ++page) {
        if (page) {
            ASSERT_TRUE(Keys({QStringLiteral("ctrl+Tab")}));
            // The next page drawn in the sheet's place.
            xtest::ScreenChangedIn(shown, r);
        }
        shown = xtest::SettledScreen();
        const QImage shot = shown.copy(r);
        const std::string tag = english ? "C" : "zh_TW";
        shot.save(QString::fromStdString(std::string(KOV_TEST_DIR) + "/settings_" + tag + "_page" + std::to_string(page + 1) + ".png"));
        EXPECT_GT(MeanGrey(shot, shot.rect()), 120) << "page " << page + 1;
    }
    ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(SheetClosed(caption));
    if (english) {
        // F12 opens it as well.
        ASSERT_TRUE(Focus(QStringLiteral("KovelmoraMainWndClass"), true));
        ASSERT_TRUE(Keys({QStringLiteral("F12")}));
        ASSERT_FALSE(Sheet(caption).empty());
        ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(SheetClosed(caption));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsPagesOnScreen, ::testing::Values("C", "zh_TW.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "C" ? std::string("English") : std::string("Chinese");
                         });

// With keys only: one value on each page, Enter, and the values are kept
// and in effect after a restart.
TEST_F(SettingsOnScreen, KeysChangeOneValueOnEachPage)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Keys({QStringLiteral("F12")}));
    const std::string sheet = Sheet(QStringLiteral("Settings"));
    ASSERT_FALSE(sheet.empty());
    const QRect sheetRect = Geometry(sheet);
    // Time: "Search &time per move".
    ASSERT_TRUE(Keys({QStringLiteral("alt+t"), QStringLiteral("ctrl+a"), QStringLiteral("7")}));
    // Engine: "&Hash size".
    ASSERT_TRUE(Keys({QStringLiteral("ctrl+Tab"), QStringLiteral("alt+h"), QStringLiteral("ctrl+a"), QStringLiteral("1"),
                      QStringLiteral("2"), QStringLiteral("8")}));
    // Book: "&Book", the second item (自動).
    ASSERT_TRUE(Keys({QStringLiteral("ctrl+Tab"), QStringLiteral("alt+b"), QStringLiteral("Down"), QStringLiteral("Tab")}));
    // Miscellaneous: "Move &sounds" off. Qt clicks a box by its mnemonic as an
    // animation (pressed for 100 ms, then clicked): Enter once the page has
    // changed and then stayed as it is for longer than that.
    const QImage bookPage = xtest::SettledScreen(3000, 200);
    ASSERT_TRUE(Keys({QStringLiteral("ctrl+Tab")}));
    xtest::ScreenChangedIn(bookPage, sheetRect);
    const QImage page = xtest::SettledScreen(3000, 200);
    ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
    xtest::ScreenChangedIn(page, sheetRect);
    xtest::SettledScreen(3000, 200);
    ASSERT_TRUE(Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(SheetClosed(QStringLiteral("Settings")));

    auto check = [&] {
        const std::string ini = Settings();
        for (const char* kv : {"PreStepTime=7\n", "HASH=128\n", "BookIndex=1\n", "PlaySound=0\n"})
            EXPECT_NE(ini.find(kv), std::string::npos) << kv << ini;
        EXPECT_EQ(ReadAll(dir_ + "nimbalt.ini").substr(0, 10), "hash 128\r\n");
    };
    check();
    Stop();
    check();
    ASSERT_TRUE(Start());
    EXPECT_NE(ui_.find("option name Hash type spin default 128"), std::string::npos) << ui_;
    check();
}

// The dark skin darkens the bars and panes at once; it stays over Cancel
// and restarts; "No Skin" lifts it until the next start.
TEST_F(SettingsOnScreen, TheDarkSkinStaysUntilSwitchedOff)
{
    ASSERT_TRUE(Start());
    const int plain = MeanGrey(ScreenWhen(LightBars), kMenuBar);
    EXPECT_GT(plain, 170) << "light bars at first";
    auto openSkinPage = [&] {
        ASSERT_TRUE(Focus(QStringLiteral("KovelmoraMainWndClass"), true));
        ASSERT_TRUE(Keys({QStringLiteral("F12")}));
        ASSERT_FALSE(Sheet(QStringLiteral("Settings")).empty());
        // The last page; the keys go on in its first control, the skin list.
        ASSERT_TRUE(Keys({QStringLiteral("ctrl+shift+Tab")}));
    };
    // The screen once it is dark (or as it is when it never darkens).
    auto dark = [&](const char* when) {
        const QImage shot = ScreenWhen(Dark);
        EXPECT_LT(MeanGrey(shot, kMenuBar), 90) << when;
        EXPECT_LT(MeanGrey(shot, kStatusBar), 90) << when;
        EXPECT_LT(MeanGrey(shot, kPane), 90) << when;
        return shot;
    };

    openSkinPage();
    // Rows by file name: Office 2007, Vista, Luna, Royale, No Skin.
    ASSERT_TRUE(Keys({QStringLiteral("Home"), QStringLiteral("Down")}));
    dark("while the sheet is open").save(QStringLiteral(KOV_TEST_DIR "/settings_dark.png"));
    ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(SheetClosed(QStringLiteral("Settings")));
    dark("after Cancel");
    EXPECT_NE(Settings().find("SKIN_CONFIG=NormalBlack2.ini\n"), std::string::npos) << Settings();

    Stop();
    ASSERT_TRUE(Start());
    dark("after a restart");

    openSkinPage();
    ASSERT_TRUE(Keys({QStringLiteral("End")}));
    EXPECT_GT(MeanGrey(ScreenWhen(LightBars), kMenuBar), 170) << "no skin while the sheet is open";
    ASSERT_TRUE(Keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(SheetClosed(QStringLiteral("Settings")));
    EXPECT_GT(MeanGrey(ScreenWhen(LightBars), kMenuBar), 170) << "no skin";

    Stop();
    ASSERT_TRUE(Start());
    dark("the stored skin after the next start");
}

}  // namespace
