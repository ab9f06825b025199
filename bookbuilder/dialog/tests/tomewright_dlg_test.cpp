// The real book-builder dialog under Qt's offscreen platform: its start
// state and rules, the numbers it refuses, a build made through it, pause
// and resume, closing mid-build and a write that fails; and the book it
// makes, read by the real main window.
#include "tomewright_dlg.h"

#include "builder_test_util.h"
#include "tomewright_test_support.h"
#include "frame_test_support.h"
#include "qt_language.h"
#include "tomewright_app.h"
#include "book_info.h"
#include "book_info_dlg.h"
#include "game_folder_generator.h"
#include "game_info_build.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

using namespace buildertest;

namespace {

using tomewrighttest::WaitFor;

// Drives the builder dialog through its control ids and checks its texts, enabled states, recorded
// messages and the files left in a scratch HOME. A message hook stores what the dialog reports,
// and most tests take a new message plus an idle dialog as the end of a build. A gate on the phase
// hook stops the worker at a chosen phase, so that a test can act at a known point. Both hooks
// belong to the dialog class, not to one dialog, so each test has to clear them. Finished books
// are compared with the build functions' output or loaded by the main window.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Holds the build's worker at the start of one phase until released. The
// worker shares the gate's state: it may wake only after the gate is gone.
class CPhaseGate {
public:
    // Sets the hook at once, so the gate must exist before the click that starts the build;
    // otherwise the phase could pass unheld.
    explicit CPhaseGate(BuildPhase at) : m_state(std::make_shared<State>())
    {
        CTomewrightDlg::SetPhaseHook([state = m_state, at](BuildPhase p) {
            // The hook is called for other phases too, and those pass without waiting.
            if (p != at) return;
            std::unique_lock<std::mutex> lock(state->lock);
            state->reached = true;
            state->cv.notify_all();
            // Waiting gives up the lock, so the test thread can call Reached and Open meanwhile. A
            // worker that arrives after Open finds the condition true and does not stop.
            state->cv.wait(lock, [&] { return state->open; });
        });
    }
    ~CPhaseGate()
    {
        // The worker has to be released first: clearing the hook does not wake one that already
        // waits inside it. This also frees the worker when a failed ASSERT leaves the test early.
        Open();
        CTomewrightDlg::SetPhaseHook({});
    }
    bool Reached()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->reached;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        // Nothing sets this back to false, so a gate holds its phase once and then stays open.
        m_state->open = true;
        m_state->cv.notify_all();
    }

private:
    // Both flags are read and written under the lock, and each goes from false to true once.
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        bool reached = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

// One call of the message hook, kept so that a test can check it after the build.
struct Message {
    QString text, caption;
    CTomewrightDlg::MessageKind kind;
};

// Gives each test its own HOME, program folder and game folder, so that books and settings of one
// test are not seen by another.
class TomewrightDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tomewrighttest::TestApp();
        // Set before a dialog opens, because the default output path is built from HOME.
        m_env.Set("HOME", m_home.Path());
        m_profile = std::make_unique<CProfile>(m_program.File("Tomewright.INI"));
        // The hook captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        CTomewrightDlg::SetMessageHook([this](const QString& t, const QString& c, CTomewrightDlg::MessageKind k) {
            m_messages.push_back({t, c, k});
        });
    }
    void TearDown() override
    {
        // The dialog goes first, while the profile it refers to and the fixture behind the message
        // hook still exist.
        m_dlg.reset();
        CTomewrightDlg::SetMessageHook({});
        CTomewrightDlg::SetPhaseHook({});
    }

    // Opens a dialog on the test's profile. Anything the dialog should read at its start must be
    // in the profile before this call. A second call destroys the earlier dialog, and references
    // to it are no longer valid.
    CTomewrightDlg& Open()
    {
        m_dlg = std::make_unique<CTomewrightDlg>(*m_profile);
        m_dlg->show();
        QCoreApplication::processEvents();
        return *m_dlg;
    }

    // Gives null when the control is not a T. Callers use the result unchecked, so the id and the
    // type must match.
    template <typename T>
    T* Get(int id)
    {
        return qobject_cast<T*>(m_dlg->Control(id));
    }

    // Takes text, not numbers, so that a test can also enter blanks, signs and letters.
    void SetNumbers(const char* rounds, const char* length, const char* frequency)
    {
        Get<QLineEdit>(IDC_ROUNDS)->setText(U(rounds));
        Get<QLineEdit>(IDC_MIN_LENGTH)->setText(U(length));
        Get<QLineEdit>(IDC_MIN_FREQUENCY)->setText(U(frequency));
    }

    // Waits for a message that comes after this call and for the dialog to be idle. Call it
    // straight after the click, before other events run: a message already recorded does not
    // count, and the wait would then last until the timeout.
    bool WaitForMessage(int ms = 30000)
    {
        const std::size_t before = m_messages.size();
        return WaitFor([&] { return m_messages.size() > before && !m_dlg->Building(); }, ms);
    }

    // The folders are declared first and so destroyed last, after the environment, the profile and
    // the dialog that use them.
    ScratchDir m_home{"home"};
    ScratchDir m_program{"program"};
    ScratchDir m_games{"games"};
    ScopedEnv m_env;  // HOME, put back after TearDown
    std::unique_ptr<CProfile> m_profile;
    std::unique_ptr<CTomewrightDlg> m_dlg;
    // Grows until a test clears it. A test that reads element 0 after a second build has to clear
    // it before that build.
    std::vector<Message> m_messages;
};

TEST_F(TomewrightDlgTest, StartStateAndOutputChoices)
{
    // Stored before Open, so that the folder edit's first text shows what the dialog read from the
    // profile.
    m_profile->WriteString("setting", "qipu_dir", "/some/games");
    CTomewrightDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), U("青弦开局库制作工具"));
    EXPECT_EQ(Get<QLineEdit>(IDC_GAME_FOLDER)->text(), U("/some/games"));
    EXPECT_TRUE(Get<QRadioButton>(IDC_GENERAL_BOOK)->isChecked());
    const QString home = QString::fromStdString(m_home.Path());
    EXPECT_EQ(Get<QLabel>(IDC_OUTPUT_LABEL)->text(), U("输出文件 -> ") + home + "/nbook.bin");
    EXPECT_EQ(dlg.m_outputFile, m_home.Path() + "/nbook.bin");
    EXPECT_EQ(Get<QLineEdit>(IDC_ROUNDS)->text(), "20");
    EXPECT_EQ(Get<QLineEdit>(IDC_MIN_LENGTH)->text(), "30");
    EXPECT_EQ(Get<QLineEdit>(IDC_MIN_FREQUENCY)->text(), "2");
    for (int id : {IDC_STATUS, IDC_TIME_INFO, IDC_ANALYSIS}) EXPECT_TRUE(Get<QLabel>(id)->text().isEmpty());
    EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
    EXPECT_TRUE(Get<QPushButton>(IDC_MAKE)->isDefault());
    EXPECT_EQ(Get<QPushButton>(IDC_CLOSE)->text(), U("关闭"));
    EXPECT_EQ(Get<QPushButton>(IDC_MERGE)->text(), U("合并"));
    // The run flag drops to 0 when a close is asked during a build. The build state is 0 when
    // idle, 1 while an opening book is made and 2 while paused; later tests check these values.
    EXPECT_EQ(dlg.m_runFlag, 1);
    EXPECT_EQ(dlg.m_buildState, 0);
    // The template's size in dialog units, fixed.
    const DialogBaseUnits units = DialogBaseUnitsOf(dlg.font());
    EXPECT_EQ(dlg.size(), QSize(DialogXToPixels(215, units), DialogYToPixels(333, units)));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.Control(IDC_MAKE)->geometry(), DialogRectToPixels(QRect(105, 312, 50, 14), units));
    EXPECT_FALSE(dlg.windowIcon().isNull());

    // bookOptions tells whether the rounds and frequency edits should be enabled for this kind of
    // book.
    struct Choice {
        int id;
        const char* file;
        bool bookOptions;
    } choices[] = {{IDC_GAME_INFO_BOOK, "bookinfo.bin", false}, {IDC_RED_GOOD_BOOK, "rbook.bin", true},
                   {IDC_GAME_INFO_BOOK, "bookinfo.bin", false}, {IDC_BLACK_GOOD_BOOK, "bbook.bin", true},
                   {IDC_GENERAL_BOOK, "nbook.bin", true}};
    // The information book comes up twice so that the two edits are switched off and have to come
    // back on, once through the red book and once through the black one.
    for (const Choice& c : choices) {
        Get<QRadioButton>(c.id)->click();
        EXPECT_EQ(Get<QLabel>(IDC_OUTPUT_LABEL)->text(), U("输出文件 -> ") + home + "/" + c.file);
        EXPECT_EQ(Get<QLineEdit>(IDC_ROUNDS)->isEnabled(), c.bookOptions) << c.file;
        EXPECT_EQ(Get<QLineEdit>(IDC_MIN_FREQUENCY)->isEnabled(), c.bookOptions) << c.file;
        // The least game length applies to every kind of book, so this edit stays on.
        EXPECT_TRUE(Get<QLineEdit>(IDC_MIN_LENGTH)->isEnabled());
    }
}

TEST_F(TomewrightDlgTest, FolderEditWritesTheProfileAtOnce)
{
    Open();
    QLineEdit* folder = Get<QLineEdit>(IDC_GAME_FOLDER);
    folder->setText(U("/棋谱/甲"));
    // Nothing but the edit has changed, with no build and no close in between. The default "none"
    // would show an entry that was not written.
    EXPECT_EQ(m_profile->GetString("setting", "qipu_dir", "none"), "/棋谱/甲");
    // The numbers are not checked meanwhile.
    Get<QLineEdit>(IDC_ROUNDS)->setText("x");
    folder->setText("");
    // Find returns an optional, which tells an entry stored as empty from an entry that is not
    // there.
    EXPECT_EQ(m_profile->Find("setting", "qipu_dir"), std::optional<std::string>(""));
    EXPECT_TRUE(m_messages.empty());
    folder->setText(QString(300, QLatin1Char('a')));
    // The edit's length limit holds for setText as well: of 300 characters, 260 are kept.
    EXPECT_EQ(folder->text().size(), 260);
}

// The builder's texts are Simplified Chinese, and so are Qt's in its folder
// browser; the folder chosen there goes into the folder edit.
TEST_F(TomewrightDlgTest, TheFolderBrowserSpeaksSimplifiedChinese)
{
    CTomewrightApp::UseBuilderLanguage();
    const QString sub = QString::fromStdString(m_games.Path()) + "/甲";
    ASSERT_TRUE(QDir().mkpath(sub));
    Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    QStringList texts;
    bool foldersOnly = false;
    // Has to be set up before the click on the browse button, because that click returns only when
    // the folder browser has been closed again.
    apptest::WhenShown<QFileDialog>([&](QFileDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        for (QPushButton* b : d->findChildren<QPushButton*>()) texts << b->text();
        foldersOnly = d->fileMode() == QFileDialog::Directory && d->testOption(QFileDialog::ShowDirsOnly);
        d->selectFile(sub);
        // QFileDialog's accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    Get<QPushButton>(IDC_BROWSE)->click();
    // Puts Qt's language back, so that the tests after this one do not run with the builder's
    // texts.
    DropQtLanguage();
    EXPECT_TRUE(texts.contains(U("查找范围："))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(U("取消"))) << texts.join('|').toStdString();
    EXPECT_TRUE(foldersOnly);
    EXPECT_EQ(Get<QLineEdit>(IDC_GAME_FOLDER)->text(), sub);
}

TEST_F(TomewrightDlgTest, BadNumbersStartNothing)
{
    CTomewrightDlg& dlg = Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    // edit is both the field that gets the bad text and the one that must have the focus after the
    // refusal.
    struct Case {
        int edit;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_ROUNDS, "4", "请输入5到200之间的整数。"},     {IDC_ROUNDS, "201", "请输入5到200之间的整数。"},
        {IDC_ROUNDS, "", "请输入一个无符号整数。"},         {IDC_MIN_LENGTH, "abc", "请输入一个无符号整数。"},
        {IDC_MIN_FREQUENCY, "-1", "请输入一个无符号整数。"}, {IDC_MIN_LENGTH, "4294967296", "请输入一个无符号整数。"},
    };
    // Each case spoils one field of a valid set, so the message must come from that field. 4 and
    // 201 lie one step outside 5 to 200, and 4294967296 is 2^32, one more than a 32-bit unsigned
    // number can hold.
    for (const Case& c : cases) {
        SetNumbers("20", "30", "2");
        Get<QLineEdit>(c.edit)->setText(U(c.text));
        m_messages.clear();
        Get<QPushButton>(IDC_MAKE)->click();
        // The message is there as soon as click returns, with no wait: the numbers are checked in
        // the click itself, before a build starts.
        ASSERT_EQ(m_messages.size(), 1u) << c.text;
        EXPECT_EQ(m_messages[0].text, U(c.message));
        EXPECT_EQ(dlg.focusWidget(), dlg.Control(c.edit)) << c.text;
        EXPECT_FALSE(dlg.Building());
        EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
    }
    EXPECT_FALSE(fs::exists(m_home.File("nbook.bin")));
    // Range ends and blanks around a number are fine.
    SetNumbers(" 5 ", "0", "4294967295");
    m_messages.clear();
    Get<QPushButton>(IDC_MAKE)->click();
    ASSERT_TRUE(WaitForMessage());
    // The game folder is empty here, and a build without games still ends as a finished one.
    EXPECT_EQ(m_messages[0].text, U("制作完成。"));
    EXPECT_EQ(dlg.m_rounds, 5u);
    EXPECT_EQ(dlg.m_minFrequency, 4294967295u);
}

TEST_F(TomewrightDlgTest, FixtureBookThroughTheDialogAndTheMainWindow)
{
    WriteBuilderFixture(m_games.Path());
    CTomewrightDlg& dlg = Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    // The lowest values let the short fixture games and records of a single game into the book.
    SetNumbers("5", "0", "1");
    Get<QPushButton>(IDC_MAKE)->click();
    // No events run between the click and these checks, so the click itself must switch the dialog
    // to its running state.
    EXPECT_EQ(dlg.windowTitle(), U("状态: 转换棋谱"));
    EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("暂停"));
    EXPECT_FALSE(Get<QLineEdit>(IDC_GAME_FOLDER)->isEnabled());
    EXPECT_FALSE(Get<QRadioButton>(IDC_RED_GOOD_BOOK)->isEnabled());
    // Left enabled on purpose, since a new frequency can still be taken while the build is under
    // way, as the pause test does.
    EXPECT_TRUE(Get<QLineEdit>(IDC_MIN_FREQUENCY)->isEnabled());
    ASSERT_TRUE(WaitForMessage());
    ASSERT_EQ(m_messages.size(), 1u);
    const std::string log = m_home.File("tomewright.log");
    EXPECT_EQ(m_messages[0].text, U("制作完成。\n有1个文件无法读取，已跳过，详见") + QString::fromStdString(log));
    EXPECT_EQ(m_messages[0].caption, U("提示"));
    EXPECT_NE(ReadAll(log).find("bad.xqf"), std::string::npos);
    // Back to idle.
    EXPECT_EQ(dlg.windowTitle(), U("青弦开局库制作工具"));
    EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
    EXPECT_TRUE(Get<QLineEdit>(IDC_GAME_FOLDER)->isEnabled());
    EXPECT_EQ(dlg.m_buildState, 0);
    // The last range set is the number of games, 5; during conversion it was the number of files,
    // 7.
    EXPECT_EQ(Get<QProgressBar>(IDC_PROGRESS)->maximum(), 5);

    // The same bytes as the build function's.
    OpeningBookSettings s;
    s.gameFolder = m_games.Path();
    // Written to the program folder, so that the dialog's own book in HOME is not replaced before
    // the comparison.
    s.outputPath = m_program.File("library.bin");
    s.rounds = 5;
    s.minGameLength = 0;
    s.minFrequency = 1;
    // The base class neither cancels nor pauses and returns the frequency it was given, so the
    // reference build runs straight through.
    IBuildObserver quiet;
    ASSERT_EQ(BuildOpeningBook(s, quiet).status, BuildOutcome::Status::Done);
    const std::string book = ReadAll(m_home.File("nbook.bin"));
    // Without this check two empty results would compare equal and the test would prove nothing.
    ASSERT_GT(book.size(), 0u);
    EXPECT_EQ(book, ReadAll(s.outputPath));

    // Red-good through the dialog.
    Get<QRadioButton>(IDC_RED_GOOD_BOOK)->click();
    m_messages.clear();
    Get<QPushButton>(IDC_MAKE)->click();
    ASSERT_TRUE(WaitForMessage());
    const std::string redBook = ReadAll(m_home.File("rbook.bin"));
    // The dialog is destroyed here, so dlg must not be used below.
    m_dlg.reset();

    // The main window reads them: nbook.bin as the general book.
    const std::string folder = m_program.Path() + "/";
    // Folder, profile and engine have to be set before the frame is created. They hold for the
    // whole process, which is why the end of the test resets them.
    SetProgramFolder(folder);
    SetProfilePath(folder + "Velmora.ini");
    WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
    WriteProfileInt("SETTINGS", "PlaySound", 0);
    WriteProfileInt("SETTINGS", "AutoNewGame", 0);
    WriteAll(folder + "nbook.bin", book);
    // Keys the rows by move text, so the checks do not depend on the order in which the book lists
    // them.
    const auto rowsOf = [](CMainFrame& f) {
        std::map<std::string, std::tuple<int, int, int, int>> rows;
        for (const BookMoveRow& r : f.m_bookModel.rows)
            rows[MoveToIccs(r.move)] = {r.wins, r.draws, r.losses, r.score};
        return rows;
    };
    {
        CMainFrame* f = new CMainFrame();
        f->PreCreateWindow();
        ASSERT_EQ(f->OnCreate(), 0);
        f->SetPosition(StartFen);
        auto rows = rowsOf(*f);
        ASSERT_EQ(rows.size(), 2u);
        // The columns are wins, draws, losses and score. The scores here fit two points for a win,
        // one for a draw and minus two for a loss: 2*2 + 1 - 2 = 3.
        EXPECT_EQ(rows["h2e2"], std::make_tuple(2, 1, 1, 3));
        // b2e2 is the left-right mirror of h2e2, and the book gives it the same counts.
        EXPECT_EQ(rows["b2e2"], std::make_tuple(2, 1, 1, 3));
        f->SetPosition((std::string(StartFen) + " moves h2e2").c_str());
        rows = rowsOf(*f);
        // Counts are from the side to move. Red's two wins after h2e2 appear here as two black
        // losses, one in each reply, and the replies together hold the same four games, 3 + 1.
        EXPECT_EQ(rows["h9g7"], std::make_tuple(1, 1, 1, 1));
        EXPECT_EQ(rows["b9c7"], std::make_tuple(0, 0, 1, -2));
        f->OnClose();
        f->OnDestroy();
        delete f;
    }
    // rbook.bin as the red-good book, consulted first for red.
    fs::remove(folder + "nbook.bin");
    WriteAll(folder + "rbook.bin", redBook);
    WriteProfileInt("SETTINGS", "BookIndex", 1);
    {
        CMainFrame* f = new CMainFrame();
        f->PreCreateWindow();
        ASSERT_EQ(f->OnCreate(), 0);
        f->SetPosition(StartFen);
        auto rows = rowsOf(*f);
        // Of the four games only red's two wins are counted, so the score is 2*2 = 4.
        EXPECT_EQ(rows["h2e2"], std::make_tuple(2, 0, 0, 4));
        f->OnClose();
        f->OnDestroy();
        delete f;
    }
    SetProgramFolder("");
    SetProfilePath("");
}

TEST_F(TomewrightDlgTest, PauseAndResumeInTheEntryPhase)
{
    WriteBuilderFixture(m_games.Path());
    CTomewrightDlg& dlg = Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    SetNumbers("5", "0", "1");
    // Holds the worker at the start of the phase, so that the pause click lands in it however fast
    // the small build runs.
    CPhaseGate gate(BuildPhase::Entries);
    QPushButton* make = Get<QPushButton>(IDC_MAKE);
    make->click();
    // The worker sets the gate's flag, but the caption reaches the dialog through the event loop
    // and may come later, so both are waited for.
    ASSERT_TRUE(WaitFor([&] { return gate.Reached() && dlg.windowTitle() == U("状态: 制作开局库"); }));
    EXPECT_TRUE(make->isEnabled());
    make->click();
    EXPECT_EQ(make->text(), U("继续"));
    EXPECT_EQ(dlg.m_buildState, 2);
    // The pause is already asked for when the worker goes on, so it must meet it before it can
    // finish the entries.
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return Get<QLabel>(IDC_STATUS)->text() == U("状态：暂停"); }));
    // Paused: nothing is written however long it waits.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(dlg.Building());
    EXPECT_FALSE(fs::exists(m_home.File("nbook.bin")));
    // The frequency typed meanwhile is taken by the resume click.
    Get<QLineEdit>(IDC_MIN_FREQUENCY)->setText("4");
    make->click();
    EXPECT_EQ(make->text(), U("暂停"));
    EXPECT_EQ(dlg.m_buildState, 1);
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(make->text(), U("制作"));
    EXPECT_EQ(Get<QLabel>(IDC_STATUS)->text(), U("状态：暂停")); // kept until the next build writes it
    EXPECT_EQ(ReadBook(m_home.File("nbook.bin")).size(), 2u);  // h2e2 and b2e2, four games each
}

TEST_F(TomewrightDlgTest, ClosingMidBuildCancelsAndKeepsTheOldBook)
{
    WriteBuilderFixture(m_games.Path());
    // Filler that no build would write, so any change to the file shows.
    const std::string old = std::string(28 * 4, 'o');
    WriteAll(m_home.File("nbook.bin"), old);
    // The passes close by the button, by the window and by reject. The third also stops at the
    // start of writing, to show that a cancel this late still leaves the old book alone.
    for (int way = 0; way < 3; ++way) {
        CTomewrightDlg& dlg = Open();
        Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
        SetNumbers("5", "0", "1");
        CPhaseGate gate(way == 2 ? BuildPhase::Writing : BuildPhase::Converting);
        Get<QPushButton>(IDC_MAKE)->click();
        // After the first progress report (the file count; before the write, the game count).
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
        const int range = way == 2 ? 5 : 7;
        // The gate opens its flag on the worker's side, while the bar is set through the event
        // loop, so the range has to be polled.
        ASSERT_TRUE(WaitFor([&] { return Get<QProgressBar>(IDC_PROGRESS)->maximum() == range; })) << way;
        if (way == 0) Get<QPushButton>(IDC_CLOSE)->click();
        else if (way == 1) dlg.close();
        else dlg.reject(); // Esc
        EXPECT_TRUE(dlg.isVisible()) << "the window waits for the build to stop";
        // Closing during a build only clears the flag. The window goes away after the worker,
        // still held by the gate here, has seen it.
        EXPECT_EQ(dlg.m_runFlag, 0);
        gate.Open();
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 5000)) << way;
        EXPECT_FALSE(dlg.Building());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // A cancelled build ends without a message, so WaitForMessage would not work here.
        EXPECT_TRUE(m_messages.empty());
        EXPECT_EQ(ReadAll(m_home.File("nbook.bin")), old);
        EXPECT_EQ(TempFilesIn(m_home.Path()), 0);
        m_dlg.reset();
    }
}

TEST_F(TomewrightDlgTest, AWriteFailingHalfWayKeepsTheOldBook)
{
    GenerateGames(m_games.Path(), 80, 5);
    // Any content can stand for the old book, since the test only checks that its bytes stay the
    // same.
    const std::string old = ReadAll(KOV_SOURCE_DIR "/README.md");
    WriteAll(m_home.File("nbook.bin"), old);
    CTomewrightDlg& dlg = Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    SetNumbers("20", "0", "1");

    m_messages.clear();
    // The file is written after the click has returned, so the limit of 28 * 50 = 1400 bytes must
    // stay in force until the message arrives.
    const bool finished = WithFileSizeLimit(28 * 50, [&] {
        Get<QPushButton>(IDC_MAKE)->click();
        return WaitForMessage();
    });

    ASSERT_TRUE(finished);
    ASSERT_EQ(m_messages.size(), 1u);
    // Compares the text up to the colon and leaves the reason after it open.
    EXPECT_TRUE(m_messages[0].text.startsWith(U("无法写入") + QString::fromStdString(m_home.File("nbook.bin")) + U("：")))
        << m_messages[0].text.toStdString();
    EXPECT_EQ(m_messages[0].caption, U("错误"));
    EXPECT_EQ(m_messages[0].kind, CTomewrightDlg::MessageKind::Error);
    EXPECT_EQ(ReadAll(m_home.File("nbook.bin")), old);
    EXPECT_EQ(TempFilesIn(m_home.Path()), 0);
    EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
    EXPECT_TRUE(dlg.Control(IDC_GAME_FOLDER)->isEnabled());
}

TEST_F(TomewrightDlgTest, RunningOutOfMemoryIsAnErrorAndKeepsTheOldBook)
{
    GenerateGames(m_games.Path(), 40, 6);
    const std::string old = ReadAll(KOV_SOURCE_DIR "/README.md");
    WriteAll(m_home.File("nbook.bin"), old);
    // The sum and sort of the entries is where a large folder runs out.
    CTomewrightDlg::SetPhaseHook([](BuildPhase p) {
        if (p == BuildPhase::Writing) throw std::bad_alloc();
    });
    CTomewrightDlg& dlg = Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    SetNumbers("20", "0", "1");
    Get<QPushButton>(IDC_MAKE)->click();
    ASSERT_TRUE(WaitForMessage());
    CTomewrightDlg::SetPhaseHook({});
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, U(kOutOfMemoryText));
    EXPECT_EQ(m_messages[0].caption, U("错误"));
    EXPECT_EQ(m_messages[0].kind, CTomewrightDlg::MessageKind::Error);
    EXPECT_EQ(ReadAll(m_home.File("nbook.bin")), old);
    EXPECT_EQ(TempFilesIn(m_home.Path()), 0);
    // Idle again.
    EXPECT_FALSE(dlg.Building());
    EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
    EXPECT_EQ(dlg.windowTitle(), U("青弦开局库制作工具"));
    EXPECT_TRUE(dlg.Control(IDC_GAME_FOLDER)->isEnabled());
}

TEST_F(TomewrightDlgTest, AMissingFolderIsAnError)
{
    WriteAll(m_home.File("nbook.bin"), std::string(28, 'k'));
    Open();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.File("missing")));
    // The numbers are still the valid defaults, so the click starts a build and the error comes
    // from reading the folder.
    Get<QPushButton>(IDC_MAKE)->click();
    ASSERT_TRUE(WaitForMessage());
    EXPECT_TRUE(m_messages[0].text.startsWith(U("无法读取棋谱目录"))) << m_messages[0].text.toStdString();
    EXPECT_EQ(m_messages[0].caption, U("错误"));
    EXPECT_EQ(ReadAll(m_home.File("nbook.bin")), std::string(28, 'k'));
}

// ---- the game-information book ----

TEST_F(TomewrightDlgTest, GameInfoBookThroughTheDialog)
{
    WriteBuilderFixture(m_games.Path());
    ScratchDir generated("generated");
    GenerateGames(generated.Path(), 150, 31, 5, 2);

    CTomewrightDlg& dlg = Open();
    Get<QRadioButton>(IDC_GAME_INFO_BOOK)->click();
    EXPECT_EQ(dlg.m_outputFile, m_home.Path() + "/bookinfo.bin");
    struct Run {
        std::string folder;
        const char* length;
    } runs[] = {{m_games.Path(), "0"}, {generated.Path(), "30"}};
    // Both runs use the same dialog, so the second also shows that it is ready for another build
    // after the first.
    for (const Run& run : runs) {
        Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(run.folder));
        Get<QLineEdit>(IDC_MIN_LENGTH)->setText(U(run.length));
        m_messages.clear();
        {
            // The gate lives in this inner block. Its end releases the worker, and only then can
            // the wait below succeed.
            CPhaseGate gate(BuildPhase::GameInfo);
            Get<QPushButton>(IDC_MAKE)->click();
            ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
            // While it runs: make and frequency off, caption and button text kept.
            EXPECT_FALSE(Get<QPushButton>(IDC_MAKE)->isEnabled());
            EXPECT_FALSE(Get<QLineEdit>(IDC_MIN_FREQUENCY)->isEnabled());
            EXPECT_FALSE(Get<QRadioButton>(IDC_GENERAL_BOOK)->isEnabled());
            EXPECT_TRUE(Get<QLineEdit>(IDC_MIN_LENGTH)->isEnabled());
            EXPECT_TRUE(Get<QPushButton>(IDC_BROWSE)->isEnabled());
            EXPECT_EQ(Get<QPushButton>(IDC_MAKE)->text(), U("制作"));
            EXPECT_EQ(dlg.windowTitle(), U("青弦开局库制作工具"));
            // Stays 0 for this kind of book, so the build state does not tell a running
            // information build from an idle dialog.
            EXPECT_EQ(dlg.m_buildState, 0);
        }
        ASSERT_TRUE(WaitForMessage());
        ASSERT_EQ(m_messages.size(), 1u);
        // The seconds differ from run to run, and the pattern has no end anchor, so more text may
        // follow.
        EXPECT_TRUE(QRegularExpression(U("^制作开局信息库完成，用时\\d+秒。")).match(m_messages[0].text).hasMatch())
            << m_messages[0].text.toStdString();
        EXPECT_EQ(m_messages[0].caption, U("提示"));
        EXPECT_TRUE(Get<QPushButton>(IDC_MAKE)->isEnabled());
        // The end of a build restores what the chosen kind of book allows; it does not switch
        // every control on.
        EXPECT_FALSE(Get<QLineEdit>(IDC_MIN_FREQUENCY)->isEnabled());
        EXPECT_FALSE(Get<QLineEdit>(IDC_ROUNDS)->isEnabled());

        GameInfoBookSettings s;
        s.gameFolder = run.folder;
        s.outputPath = m_program.File("library.bin");
        s.minGameLength = static_cast<unsigned>(std::atoi(run.length));
        IBuildObserver quiet;
        ASSERT_EQ(BuildGameInfoBook(s, quiet).status, BuildOutcome::Status::Done);
        const std::string book = ReadAll(m_home.File("bookinfo.bin"));
        EXPECT_EQ(book, ReadAll(s.outputPath));
        BookInfoFile f;
        ASSERT_TRUE(f.Load(m_home.File("bookinfo.bin")));
        EXPECT_TRUE(f.Consistent());
        // For the fixture this means exactly six games: seven files, one of which cannot be read.
        EXPECT_GT(f.Games().size(), 5u);
    }
    EXPECT_EQ(Get<QLabel>(IDC_STATUS)->text().count(QLatin1Char('/')), 2);
}

TEST_F(TomewrightDlgTest, GameInfoBookListsTheFixtureGamesInTheMainWindowsPane)
{
    WriteBuilderFixture(m_games.Path());
    const std::string folder = m_program.Path() + "/";
    GameInfoBookSettings s;
    s.gameFolder = m_games.Path();
    // Must be in the program folder before the frame is created, because the pane is expected to
    // have it loaded right after OnCreate.
    s.outputPath = folder + "bookinfo.bin";
    s.minGameLength = 0;
    IBuildObserver quiet;
    ASSERT_EQ(BuildGameInfoBook(s, quiet).status, BuildOutcome::Status::Done);

    SetProgramFolder(folder);
    SetProfilePath(folder + "Velmora.ini");
    WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
    WriteProfileInt("SETTINGS", "PlaySound", 0);
    WriteProfileInt("SETTINGS", "AutoNewGame", 0);
    {
        CMainFrame* f = new CMainFrame();
        f->PreCreateWindow();
        ASSERT_EQ(f->OnCreate(), 0);
        ASSERT_NE(f->m_bookPane, nullptr);
        ASSERT_TRUE(f->m_bookPane->BookInfo().Loaded());
        // a, b, c and d (games 0-3) pass through the position and through its mirror.
        for (const char* moves : {" moves h2e2 h9g7", " moves b2e2 b9c7"}) {
            // Names the move list in a failure, since both passes run the same checks.
            SCOPED_TRACE(moves);
            f->SetPosition((std::string(StartFen) + moves).c_str());
            f->m_bookPane->OnBookPaneRefresh();
            // A set, so neither the order of the rows nor a repeated game matters.
            std::set<int> games;
            for (int r = 0; r < f->m_bookPane->GamesModel().RowCount(); ++r)
                games.insert(f->m_bookPane->GamesModel().Row(r).game);
            EXPECT_EQ(games, (std::set<int>{0, 1, 2, 3}));
        }
        f->OnClose();
        f->OnDestroy();
        delete f;
    }
    SetProgramFolder("");
    SetProfilePath("");
}

TEST_F(TomewrightDlgTest, GameInfoBookCancelledOrFailingKeepsTheOldFile)
{
    GenerateGames(m_games.Path(), 60, 8);
    const std::string old = ReadAll(KOV_SOURCE_DIR "/README.md");
    WriteAll(m_home.File("bookinfo.bin"), old);

    CTomewrightDlg& dlg = Open();
    Get<QRadioButton>(IDC_GAME_INFO_BOOK)->click();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    {
        // The close click falls while the worker is held, and the end of this block lets the
        // worker go on and find the request.
        CPhaseGate gate(BuildPhase::GameInfo);
        Get<QPushButton>(IDC_MAKE)->click();
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
        Get<QPushButton>(IDC_CLOSE)->click();
        EXPECT_TRUE(dlg.isVisible());
    }
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 5000));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(ReadAll(m_home.File("bookinfo.bin")), old);
    EXPECT_EQ(TempFilesIn(m_home.Path()), 0);

    // This destroys the first dialog, so dlg must not be used from here on.
    CTomewrightDlg& again = Open();
    Get<QRadioButton>(IDC_GAME_INFO_BOOK)->click();
    Get<QLineEdit>(IDC_GAME_FOLDER)->setText(QString::fromStdString(m_games.Path()));
    Get<QLineEdit>(IDC_MIN_LENGTH)->setText("0");
    // With the least length at 0 the book grows past 4000 bytes, and the write fails after it has
    // begun.
    const bool finished = WithFileSizeLimit(4000, [&] {
        Get<QPushButton>(IDC_MAKE)->click();
        return WaitForMessage();
    });
    ASSERT_TRUE(finished);
    // The list was not cleared, so a count of one also confirms that the cancelled build above
    // added nothing.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].text.startsWith(U("无法写入") + QString::fromStdString(m_home.File("bookinfo.bin")) + U("：")))
        << m_messages[0].text.toStdString();
    EXPECT_EQ(m_messages[0].caption, U("错误"));
    EXPECT_EQ(ReadAll(m_home.File("bookinfo.bin")), old);
    EXPECT_EQ(TempFilesIn(m_home.Path()), 0);
    EXPECT_TRUE(again.Control(IDC_MAKE)->isEnabled());
}

} // namespace
