// The settings pages and the sheet's rules, without a main window: the
// drop-down mapping, the engine, book and miscellaneous pages, the skin page
// over the build's skins, and validation, Apply and shown pages in the sheet.
#include "app_test_support.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "settings_sheet.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using settingstest::Pick;
using settingstest::ReadAll;
using settingstest::ReadSettings;
using settingstest::Type;

// A program folder and settings file of its own for each test.
class SettingsPageTest : public ::testing::Test {
protected:
    // Runs before each test and must finish before a page is built, because the pages find their
    // files through the two process-wide paths set here.
    void SetUp() override
    {
        apptest::TestApp();
        // The test's own name goes into the folder name, so two tests never share files. The
        // trailing slash lets the code below append a bare file name such as "Velmora.ini".
        dir_ = std::string(KOV_TEST_DIR) + "/settings_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Clears what an interrupted earlier run may have left. Several tests check that a file
        // does not exist, so they depend on an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        SetProgramFolder(dir_);
        SetProfilePath(dir_ + "Velmora.ini");
    }
    // Skin, program folder and profile path belong to the process, not to the fixture, and would
    // leak into the next test if they were not reset here. The folder goes last, when nothing
    // points at it any more.
    void TearDown() override
    {
        SkinManager().Unload();
        SkinManager().SetPaintTheme(-1);
        SetProgramFolder("");
        SetProfilePath("");
        fs::remove_all(dir_);
    }
    // Replaces the whole file, so keys from an earlier call are gone. Binary mode keeps "\n" as
    // given, and the temporary stream is flushed and closed when the statement ends, before a page
    // can read the file.
    void WriteSettings(const std::string& text) const { std::ofstream(dir_ + "Velmora.ini", std::ios::binary) << text; }
    std::string Settings() const { return ReadSettings(dir_ + "Velmora.ini"); }

    std::string dir_;
    // Collects the refusals of every page that was given record_, in order. With several pages or
    // calls the counts add up until a test clears the list.
    QStringList messages_;
    // Captures this, so a page holding the handler must not outlive the fixture. Pages are locals
    // of the test bodies, which end first.
    FieldMessageHandler record_ = [this](const QString& m) { messages_ << m; };
};

TEST(SettingsComboTest, StoredValuesMapToItemsAndBack)
{
    // 1068 (threads, N = 4): items "1".."4", index = THREAD - 1.
    // 1080 (control, N = 4): items "-1","1".."4", index = CONTROL + 1.
    struct Case {
        const char* what;
        // The index is value + offset when that lies in 0..items-1, otherwise -1. Control 3 gives
        // 3 + 1 = 4, the last of five items, while control 4 gives 5 and has none. The "extreme"
        // row holds the largest int, where a plain value + 1 would overflow.
        int value, offset, items;
        int index;      // shown
        int kept;       // stored again with nothing picked
    } cases[] = {
        {"thread 1", 1, kThreadsOffset, 4, 0, 1},
        {"thread N", 4, kThreadsOffset, 4, 3, 4},
        {"thread above N", 9, kThreadsOffset, 4, -1, 9},
        {"thread 0", 0, kThreadsOffset, 4, -1, 0},
        {"control -1", -1, kControlOffset, 5, 0, -1},
        {"control 1 (item \"2\")", 1, kControlOffset, 5, 2, 1},
        {"control N-1 (item \"N\")", 3, kControlOffset, 5, 4, 3},
        {"control N", 4, kControlOffset, 5, -1, 4},
        {"control -2", -2, kControlOffset, 5, -1, -2},
        {"check depth 4", 4, 0, 5, 4, 4},
        {"check depth 7", 7, 0, 5, -1, 7},
        {"extreme", 2147483647, kControlOffset, 5, -1, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComboIndexForValue(c.value, c.offset, c.items), c.index);
        // The third argument is the stored value, which comes back unchanged for index -1. Thread
        // 9 with four items shows nothing and is still 9 when stored again.
        EXPECT_EQ(ComboValueForIndex(c.index, c.offset, c.value), c.kept);
    }
    // A picked item stores its own value.
    EXPECT_EQ(ComboValueForIndex(2, kControlOffset, 9), 1);
    // The reverse mapping subtracts the offset: index 0 minus the thread offset -1 gives 1,
    // whatever was stored before.
    EXPECT_EQ(ComboValueForIndex(0, kThreadsOffset, 9), 1);
}

TEST_F(SettingsPageTest, EnginePageShowsTheSettingsAndWritesThemWithTheOptionsFile)
{
    // ENGINE, CHECK_DEPTH and three of the switches are left out on purpose, so the checks below
    // cover both values read from the file and defaults.
    WriteSettings("[ENGINE]\nHASH=256\nTHREAD=2\nCONTROL=1\nPRUNING_DEPTH=3\nASP_SEARCH=0\nDRAW_SCORE=-5\n");
    // The 4 is the N of the mapping: it gives four thread items and, with the extra "-1", five
    // control items.
    CEnginePage page(nullptr, 4);
    page.show();
    EXPECT_EQ(page.windowTitle(), QStringLiteral("引擎"));
    EXPECT_EQ(page.Edit(IDC_ENGINE_HASH)->text(), "256");
    EXPECT_EQ(page.Edit(IDC_ENGINE_FILE)->text(), "nimbalt.exe");
    EXPECT_EQ(page.Edit(IDC_ENGINE_DRAW_SCORE)->text(), "-5");
    EXPECT_EQ(page.Combo(IDC_ENGINE_THREADS)->count(), 4);
    EXPECT_EQ(page.Combo(IDC_ENGINE_THREADS)->currentText(), "2");
    EXPECT_EQ(page.Combo(IDC_ENGINE_CONTROL)->count(), 5);
    EXPECT_EQ(page.Combo(IDC_ENGINE_CONTROL)->itemText(0), "-1");
    // The item text is not the stored number here. CONTROL=1 has index 1 + 1 = 2 in "-1", "1",
    // "2", "3", "4", so the box reads "2".
    EXPECT_EQ(page.Combo(IDC_ENGINE_CONTROL)->currentText(), "2");
    EXPECT_EQ(page.Combo(IDC_ENGINE_PRUNING_DEPTH)->currentText(), "3");
    EXPECT_EQ(page.Combo(IDC_ENGINE_CHECK_DEPTH)->currentText(), "1");
    EXPECT_FALSE(page.Check(IDC_ENGINE_ASP_SEARCH)->isChecked());
    EXPECT_FALSE(page.Check(IDC_ENGINE_CLEAR_HASH)->isChecked());
    EXPECT_TRUE(page.Check(IDC_ENGINE_RECAP_EXTEND)->isChecked());
    EXPECT_TRUE(page.Check(IDC_ENGINE_SINGLE_EXTEND)->isChecked());
    EXPECT_FALSE(page.IsPageModified()) << "filling the controls is no change";

    Type(page.Edit(IDC_ENGINE_HASH), "128");
    EXPECT_TRUE(page.IsPageModified());
    // Index 0 minus the control offset 1 stores -1, which both files must show after Apply.
    Pick(page.Combo(IDC_ENGINE_CONTROL), 0);
    page.Check(IDC_ENGINE_CLEAR_HASH)->click();
    ASSERT_TRUE(page.OnApply());
    const std::string ini = Settings();
    // Each key is looked up on its own, so their order in the settings file is not checked. The
    // closing line break in each text keeps a longer number from matching, as 1280 would match
    // 128.
    for (const char* kv : {"ENGINE=nimbalt.exe\n", "HASH=128\n", "THREAD=2\n", "CONTROL=-1\n", "CHECK_DEPTH=1\n",
                           "DRAW_SCORE=-5\n", "ASP_SEARCH=0\n", "CLEAR_HASH=1\n", "RECAP_EXTEND=1\n", "SINGLE_EXTEND=1\n",
                           "PRUNING_DEPTH=3\n"})
        EXPECT_NE(ini.find(kv), std::string::npos) << kv << ini;
    // The options file takes the engine's name with the extension .ini. It is compared whole,
    // which fixes the order of the options, the CRLF between lines and the missing line break
    // after the last one. Control appears as the stored -1.
    EXPECT_EQ(ReadAll(dir_ + "nimbalt.ini"),
              "hash 128\r\nmt 2\r\ndraw_score -5\r\nasp_search 0\r\nclear_hash 1\r\nrecap_extend 1\r\n"
              "single_reply 1\r\ncheck_depth 1\r\ndepth_pruning 3\r\ncontrol -1");
}

// A stored value that has no item is shown with no selection; confirming the
// page keeps it, and only a picked item replaces it.
TEST_F(SettingsPageTest, EnginePageKeepsStoredValuesThatHaveNoItem)
{
    // With N = 4 every value falls outside its list: thread 7 gives index 6 of 0..3, control 4
    // gives 5 of 0..4, check depth 9 is too high and pruning depth -1 too low.
    WriteSettings("[ENGINE]\nTHREAD=7\nCONTROL=4\nCHECK_DEPTH=9\nPRUNING_DEPTH=-1\n");
    CEnginePage page(nullptr, 4);
    page.show();
    for (int id : {IDC_ENGINE_THREADS, IDC_ENGINE_CONTROL, IDC_ENGINE_CHECK_DEPTH, IDC_ENGINE_PRUNING_DEPTH})
        EXPECT_EQ(page.Combo(id)->currentIndex(), -1) << id;
    Type(page.Edit(IDC_ENGINE_HASH), "32");  // the user only changes the hash
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(page.Settings().thread, 7);
    EXPECT_EQ(page.Settings().control, 4);
    EXPECT_EQ(page.Settings().checkDepth, 9);
    EXPECT_EQ(page.Settings().pruningDepth, -1);
    const std::string options = ReadAll(dir_ + "nimbalt.ini");
    EXPECT_NE(options.find("mt 7\r\n"), std::string::npos) << options;
    // "control 4" is nine characters long and the file has no final line break, so the last nine
    // characters are the whole control line.
    EXPECT_EQ(options.substr(options.size() - 9), "control 4");

    // Index 2 stores control 2 - 1 = 1, and index 3 below stores thread 3 + 1 = 4.
    Pick(page.Combo(IDC_ENGINE_CONTROL), 2);
    Pick(page.Combo(IDC_ENGINE_THREADS), 3);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(page.Settings().control, 1);
    EXPECT_EQ(page.Settings().thread, 4);
    // Reads the file as well as the page's copy. The default 0 differs from the expected 1, so a
    // missing key would fail the check.
    EXPECT_EQ(GetProfileInt("ENGINE", "CONTROL", 0), 1);
}

// Each case types one or two bad fields into a fresh page and expects the first bad one to be
// reported and focused, with no file created.
TEST_F(SettingsPageTest, EnginePageRefusesBadNumbersAndWritesNothing)
{
    const QString range = QStringLiteral("「請填入一個在%1和%2之間的整數。」");
    const QString integer = QStringLiteral("請鍵入一個整數。");
    struct Case {
        const char* hash;
        const char* draw;
        QString message;
    } cases[] = {
        {"3", "-20", range.arg(4).arg(4096)},
        {"4097", "-20", range.arg(4).arg(4096)},
        {"abc", "-20", integer},
        {"", "-20", integer},
        {"64", "x", integer},
        {"abc", "x", integer},  // the hash comes first: its field has the focus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hash) + " / " + c.draw);
        CEnginePage page(nullptr, 2);
        page.SetMessageHandler(record_);
        // The list is shared by all cases, so it is emptied before the count of two is checked.
        messages_.clear();
        page.show();
        Type(page.Edit(IDC_ENGINE_HASH), QString::fromUtf8(c.hash));
        Type(page.Edit(IDC_ENGINE_DRAW_SCORE), QString::fromUtf8(c.draw));
        // Leaving the page and applying it each run the check and report once, which makes two
        // messages. Even the case with both fields bad gives only two, so a check stops at the
        // first refused field.
        EXPECT_FALSE(page.OnKillActive());
        EXPECT_FALSE(page.OnApply());
        ASSERT_EQ(messages_.size(), 2);
        EXPECT_EQ(messages_[0], c.message);
        const int refused = std::string(c.hash) == "64" ? IDC_ENGINE_DRAW_SCORE : IDC_ENGINE_HASH;
        // Asks the page for its own focus child, not the application, so the answer does not
        // depend on the window being active.
        EXPECT_EQ(page.focusWidget(), page.Edit(refused));
        // Also shows that building and showing a page writes nothing, since this is checked after
        // both.
        EXPECT_FALSE(fs::exists(dir_ + "Velmora.ini"));
        EXPECT_FALSE(fs::exists(dir_ + "nimbalt.ini"));
    }
    // The edges of the range are taken.
    for (const char* hash : {"4", "4096"}) {
        // The second round finds the file written by the first, so 4096 has to replace a stored 4.
        CEnginePage page(nullptr, 2);
        page.show();
        Type(page.Edit(IDC_ENGINE_HASH), QString::fromUtf8(hash));
        EXPECT_TRUE(page.OnApply()) << hash;
        EXPECT_EQ(page.Settings().hash, std::atoi(hash));
    }
}

// No engine file, no engine: and no options file named ".ini".
TEST_F(SettingsPageTest, AnEmptyEngineFileWritesNoOptionsFile)
{
    CEnginePage page(nullptr, 2);
    page.show();
    Type(page.Edit(IDC_ENGINE_FILE), QString());
    ASSERT_TRUE(page.OnApply());
    // The empty name is stored as an empty value. The equals sign in the text keeps the section
    // header [ENGINE] from matching.
    EXPECT_NE(Settings().find("ENGINE=\n"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename() == "Velmora.ini" || e.path().extension() != ".ini") << e.path();
}

TEST_F(SettingsPageTest, BookPageShowsTheBookChoiceAndCount)
{
    CBookPage page;
    page.SetMessageHandler(record_);
    page.show();
    EXPECT_EQ(page.windowTitle(), QStringLiteral("開局庫"));
    ASSERT_EQ(page.ChoiceCombo()->count(), 2);
    EXPECT_EQ(page.ChoiceCombo()->itemText(0), QStringLiteral("綜合"));
    EXPECT_EQ(page.ChoiceCombo()->itemText(1), QStringLiteral("自動"));
    EXPECT_EQ(page.ChoiceCombo()->currentIndex(), 0);
    EXPECT_EQ(page.CountEdit()->text(), "20");
    EXPECT_FALSE(page.IsPageModified());
    Pick(page.ChoiceCombo(), 1);
    EXPECT_TRUE(page.IsPageModified());
    Type(page.CountEdit(), "x");
    // The choice picked above is valid, but one bad field refuses the whole page: the file check
    // below shows that the choice was not written either.
    EXPECT_FALSE(page.OnApply());
    EXPECT_EQ(messages_, QStringList{QStringLiteral("請鍵入一個整數。")});
    EXPECT_FALSE(fs::exists(dir_ + "Velmora.ini"));
    // The count must be an integer but may be negative.
    Type(page.CountEdit(), "-3");
    ASSERT_TRUE(page.OnApply());
    // The text spans two lines, so it also fixes that BookIndex directly follows FollowBookCount.
    EXPECT_NE(Settings().find("FollowBookCount=-3\nBookIndex=1\n"), std::string::npos) << Settings();

    // A stored choice with no item is kept.
    WriteSettings("[SETTINGS]\nBookIndex=5\n");
    CBookPage other;
    other.show();
    EXPECT_EQ(other.ChoiceCombo()->currentIndex(), -1);
    ASSERT_TRUE(other.OnApply());
    // The file held 5 before Apply, so this shows that an unselected box does not overwrite it
    // with -1 or a default.
    EXPECT_EQ(GetProfileInt("SETTINGS", "BookIndex", 0), 5);
}

TEST_F(SettingsPageTest, OtherPageReadsItsSwitchesWhenBuiltAndWritesThemAll)
{
    WriteSettings("[SETTINGS]\nPlaySound=0\nShowMoveMark=5\n[BOOKINFO]\nAutoLoadBookInfo=1\n");
    COtherPage page;
    // Emptying the file between construction and show proves when the values are read. It also
    // means that whatever the file holds at the end was written by the page.
    WriteSettings("");  // read at construction: later changes are not seen
    page.show();
    EXPECT_FALSE(page.Check(IDC_PLAY_SOUND)->isChecked());
    EXPECT_TRUE(page.Check(IDC_RELOAD_LAST_GAME)->isChecked());
    // Any nonzero number counts as on: the stored 5 shows as checked and is written back as 1.
    EXPECT_TRUE(page.Check(IDC_SHOW_MOVE_MARK)->isChecked());
    EXPECT_TRUE(page.Check(IDC_AUTO_LOAD_BOOK_INFO)->isChecked());
    EXPECT_FALSE(page.IsPageModified());
    page.Check(IDC_RELOAD_LAST_GAME)->click();
    EXPECT_TRUE(page.IsPageModified());
    ASSERT_TRUE(page.OnApply());
    const std::string ini = Settings();
    EXPECT_NE(ini.find("PlaySound=0\nReloadLastGame=0\nShowMoveMark=1\n"), std::string::npos) << ini;
    // This switch was not touched and its key was wiped above, so finding it shows that Apply
    // writes unchanged switches too.
    EXPECT_NE(ini.find("[BOOKINFO]\nAutoLoadBookInfo=1\n"), std::string::npos) << ini;
}

TEST_F(SettingsPageTest, SkinPageListsTheSkinsAndAppliesAChoiceAtOnce)
{
    CSkinPropertyPageThemes page;
    // Set before the page is shown, so that the list holds the build's skins. The row numbers used
    // below depend on which skins that folder has and on their order.
    page.SetStylesDir(QStringLiteral(KOV_BIN_DIR "/Styles/"));
    page.show();
    QListWidget* list = page.SkinList();
    // Four skins and, always as the last row, the entry that turns skins off.
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(4)->text(), QStringLiteral("關閉皮膚"));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(fs::exists(dir_ + "Velmora.ini"));

    // Luna: one colour scheme in two sizes; the second size loads the second section.
    list->setCurrentRow(2);
    // Selecting the row is enough: the first colour and size are loaded and stored without Apply.
    ASSERT_EQ(page.ColorCombo()->count(), 1);
    ASSERT_EQ(page.SizeCombo()->count(), 2);
    EXPECT_EQ(SkinManager().LoadedIni(), "NormalBlue.ini");
    EXPECT_NE(Settings().find("SKIN_PATH=" KOV_BIN_DIR "/Styles/WinXP.Luna.cjstyles\nSKIN_CONFIG=NormalBlue.ini\n"),
              std::string::npos)
        << Settings();
    Pick(page.SizeCombo(), 1);
    EXPECT_EQ(SkinManager().LoadedIni(), "LargeBlue.ini");
    EXPECT_EQ(GetProfileString("SKIN", "SKIN_CONFIG", ""), "LargeBlue.ini");

    // Office 2007: two colour schemes.
    list->setCurrentRow(0);
    // The colour box is refilled for the newly selected skin, from one entry to two.
    ASSERT_EQ(page.ColorCombo()->count(), 2);
    Pick(page.ColorCombo(), 1);
    EXPECT_EQ(SkinManager().LoadedIni(), "NormalSilver.ini");

    // No skin: unloaded, and the stored choice stays for the next start.
    list->setCurrentRow(4);
    EXPECT_FALSE(SkinManager().IsLoaded());
    EXPECT_EQ(page.ColorCombo()->count(), 0);
    EXPECT_EQ(GetProfileString("SKIN", "SKIN_CONFIG", ""), "NormalSilver.ini");
    // Each choice has already taken effect and been stored, so the page leaves nothing for Apply
    // to do.
    EXPECT_FALSE(page.IsPageModified());
}

TEST_F(SettingsPageTest, SheetChecksTheLeftPageEnablesApplyAndAppliesOnlyShownPages)
{
    CSettingsPropertySheet sheet(QStringLiteral("設置"), nullptr);
    // Both pages report into the same list, so the message counts below cover them together.
    sheet.m_timePage.SetMessageHandler(record_);
    sheet.m_enginePage.SetMessageHandler(record_);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("設置"));
    QTabWidget* tabs = sheet.Tabs();
    ASSERT_EQ(tabs->count(), 5);
    const QStringList captions = {QStringLiteral("時間控制"), QStringLiteral("引擎"), QStringLiteral("開局庫"),
                                  QStringLiteral("雜項"), QStringLiteral("皮膚和外觀")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
    sheet.show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    EXPECT_FALSE(sheet.m_timePage.IsPageModified());

    // A refused field keeps its page in front.
    QLineEdit* total = sheet.m_timePage.Edit(IDC_TOTAL_TIME);
    // Just below the lower limit of 1..600.
    Type(total, "0");
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled()) << "the first change enables Apply";
    // The sheet checks the page being left and returns to its tab on refusal. The engine page was
    // never really entered, so it does not count as shown.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->currentWidget(), &sheet.m_timePage);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("「請填入一個在1和600之間的整數。」")});
    EXPECT_FALSE(sheet.PageShown(&sheet.m_enginePage));
    // OK runs the same check: it adds the second message, leaves the sheet open and writes
    // nothing.
    sheet.OkButton()->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_FALSE(fs::exists(dir_ + "Velmora.ini"));

    // Corrected, the tab changes; Apply writes the two shown pages only.
    Type(total, "45");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(sheet.PageShown(&sheet.m_enginePage));
    EXPECT_FALSE(sheet.m_enginePage.IsPageModified());
    sheet.ApplyButton()->click();
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled()) << "Apply disables itself";
    // The page flag therefore tells only that something was changed since the page was filled, not
    // that changes are still unsaved. The Apply button keeps its own state.
    EXPECT_TRUE(sheet.m_timePage.IsPageModified()) << "the flag outlives Apply";
    std::string ini = Settings();
    EXPECT_NE(ini.find("TotalTime=45\n"), std::string::npos) << ini;
    // The engine page was shown but not edited. Being shown is enough for its defaults to be
    // written, along with the options file.
    EXPECT_NE(ini.find("HASH=64\n"), std::string::npos) << ini;
    EXPECT_TRUE(fs::exists(dir_ + "nimbalt.ini"));
    EXPECT_EQ(ini.find("FollowBookCount"), std::string::npos) << "the book page was never shown";
    EXPECT_EQ(ini.find("PlaySound"), std::string::npos);

    // A change on another page enables Apply again; a refusal there holds OK.
    Type(sheet.m_enginePage.Edit(IDC_ENGINE_HASH), "4097");
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    sheet.OkButton()->click();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The refused 4097 did not reach the file, which still has the 64 from the earlier Apply.
    EXPECT_EQ(GetProfileInt("ENGINE", "HASH", 0), 64);
    Type(sheet.m_enginePage.Edit(IDC_ENGINE_HASH), "4096");
    sheet.OkButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(GetProfileInt("ENGINE", "HASH", 0), 4096);
}

// Under the English language file every text of the sheet is English.
TEST_F(SettingsPageTest, TheEnglishLanguageFileTranslatesEveryTextOfTheSheet)
{
    CLanguageTable eng;
    // Loaded and asserted before the table is installed, so a failed load returns from the test
    // with no table set.
    ASSERT_TRUE(eng.Load(KOV_BIN_DIR "/eng.lang"));
    // Hands over the address of a local, so the table must be taken out again before eng goes out
    // of scope. The inner block destroys the sheet before that happens.
    SetLanguageTable(&eng);
    {
        CSettingsPropertySheet sheet(ResString(IDS_SETTINGS_CAPTION), nullptr);
        sheet.m_skinPage.SetStylesDir(QStringLiteral(KOV_BIN_DIR "/Styles/"));
        EXPECT_EQ(sheet.windowTitle(), "Settings");
        const QStringList captions = {"Time Control", "Engine", "Opening Book", "Miscellaneous", "Skins and Looks"};
        sheet.show();
        // Besides checking the captions, this visits every tab, so each page has been shown before
        // its texts are collected.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(sheet.Tabs()->tabText(i), captions[i]);
            sheet.Tabs()->setCurrentIndex(i);
        }
        EXPECT_EQ(sheet.m_bookPage.ChoiceCombo()->itemText(0), "General");
        EXPECT_EQ(sheet.m_bookPage.ChoiceCombo()->itemText(1), "Auto");
        QListWidget* skins = sheet.m_skinPage.SkinList();
        EXPECT_EQ(skins->item(skins->count() - 1)->text(), "No Skin");
        EXPECT_EQ(sheet.ApplyButton()->text(), "&Apply");
        // Labels and buttons are searched through all levels of the sheet. Tab captions and list
        // or combo items are neither, which is why they are compared separately above.
        QStringList texts;
        for (const QLabel* l : sheet.findChildren<QLabel*>()) texts << l->text();
        for (const QAbstractButton* b : sheet.findChildren<QAbstractButton*>()) texts << b->text();
        for (const QString& t : texts) {
            // A single character from 128 up marks a text that was left untranslated, such as 引
            // (U+5F15). An empty text passes.
            bool ascii = true;
            for (QChar c : t) ascii = ascii && c.unicode() < 128;
            EXPECT_TRUE(ascii) << t.toStdString();
        }
    }
    SetLanguageTable(nullptr);
}

// The keyboard starts in the first page's first control and, from page to
// page with Ctrl+Tab, goes on in the new page's first control.
TEST_F(SettingsPageTest, TheKeyboardStartsInThePageAndFollowsCtrlTab)
{
    CSettingsPropertySheet sheet(QStringLiteral("x"), nullptr);
    sheet.m_skinPage.SetStylesDir(QStringLiteral(KOV_BIN_DIR "/Styles/"));
    sheet.show();
    // Lets the pending window events run, so that the focus has settled before it is read.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), sheet.m_timePage.Edit(IDC_PRESTEP_TIME));
    // Sends the press to whichever widget has the focus at that moment, so one must have it. A key
    // that widget does not accept travels up through its parents, which is how the sheet can see
    // Ctrl+Tab.
    auto key = [](int k, Qt::KeyboardModifiers m) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::processEvents();
    };
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), sheet.m_enginePage.Edit(IDC_ENGINE_FILE));
    // Qt reports Shift+Tab as Key_Backtab. Two steps back from tab 1 go to tab 0 and then wrap
    // round to tab 4, the skin page.
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 4);
    EXPECT_EQ(QApplication::focusWidget(), sheet.m_skinPage.SkinList());
    // The list's first row is current but not chosen; Down chooses the second.
    EXPECT_FALSE(SkinManager().LoadedIni() == "NormalBlue.ini");
    // Moving from row 0 to row 1 selects that row, and the skin loads at once, as with a choice
    // made by the mouse.
    key(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(SkinManager().LoadedIni(), "NormalBlack2.ini");
}

}  // namespace
