// The real main window under Qt's offscreen platform: start-up order, language
// choice, settings, placement, layout, command update rules and shutdown.
#include "app_test_support.h"
#include "frame_test_support.h"
#include "board_frame.h"
#include "clipboard_text.h"
#include "about_dlg.h"
#include "customize_dlg.h"
#include "codepage.h"
#include "engine_ini.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "messages.h"
#include "placement.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "save_folder_dlg.h"
#include "notation.h"
#include "offscreen_screens.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>
#include <QRegion>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>

namespace fs = std::filesystem;

namespace {

// The stream buffer is copied whole, so line ends and zero bytes come through as they are on disk.
// A file that cannot be opened gives an empty string and no error, so a test that expects some
// text fails on the comparison, not here.
std::string ReadAll(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file's whole content. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file, so a window started on the next line already reads
// the new text. A failed write is not reported.
void WriteAll(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// A fresh program folder for each test, with the language files of the
// build when asked for, and a settings file the test may prefill.
class MainWindowTest : public ::testing::Test {
protected:
    // Order matters here: the Qt application object comes first, then an empty folder, then the
    // folder is made the program folder, so that nothing a test starts can pick up files of an
    // earlier run. The startup trace is shared by the whole process and has to be emptied for the
    // order checks to see just this test's steps.
    void SetUp() override
    {
        apptest::TestApp();
        // The test's own name goes into the path, so two tests do not share settings or layout
        // files. The closing slash is part of the value: the tests build paths as dir_ +
        // "eng.lang" without adding one.
        dir_ = std::string(KOV_TEST_DIR) + "/app_tmp_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        SetProgramFolder(dir_);
        SetProfilePath("");
        StartupTrace().clear();
        CKovelmoraApp::SetQuiet(true);
        // With LANG=C and no language file copied, the program falls back to its built-in Chinese
        // texts and code page 936. Tests that say nothing about language therefore get those texts
        // and the layout file velmora936.xml.
        SetLocale("C");
    }

    // The window is closed while the program folder is still set, because closing writes the
    // placement, the layout and the last game. Resetting the folder first would take that
    // destination away from it.
    void TearDown() override
    {
        Close();
        SetProgramFolder("");
        SetProfilePath("");
    }

    // LC_ALL and LC_CTYPE take precedence over LANG in the POSIX locale rules. They are removed
    // first, otherwise a value from the developer's shell would hide the language that the test
    // asks for.
    void SetLocale(const char* lang)
    {
        m_env.Unset("LC_ALL");
        m_env.Unset("LC_CTYPE");
        m_env.Set("LANG", lang);
    }

    // Overwriting is allowed because some tests copy the same file again in a loop. This form of
    // copy_file throws when the source is absent, so a build without its language files fails the
    // test at once.
    void CopyLanguage(const char* name)
    {
        fs::copy_file(std::string(KOV_BIN_DIR) + "/" + name, dir_ + name, fs::copy_options::overwrite_existing);
    }

    // Has to run before Start(), since the engine is started together with the window. It may run
    // once per test folder: create_symlink throws if the name is already taken.
    void LinkEngine()
    {
        fs::create_symlink(std::string(KOV_BIN_DIR) + "/nimbalt", dir_ + "nimbalt");
    }

    // Brings up the program as a real start does and returns its main window, or null when
    // InitInstance refuses. A test that starts twice must call Close() in between: the new
    // application object is built before the assignment destroys the old one. The returned pointer
    // is good until Close().
    CMainFrame* Start()
    {
        app_ = std::make_unique<CKovelmoraApp>();
        if (!app_->InitInstance()) return nullptr;
        // Events queued during start-up, such as showing and laying out the window, are delivered
        // here, so the test looks at a settled window.
        QApplication::processEvents();
        return app_->MainWnd();
    }

    // Ends the program the way a user does: close() runs the closing steps, then the frame is
    // deleted by hand, and the application object goes last. Once app_ is empty another call
    // returns at once, so a test may close the window itself and TearDown can still call this.
    void Close()
    {
        if (!app_) return;
        if (CMainFrame* f = app_->MainWnd()) {
            f->close();
            delete f;
        }
        app_.reset();
    }

    ScopedEnv m_env;  // put back after TearDown
    std::string dir_;
    // Declared after m_env, so C++ destroys it earlier: should an application object still be
    // there, it goes while the test's environment is in force.
    std::unique_ptr<CKovelmoraApp> app_;
};

bool Contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Every step in `want` appears in the trace, in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& trace, const std::vector<std::string>& want)
{
    // Index just past the last step found; the next search begins there. With the trace a b c, the
    // list {a, c} passes (at becomes 1, then 3), while {c, a} fails because nothing is left to
    // search after c. Extra steps in between are accepted, and a step listed twice must occur
    // twice.
    size_t at = 0;
    for (const std::string& w : want) {
        auto it = std::find(trace.begin() + static_cast<long>(at), trace.end(), w);
        if (it == trace.end()) {
            // The whole trace goes into the message, since from the name of the step alone one
            // cannot tell a missing step from one that ran too early.
            std::string all;
            for (const auto& t : trace) all += t + " ";
            return ::testing::AssertionFailure() << "step " << w << " missing or out of order in: " << all;
        }
        at = static_cast<size_t>(it - trace.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(MainWindowTest, StartUpAndShutdownRunTheirStepsInOrder)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // InOrder tolerates steps that are not listed, so a new start-up step does not break this
    // test; moving or dropping a listed one does. For example, the settings must be read before
    // nimbalt.ini is written, and the placement is applied before the window is shown.
    EXPECT_TRUE(InOrder(StartupTrace(), {
        "app:InitInstance", "app:profile", "app:LoadLinkSchemes", "app:language",
        "frame:settings", "frame:OpenBooks", "frame:LoadSkin", "frame:LoadTimeSettings", "frame:WriteEngineIni",
        "frame:PreCreateWindow", "frame:OnCreate", "frame:status-bar", "frame:command-bars", "frame:docking-panes",
        "frame:engine-reader", "frame:JoinClipboardChain", "frame:SetTheme", "frame:ApplySkinFile",
        "frame:CreateConnectorWindow", "frame:tray",
        "app:ApplyTimeSettings", "app:LoadLastGame", "app:SetPosition", "app:ApplyBoardSettings", "app:ShowMoveMark",
        "app:placement", "app:maximise", "app:SetBoardPosition", "app:show"}));
    // There is no settings file in this test, so the hash size is the default one, and that must
    // not lead to the warning. HashSize=4 in the settings does, as the test of ReloadLastGame
    // shows.
    EXPECT_FALSE(Contains(StartupTrace(), "frame:hash-warning"));
    EXPECT_TRUE(fs::is_directory(dir_ + "log"));
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->isMaximized());  // no stored placement
    EXPECT_EQ(QCoreApplication::applicationName(), "KovelmoraMainWndClass");
    EXPECT_EQ(f->windowTitle(), "Velmora Chess");

    // Emptied so that the check below sees the closing steps alone. The frame's destructor belongs
    // to the expected list, which works because Close() deletes the frame after closing it.
    StartupTrace().clear();
    Close();
    EXPECT_TRUE(InOrder(StartupTrace(), {"frame:OnClose", "frame:OnDestroy", "frame:LeaveClipboardChain", "frame:save-placement", "frame:stop-reader",
                                         "frame:SaveLastGame", "frame:destructor", "frame:CloseBooks"}));
    // The global window pointer must be cleared when the frame goes, or later callers of
    // MainFrame() would use a destroyed window.
    EXPECT_EQ(MainFrame(), nullptr);
}

// Temporary files left by writes cut short (the program killed meanwhile) go
// at the next start, in the program folder and log/ only.
TEST_F(MainWindowTest, StartUpRemovesStaleTemporaryFiles)
{
    // The names that count as left-overs have ".kovtmp-" followed by six letters or digits, and
    // lie in the program folder or in log/.
    const std::vector<std::string> stale = {"Velmora.ini.kovtmp-Ab3xZ9", "velmora936.xml.kovtmp-000000",
                                            "log/engine.log.kovtmp-q1w2e3"};
    // Each name misses the pattern in one way: a suffix of three characters instead of six,
    // another ending, and a matching name in a folder that is not searched. Files like these may
    // be the user's own, so their content is compared too.
    const std::vector<std::string> kept = {"notes.kovtmp-abc", "LastGame.pgn.tmp", "png/a.png.kovtmp-abcdef"};
    fs::create_directories(dir_ + "log");
    fs::create_directories(dir_ + "png");
    for (const auto& name : stale) WriteAll(dir_ + name, "half");
    for (const auto& name : kept) WriteAll(dir_ + name, "mine");
    ASSERT_NE(Start(), nullptr);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ + name)) << name;
    for (const auto& name : kept) EXPECT_EQ(ReadAll(dir_ + name), "mine") << name;
}

TEST_F(MainWindowTest, ReloadLastGameZeroGoesStraightToTheStartPosition)
{
    // The two settings are independent: ReloadLastGame=0 skips the last game, and HashSize=4 is
    // there to provoke the hash warning. The second half uses 5, which does not warn, so the limit
    // lies between the two values.
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nReloadLastGame=0\nHashSize=4\n");
    ASSERT_NE(Start(), nullptr);
    EXPECT_FALSE(Contains(StartupTrace(), "app:LoadLastGame"));
    EXPECT_TRUE(InOrder(StartupTrace(), {"frame:hash-warning", "app:ApplyTimeSettings", "app:SetPosition", "app:ApplyBoardSettings"}));
    EXPECT_EQ(app_->MainWnd()->m_game.moveCount, 0);
    // Closing comes before the new settings are written, because the closing window stores its
    // placement in the same file. WriteAll then replaces everything, and the second start sees
    // HashSize=5 and nothing else.
    Close();
    StartupTrace().clear();
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nHashSize=5\n");
    ASSERT_NE(Start(), nullptr);
    EXPECT_FALSE(Contains(StartupTrace(), "frame:hash-warning"));
}

TEST_F(MainWindowTest, LanguageFollowsTheLocaleAndFallsBackWhenTheFileFails)
{
    // The expected code page also tells which texts were taken: 950 for the Traditional Chinese
    // file, 0 for the English file and 936 for the built-in texts. The notation is listed
    // separately because it follows the locale and not the file: zh_HK without cht.lang ends with
    // code page 936 but notation 1.
    struct Case {
        const char* lang;
        const char* file;     // language file present in the program folder
        bool corrupt;
        int cp;
        const char* engineInfo;
        int notation;         // 1: Big5 glyphs selected
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, false, 936, "引擎信息", 0},
        {"zh_SG", "eng.lang", false, 936, "引擎信息", 0},
        {"zh_TW.UTF-8", "cht.lang", false, 950, "引擎信息", 1},
        {"zh_HK.UTF-8", nullptr, false, 936, "引擎信息", 1},   // no cht: built-in texts, Big5 notation stays
        {"C", "eng.lang", false, 0, "Engine info", 0},
        {"en_US.UTF-8", nullptr, false, 936, "引擎信息", 0},    // no eng: built-in texts
        {"C", "eng.lang", true, 936, "引擎信息", 0},            // a file that is not a language file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + (c.file ? c.file : "-") + (c.corrupt ? " corrupt" : ""));
        // Both files are removed first, so each row sees the file it names and no other; otherwise
        // the row that expects the built-in texts would find the one copied by the row before.
        fs::remove(dir_ + "eng.lang");
        fs::remove(dir_ + "cht.lang");
        if (c.file) {
            if (c.corrupt) WriteAll(dir_ + c.file, "\x89PNG not a language file\n");
            else CopyLanguage(c.file);
        }
        SetLocale(c.lang);
        SelectNotationTables(0);
        // LoadLanguageResources is called by itself, without InitInstance, so no main window is
        // created and each row is cheap.
        CKovelmoraApp app;
        app.LoadLanguageResources();
        EXPECT_EQ(app.LanguageCodePage(), c.cp);
        EXPECT_EQ(ResString(IDS_ENGINE_INFO), QString::fromUtf8(c.engineInfo));
        // The code page is part of the layout file's name, for instance velmora950.xml with
        // cht.lang and velmora0.xml with eng.lang. Languages with the same code page therefore
        // share one layout.
        EXPECT_EQ(app.GetLayoutFileName(), dir_ + "velmora" + std::to_string(c.cp) + ".xml");
        EXPECT_EQ(SelectedNotationTables(), c.notation);
        EXPECT_EQ(NotationCodePage(), c.cp);
        // The notation tables and their code page are shared by the process. They go back to their
        // starting values here, or the next row, and the tests after this one, would begin with
        // Big5 notation.
        SelectNotationTables(0);
        SetNotationCodePage(936);
        ResetBig5Tables();
    }
}

// Qt's own texts (standard buttons, edit menus) and date formats follow the
// program's language: Traditional Chinese with the built-in texts, English
// with the English file. The application going restores Qt's English.
TEST_F(MainWindowTest, QtsOwnTextsSpeakTheProgramsLanguage)
{
    struct Case {
        const char* lang;
        const char* file;
        const char* yes;      // a message box's Yes button
        const char* cancel;   // the save-folder dialog's Cancel button
        const char* undo;     // an edit field's context menu
        const char* locale;
    } cases[] = {
        {"zh_TW.UTF-8", "cht.lang", "是(&Y)", "取消", "復原(&U)", "zh_TW"},
        {"zh_CN.UTF-8", nullptr, "是(&Y)", "取消", "復原(&U)", "zh_TW"},  // built-in texts: Traditional
        {"C", nullptr, "是(&Y)", "取消", "復原(&U)", "zh_TW"},            // no English file: built-in
        {"C", "eng.lang", "&Yes", "Cancel", "&Undo", "en_US"},
        {"de_DE.UTF-8", "eng.lang", "&Yes", "Cancel", "&Undo", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + (c.file ? c.file : "-"));
        fs::remove(dir_ + "eng.lang");
        fs::remove(dir_ + "cht.lang");
        if (c.file) CopyLanguage(c.file);
        SetLocale(c.lang);
        CKovelmoraApp app;
        app.LoadLanguageResources();
        // Created after the language is loaded: the standard buttons take their texts from the
        // translation in force when they are made.
        QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
        CSaveFolderDlg save;
        EXPECT_EQ(save.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // Qt puts the shortcut behind a tab in these menu texts, as in "&Undo" followed by Ctrl+Z.
        // The part before the tab is compared, so the key shown does not matter.
        EXPECT_EQ(menu->actions().value(0)->text().section('\t', 0, 0), QString::fromUtf8(c.undo));
        EXPECT_EQ(QLocale().name(), c.locale);
        SelectNotationTables(0);
        SetNotationCodePage(936);
        ResetBig5Tables();
    }
    // The application object of the last row was destroyed at the end of the loop body, so its
    // translation must be gone by now. That last row was English as well; the Chinese rows before
    // it are undone by the same destruction.
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes");
}

// File Open in Traditional Chinese: Qt's labels and buttons in Chinese, and
// the dates of the list readable ("2026/12/17 B10:47" was Qt's rendering of
// Taiwan's day period) and whole.
TEST_F(MainWindowTest, TheFileDialogSpeaksChineseAndShowsReadableDates)
{
    CopyLanguage("cht.lang");
    SetLocale("zh_TW.UTF-8");
    QFile game(QString::fromStdString(dir_ + "game.pgn"));
    ASSERT_TRUE(game.open(QIODevice::WriteOnly));
    game.write("[Game \"Chinese Chess\"]\n");
    // The data must reach the disk before the time is set. If it were still buffered, close()
    // would write it afterwards and the file would get the present time instead of 22:47.
    game.flush();
    ASSERT_TRUE(game.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(22, 47)), QFileDevice::FileModificationTime));
    game.close();
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    QStringList texts;
    QString date;
    bool dateFits = false;
    // The file dialog is modal: OnCommand(ID_FILE_OPEN) below does not return until the dialog is
    // closed. The inspection is therefore registered beforehand, stores what it sees in the three
    // locals, and ends the dialog itself with reject().
    apptest::WhenShown<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(QString::fromStdString(dir_));
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        for (QPushButton* b : d->findChildren<QPushButton*>()) texts << b->text();
        auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Qt's file model reads the folder in the background, so the row for game.pgn may not be
        // there yet when the dialog appears. The loop asks again until the date has text; column 3
        // of that model is the modification date.
        apptest::WaitFor([&] {
            const QModelIndexList hits = list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                                              QStringLiteral("game.pgn"), 1, Qt::MatchExactly);
            if (!hits.isEmpty()) date = hits[0].siblingAtColumn(3).data().toString();
            return !date.isEmpty();
        });
        // The column must be strictly wider than the date in the list's own font, otherwise the
        // view would cut the text short with dots.
        dateFits = list->header()->sectionSize(3) > list->fontMetrics().horizontalAdvance(date);
        d->reject();
    });
    f->OnCommand(ID_FILE_OPEN);
    EXPECT_TRUE(texts.contains(QStringLiteral("尋找於："))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("開啟(&O)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
    EXPECT_EQ(date, QStringLiteral("2026/12/17 下午10:47")) << date.toStdString();
    EXPECT_TRUE(dateFits);
}

TEST_F(MainWindowTest, EnglishWindowShowsEnglishMenusAndPanes)
{
    CopyLanguage("eng.lang");
    SetLocale("C");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    QStringList menus;
    for (QAction* a : f->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus.join('|'), "&File|&View|&Engine|&Game|&Link|&Help");
    EXPECT_EQ(f->Pane(ID_PANE_ENGINE)->windowTitle(), "Engine Output");
    // (The status line itself belongs to the game once a position is set.)
    EXPECT_EQ(ResString(IDS_ENGINE_INFO), "Engine info");
    EXPECT_EQ(f->Action(ID_FILE_NEW)->text(), "&New");
    EXPECT_EQ(f->Action(ID_FILE_NEW)->shortcut(), QKeySequence("Ctrl+N"));
}

TEST_F(MainWindowTest, FramePanesBarsAndCommandsAreComplete)
{
    // Just the locale is Traditional Chinese; cht.lang is not copied. The titles expected below
    // are thus the program's built-in texts.
    SetLocale("zh_TW.UTF-8");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // Five panes: four tabbed on the right with 32861 in front, one at the bottom.
    struct PaneCase { int id; const char* title; Qt::DockWidgetArea area; } panes[] = {
        {ID_PANE_RECORD, "棋譜", Qt::RightDockWidgetArea}, {ID_PANE_BOOK, "開局庫", Qt::RightDockWidgetArea},
        {ID_PANE_TREE, "招法", Qt::RightDockWidgetArea}, {ID_PANE_ENGINE, "引擎輸出", Qt::RightDockWidgetArea},
        {ID_PANE_SEARCH, "思考細節", Qt::BottomDockWidgetArea},
    };
    for (const PaneCase& p : panes) {
        QDockWidget* d = f->Pane(p.id);
        ASSERT_NE(d, nullptr) << p.id;
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(p.title));
        EXPECT_EQ(f->dockWidgetArea(d), p.area);
        // Qt lists the other docks of a tab group and leaves out the one asked about. Four panes
        // tabbed together give 3 for each of them, and the single pane at the bottom gives 0.
        EXPECT_EQ(f->tabifiedDockWidgets(d).size(), p.area == Qt::RightDockWidgetArea ? 3 : 0) << p.id;
        ASSERT_NE(f->PaneContainer(p.id), nullptr);
    }
    // A pane's own window goes into its container.
    auto* mine = new QWidget;
    // The container becomes the parent of the widget, so under Qt's ownership rules it also
    // deletes it. The test must not delete it again.
    f->SetPaneWidget(ID_PANE_BOOK, mine);
    EXPECT_EQ(mine->parentWidget(), f->PaneContainer(ID_PANE_BOOK));

    // Menu 128 and toolbars 128 and 161 carry every command id with one shared action.
    EXPECT_EQ(f->menuBar()->actions().size(), 6);
    // Menus, toolbars and shortcuts work through the one action per id. An id from AllCommandIds
    // without an action could be neither shown nor enabled, so the failing id is printed.
    for (int id : AllCommandIds()) EXPECT_NE(f->Action(id), nullptr) << id;
    // Reads a toolbar back as the list of its ids with 0 for a separator, the form that ToolbarDef
    // uses, so that order and separators are compared in one step.
    auto buttons = [&](int tb) {
        std::vector<int> ids;
        for (QAction* a : f->ToolBar(tb)->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
        return ids;
    };
    EXPECT_EQ(buttons(IDR_MAINFRAME), ToolbarDef(IDR_MAINFRAME));
    EXPECT_EQ(buttons(IDR_TOOLBAR_MOVES), ToolbarDef(IDR_TOOLBAR_MOVES));
    EXPECT_EQ(f->ToolBar(IDR_MAINFRAME)->windowTitle(), QString::fromUtf8("工具條"));
    EXPECT_EQ(f->ToolBar(IDR_TOOLBAR_MOVES)->windowTitle(), QString::fromUtf8("走棋"));
    // Accelerators.
    struct Key { const char* key; int id; } keys[] = {{"Alt+1", ID_PANE_RECORD}, {"Alt+0", ID_PANE_SEARCH},
                                                       {"Shift+Ins", ID_EDIT_PASTE}, {"Return", ID_MOVE_NOW},
                                                       {"Ctrl+F12", ID_ENGINE_CTRL_F12}, {"F2", ID_FLIP_BOARD}};
    // An action can carry several key sequences, and shortcut() returns the first one alone. The
    // whole list is searched, so a second key such as Shift+Ins for paste is found too.
    for (const Key& k : keys) EXPECT_TRUE(f->Action(k.id)->shortcuts().contains(QKeySequence(k.key))) << k.key;
    // Tray menu 178.
    ASSERT_NE(f->TrayMenu(), nullptr);
    QList<QAction*> tray = f->TrayMenu()->actions();
    ASSERT_EQ(tray.size(), 3);
    EXPECT_EQ(tray[0]->data().toInt(), ID_TRAY_SHOW_HIDE);
    EXPECT_TRUE(tray[1]->isSeparator());
    EXPECT_EQ(tray[2]->data().toInt(), ID_APP_EXIT);
    EXPECT_EQ(f->minimumSize(), QSize(330, 121));
    // Popups by place: the link menu's scheme list is there to be filled.
    ASSERT_NE(f->MenuAt("128/4/8"), nullptr);
    // A place is the menu resource followed by positions counted from 0: in the menu bar File is
    // 0, Game is 3 and Link is 4. So "128/4/8" is a popup inside Link, and "128/9" points past the
    // six top menus and must give null.
    EXPECT_EQ(f->MenuAt("128/4/8")->title(), QString::fromUtf8("方案選擇"));
    EXPECT_EQ(f->MenuAt("128/1/0")->actions().size(), 6);
    EXPECT_EQ(f->MenuAt("128/9"), nullptr);
}

TEST_F(MainWindowTest, UpdateRulesDecideEnabledAndCheckedStatesBeforeMenusShow)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // No handler, no rule: shown but disabled.
    const int unbuilt = 32999;
    // An id with no handler and no rule is the default case: its state is disabled and OnCommand
    // returns false, which tells the caller that nothing was run.
    EXPECT_FALSE(f->QueryCommandUI(unbuilt).enabled);
    EXPECT_FALSE(f->OnCommand(unbuilt));
    // The frame's own commands.
    EXPECT_TRUE(f->QueryCommandUI(ID_APP_ABOUT).enabled);
    EXPECT_FALSE(f->QueryCommandUI(ID_BOOK_GAME_REPLAY).enabled);
    EXPECT_EQ(f->QueryCommandUI(ID_PANE_RECORD).check, 1);
    EXPECT_EQ(f->QueryCommandUI(ID_VIEW_STATUS_BAR).check, 1);

    // A rule that another part registers is evaluated before the menu shows.
    int runs = 0;
    bool on = false;
    f->MapCommand(ID_COMPUTER_RED, [&] { on = !on; ++runs; }, [&](CCommandState& ui) { ui.SetCheck(on ? 1 : 0); });
    // Position 3 of the menu bar is the Game menu; View, used further down, is position 1.
    // UpdateMenuTree is called directly, which evaluates the rules without having to open the menu
    // on screen.
    QMenu* game = f->menuBar()->actions()[3]->menu();
    f->UpdateMenuTree(game);
    EXPECT_TRUE(f->Action(ID_COMPUTER_RED)->isEnabled());
    EXPECT_FALSE(f->Action(ID_COMPUTER_RED)->isChecked());
    // The handler flips the flag, but the action's check mark stays as it was until the rules are
    // evaluated again. The second UpdateMenuTree is needed to see it checked.
    EXPECT_TRUE(f->OnCommand(ID_COMPUTER_RED));
    f->UpdateMenuTree(game);
    EXPECT_TRUE(f->Action(ID_COMPUTER_RED)->isChecked());
    EXPECT_EQ(runs, 1);
    // Disabled by its rule: the handler does not run, from the menu or posted.
    f->MapCommand(ID_COMPUTER_RED, {}, [](CCommandState& ui) { ui.Enable(false); });
    // The rule is asked at the time of running, not just when a menu is drawn. Direct and posted
    // commands are both held back, so runs stays at 1 even though the action could still look
    // enabled from the last update.
    EXPECT_FALSE(f->OnCommand(ID_COMPUTER_RED));
    PostCommand(f, ID_COMPUTER_RED);
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // Nested submenus are updated too (View > Windows), the pane check follows the pane.
    f->OnCommand(ID_PANE_SEARCH);
    QMenu* view = f->menuBar()->actions()[1]->menu();
    f->UpdateMenuTree(view);
    EXPECT_FALSE(f->Action(ID_PANE_SEARCH)->isChecked());
    EXPECT_TRUE(f->Pane(ID_PANE_SEARCH)->isHidden());
    f->OnCommand(ID_PANE_SEARCH);
    f->UpdateMenuTree(view);
    EXPECT_TRUE(f->Action(ID_PANE_SEARCH)->isChecked());
    // Closing or showing a pane should give the keyboard back to the board. Focus can be checked
    // only while the window is active, which is not certain on the offscreen platform, hence the
    // second half of the condition.
    EXPECT_TRUE(f->BoardWidget()->hasFocus() || !f->isActiveWindow());

    // The toolbar follows on the idle pass.
    f->MapCommand(ID_FILE_NEW, [] {}, [](CCommandState& ui) { ui.Enable(false); });
    // Called directly instead of waiting for the application to become idle.
    f->UpdateToolbars();
    EXPECT_FALSE(f->Action(ID_FILE_NEW)->isEnabled());
}

TEST_F(MainWindowTest, PostedCommandsRunQueuedAndTheWaitingPumpDiscardsThem)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    int commands = 0, lines = 0;
    f->MapCommand(ID_RESULT_DRAW, [&] { ++commands; });
    // The handler counts its calls and checks the text each time, so a message whose text was lost
    // on the way fails even if the count is right.
    f->MapMessage(0x7777, [&](const CMessage& m) {
        ++lines;
        EXPECT_EQ(m.text, "info depth 3");
    });
    PostCommand(f, ID_RESULT_DRAW);
    EXPECT_EQ(commands, 0);  // queued, not run inside the post
    QApplication::processEvents();
    EXPECT_EQ(commands, 1);

    {
        // While this object pumps, posted commands are thrown away and other messages are
        // delivered. Of the two posts below the command raises Dropped() to 1 and the engine line
        // reaches its handler, so a wait does not hold up engine output.
        CInputHoldingPump pump;
        PostCommand(f, ID_RESULT_DRAW);
        PostMessage(f, 0x7777, 0, 0, "info depth 3");
        pump.PumpFor(30);
        EXPECT_EQ(commands, 1);  // the command met during the wait is gone
        EXPECT_EQ(lines, 1);     // engine lines go on
        EXPECT_EQ(pump.Dropped(), 1);
    }
    // A normal pass after the pump has gone: had the command been held back instead of discarded,
    // it would run now and the count would become 2.
    QApplication::processEvents();
    EXPECT_EQ(commands, 1);
    // A message posted from another thread arrives on the window's thread.
    std::thread t([f] { PostMessage(f, 0x7777, 0, 0, "info depth 3"); });
    // Joining first makes sure the message has been posted. The handler still has not run at this
    // point; it runs in processEvents on this thread, which takes lines from 1 to 2.
    t.join();
    QApplication::processEvents();
    EXPECT_EQ(lines, 2);
}

TEST_F(MainWindowTest, LinkStopSwitchesTheComputerModesOff)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // The test's window has no engine, so the computer commands are
    // refused; the end of the link switches the modes off all the same.
    ASSERT_FALSE(f->QueryCommandUI(ID_COMPUTER_RED).enabled);
    f->m_analysis = 1;
    // The message's parameter decides: with 1 the modes are left as they are, with 0 they are
    // switched off. Both are sent, not posted, so the effect can be checked on the next line.
    SendMessage(f, WM_LINK_STOP, 1);
    EXPECT_EQ(f->m_analysis, 1);
    SendMessage(f, WM_LINK_STOP, 0);
    EXPECT_EQ(f->m_analysis, 0);
    EXPECT_EQ(f->m_computerRed + f->m_computerBlack, 0) << "the computer sides stay off";
    // The flags are set directly, because the commands that would set them are refused without an
    // engine. This proves that the handler clears each of the three and does not rely on the state
    // the commands allow.
    f->m_computerRed = f->m_computerBlack = f->m_analysis = 1;
    SendMessage(f, WM_LINK_STOP, 0);
    EXPECT_EQ(f->m_computerRed, 0);
    EXPECT_EQ(f->m_computerBlack, 0);
    EXPECT_EQ(f->m_analysis, 0);
}

TEST_F(MainWindowTest, FirstRunsCountAndGetTheSmallSize)
{
    // The frames are built without the application object, so PreCreateWindow is the step under
    // test. The count lives in the settings file and survives each frame: 1, 2 and 3 after the
    // three rounds.
    for (int run = 0; run < 3; ++run) {
        CMainFrame f;
        f.PreCreateWindow();
        EXPECT_EQ(GetProfileInt("SETTINGS", "ExecuteCount", -1), run + 1);
        // The first two runs, with counts 1 and 2, get 600 x 470. From the third run on this size
        // is no longer forced.
        if (run <= 1) EXPECT_EQ(f.size(), QSize(600, 470)) << run;
        else EXPECT_NE(f.size(), QSize(600, 470));
    }
}

// Under English every text the language file has a line for is English:
// the menu bar, the board menu, the tray menu and the engine's status line.
TEST_F(MainWindowTest, EnglishTextsHoldNoChineseCharacter)
{
    CopyLanguage("eng.lang");
    SetLocale("C");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    // A second, separate copy of the English file, used to ask which ids and popups have a line in
    // it. Items without a line keep their built-in text and are skipped, so the test does not
    // complain about texts the file does not cover.
    CLanguageTable english;
    ASSERT_TRUE(english.Load(dir_ + "eng.lang"));
    const auto hasCjk = [](const QString& text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // The ranges take in the CJK blocks from the radicals to the unified ideographs, the
            // compatibility ideographs and the full-width forms. Surrogates count as well, since
            // ideographs beyond 16 bits are stored as pairs of them.
            if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
                c.isSurrogate())
                return true;
        }
        return false;
    };
    int checked = 0;
    // Popups are named "Menu<place>" ("Menu128/1/0"); items carry their command id.
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        // Dropping the first four letters turns "Menu128/1/0" into "128/1/0", the key under which
        // the language table lists popup titles. A popup whose name does not begin with "Menu" is
        // still walked, but its title is not checked.
        const QString name = menu->objectName();
        if (name.startsWith(QStringLiteral("Menu")) && english.Popup(name.mid(4).toStdString())) {
            EXPECT_FALSE(hasCjk(menu->title())) << name.toStdString() << ": " << menu->title().toStdString();
            ++checked;
        }
        for (const QAction* a : menu->actions()) {
            // A submenu entry is handled by the recursive call, which checks its title as a popup.
            // Treating it as a command as well would look up an id it does not have.
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            const int id = a->data().toInt();
            if (id == 0 || !english.Menu(id)) continue;
            EXPECT_FALSE(hasCjk(a->text())) << name.toStdString() << " " << id << ": " << a->text().toStdString();
            ++checked;
        }
    };
    for (const QAction* top : f->menuBar()->actions())
        if (top->menu()) walk(top->menu());
    const int inMenuBar = checked;
    // A lower limit, so that the test cannot pass by walking empty menus or by finding no line in
    // the language table.
    EXPECT_GT(inMenuBar, 50);
    ASSERT_NE(f->TrayMenu(), nullptr);
    walk(f->TrayMenu());
    EXPECT_GT(checked, inMenuBar);
    QMenu board;
    // The name is given by hand because this menu is built here, not taken from the menu bar. It
    // does not begin with "Menu", so the top title is left out and the items alone are counted.
    board.setObjectName(QStringLiteral("BoardMenu133"));
    FillBoardMenu(board, *f);
    const int beforeBoard = checked;
    walk(&board);
    // An exact number, unlike the limits above: adding or removing a board menu item with an
    // English line means changing it here too.
    EXPECT_EQ(checked - beforeBoard, 17); // every item of the board menu and its submenu has an English line

    // The engine's progress line (string 129) in the status bar.
    ASSERT_TRUE(english.String(IDS_LINE_PROGRESS));
    auto record = std::make_unique<EngineProgressRecord>();
    // The record needs a real position, because the status line writes the move in words: h2e2
    // from the starting position is a piece that stands on its square.
    BoardFromFen(record->board, StartFen);
    record->depth = 7;
    record->move = IccsToMove("h2e2");
    record->elapsedMs = 1500;
    record->currMoveIndex = 3;
    record->legalMoveCount = 44;
    // The score is taken from the engine object's own text buffer and not from the record. The
    // bounded copy fits the fixed array, and "12" then has to appear as "Score:12".
    std::snprintf(f->m_engine.m_scoreText, sizeof f->m_engine.m_scoreText, "%s", "12");
    f->OnEngineCurrMove(record.get());
    const QString status = f->StatusText();
    EXPECT_TRUE(status.contains(QStringLiteral("Score:12"))) << status.toStdString();
    EXPECT_FALSE(hasCjk(status)) << status.toStdString();
}

// A language file's format is used only with the built-in text's conversions.
TEST(CheckedFormat, LanguageFormatsMustMatchTheBuiltInConversions)
{
    // This is the result expected for each refused format: the built-in text as a whole, not a
    // repaired version of the translated one.
    const std::string builtIn = BuiltInString(IDS_LINE_PROGRESS).toStdString();
    // Conversions are compared in order and by kind. Width and precision may differ, %i stands for
    // %d, and "%%" does not count because it takes no argument. A wrong kind, a missing or extra
    // conversion, "*", a length such as "l", or "%n" is refused: printf would read arguments that
    // were not passed, misread them, or write to memory.
    const struct {
        const char* format;
        bool kept;
    } cases[] = {
        {"%2.2d. %6.2f %d/%d %s   Score:%s   %d. %s   %dK -%d", true},
        {"%i. %f %d/%d %s 100%% %s %d. %s %dK -%d", true},
        {"%2.2d. %6.2f %d/%d %s   Score:%d   %d. %s   %dK -%d", false}, // a number where text goes
        {"%2.2d. %6.2f %d/%d %s   Score:%s   %d. %s   %dK", false},     // one conversion short
        {"%2.2d. %6.2f %d/%d %s   Score:%s   %d. %s   %dK -%d %s", false},
        {"%*d. %6.2f %d/%d %s   Score:%s   %d. %s   %dK -%d", false},
        {"%2.2ld. %6.2f %d/%d %s   Score:%s   %d. %s   %dK -%d", false},
        {"%n%2.2d. %6.2f %d/%d %s   Score:%s   %d. %s   %dK -%d", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string got = CheckedFormat(QString::fromUtf8(c.format), IDS_LINE_PROGRESS);
        EXPECT_EQ(got, c.kept ? std::string(c.format) : builtIn) << c.format;
    }
}

TEST_F(MainWindowTest, TopMostIsRestoredAndToggled)
{
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nTopMost=1\n");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f->QueryCommandUI(ID_VIEW_TOPMOST).check, 1);
    ASSERT_TRUE(f->OnCommand(ID_VIEW_TOPMOST));
    EXPECT_FALSE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing this flag through QWidget::setWindowFlags hides a window, so the command has to
    // show it again. Without that, switching the option would make the program disappear from the
    // screen.
    EXPECT_TRUE(f->isVisible());
    // The new value is already in the settings here, before the window is closed. The default of
    // -1 tells a stored 0 from a value that was not written.
    EXPECT_EQ(GetProfileInt("SETTINGS", "TopMost", -1), 0);
    EXPECT_EQ(f->QueryCommandUI(ID_VIEW_TOPMOST).check, 0);
}

TEST_F(MainWindowTest, MinimumTrackingSizeIs330By121)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    f->showNormal();
    // Both sides are below the minimum of 330 x 121, so width and height are each put to the test.
    f->resize(100, 50);
    QApplication::processEvents();
    EXPECT_GE(f->width(), 330);
    EXPECT_GE(f->height(), 121);
}

TEST(Placement, CodecTable)
{
    // Each byte becomes two letters, A for 0 up to P for 15, so the 44 bytes of a record give 88
    // letters, and zero bytes give nothing but A.
    EXPECT_EQ(PlacementString(std::vector<unsigned char>(44, 0)), std::string(88, 'A'));
    std::vector<unsigned char> all;
    // Because 37 is odd, the 44 values are all different modulo 256: 11, 48, 85 and so on, with
    // the eighth wrapping from 270 to 14. A codec that swapped or dropped bytes would not get them
    // back.
    for (int i = 0; i < 44; ++i) all.push_back(static_cast<unsigned char>(i * 37 + 11));
    std::string text = PlacementString(all);
    ASSERT_EQ(text.size(), 88u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    // In 0x5A the low half is 10, which is K, and the high half is 5, which is F. The usual order,
    // high half first, would give "FK" and make stored placements unreadable.
    EXPECT_EQ(PlacementString({0x5A}), "KF");  // low nibble first
    std::vector<unsigned char> back;
    ASSERT_TRUE(DecodePlacementString(text, back));
    EXPECT_EQ(back, all);
    // The first three have the wrong length. The last two have the right 88 characters but end in
    // one outside the alphabet: Q follows P, and small letters are not accepted.
    struct Bad { std::string text; } bad[] = {{""}, {std::string(86, 'A')}, {std::string(90, 'A')},
                                              {std::string(87, 'A') + "Q"}, {std::string(87, 'A') + "a"}};
    for (const Bad& b : bad) EXPECT_FALSE(DecodePlacementString(b.text, back)) << b.text.size();
    WindowPlacement wp;
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.left = -5;
    wp.right = 700;
    WindowPlacement round;
    // A negative edge is included, since a window may lie partly left of the screen and the sign
    // has to survive the bytes. The length field is set by the record itself and must read 44.
    ASSERT_TRUE(WindowPlacement::FromBytes(wp.ToBytes(), round));
    EXPECT_EQ(round.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(round.left, -5);
    EXPECT_EQ(round.right, 700);
    EXPECT_EQ(round.length, 44);
}

TEST_F(MainWindowTest, ShortPlacementOpensMaximisedWithoutTheLayout)
{
    // 86 letters are one byte short of a record. The whole placement is then refused, the window
    // opens maximised as on a first run, and the layout step is left out with it.
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nPLACEMENT=" + std::string(86, 'A') + "\n");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Contains(StartupTrace(), "app:maximise"));
    EXPECT_FALSE(Contains(StartupTrace(), "app:layout"));
    EXPECT_TRUE(f->isMaximized());
}

TEST_F(MainWindowTest, LayoutAndPlacementSurviveARestart)
{
    // A screen the window fits on, frame included.
    ScopedOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
    ASSERT_TRUE(screens.Changed());
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    f->showNormal();
    // This rectangle is the window without its frame, and geometry() after the restart is compared
    // with the same numbers. The frame's thickness therefore must not creep into the stored
    // record.
    f->setGeometry(40, 50, 900, 640);
    // Both commands are toggles. The pane and the status bar are visible after a start with no
    // stored layout, so running each once hides it.
    f->OnCommand(ID_PANE_SEARCH);          // close the bottom pane
    f->OnCommand(ID_VIEW_STATUS_BAR);      // and the status bar
    QApplication::processEvents();
    ASSERT_TRUE(f->Pane(ID_PANE_SEARCH)->isHidden());
    Close();

    const std::string placement = GetProfileString("SETTINGS", "PLACEMENT");
    ASSERT_EQ(placement.size(), 88u);
    EXPECT_EQ(placement.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    // The name holds 936 because no language file was copied and the built-in texts are in use.
    // The sections are looked for by their tags, and the two comparisons below fix their order in
    // the file.
    const std::string xml = ReadAll(dir_ + "velmora936.xml");
    for (const char* tag : {"<Settings>", "<NormalLayout>", "<CommandBars>", "<Shortcuts>", "<Options>", "<DockingPane>"})
        EXPECT_NE(xml.find(tag), std::string::npos) << tag;
    EXPECT_LT(xml.find("<CommandBars>"), xml.find("<Shortcuts>"));
    EXPECT_LT(xml.find("<Options>"), xml.find("<DockingPane>"));

    StartupTrace().clear();
    f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Contains(StartupTrace(), "app:layout"));
    // The stored placement is valid this time, so the window comes back with its own rectangle
    // instead of maximised, and the layout is applied with it.
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->geometry(), QRect(40, 50, 900, 640));
    EXPECT_TRUE(f->Pane(ID_PANE_SEARCH)->isHidden());
    EXPECT_FALSE(f->Pane(ID_PANE_RECORD)->isHidden());
    EXPECT_TRUE(f->statusBar()->isHidden());

    // Another language keeps its own layout: Chinese Simplified reads the
    // same 936 file, English starts with the default layout.
    Close();
    // With the English file the code page is 0 and the layout file would be velmora0.xml. That
    // does not exist yet, so the bottom pane, hidden in the 936 layout, is visible again; closing
    // then creates the file.
    CopyLanguage("eng.lang");
    SetLocale("C");
    f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->Pane(ID_PANE_SEARCH)->isHidden());
    EXPECT_FALSE(fs::exists(dir_ + "velmora0.xml"));
    Close();
    EXPECT_TRUE(fs::exists(dir_ + "velmora0.xml"));
}

// A layout write that fails half-way (here: the file-size limit, as on a full
// disk) leaves the layout of the last good close in place.
TEST_F(MainWindowTest, AFailedLayoutWriteKeepsTheLastLayout)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    const std::string path = dir_ + "velmora936.xml";
    ASSERT_TRUE(f->SaveLayoutFile(path));
    const std::string good = ReadAll(path);
    // The good layout must be clearly longer than the 100 bytes allowed below, otherwise the
    // second write would fit and nothing would fail.
    ASSERT_GT(good.size(), 200u);

    ScopedFileSizeLimit limit(100);
    ASSERT_TRUE(limit.Set());
    const bool saved = f->SaveLayoutFile(path);
    // The limit is lifted right after the one write it is meant for, before other code has to
    // write a file.
    limit.Restore();

    EXPECT_FALSE(saved);
    // The same bytes as before mean that the file was not opened for writing in place: a direct
    // write would already have cut it to at most 100 bytes.
    EXPECT_EQ(ReadAll(path), good);
}

TEST_F(MainWindowTest, BrokenLayoutFileIsSkipped)
{
    ScopedOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
    ASSERT_TRUE(screens.Changed());
    WindowPlacement wp;
    wp.left = 10;
    wp.top = 20;
    wp.right = 810;
    wp.bottom = 620;
    // A valid placement is stored so that the start really goes on to read the layout. With 10,
    // 20, 810 and 620 as edges the window must come out 800 x 600 at 10, 20, even though the
    // layout next to it is unreadable.
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nPLACEMENT=" + PlacementString(wp.ToBytes()) + "\n");
    WriteAll(dir_ + "velmora936.xml", "<Settings><NormalLayout><DockingPane><State>!!!</State");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->geometry(), QRect(10, 20, 800, 600));
    EXPECT_FALSE(f->Pane(ID_PANE_SEARCH)->isHidden());
}

// The settings text of a placement record with this normal rectangle (any
// numbers, nonsense too).
std::string PlacementSetting(int left, int top, int right, int bottom, int showCmd = SW_SHOWNORMAL)
{
    // The numbers are put in unchecked, so the tests can store rectangles that no real window
    // would have. The other fields keep the record's defaults.
    WindowPlacement wp;
    wp.showCmd = showCmd;
    wp.left = left;
    wp.top = top;
    wp.right = right;
    wp.bottom = bottom;
    return PlacementString(wp.ToBytes());
}

// Whether r lies wholly on the screens.
bool OnTheScreens(const QRect& r, const QList<QRect>& screens)
{
    // Takes the screens away from the rectangle one after another; if nothing is left, it was
    // covered. A rectangle from x = 900 to 1300 lies on neither of two adjoining screens that meet
    // at 1024, yet passes, which a containment check per screen would refuse. An empty rectangle
    // passes as well.
    QRegion outside(r);
    for (const QRect& s : screens) outside -= s;
    return outside.isEmpty();
}

// A placement saved on another screen, or nonsense, brings the window up
// wholly on the screen, frame included: moved the least way, and made smaller
// only when it is larger than the screen. A placement on the screen (across
// two screens side by side too) is kept and written back byte for byte.
TEST_F(MainWindowTest, ASavedPlacementOpensWhollyOnTheScreen)
{
    const QList<QRect> one = {QRect(0, 0, 1024, 768)};
    const QList<QRect> two = {QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
    // Saved edges are those of the window without its frame. That is why 424, 368, 1024, 768
    // counts as off the screen although the edges fit 1024 x 768 exactly: the frame round it would
    // stick out. A screen of -1 means that the window may spread over several.
    struct Case {
        const char* what;
        QList<QRect> screens;
        int left, top, right, bottom;
        bool kept;        // the rectangle as saved
        bool sizeKept;    // its size at least
        int screen;       // the screen it ends on
    } cases[] = {
        {"on the screen", one, 40, 50, 940, 690, true, true, 0},
        {"frame at the top left corner", one, 2, 2, 602, 402, true, true, 0},
        {"off to the right", one, 900, 100, 1500, 500, false, true, 0},
        {"below", one, 100, 700, 700, 1100, false, true, 0},
        {"at negative places", one, -700, -500, -100, -100, false, true, 0},
        {"title bar above the screen", one, 100, 0, 700, 400, false, true, 0},
        {"frame over the bottom right corner", one, 424, 368, 1024, 768, false, true, 0},
        {"saved on 1600 x 1000", one, 100, 80, 1500, 960, false, false, 0},
        {"larger than the screen at its corner", one, 0, 0, 1024, 768, false, false, 0},
        {"far out", one, 2000000000, 2000000000, 2000000800, 2000000600, false, true, 0},
        {"nonsense size", one, -2147483647 - 1, 7, 2147483647, 3, false, true, 0},
        {"no size", one, 100, 100, 100, 100, false, true, 0},
        {"across two screens", two, 900, 100, 1300, 400, true, true, -1},
        {"most of it below the second screen", two, 1500, 900, 2100, 1300, false, true, 1},
        {"left of both screens", two, -3000, 100, -2400, 500, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOffscreenScreens screens(c.screens);
        ASSERT_TRUE(screens.Changed());
        const std::string saved = PlacementSetting(c.left, c.top, c.right, c.bottom);
        WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nPLACEMENT=" + saved + "\n");
        CMainFrame* f = Start();
        ASSERT_NE(f, nullptr);
        // The frame's size is known after the window has been exposed. Measured earlier,
        // frameGeometry() could equal geometry() and the check for a frame would fail.
        ASSERT_TRUE(apptest::WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
        apptest::Pump(20);
        EXPECT_FALSE(f->isMaximized());
        const QRect outer = f->frameGeometry(), inner = f->geometry();
        EXPECT_GT(outer.height(), inner.height()) << "a frame round it";
        // With a named screen, the part of the window on that screen must be the whole window,
        // which also proves that it is on that one and not on its neighbour. With -1 this half of
        // the check is met from the start and OnTheScreens decides.
        const QRect on = c.screen < 0 ? outer : outer.intersected(c.screens[c.screen]);
        EXPECT_TRUE(on == outer && OnTheScreens(outer, c.screens))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        // Computed in 64 bits: the row with the nonsense size spans from the smallest to the
        // largest int, a width of 4294967295 that would overflow an int.
        const long long width = static_cast<long long>(c.right) - c.left, height = static_cast<long long>(c.bottom) - c.top;
        // Rows with no usable size reach none of the branches: "no size" has width 0, and the
        // nonsense row has height 3 - 7 = -4. For these, lying on the screen is the whole demand.
        // A window that had to shrink must be smaller in at least one direction.
        if (c.kept) {
            EXPECT_EQ(inner, QRect(c.left, c.top, static_cast<int>(width), static_cast<int>(height)));
        } else if (c.sizeKept && width > 0 && height > 0 && width < 100000) {
            EXPECT_EQ(inner.size(), QSize(static_cast<int>(width), static_cast<int>(height)));
        } else if (!c.sizeKept) {
            EXPECT_TRUE(inner.width() < width || inner.height() < height);
        }
        Close();
        // Closing writes the placement again. A kept rectangle must give the very same text, so
        // that starting and closing repeatedly does not make the window wander; a corrected one
        // must be stored corrected.
        const std::string next = GetProfileString("SETTINGS", "PLACEMENT");
        if (c.kept) {
            EXPECT_EQ(next, saved);
        } else {
            EXPECT_NE(next, saved);
        }
    }
}

// A window saved maximised opens maximised; its normal rectangle, saved on a
// larger screen, comes back on the screen when it is restored.
TEST_F(MainWindowTest, AMaximisedPlacementStaysMaximisedWithItsNormalRectangleOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    ScopedOffscreenScreens screens({screen});
    ASSERT_TRUE(screens.Changed());
    // The normal rectangle is 1200 x 750 and reaches to x = 1500, too wide for the screen of 1024.
    // Moving it would not be enough, so it has to be made smaller as well.
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nPLACEMENT=" + PlacementSetting(300, 200, 1500, 950, SW_SHOWMAXIMIZED) + "\n");
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(apptest::WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed(); }));
    EXPECT_TRUE(f->isMaximized());
    Close();
    std::vector<unsigned char> bytes;
    // While the window is maximised its normal rectangle is not visible, so the record written on
    // closing is decoded to look at it. Width and height are formed from the edges, as the record
    // stores right and bottom.
    ASSERT_TRUE(DecodePlacementString(GetProfileString("SETTINGS", "PLACEMENT"), bytes));
    WindowPlacement wp;
    ASSERT_TRUE(WindowPlacement::FromBytes(bytes, wp));
    EXPECT_EQ(wp.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(screen.contains(QRect(wp.left, wp.top, wp.right - wp.left, wp.bottom - wp.top)))
        << wp.left << "," << wp.top << " " << wp.right << "," << wp.bottom;
}

// A pane left floating on a larger screen opens wholly on the smaller one.
TEST_F(MainWindowTest, AFloatingPaneSavedOnALargerScreenOpensOnTheScreen)
{
    // The main window's own rectangle fits both screens used here, so the pane is the one thing
    // that has to be moved on the second start.
    WriteAll(dir_ + "Velmora.ini", "[SETTINGS]\nPLACEMENT=" + PlacementSetting(40, 50, 940, 690) + "\n");
    {
        ScopedOffscreenScreens large({QRect(0, 0, 1600, 1000)});
        ASSERT_TRUE(large.Changed());
        CMainFrame* f = Start();
        ASSERT_NE(f, nullptr);
        QDockWidget* pane = f->Pane(ID_PANE_RECORD);
        pane->setFloating(true);
        // The pane ends at x = 1550 and y = 950, inside 1600 x 1000 but wholly beyond 1024 at the
        // right. Close() stores this in the layout before the large screen goes at the end of the
        // block.
        pane->setGeometry(1250, 700, 300, 250);
        apptest::Pump(20);
        ASSERT_TRUE(pane->isFloating());
        Close();
    }
    const QRect screen(0, 0, 1024, 768);
    ScopedOffscreenScreens small({screen});
    ASSERT_TRUE(small.Changed());
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    QDockWidget* pane = f->Pane(ID_PANE_RECORD);
    // The pane must still float: docking it again would also bring it onto the screen, but would
    // lose the user's arrangement.
    ASSERT_TRUE(pane->isFloating());
    ASSERT_TRUE(apptest::WaitFor([&] { return pane->windowHandle() && pane->windowHandle()->isExposed(); }));
    apptest::Pump(20);
    const QRect outer = pane->frameGeometry();
    EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
}

// Qt centres a dialog over the main window; near a screen's edge the dialog,
// larger than the window, would reach past that edge. Each dialog the
// program opens comes up wholly on the screen, frame included, whichever
// corner the window sits in.
TEST_F(MainWindowTest, DialogsOpenedNearAScreenEdgeLieWhollyOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    ScopedOffscreenScreens screens({screen});
    ASSERT_TRUE(screens.Changed());
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    f->showNormal();
    // Smaller than the dialogs, so that a dialog centred over the window in a corner would stick
    // out. The corners keep 2 pixels from the edge, as in 1024 - 2 - 420 = 602; the check of
    // frameGeometry() below confirms that the frame finds room there.
    const QSize size(420, 300);
    const struct {
        const char* corner;
        QPoint at;
    } corners[] = {{"top left", {2, 2}},
                   {"top right", {1024 - 2 - 420, 2}},
                   {"bottom left", {2, 768 - 2 - 300}},
                   {"bottom right", {1024 - 2 - 420, 768 - 2 - 300}}};
    const struct {
        const char* name;
        int command;
    } dialogs[] = {{"about box", ID_APP_ABOUT},
                   {"position dialog", ID_EDIT_POSITION},
                   {"settings", ID_SETTINGS},
                   {"customize dialog", ID_TOOLS_CUSTOMIZE},
                   {"file dialog", ID_FILE_OPEN}};
    for (const auto& c : corners) {
        f->setGeometry(QRect(c.at, size));
        ASSERT_TRUE(apptest::WaitFor([&] { return f->windowHandle() && f->windowHandle()->isExposed() && f->geometry() == QRect(c.at, size); }));
        ASSERT_TRUE(screen.contains(f->frameGeometry())) << c.corner;
        for (const auto& d : dialogs) {
            SCOPED_TRACE(std::string(c.corner) + ", " + d.name);
            QRect outer, inner;
            // Registered before the command, because these dialogs are modal and OnCommand returns
            // after reject(). Both rectangles are read while the dialog is still shown with its
            // frame.
            apptest::WhenShown<QDialog>([&](QDialog* dlg) {
                apptest::WaitFor([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); });
                apptest::Pump(20);
                outer = dlg->frameGeometry();
                inner = dlg->geometry();
                dlg->reject();
            });
            f->OnCommand(d.command);
            // The rectangle keeps its empty starting value if the dialog did not open. Without
            // this check an unavailable command would be reported as a problem of position.
            ASSERT_FALSE(outer.isEmpty()) << "no dialog";
            EXPECT_GT(outer.height(), inner.height()) << "a frame round it";
            EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        }
    }
}

TEST_F(MainWindowTest, EngineOptionsFileIsWrittenAtEveryStart)
{
    {
        // Building and destroying the frame is enough: the options file is written by the
        // constructor's start-up steps, before a window is shown or an engine runs.
        CMainFrame f;
    }
    std::string text = ReadAll(dir_ + "nimbalt.ini");
    // The whole text is compared: lines end in CR LF, and the last one, control, has no line end
    // behind it. The mt value is the machine's processor count, so it cannot be a fixed number.
    std::string want = "hash 64\r\nmt " + std::to_string(ProcessorCount()) +
                       "\r\ndraw_score -20\r\nasp_search 1\r\nclear_hash 0\r\nrecap_extend 1\r\nsingle_reply 1\r\n"
                       "check_depth 1\r\ndepth_pruning 0\r\ncontrol -1";
    EXPECT_EQ(text, want);
    // Values from the settings, and an engine in another folder.
    fs::create_directories(dir_ + "engines");
    // The options file follows the engine: engines/other.exe leads to engines/other.ini, not to a
    // file in the program folder. CONTROL, PRUNING_DEPTH and HASH come out as control,
    // depth_pruning and hash.
    WriteAll(dir_ + "Velmora.ini", "[ENGINE]\nENGINE=" + dir_ + "engines/other.exe\nCONTROL=1\nPRUNING_DEPTH=3\nHASH=256\n");
    {
        CMainFrame f;
    }
    text = ReadAll(dir_ + "engines/other.ini");
    EXPECT_EQ(text.substr(0, 10), "hash 256\r\n");
    EXPECT_NE(text.find("depth_pruning 3\r\n"), std::string::npos);
    // Nine characters are the length of "control 1", so this also proves that nothing follows it,
    // not even a line end.
    EXPECT_EQ(text.substr(text.size() - 9), "control 1");
    // Backslashes in the setting's path become slashes.
    EXPECT_EQ(EngineExecutablePath("engines\\x.exe"), "engines/x");
    // The ending .exe is dropped in both cases. A bare name is looked up in the program folder,
    // while the path with a folder in it, above, is returned relative as it was.
    EXPECT_EQ(EngineExecutablePath("nimbalt.exe"), dir_ + "nimbalt");
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheEngineProcess)
{
    LinkEngine();
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->m_engine.m_bRunning) << "engine did not start";
    // Read while the window exists: the engine object is a member of the frame, and Close()
    // deletes the frame.
    const pid_t pid = f->m_engine.ProcessId();
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just tells whether the process exists. A process that has ended
    // but was not waited for still answers, so the failure with ESRCH after closing proves that
    // the program collected its child.
    EXPECT_EQ(kill(pid, 0), 0);
    Close();
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);  // gone and reaped: no zombie left
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(MainWindowTest, TrayCommandHidesAndShowsTheWindow)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->OnCommand(ID_TRAY_SHOW_HIDE));
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(f->OnCommand(ID_TRAY_SHOW_HIDE));
    EXPECT_TRUE(f->isVisible());
}

TEST_F(MainWindowTest, ClipboardCarriesProgramBytesAsText)
{
    apptest::TestApp();
    const std::string gbk = "\xBA\xEC\xB7\xBD 1. \xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5";  // 红方 1. 炮二平五
    // The bytes are converted to Unicode on the way to the clipboard and back on the way out, so
    // other programs see readable text. Reading with the same code page must return the very same
    // bytes; the second half repeats this with Big5.
    SetClipboardBytes(gbk, CP_GBK);
    ASSERT_TRUE(ClipboardHasText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("红方 1. 炮二平五"));
    EXPECT_EQ(GetClipboardBytes(CP_GBK), gbk);
    const std::string big5 = "\xAC\xB6\xA4\x47\xA5\xAD\xA4\xAD";  // 炮二平五
    SetClipboardBytes(big5, CP_BIG5);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("炮二平五"));
    EXPECT_EQ(GetClipboardBytes(CP_BIG5), big5);
}

TEST_F(MainWindowTest, ContextMenusTakeTheUpdateRulesAndPostTheChoiceToTheirOwner)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    f->MapCommand(ID_NAV_FIRST, [] {}, [](CCommandState& ui) { ui.Enable(false); });
    QMenu menu;
    menu.addAction(f->Action(ID_NAV_FIRST));    // disabled by its rule: skipped by the keyboard
    menu.addAction(f->Action(ID_PANE_SEARCH));
    // TrackContextMenu runs its own event loop until the menu closes, so the keys are sent from a
    // timer that fires inside that loop. Down moves to the first item that can be chosen, and
    // Return takes it.
    QTimer::singleShot(100, [&menu] {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&menu, &down);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&menu, &enter);
    });
    QTimer::singleShot(2000, &menu, &QMenu::close);  // never hang the test
    // Returns when the menu has closed. The rules were evaluated on the way, and the choice went
    // to the frame as a posted command, so its effect shows after the next processEvents.
    TrackContextMenu(&menu, 10, 10, f);
    EXPECT_FALSE(f->Action(ID_NAV_FIRST)->isEnabled());
    EXPECT_FALSE(f->Pane(ID_PANE_SEARCH)->isHidden());  // posted, not yet run
    QApplication::processEvents();
    EXPECT_TRUE(f->Pane(ID_PANE_SEARCH)->isHidden());
}

// Menu 176 "對打(&A)" ends the Game menu and the board's context menu, in
// each language: the automatic new game with its check mark, and the results
// (run at once from the menu bar, posted to the frame from the context menu).
TEST_F(MainWindowTest, PlayMenuDeclaresResultsAndTogglesAutomaticGamesInEachLanguage)
{
    const QStringList chinese = {QStringLiteral("自動新開局"), QStringLiteral("紅勝"), QStringLiteral("黑勝"), QStringLiteral("和棋")};
    const QStringList english = {QStringLiteral("Automatic New Game"), QStringLiteral("Red Wins"), QStringLiteral("Black Wins"),
                                 QStringLiteral("Draw")};
    struct Case {
        const char* lang;
        const char* file;
        QString title;
        QStringList texts;
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, QStringLiteral("對打(&A)"), chinese},
        {"C", "eng.lang", QStringLiteral("&Play"), english},
        {"zh_TW.UTF-8", "cht.lang", QStringLiteral("對打(&A)"), chinese},
    };
    // Finds an item by its command id and gives null if there is none. Separators are passed over
    // first, because they hold no command id.
    const auto item = [](const QMenu* m, int id) -> QAction* {
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->data().toInt() == id) return a;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Settings and last game are removed as well, since the round before left AutoNewGame
        // switched on and a result behind. Each language must begin with the option off for the
        // first toggle to give 1.
        for (const char* name : {"eng.lang", "cht.lang", "Velmora.ini", "LastGame.pgn"}) fs::remove(dir_ + name);
        if (c.file) CopyLanguage(c.file);
        SetLocale(c.lang);
        CMainFrame* f = Start();
        ASSERT_NE(f, nullptr);
        QMenu* game = f->MenuAt("128/3");
        ASSERT_NE(game, nullptr);
        QMenu board;
        FillBoardMenu(board, *f);
        // Both menus must end in the same way, a separator and then the submenu, so they share one
        // set of checks. The ids are collected with 0 for a separator, which fixes the order and
        // the grouping.
        for (const QMenu* owner : {static_cast<const QMenu*>(game), static_cast<const QMenu*>(&board)}) {
            const QList<QAction*> items = owner->actions();
            ASSERT_GE(items.size(), 2);
            EXPECT_TRUE(items[items.size() - 2]->isSeparator());
            const QMenu* play = items.last()->menu();
            ASSERT_NE(play, nullptr) << "the last item is the submenu";
            EXPECT_EQ(play->title(), c.title);
            std::vector<int> ids;
            QStringList texts;
            for (const QAction* a : play->actions()) {
                ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
                if (!a->isSeparator()) texts << a->text();
            }
            EXPECT_EQ(ids, (std::vector<int>{ID_AUTO_NEW_GAME, 0, ID_RESULT_RED_WINS, ID_RESULT_BLACK_WINS, ID_RESULT_DRAW}));
            EXPECT_EQ(texts, c.texts);
        }
        QMenu* play = game->actions().last()->menu();
        ASSERT_NE(play, nullptr);

        // The toggle, from the menu bar: kept in the settings, its check mark
        // follows when the menu opens.
        for (const int on : {1, 0}) {
            item(play, ID_AUTO_NEW_GAME)->trigger();
            EXPECT_EQ(f->m_autoNewGame, on);
            EXPECT_EQ(GetProfileInt("SETTINGS", "AutoNewGame", -1), on);
            // The check mark is set by the update rule when the menu opens, so it has to be shown
            // for a moment; the trigger alone changes the setting and the flag.
            play->popup(QPoint(0, 0));
            QApplication::processEvents();
            EXPECT_EQ(item(play, ID_AUTO_NEW_GAME)->isChecked(), on != 0);
            play->close();
        }
        // The loop ended with the option off. It is switched on once more so that the context menu
        // further down has a check mark to show.
        item(play, ID_AUTO_NEW_GAME)->trigger();

        // 紅勝 from the menu bar.
        item(play, ID_RESULT_RED_WINS)->trigger();
        EXPECT_EQ(f->m_resultText, "1-0");
        EXPECT_EQ(f->StatusText(), ResString(IDS_RESULT_RED_WINS));

        // 黑勝 from the board's context menu, chosen with the keyboard: the
        // submenu shows the check mark, and the choice is posted to the frame.
        bool checked = false, chosen = false;
        // Plays the user inside the menu's own event loop: select the last item, open its submenu
        // with Right, look at the check mark, then take the Black result with Return. If a popup
        // is not found it returns early and chosen stays false, which the check after the menu
        // reports.
        QTimer::singleShot(100, [&] {
            auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!top) return;
            top->setActiveAction(top->actions().last());
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(top, &right);
            auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!sub || sub == top) return;
            checked = item(sub, ID_AUTO_NEW_GAME)->isChecked();
            sub->setActiveAction(item(sub, ID_RESULT_BLACK_WINS));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(sub, &enter);
            chosen = true;
        });
        // Closes whatever popup is still open after three seconds, so that a failed key sequence
        // ends as a failed check and not as a test that hangs.
        QTimer::singleShot(3000, [] {
            while (QWidget* w = QApplication::activePopupWidget()) w->close();
        });
        TrackContextMenu(&board, 10, 10, f);
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(checked);
        EXPECT_EQ(f->m_resultText, "1-0") << "posted, not yet run";
        QApplication::processEvents();
        // The result changes from "1-0" to "0-1" here and not earlier, because the context menu
        // posts its choice, whereas the item of the menu bar ran at once when triggered.
        EXPECT_EQ(f->m_resultText, "0-1");
        EXPECT_EQ(f->StatusText(), ResString(IDS_RESULT_BLACK_WINS));
        Close();
    }
    SelectNotationTables(0);
    SetNotationCodePage(936);
    ResetBig5Tables();
}

TEST_F(MainWindowTest, AboutBoxInEitherLanguage)
{
    {
        // No language has been loaded in this test yet, so the title comes from the built-in
        // texts. The block ends this dialog before the English file is put in place.
        CAboutDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("關於 墨翎子"));
    }
    CopyLanguage("eng.lang");
    SetLocale("C");
    // Kept as a local object for the rest of the test, because the language it loads is undone
    // when it is destroyed; the second dialog has to be made while it exists.
    CKovelmoraApp app;
    app.LoadLanguageResources();
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Velmora");
}

TEST_F(MainWindowTest, CustomizedShortcutsAndBarsAreKeptInTheLayout)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->createPopupMenu()->actions().contains(f->Action(ID_TOOLS_CUSTOMIZE)));
    {
        CCustomizeDlg dlg(f);
        ASSERT_NE(dlg.ShortcutEdit(ID_NAV_FIRST), nullptr);
        // Covers three kinds of change: a new key, a hidden toolbar and a key taken away. They are
        // made in the dialog's controls and reach the frame through Apply(), which is why the
        // checks come after it.
        dlg.ShortcutEdit(ID_NAV_FIRST)->setKeySequence(QKeySequence("Ctrl+Home"));
        dlg.ToolbarCheck(IDR_TOOLBAR_MOVES)->setChecked(false);
        dlg.ShortcutEdit(ID_THINK_BOARD)->clear();
        dlg.Apply();
    }
    EXPECT_EQ(f->Action(ID_NAV_FIRST)->shortcut(), QKeySequence("Ctrl+Home"));
    EXPECT_TRUE(f->ToolBar(IDR_TOOLBAR_MOVES)->isHidden());
    EXPECT_TRUE(f->Action(ID_EDIT_PASTE)->shortcuts().contains(QKeySequence("Shift+Ins")));  // untouched keys stay
    // The customised state travels through the layout file: closing writes it, and the second
    // start reads it because closing has also stored a valid placement.
    Close();
    f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Action(ID_NAV_FIRST)->shortcut(), QKeySequence("Ctrl+Home"));
    EXPECT_TRUE(f->ToolBar(IDR_TOOLBAR_MOVES)->isHidden());
    EXPECT_FALSE(f->ToolBar(IDR_MAINFRAME)->isHidden());
    // A command without keys must be stored as such. If the layout left it out, the default key
    // would come back on the next start, as F2 rightly does for the command that was not touched.
    EXPECT_TRUE(f->Action(ID_THINK_BOARD)->shortcuts().isEmpty());  // removed F7 stays removed
    EXPECT_EQ(f->Action(ID_FLIP_BOARD)->shortcut(), QKeySequence("F2"));
}

TEST_F(MainWindowTest, BookBuilderAndUpdaterStartFromTheProgramFolder)
{
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    for (const char* name : {"tomewright", "rezazuzir"}) {
        const std::string prog = dir_ + name;
        // Stands in for the real program: a shell script that creates a file named after itself
        // beside it. The path comes from $0, so the mark appears in the test's folder whatever the
        // working directory is.
        WriteAll(prog, std::string("#!/bin/sh\ntouch \"$(dirname \"$0\")/") + name + ".ran\"\n");
        // WriteAll creates an ordinary file, which cannot be started until it has execute
        // permission.
        fs::permissions(prog, fs::perms::owner_all);
    }
    ASSERT_TRUE(f->OnCommand(ID_FILE_MAKE_BOOK));
    ASSERT_TRUE(f->OnCommand(ID_HELP_AUTO_UPDATE));
    // The commands return without waiting for the programs, so the marks are polled for: at most
    // 100 rounds of 20 milliseconds, two seconds in all, ending as soon as both are there.
    for (int i = 0; i < 100 && !(fs::exists(dir_ + "tomewright.ran") && fs::exists(dir_ + "rezazuzir.ran")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(dir_ + "tomewright.ran"));
    EXPECT_TRUE(fs::exists(dir_ + "rezazuzir.ran"));
    // The help file is missing: nothing happens and nothing is shown.
    EXPECT_TRUE(f->OnCommand(ID_HELP_README));
    // A message box would be modal and show up here. The command still counts as handled, so
    // OnCommand returns true although there was nothing to open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
