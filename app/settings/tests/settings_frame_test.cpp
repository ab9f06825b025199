// The settings sheet in the real main window: opened with its command and
// driven from inside its modal loop, in a program folder of its own with a
// copy of the bundled engine, the skins and opening books whose start moves
// differ. After OK the changes are in effect at once and again after a
// restart; Cancel, refusals and an untouched OK leave the window as it was.
#include "app_test_support.h"
#include "book_file.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"
#include "settings_sheet.h"
#include "settings_test_support.h"
#include "time_frame.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDockWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using settingstest::Pick;
using settingstest::ReadAll;
using settingstest::ReadSettings;
using settingstest::Type;

MoveCode M(const char* iccs) { return IccsToMove(iccs); }

using apptest::WaitFor;

// The whole options file as the tests expect it, compared byte for byte: ten lines parted by CRLF,
// with no line end after the last. DefaultOptions(128, 1) starts with "hash 128" and ends with
// "control 1". The mt line follows the processor count of the machine that runs the test.
std::string DefaultOptions(int hash, int control)
{
    return "hash " + std::to_string(hash) + "\r\nmt " + std::to_string(ProcessorCount()) +
           "\r\ndraw_score -20\r\nasp_search 1\r\nclear_hash 0\r\nrecap_extend 1\r\nsingle_reply 1\r\n"
           "check_depth 1\r\ndepth_pruning 0\r\ncontrol " +
           std::to_string(control);
}

// Gives each test a folder named after it and points the program there. The program folder, the
// profile path and the skin manager are shared by the whole process, so TearDown has to put them
// back or the next test would start from this one's state. Start and Close may be called several
// times in a test to play a restart; RunSheet works on the frame that Start returned.
class SettingsFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        dir_ = std::string(KOV_TEST_DIR) + "/settingsframe_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Removes what an interrupted run may have left, since copy_file fails on a file that
        // already exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "Styles");
        const std::string bin = KOV_BIN_DIR;
        // The engine is copied: it finds its options file beside itself.
        fs::copy_file(bin + "/nimbalt", dir_ + "nimbalt");
        fs::copy_file(bin + "/go.Wav", dir_ + "go.Wav");
        // The skins are copied too, so a test can add damaged ones without touching the bundled
        // folder.
        for (const auto& e : fs::directory_iterator(bin + "/Styles")) fs::copy_file(e.path(), dir_ + "Styles/" + e.path().filename().string());
        // Each book has its own move for the start position.
        WriteBook("nbook.bin", "h2e2");
        WriteBook("rbook.bin", "b2e2");
        WriteBook("bbook.bin", "c3c4");
        SetProgramFolder(dir_);
        SetProfilePath("");
        CKovelmoraApp::SetQuiet(true);
        // LC_ALL overrides LC_CTYPE, and both override LANG, so the two must be unset for LANG=C
        // to decide the locale.
        m_env.Unset("LC_ALL");
        m_env.Unset("LC_CTYPE");
        m_env.Set("LANG", "C");
    }
    void TearDown() override
    {
        // The window is closed first, while its folder and settings path are still in place.
        // Unload() leaves the paint theme alone, so that is reset separately to -1, its value in a
        // new skin manager.
        Close();
        SkinManager().Unload();
        SkinManager().SetPaintTheme(-1);
        SetProgramFolder("");
        SetProfilePath("");
        fs::remove_all(dir_);
    }

    // Writes a book of a single record, keyed by the start position, so a book list of one row
    // tells by its move which file was used. The ASSERT leaves only this helper, not the SetUp
    // that calls it.
    void WriteBook(const char* name, const char* move) const
    {
        CBoardState start{};
        BoardFromFen(start, StartFen);
        BookRecord r{};
        SetBookRecordKey(r, start.key);
        r.move = M(move);
        r.games = 10;
        r.wins = 5;
        r.score = 10;
        ASSERT_TRUE(WriteBookFile(dir_ + name, std::vector<BookRecord>{r}));
    }

    // Returns null when InitInstance fails, so callers assert on the result before using it. The
    // events already queued are handled before the frame is handed out. Call Close() before
    // starting again: the assignment to app_ destroys an earlier application object but does not
    // close its window here.
    CMainFrame* Start()
    {
        app_ = std::make_unique<CKovelmoraApp>();
        if (!app_->InitInstance()) return nullptr;
        QApplication::processEvents();
        return app_->MainWnd();
    }
    // Does nothing without an application, so TearDown may follow a test that has closed already.
    // The frame is deleted before the application object that handed it out.
    void Close()
    {
        if (!app_) return;
        if (CMainFrame* f = app_->MainWnd()) {
            f->close();
            delete f;
        }
        app_.reset();
    }

    // Opens the sheet with its command and runs drive inside its modal loop;
    // a sheet drive left open is cancelled.
    static void RunSheet(CMainFrame* f, const std::function<void(CSettingsPropertySheet&)>& drive)
    {
        // OnCommand returns only when the sheet's modal loop ends, so the driving code has to be
        // started from a timer that ticks inside that loop. The lambda may use these locals by
        // reference because they outlive the call.
        bool ran = false;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<CSettingsPropertySheet*>(QApplication::activeModalWidget());
            // Ticks that come before the sheet is up are ignored. The flag is set and the timer
            // stopped before drive runs, because drive may process events itself and would
            // otherwise be entered a second time.
            if (!sheet || ran) return;
            ran = true;
            timer.stop();
            drive(*sheet);
            // An ASSERT that fails in drive returns from drive alone. Rejecting the sheet here
            // ends the modal loop, so such a failure does not leave the test hanging.
            if (sheet->isVisible()) sheet->reject();
        });
        timer.start();
        EXPECT_TRUE(f->OnCommand(ID_SETTINGS));
        EXPECT_TRUE(ran) << "the sheet never opened";
    }

    std::string Settings() const { return ReadSettings(dir_ + "Velmora.ini"); }
    std::string Options() const { return ReadAll(dir_ + "nimbalt.ini"); }

    ScopedEnv m_env;  // put back after TearDown
    std::string dir_;
    std::unique_ptr<CKovelmoraApp> app_;
};

TEST_F(SettingsFrameTest, OneChangeOnEachPageTakesEffectAtOnceAndAfterARestart)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->m_engine.m_bRunning);
    // Kept to compare with the process after OK: a different id proves a restart, which a running
    // engine alone would not.
    const pid_t firstEngine = f->m_engine.ProcessId();
    ASSERT_EQ(f->m_bookModel.rows.size(), 1u);
    EXPECT_EQ(f->m_bookModel.rows[0].move, M("h2e2")) << "the general book";
    EXPECT_TRUE(f->m_pBoardView->m_showArrows);
    EXPECT_TRUE(f->QueryCommandUI(ID_SETTINGS).enabled);
    // A move sounds while the sound is on.
    f->OnUserMove(M("h2e2"));
    EXPECT_EQ(f->m_lastSoundFile, "go.Wav");
    // The books know only the start position, so the board goes back to it. The sound name is
    // cleared so that an empty name after a later move means that no sound was chosen for that
    // move.
    f->SetPosition(StartFen);
    f->m_lastSoundFile.clear();

    RunSheet(f, [&](CSettingsPropertySheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("設置"));
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
        EXPECT_EQ(sheet.m_timePage.Edit(IDC_TOTAL_TIME)->text(), "30");
        Type(sheet.m_timePage.Edit(IDC_TOTAL_TIME), "12");

        sheet.Tabs()->setCurrentIndex(1);
        ASSERT_EQ(sheet.Tabs()->currentWidget(), &sheet.m_enginePage);
        auto* engine = sheet.Tabs()->currentWidget();
        // The pages name their controls by kind and control id, so "edit1028" is the line edit
        // with id 1028. Searching from the current tab's widget keeps the lookup to that page.
        Type(engine->findChild<QLineEdit*>("edit1028"), "128");
        auto* control = engine->findChild<QComboBox*>("combo1080");
        ASSERT_GE(control->count(), 3);
        ASSERT_EQ(control->itemText(2), "2");
        // The stored value is one less than the row: row 2 is expected as CONTROL=1 in the
        // settings and "control 1" in the options file.
        Pick(control, 2);

        sheet.Tabs()->setCurrentIndex(2);
        auto* choice = sheet.Tabs()->currentWidget()->findChild<QComboBox*>("combo1046");
        ASSERT_EQ(choice->itemText(1), QStringLiteral("自動"));
        // Row 1 is stored as BookIndex=1. Red is to move at the start, so the list is then
        // expected to come from rbook.bin with b2e2 instead of nbook.bin with h2e2.
        Pick(choice, 1);

        sheet.Tabs()->setCurrentIndex(3);
        // Both boxes start ticked, so one click on each turns the move mark and the sound off,
        // seen below as ShowMoveMark=0 and PlaySound=0.
        sheet.Tabs()->currentWidget()->findChild<QCheckBox*>("check1039")->click();
        sheet.Tabs()->currentWidget()->findChild<QCheckBox*>("check1037")->click();

        sheet.Tabs()->setCurrentIndex(4);
        auto* skins = sheet.Tabs()->currentWidget()->findChild<QListWidget*>("list1000");
        const QList<QListWidgetItem*> vista = skins->findItems("Vista", Qt::MatchExactly);
        ASSERT_EQ(vista.size(), 1);
        // The selection signal runs OnSkinSelChange at once. It puts both combos on their first
        // item and so loads the skin's first scheme, without any pick in the combos.
        skins->setCurrentItem(vista[0]);
        // The look changes while the sheet is open.
        EXPECT_EQ(SkinManager().LoadedIni(), "NormalBlack2.ini");
        // qGray runs from 0 (black) to 255 (white); below 80 the window colour is plainly dark, so
        // the palette was changed and not just the name of the loaded scheme.
        EXPECT_LT(qGray(QApplication::palette().color(QPalette::Window).rgb()), 80);
        sheet.OkButton()->click();
    });

    const std::string ini = Settings();
    // Each text ends with its line end, so that "TotalTime=12" is not found in a line such as
    // "TotalTime=120".
    for (const std::string& kv : std::vector<std::string>{"TotalTime=12\n", "HASH=128\n", "CONTROL=1\n", "BookIndex=1\n", "ShowMoveMark=0\n",
                                  "PlaySound=0\n", "THEME=2\n", "SKIN_CONFIG=NormalBlack2.ini\n",
                                  "SKIN_PATH=" + dir_ + "Styles/Vista.cjstyles\n"})
        EXPECT_NE(ini.find(kv), std::string::npos) << kv << ini;
    EXPECT_EQ(Options(), DefaultOptions(128, 1));
    EXPECT_TRUE(f->m_engine.m_bRunning);
    EXPECT_NE(f->m_engine.ProcessId(), firstEngine) << "the engine restarts";
    EXPECT_EQ(FrameTimeControl(*f).Settings().totalTime, 12);
    ASSERT_EQ(f->m_bookModel.rows.size(), 1u);
    EXPECT_EQ(f->m_bookModel.rows[0].move, M("b2e2")) << "red's own book";
    EXPECT_FALSE(f->m_pBoardView->m_showArrows);
    f->OnUserMove(M("h2e2"));
    // The move count shows that the move was accepted. Without this check, a refused move would
    // also leave the sound name empty and the next line would prove nothing.
    EXPECT_EQ(f->m_game.moveCount, 1);
    EXPECT_EQ(f->m_lastSoundFile, "");

    // A restart finds every value in effect.
    Close();
    // The skin manager outlives the application object. Without Unload() the Vista look would
    // still be there from the sheet, and the checks below would pass even if the start loaded no
    // skin.
    SkinManager().Unload();
    f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FrameTimeControl(*f).Settings().totalTime, 12);
    EXPECT_EQ(g_bookIndexMode, 1);
    f->SetPosition(StartFen);
    ASSERT_EQ(f->m_bookModel.rows.size(), 1u);
    EXPECT_EQ(f->m_bookModel.rows[0].move, M("b2e2"));
    EXPECT_FALSE(f->m_pBoardView->m_showArrows);
    EXPECT_EQ(SkinManager().LoadedPath().toStdString(), dir_ + "Styles/Vista.cjstyles");
    EXPECT_LT(qGray(QApplication::palette().color(QPalette::Window).rgb()), 80);
    // The engine's output arrives some time after the start, so the test polls for it. The default
    // of 128 in the engine's own option line shows that the new hash size reached the engine and
    // not only the settings file.
    EXPECT_TRUE(WaitFor([&] { return f->m_engineOutput.Text().find("option name Hash type spin default 128") != std::string::npos; }))
        << f->m_engineOutput.Text();
    f->OnUserMove(M("h2e2"));
    EXPECT_EQ(f->m_lastSoundFile, "");
}

TEST_F(SettingsFrameTest, OkWithoutAChangeAppliesNothing)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const pid_t engine = f->m_engine.ProcessId();
    const std::string options = Options();
    f->m_bookModel.rows.clear();  // a refresh of the book list would fill it again
    RunSheet(f, [](CSettingsPropertySheet& sheet) {
        // Visits all five pages, since merely showing a page must not count as a change. The skin
        // page counts too: it fills its list without selecting a row.
        for (int i = 0; i < 5; ++i) sheet.Tabs()->setCurrentIndex(i);
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
        sheet.OkButton()->click();
    });
    EXPECT_EQ(f->m_engine.ProcessId(), engine);
    EXPECT_TRUE(f->m_bookModel.rows.empty());
    EXPECT_EQ(Options(), options);
    EXPECT_TRUE(f->m_pBoardView->m_showArrows);
}

TEST_F(SettingsFrameTest, ApplyThenCancelWritesTheSettingsAndAppliesNothing)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const pid_t engine = f->m_engine.ProcessId();
    RunSheet(f, [](CSettingsPropertySheet& sheet) {
        Type(sheet.m_timePage.Edit(IDC_TOTAL_TIME), "45");
        sheet.Tabs()->setCurrentIndex(1);
        Type(sheet.m_enginePage.Edit(IDC_ENGINE_HASH), "32");
        sheet.Tabs()->setCurrentIndex(3);
        sheet.m_otherPage.Check(IDC_SHOW_MOVE_MARK)->click();
        sheet.ApplyButton()->click();
        sheet.CancelButton()->click();
    });
    // Apply has written both files by now, while the running program still has its old state: the
    // same engine process, 30 as the total time and the arrows on show. Cancel does not take back
    // what Apply wrote.
    const std::string ini = Settings();
    for (const char* kv : {"TotalTime=45\n", "HASH=32\n", "ShowMoveMark=0\n"}) EXPECT_NE(ini.find(kv), std::string::npos) << kv << ini;
    EXPECT_EQ(Options(), DefaultOptions(32, -1));
    EXPECT_EQ(f->m_engine.ProcessId(), engine);
    EXPECT_EQ(FrameTimeControl(*f).Settings().totalTime, 30);
    EXPECT_TRUE(f->m_pBoardView->m_showArrows);
}

TEST_F(SettingsFrameTest, ARefusedHashKeepsTheSheetOpenAndWritesNothing)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const pid_t engine = f->m_engine.ProcessId();
    const std::string options = Options();
    // One number that is too small, one that is too large and one text that is no number; each
    // must be refused in the same way.
    for (const char* hash : {"3", "4097", "abc"}) {
        SCOPED_TRACE(hash);
        QStringList shown;
        RunSheet(f, [&](CSettingsPropertySheet& sheet) {
            sheet.m_enginePage.SetMessageHandler([&](const QString& m) { shown << m; });
            // A valid change on another page. It must not be written either, so the search for
            // "TotalTime=" further down shows that a refusal on one page holds back the whole
            // sheet.
            Type(sheet.m_timePage.Edit(IDC_TOTAL_TIME), "50");
            sheet.Tabs()->setCurrentIndex(1);
            Type(sheet.m_enginePage.Edit(IDC_ENGINE_HASH), QString::fromUtf8(hash));
            sheet.OkButton()->click();
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
            EXPECT_EQ(sheet.focusWidget(), sheet.m_enginePage.Edit(IDC_ENGINE_HASH));
            sheet.ApplyButton()->click();
            EXPECT_TRUE(sheet.isVisible());
            // Leaving the page is refused as well, so the tab stays at 1.
            sheet.Tabs()->setCurrentIndex(0);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
        });
        // One message for each attempt: OK, Apply and the change of tab. The sheet is still open
        // when drive ends, and RunSheet rejects it without a further message.
        EXPECT_EQ(shown.size(), 3);
        const std::string ini = Settings();
        EXPECT_EQ(ini.find("HASH="), std::string::npos) << ini;
        EXPECT_EQ(ini.find("TotalTime="), std::string::npos) << ini;
        EXPECT_EQ(Options(), options);
        EXPECT_EQ(f->m_engine.ProcessId(), engine);
    }
}

// The sheet opened with its command closes cleanly after moving along its
// tabs with the keyboard, by Escape or by OK; after a refused OK the
// refusal shows once and Escape closes the sheet without asking again.
TEST_F(SettingsFrameTest, TheSheetClosesCleanlyAfterMovingAlongItsTabs)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // Sends the key to the widget with the focus, as a real key press would go, or to the sheet
    // when nothing has it. A key that the widget does not use travels on to its parents, which is
    // how the sheet gets to see it. Events that the key sets off are handled before the lambda
    // returns.
    const auto key = [](CSettingsPropertySheet& sheet, int k, Qt::KeyboardModifiers mods) {
        QWidget* target = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(target, &press);
        QApplication::processEvents();
    };
    // Five moves go once round the five tabs and end on the first again (5 % 5 = 0); four end on
    // the last tab.
    const struct {
        int moves;
        bool ok;
    } cases[] = {{0, false}, {1, false}, {4, false}, {5, false}, {0, true}, {2, true}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moves << " moves, " << (c.ok ? "OK" : "Escape"));
        bool closed = false;
        RunSheet(f, [&](CSettingsPropertySheet& sheet) {
            for (int i = 0; i < c.moves; ++i) key(sheet, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.moves % 5);
            if (c.ok)
                sheet.OkButton()->click();
            else
                key(sheet, Qt::Key_Escape, Qt::NoModifier);
            // Read inside the loop, before RunSheet rejects a sheet that is still open; afterwards
            // a sheet that had ignored the key would look closed too.
            closed = !sheet.isVisible();
        });
        EXPECT_TRUE(closed);
    }

    QStringList shown;
    RunSheet(f, [&](CSettingsPropertySheet& sheet) {
        sheet.m_timePage.SetMessageHandler([&](const QString& m) { shown << m; });
        // One tab forward and one back, so the time page has been left and entered again before
        // its value is refused.
        key(sheet, Qt::Key_Tab, Qt::ControlModifier);
        key(sheet, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        Type(sheet.m_timePage.Edit(IDC_TOTAL_TIME), "0");
        sheet.OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(shown.size(), 1);
        key(sheet, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(sheet.isVisible());
    });
    // Counted again after the modal loop has ended, so a message shown during the closing itself
    // would be noticed.
    EXPECT_EQ(shown.size(), 1) << "closing asks the page nothing";
    EXPECT_EQ(Settings().find("TotalTime=0\n"), std::string::npos);
}

// With an empty settings file the engine page's OK writes the ENGINE keys
// in their order and the ten default lines.
TEST_F(SettingsFrameTest, AnEmptySettingsFileWritesTheDefaultTenLines)
{
    // Creates the file empty; the temporary stream closes it at the end of the statement, before
    // the program starts.
    std::ofstream(dir_ + "Velmora.ini");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // Removed after the start, so the file compared below can only have been written since then
    // and is not one left from starting up.
    fs::remove(dir_ + "nimbalt.ini");
    RunSheet(f, [](CSettingsPropertySheet& sheet) {
        sheet.Tabs()->setCurrentIndex(1);
        sheet.OkButton()->click();
    });
    EXPECT_EQ(Options(), DefaultOptions(64, -1));
    // Searched as one text, which checks the order of the keys and that no other key stands
    // between them. THREAD here and mt in the options file both take the processor count.
    const std::string keys = "[ENGINE]\nENGINE=nimbalt.exe\nHASH=64\nTHREAD=" + std::to_string(ProcessorCount()) +
                             "\nCONTROL=-1\nCHECK_DEPTH=1\nDRAW_SCORE=-20\nASP_SEARCH=1\nCLEAR_HASH=0\nRECAP_EXTEND=1\n"
                             "SINGLE_EXTEND=1\nPRUNING_DEPTH=0\n";
    EXPECT_NE(Settings().find(keys), std::string::npos) << Settings();
}

// The look at start: the fixed skin of SKIN/THEME, replaced by the stored
// choice of the skin page when that loads, and the paint theme by the rule.
TEST_F(SettingsFrameTest, StartUpLoadsTheFixedSkinThenTheStoredChoice)
{
    // The expected paint theme follows PaintThemeFor: look 2 with a path that holds "Office2007"
    // gives 5, while look 0 with the same skin file stays 0. Look 7 has no fixed skin and keeps
    // its number, which stands for the plain look. In the stale case Load() returns false and
    // changes nothing, so the fixed skin loaded before it remains.
    struct Case {
        const char* name;
        std::string settings;
        const char* file;  // "" no skin
        const char* ini;
        int paintTheme;
    } cases[] = {
        {"no settings file", "", "WinXP.Royale.cjstyles", "NormalRoyale.ini", 2},
        {"look 0", "[SKIN]\nTHEME=0\n", "Office2007.cjstyles", "NormalBlue.ini", 0},
        {"look 3", "[SKIN]\nTHEME=3\n", "Vista.cjstyles", "NormalBlack2.ini", 3},
        {"look 7: no skin", "[SKIN]\nTHEME=7\n", "", "", 7},
        {"an Office2007 choice turns 2 into 5",
         "[SKIN]\nSKIN_PATH=" + dir_ + "Styles/Office2007.cjstyles\nSKIN_CONFIG=NormalSilver.ini\n", "Office2007.cjstyles",
         "NormalSilver.ini", 5},
        {"a stale choice keeps the fixed skin",
         "[SKIN]\nSKIN_PATH=" + dir_ + "Styles/Gone.cjstyles\nSKIN_CONFIG=NormalBlue.ini\n", "WinXP.Royale.cjstyles",
         "NormalRoyale.ini", 2},
        {"a choice without its scheme name is not loaded",
         "[SKIN]\nSKIN_PATH=" + dir_ + "Styles/Vista.cjstyles\n", "WinXP.Royale.cjstyles", "NormalRoyale.ini", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ + "Velmora.ini", std::ios::binary | std::ios::trunc) << c.settings;
        // Clears the skin of the case before, so that a start that loads nothing is not mistaken
        // for one that loaded the right file.
        SkinManager().Unload();
        ASSERT_NE(Start(), nullptr);
        const std::string file = *c.file ? dir_ + "Styles/" + c.file : "";
        EXPECT_EQ(SkinManager().LoadedPath().toStdString(), file);
        EXPECT_EQ(SkinManager().LoadedIni().toStdString(), c.ini);
        EXPECT_EQ(SkinManager().PaintTheme(), c.paintTheme);
        Close();
    }
    // The settings of the last case hold no THEME line, so the one found here was written by the
    // program.
    EXPECT_NE(Settings().find("THEME=2\n"), std::string::npos) << "ApplyTheme stores the look index";
}

// Each pane shows the font of the skin in use: the search details and the
// engine output (their column titles too) the menu font one point smaller,
// the other panes the window's font; with the large-font skin stored, at
// start, and after the skin page changes the size of the skin both ways.
// (The move pane is laid out in the units of its 9-point dialog font and
// keeps it.)
TEST_F(SettingsFrameTest, EveryPaneTakesTheSkinsFontAtStartAndWhenTheSkinChanges)
{
    std::ofstream(dir_ + "Velmora.ini", std::ios::binary | std::ios::trunc)
        << "[SKIN]\nSKIN_PATH=" + dir_ + "Styles/WinXP.Luna.cjstyles\nSKIN_CONFIG=LargeBlue.ini\n";
    SkinManager().Unload();
    // Measured with no skin loaded, so this is the program's own font size. If it were 12 already,
    // the large skin would change nothing and the checks could not tell the two apart.
    const double normal = QApplication::font().pointSizeF();
    ASSERT_NE(normal, 12.0) << "the large skin changes the font";
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // Takes the expected size of the application font. With 12, the record and book panes must
    // show 12 and the engine and search panes 11. Every scroll area in a pane is checked, and a
    // pane without one fails rather than passing unchecked.
    auto check = [f](double size) {
        EXPECT_EQ(QApplication::font().pointSizeF(), size);
        EXPECT_EQ(f->PaneFont().pointSizeF(), QApplication::font("QMenu").pointSizeF() - 1);
        for (const int id : {ID_PANE_RECORD, ID_PANE_BOOK, ID_PANE_ENGINE, ID_PANE_SEARCH}) {
            SCOPED_TRACE(id);
            const bool small = id == ID_PANE_ENGINE || id == ID_PANE_SEARCH;
            const QList<QAbstractScrollArea*> views = f->Pane(id)->findChildren<QAbstractScrollArea*>();
            ASSERT_FALSE(views.isEmpty());
            for (const QAbstractScrollArea* view : views) {
                if (view->window() != f) continue;  // a combo box's popup list
                EXPECT_EQ(view->font().pointSizeF(), small ? size - 1 : size)
                    << view->metaObject()->className() << " " << view->objectName().toStdString();
            }
        }
    };
    {
        SCOPED_TRACE("at start");
        check(12);
    }
    // The large font is in use at the start, so the normal size is picked first and the large one
    // after it; each round is a real change. The list opens with no row selected, so choosing Luna
    // loads its first scheme even though Luna is in use, and the size pick then moves from
    // NormalBlue.ini to LargeBlue.ini in the second round.
    for (const int sizeIndex : {0, 1}) {
        SCOPED_TRACE(sizeIndex ? "back to large fonts" : "normal fonts");
        RunSheet(f, [&](CSettingsPropertySheet& sheet) {
            sheet.Tabs()->setCurrentIndex(4);
            CSkinPropertyPageThemes& page = sheet.m_skinPage;
            const QList<QListWidgetItem*> luna = page.SkinList()->findItems("Luna", Qt::MatchExactly);
            ASSERT_EQ(luna.size(), 1);
            page.SkinList()->setCurrentItem(luna[0]);
            Pick(page.SizeCombo(), sizeIndex);
            sheet.OkButton()->click();
        });
        EXPECT_EQ(SkinManager().LoadedIni(), sizeIndex ? "LargeBlue.ini" : "NormalBlue.ini");
        check(sizeIndex ? 12 : normal);
    }
}

// Damaged skin files in Styles/ (each of which crashed the program once
// mounted): the skin page lists none of them, and a stored choice of one is
// not loaded, the look of SKIN/THEME stays and the stored choice is kept.
TEST_F(SettingsFrameTest, DamagedSkinsAreNeitherListedNorLoaded)
{
    // Written before the start, so the damaged files are there both when the stored choice is
    // tried and when the page searches the folder.
    for (const auto& [name, bytes] : settingstest::DamagedSkins())
        std::ofstream(dir_ + "Styles/" + name, std::ios::binary) << bytes;
    const std::string choice =
        "[SKIN]\nSKIN_PATH=" + dir_ + "Styles/WinXP.Luna-tree.cjstyles\nSKIN_CONFIG=NormalBlue.ini\n";
    std::ofstream(dir_ + "Velmora.ini", std::ios::binary | std::ios::trunc) << choice;
    SkinManager().Unload();
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // With no THEME line the look is 2, whose fixed skin is Royale. The light window colour, above
    // 200 of 255, shows that its palette is in effect as well.
    EXPECT_EQ(SkinManager().LoadedPath().toStdString(), dir_ + "Styles/WinXP.Royale.cjstyles");
    EXPECT_EQ(SkinManager().LoadedIni(), "NormalRoyale.ini");
    EXPECT_GT(qGray(QApplication::palette().color(QPalette::Window).rgb()), 200);

    RunSheet(f, [&](CSettingsPropertySheet& sheet) {
        sheet.Tabs()->setCurrentIndex(4);
        auto* skins = sheet.Tabs()->currentWidget()->findChild<QListWidget*>("list1000");
        ASSERT_NE(skins, nullptr);
        QStringList rows;
        for (int i = 0; i < skins->count(); ++i) rows << skins->item(i)->text();
        EXPECT_EQ(rows.size(), 5) << rows.join(", ").toStdString();  // the four skins and "no skin"
        sheet.reject();
    });
    // The settings are read after the window has closed, so the check also covers anything written
    // on the way out: the stored choice must survive even though it could not be loaded.
    Close();
    const std::string ini = Settings();
    EXPECT_NE(ini.find("SKIN_PATH=" + dir_ + "Styles/WinXP.Luna-tree.cjstyles\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SKIN_CONFIG=NormalBlue.ini\n"), std::string::npos) << ini;
}

}  // namespace
