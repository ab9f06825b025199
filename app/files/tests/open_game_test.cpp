// File Open in the real main window, with the test driving Qt's file
// dialog, over small files of every kind the program reads; files that do
// not open; and files dropped on the window.
#include "file_frame_fixture.h"

#include "file_dialog_language.h"
#include "game_file_writers.h"
#include "kovelmora_app.h"
#include "offscreen_screens.h"
#include "res_strings.h"
#include "skin_manager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QSettings>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace filetest;
using namespace gamefiles_test;

namespace {

// A std::string rather than the bare constant, so that the tests can join it with tags and move
// lists by +.
const std::string kStart = StartFen;

// The literals here are UTF-8 and go straight to Big5, so callers pass traditional characters:
// Big5 has no code for simplified forms such as 马 and 进.
std::string Big5(const std::string& utf8) { return ConvertCodePage(utf8, CP_UTF8, CP_BIG5); }
// Built from kStart and therefore defined after it, since objects at namespace scope in one file
// are initialised in the order of their definitions. It ends its own line, so further tags or
// moves can follow directly.
const std::string kFenTag = "[Fen \"" + kStart + "\"]\r\n";

// Position values of XQF files (file * 10 + rank from red's side).
constexpr int h2 = 72, e2 = 42, h9 = 79, g7 = 67;

// The same two moves as in the PGN and MXQ samples, h2e2 and h9g7, so one expected record serves
// all three formats. A square is file * 10 + rank with file a as 0: h2 is 7 * 10 + 2 = 72.
Bytes XqfFile(int version)
{
    XqfContent s;
    s.version = version;
    // OpenCases expects this value back as the result text "0-1".
    s.result = 2;
    s.moves = {{h2, e2, ""}, {h9, g7, ""}};
    return BuildXqf(s);
}

Bytes MxqFile()
{
    // In a move the digit is the file counted from 0 and the letter the rank counted from A = 0:
    // 7C-4C is h2e2 and 7J-6H is h9g7. The middle part of 甲-胜-乙 makes red the winner, and 超时 comes
    // back as the reason in the result text, "1-0(原因：超时)".
    return BuildMxq({"s", "d", Gbk("甲-胜-乙"), "1500", "1600", "20", "1", "3", "", "", Gbk("超时"), "Moves", "7C-4C",
                "7J-6H", "Ends"});
}

// Copies the bytes unchanged, so the file has whatever encoding the string was given by Gbk, Big5
// or a plain literal.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct OpenCase {
    const char* file;
    Bytes bytes;
    // Compared with m_resultText byte for byte, so a Chinese part has to be GBK here, unlike the
    // moves below.
    std::string result;
    std::vector<std::string> moves; // record column 1, UTF-8
};

// The rows cover the encodings of PGN text, coordinates in place of Chinese moves, an extension in
// capitals, a name with two extensions where the last one decides, and names without any
// extension, which are read as PGN. The last row has no Result tag and must give an empty result.
std::vector<OpenCase> OpenCases()
{
    // The record shows a move in the program's own spelling, not in the file's: 马8进7 with a plain
    // 8 and 馬８進７ in Big5 are both expected as 马８进７.
    const std::vector<std::string> two = {"炮二平五", "马８进７"};
    const std::vector<std::string> three = {"炮二平五", "马８进７", "马二进三"};
    return {
        {"gbk.pgn", Text(kFenTag + "[Result \"1-0\"]\r\n" + Gbk("1. 炮二平五 马8进7 2. 马二进三 1-0")), "1-0", three},
        {"big5.pgn", Text(kFenTag + "[Result \"0-1\"]\r\n" + Big5("1. 炮二平五 馬８進７ 2. 馬二進三")), "0-1", three},
        {"coord.pgn", Text(kFenTag + "[Result \"1/2-1/2\"]\r\n1. h2-e2 h9-g7 1/2-1/2"), "1/2-1/2", two},
        {"v10.xqf", XqfFile(10), "0-1", two},
        {"v12.xqf", XqfFile(12), "0-1", two},
        {"GAME.XQF", XqfFile(10), "0-1", two},
        {"m.mxq", MxqFile(), Gbk("1-0(原因：超时)"), two},
        {"x.pgn.mxq", MxqFile(), Gbk("1-0(原因：超时)"), two},
        {"noextension", Text(kFenTag + "[Result \"1-0\"]\r\nh2-e2"), "1-0", {"炮二平五"}},
        {"a", Text(kFenTag + "h2-e2 h9-g7"), "", two},
    };
}

// Both helpers take the way a user takes, through the menu command and its dialog or through drag
// events, and the tests then look at the state of m_frame.
class OpenGameTest : public FileFrameTest {
protected:
    // File Open with the dialog answered by choosing path.
    void OpenThroughDialog(const std::string& path)
    {
        // The answer must be in place before the command is sent: callers check the opened game as
        // soon as OnCommand has returned, so the dialog has to be shown and closed within that
        // call.
        WhenShown<QFileDialog>([path](QFileDialog* d) {
            d->selectFile(QString::fromStdString(path));
            // QFileDialog declares accept() protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only in a function returning void.
        ASSERT_TRUE(m_frame->OnCommand(ID_FILE_OPEN));
    }

    // Drags a list of files over target and drops them there.
    void Drop(QWidget* target, const QList<QUrl>& urls)
    {
        // Lives on the stack: sendEvent delivers at once, so both events are done with the data
        // before it goes.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter event has to come first, because Qt hands a drop to the widget that accepted
        // the drag.
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // Lets whatever the drop has queued run, the second round taking what the first one
        // queued. The checks that nothing was opened follow directly and rely on this.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QUrl FileUrl(const std::string& name) const { return QUrl::fromLocalFile(QString::fromStdString(Path(name))); }
};

TEST_F(OpenGameTest, EveryKindOfGameFileOpensThroughTheDialog)
{
    Start();
    // One recorder for all cases: it must still be empty after each of them, so the first
    // unexpected box shows under the name of its file.
    BoxAnswerer boxes;
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.file);
        WriteBytes(Path(c.file), c.bytes);
        m_frame->SetPosition(StartFen);
        // Marks the game as changed, so that each open has to archive it. The archive's name uses
        // the profile's names and the test clock, not the opened file, which is why all these
        // copies share one name.
        Play({"c3c4"});
        OpenThroughDialog(Path(c.file));
        EXPECT_TRUE(boxes.boxes.empty());
        ASSERT_EQ(m_frame->m_game.moveCount, static_cast<int>(c.moves.size()));
        EXPECT_EQ(Column(1), c.moves);
        EXPECT_EQ(m_frame->m_resultText, c.result);
        // The board after the moves.
        auto expected = std::make_unique<CBoardState>();
        std::string game = kStart + " moves";
        // Replays the history from the start position, for example "fen ... moves h2e2 h9g7", and
        // compares the boards. This shows only that board and history agree; the record column
        // above and the first move below tie the history to the file.
        for (int i = 0; i < m_frame->m_game.moveCount; ++i)
            game += " " + MoveToIccs(MakeMoveCode(m_frame->m_game.history[i].src, m_frame->m_game.history[i].dst));
        BoardFromFenMoves(*expected, ("fen " + game).c_str());
        EXPECT_EQ(Fen(), BoardToFen(*expected));
        // Every row of OpenCases begins with this move, whatever its notation.
        EXPECT_EQ(MoveToIccs(MakeMoveCode(m_frame->m_game.history[0].src, m_frame->m_game.history[0].dst)), "h2e2");
        // LastGame.pgn holds the opened game with its result.
        const std::string last = LastGame();
        EXPECT_NE(last.find("[Result \"" + c.result + "\"]"), std::string::npos);
        EXPECT_NE(last.find("1. " + Gbk("炮二平五") + " {"), std::string::npos);
    }
    // Each opened game replaced a changed one: all are in the log.
    EXPECT_EQ(LogFiles().size(), 1u) << "same second: the first copy stays";
}

// An opened game brings its analysis columns in every language, whatever
// wrote it: GBK (the Simplified and the English interface), Big5 (the
// Traditional one) or Simplified UTF-8; and the next save keeps them.
TEST_F(OpenGameTest, CommentsComeWithAnOpenedGameInEveryLanguage)
{
    // A comment with a move for column 5 has five fields, such as -20, 9, 1.25, h0g2, 30. One
    // without has six, the fourth a single blank, and must still fill columns 5 and 6 with "?"
    // instead of shifting them.
    const std::string lines = "1. 炮二平五 {16\t8\t0.554\t \t?\t?}\r\n 马８进７ {-20\t9\t1.25\th0g2\t30}\r\n"
                              "2. 马二进三 {mate 3\t12\t2\t \t?\t?}\r\n";
    std::string traditional = lines;
    // 马 and 进 are the only characters of these lines that need another form for Big5. The search
    // resumes at the place just replaced and still ends, since neither new character contains the
    // old one.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"马", "馬"}, {"进", "進"}})
        for (std::size_t at = traditional.find(from); at != std::string::npos; at = traditional.find(from, at))
            traditional.replace(at, from.size(), to);
    const std::pair<const char*, std::string> files[] = {
        {"gbk.pgn", kFenTag + "\r\n\r\n" + Gbk(lines) + "1-0"},
        {"big5.pgn", kFenTag + "\r\n\r\n" + Big5(traditional) + "1-0"},
        {"utf8.pgn", kFenTag + "\r\n\r\n" + lines + "1-0"},
    };
    struct Language {
        const char* name;
        int tables, codePage;
    };
    const Language languages[] = {{"English", 0, 0}, {"Traditional", 1, CP_BIG5}, {"Simplified", 0, CP_GBK}};
    for (const Language& language : languages) {
        // Tables and code page are chosen before Start, so the window comes up in the language
        // under test; each language gets a window of its own.
        SelectNotationTables(language.tables);
        SetNotationCodePage(language.codePage);
        Start();
        BoxAnswerer boxes;
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(std::string(language.name) + ", " + name);
            WriteAll(Path(name), bytes);
            // All three files hold the same game, so without this reset a file that failed to open
            // would pass on the moves of the one before.
            m_frame->SetPosition(StartFen);
            OpenThroughDialog(Path(name));
            ASSERT_EQ(m_frame->m_game.moveCount, 3);
            EXPECT_EQ(Column(2), (std::vector<std::string>{"16", "-20", "mate 3"}));
            EXPECT_EQ(Column(4), (std::vector<std::string>{"0.554", "1.25", "2"}));
            EXPECT_EQ(Column(5), (std::vector<std::string>{"?", "h0g2", "?"}));
            EXPECT_EQ(Column(6), (std::vector<std::string>{"?", "30", "?"}));
            // No save is asked for here: opening the game has itself written LastGame.pgn.
            EXPECT_NE(LastGame().find(" {-20\t9\t1.25\th0g2\t30}\r\n"), std::string::npos);
        }
        EXPECT_TRUE(boxes.boxes.empty());
        Stop();
    }
}

// A game in UTF-8 with simplified characters (进, 车, 马), as most programs
// write it, opens whole in the Traditional interface; its result text comes
// in traditional characters.
TEST_F(OpenGameTest, ASimplifiedUtf8GameOpensWholeInTheTraditionalInterface)
{
    SelectNotationTables(1);
    SetNotationCodePage(CP_BIG5);
    Start();
    const std::vector<MoveCode> moves = SomeGame(35);
    // The Result tag says 红胜 while the move text ends in 1-0. The tag is what the result text must
    // come from.
    const std::string text = kFenTag + "[Event \"全国象棋锦标赛\"]\r\n[Red \"许银川\"]\r\n[Result \"红胜\"]\r\n\r\n" +
                             ChineseMoveText(moves, 0) + " 1-0\r\n";
    // Guards the test itself: without a simplified character that Big5 lacks, the game would prove
    // nothing.
    ASSERT_NE(text.find("进"), std::string::npos);
    WriteAll(Path("simplified.pgn"), text);
    BoxAnswerer boxes;
    OpenThroughDialog(Path("simplified.pgn"));
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(m_frame->m_game.moveCount, 35);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(m_frame->m_recordModel.Row(i).move, moves[static_cast<std::size_t>(i)]) << "ply " << i + 1;
    // Two steps lie between 红胜 in the file and this value: the traditional forms 紅勝, then their
    // Big5 bytes.
    EXPECT_EQ(m_frame->m_resultText, Big5("紅勝"));
}

TEST_F(OpenGameTest, TheDialogFiltersByTheStringTableRegardlessOfCase)
{
    Start();
    // The built-in table, English, and a language whose descriptions do not
    // name their patterns: the list shows each filter's patterns once.
    const std::string plain = Path("plain.lang");
    // The string is a list of pairs, description then patterns, divided by bars. "Games" and "All"
    // name no patterns, so the dialog has to add them: "Games (*.pgn *.mxq *.xqf)".
    WriteAll(plain, "[STRINGS]\n21480=Games|*.pgn;*.mxq;*.xqf|All|*.*|\n");
    struct Case {
        std::string languageFile;
        QString first, last;
    } cases[] = {
        {"", QStringLiteral("棋譜文件(*.pgn;*.mxq;*.xqf)"), QStringLiteral("所有文件(*.*)")},
        {KOV_BIN_DIR "/eng.lang", QStringLiteral("Game files (*.pgn;*.mxq;*.xqf)"), QStringLiteral("All files (*.*)")},
        {plain, QStringLiteral("Games (*.pgn *.mxq *.xqf)"), QStringLiteral("All (*.*)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languageFile);
        CLanguageTable table;
        if (!c.languageFile.empty()) {
            ASSERT_TRUE(table.Load(c.languageFile));
        }
        SetLanguageTable(c.languageFile.empty() ? nullptr : &table);
        // Declared after table and so destroyed before it: the built-in table is back in force
        // before the loaded one goes, also when an ASSERT leaves the loop early.
        struct Restore {
            ~Restore() { SetLanguageTable(nullptr); }
        } builtIn;
        QStringList shown, filters;
        QDir::Filters dirFilter;
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            // The name is the one Qt gives the box in its own dialog; a native dialog has no such
            // widget. If it is not found, the list stays empty and the size check below fails.
            if (auto* list = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
            filters = d->nameFilters();
            dirFilter = d->filter();
            EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
            // Dismissing the dialog must leave the game alone, which the move count after the loop
            // confirms; the command still counts as handled.
            d->reject();
        });
        ASSERT_TRUE(m_frame->OnCommand(ID_FILE_OPEN));
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(shown.front().toStdString(), c.first.toStdString());
        EXPECT_EQ(shown.back().toStdString(), c.last.toStdString());
        for (const QString& text : shown)
            for (const char* pattern : {"*.pgn", "*.mxq", "*.xqf", "*.*"})
                EXPECT_LE(text.count(QLatin1String(pattern)), 1) << text.toStdString();
        // The first filter takes the three kinds, the last every file.
        ASSERT_EQ(filters.size(), shown.size());
        // Qt reads the patterns from the last brackets, divided by blanks, so the semicolons of
        // the string table must be gone here even where the shown text keeps them.
        EXPECT_TRUE(filters.front().endsWith(QStringLiteral("(*.pgn *.mxq *.xqf)"))) << filters.front().toStdString();
        EXPECT_TRUE(filters.back().endsWith(QStringLiteral("(*.*)"))) << filters.back().toStdString();
        // Without this flag names match in either case, so GAME.XQF is listed under *.xqf.
        EXPECT_FALSE(dirFilter.testFlag(QDir::CaseSensitive));
    }
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
}

// The dialog's list in the large font of the large-font skin: sizes and the
// kinds of folders and game files show whole, whatever widths the dialog
// remembered from before.
TEST_F(OpenGameTest, TheListShowsSizesAndKindsWholeInTheLargeFont)
{
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSize(12);
    QApplication::setFont(large);
    // Font and default locale belong to the whole process, so they are put back even if an ASSERT
    // ends the test early.
    struct Restore {
        QFont font;
        ~Restore()
        {
            QApplication::setFont(font);
            QLocale::setDefault(QLocale::system());
        }
    } restore{font};
    for (const char* locale : {"zh_TW", "zh_CN", "en_US"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QFileDialog dialog;
        // Makes Qt build its own widgets; the list looked up next exists only then.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // Stands for widths remembered from earlier use: far too narrow for any text, so
        // UseFileDialogLanguage has to widen the columns itself.
        for (int c = 1; c <= 3; ++c) list->header()->resizeSection(c, 10);
        UseFileDialogLanguage(dialog);
        // Qt's styles inset the text of an item by this metric plus one pixel on either side, so
        // that much of a section is not available to the text.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        // Qt's file model writes sizes in the system locale, which the default set above does not
        // change.
        const QLocale sizes = QLocale::system();
        // 1000 bytes is still below 1 KiB and 1023 * 1024 bytes still below 1 MiB, so both show
        // four digits before the unit, the widest case.
        const QStringList columns[2] = {{sizes.formattedDataSize(165), sizes.formattedDataSize(1000), sizes.formattedDataSize(1023 * 1024)},
                                        {QStringLiteral("pgn File"), QStringLiteral("Folder"), QStringLiteral("pgn 檔案"),
                                         QStringLiteral("資料夾"), QStringLiteral("pgn 文件"), QStringLiteral("文件夹")}};
        // Section 0 holds the names; size and kind are sections 1 and 2, hence columns[c - 1]. The
        // kinds of all languages must fit under each locale.
        for (int c = 1; c <= 2; ++c)
            for (const QString& text : columns[c - 1])
                EXPECT_LE(list->fontMetrics().horizontalAdvance(text), list->header()->sectionSize(c) - margins)
                    << text.toStdString();
    }
}

// File Open on a 1024x768 screen in each language, in the skin's normal and
// large fonts: the names keep their room in the list, 20 characters and at
// least half of its width, and the dialog stays on the screen.
TEST_F(OpenGameTest, TheNamesKeepTheirRoomInEveryLanguageAndFont)
{
    ScopedOffscreenScreens screens({QRect(0, 0, 1024, 768)});
    // If the screen were not in force, the comparison with 1024 pixels below would mean nothing.
    ASSERT_TRUE(screens.Changed());
    struct Case {
        const char* lang;
        const char* file;  // the language file, if any
        const char* scheme;
    } cases[] = {
        {"C", "eng.lang", "NormalBlue.ini"}, {"C", "eng.lang", "LargeBlue.ini"},
        {"zh_CN.UTF-8", nullptr, "NormalBlue.ini"}, {"zh_CN.UTF-8", nullptr, "LargeBlue.ini"},
        {"zh_TW.UTF-8", "cht.lang", "NormalBlue.ini"}, {"zh_TW.UTF-8", "cht.lang", "LargeBlue.ini"},
    };
    // Skin and Big5 tables outlive the window, and an ASSERT in the middle of a case skips the
    // resets at the end of the loop.
    struct Restore {
        ~Restore()
        {
            SkinManager().Unload();
            ResetBig5Tables();
        }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.scheme);
        // Both go first, so that the language file of the previous case is not lying there when
        // LoadLanguageResources runs; the zh_CN cases run with neither.
        std::filesystem::remove(Path("eng.lang"));
        std::filesystem::remove(Path("cht.lang"));
        if (c.file)
            std::filesystem::copy_file(std::string(KOV_BIN_DIR "/") + c.file, Path(c.file),
                                       std::filesystem::copy_options::overwrite_existing);
        // LC_ALL and LC_CTYPE take precedence over LANG, so either of them would override the
        // language of the case.
        m_env.Unset("LC_ALL");
        m_env.Unset("LC_CTYPE");
        m_env.Set("LANG", c.lang);
        CKovelmoraApp app;
        app.LoadLanguageResources();
        ASSERT_TRUE(SkinManager().Load(QStringLiteral(KOV_BIN_DIR "/Styles/WinXP.Luna.cjstyles"), QLatin1String(c.scheme)));
        Start();
        // Measured inside the callback because the dialog is gone once the command returns.
        int name = 0, list = 0, chars = 0, title = 0, dialogWidth = 0;
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (tree) {
                chars = 20 * tree->fontMetrics().averageCharWidth();
                // The dialog has settled once its list gives the names their room.
                WaitFor([&] {
                    // The outcome of the wait is not tested here: if the column never gets wide
                    // enough, the checks after the dialog fail with the measured widths.
                    return tree->header()->sectionSize(0) >= std::max(chars, tree->viewport()->width() / 2);
                });
                name = tree->header()->sectionSize(0);
                list = tree->viewport()->width();
                title = tree->header()->fontMetrics().horizontalAdvance(
                    tree->model()->headerData(0, Qt::Horizontal).toString());
            }
            // The frame counts too, since the whole window has to fit on the screen.
            dialogWidth = d->frameGeometry().width();
            d->reject();
        });
        ASSERT_TRUE(m_frame->OnCommand(ID_FILE_OPEN));
        // Without the list all values stay 0 and the next two checks would hold, so this one has
        // to catch it.
        EXPECT_GT(list, 0) << "the dialog's list";
        EXPECT_GE(name, chars) << "20 characters";
        EXPECT_GE(2 * name, list) << "half of the list";
        EXPECT_LE(dialogWidth, 1024);
        EXPECT_LT(title, name) << "the column's title";
        Stop();
        // Undoes what a Traditional case selected, after its window has gone, so that the next
        // case starts from the same tables.
        SelectNotationTables(0);
        SetNotationCodePage(CP_GBK);
        ResetBig5Tables();
    }
}

// What Qt's file dialog keeps of its last use goes to a folder of the test
// program's own, not to the configuration of the user who runs the tests.
TEST(TestProgram, FileDialogSettingsStayOutOfTheUsersConfiguration)
{
    // A plain TEST has no fixture to create the application, and widgets need one.
    apptest::TestApp();
    {
        // The inner block matters: Qt's dialog saves its settings in its destructor, so it must be
        // gone before the file is looked for.
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    }
    const std::string written = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName().toStdString();
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // rfind from position 0 gives 0 only if the path begins with the prefix. The slash keeps a
    // folder whose name merely starts the same from matching.
    EXPECT_NE(written.rfind(std::string(home) + "/", 0), 0u) << written;
    const char* own = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(written.rfind(std::string(own) + "/", 0), 0u) << written;
    // Shows that the dialog really wrote there; the path alone would be right even if nothing had
    // been saved.
    EXPECT_TRUE(std::filesystem::exists(written)) << written;
}

TEST_F(OpenGameTest, FilesThatDoNotOpenShowTheirBoxAndChangeNothing)
{
    Start();
    Play({"h2e2"});
    Comment(0, {"1", "2", "3", "4", "5"});
    ASSERT_TRUE(m_frame->SaveLastGame());
    // Set after the save, so it exists only in memory: an open that replaced the header before
    // failing would lose it without any trace in LastGame.pgn.
    m_frame->m_gameHeader.Event = "kept";
    const std::string last = LastGame(), fen = Fen();
    const std::vector<std::string> comments = Column(2);

    // Carries an Event of its own, so that a header taken over from a file with a bad position
    // would show.
    WriteAll(Path("badfen.pgn"), "[Fen \"rnbakabnr/9/x w\"]\r\n[Event \"new\"]\r\n1. h2-e2");
    // An MXQ file without its move section has no position at all.
    WriteBytes(Path("nomoves.mxq"), BuildMxq({"s", "d", Gbk("甲-胜-乙")}));
    // The blanks alone reach the limit, and the tag in front takes the file past it.
    WriteAll(Path("large.pgn"), kFenTag + std::string(kMaxPgnFileSize, ' '));
    WriteAll(Path("short.xqf"), "XQ");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here. There is one for each kind of file.
    mkfifo(Path("fifo.pgn").c_str(), 0600);
    mkfifo(Path("fifo.xqf").c_str(), 0600);
    mkfifo(Path("fifo.mxq").c_str(), 0600);
    std::filesystem::create_directory(Path("folder.pgn"));
    struct Case {
        const char* file;
        QMessageBox::Icon icon;
        QString title, text;
    };
    const QString openFailed = QStringLiteral("打開文件失敗。"), error = QStringLiteral("錯誤");
    // Expected only for nomoves.mxq; the PGN with a bad position gets the general text above.
    const QString badFen = QStringLiteral("解析PGN命令時出現錯誤，請檢查PGN文件的有效性。");
    const Case cases[] = {
        {"missing.pgn", QMessageBox::Information, error, openFailed},
        {"large.pgn", QMessageBox::Information, error, openFailed},
        {"short.xqf", QMessageBox::Information, error, openFailed},
        {"missing.mxq", QMessageBox::Information, error, openFailed},
        // Neither a FIFO nor a device makes the window wait for a writer.
        {"fifo.pgn", QMessageBox::Information, error, openFailed},
        {"fifo.xqf", QMessageBox::Information, error, openFailed},
        {"fifo.mxq", QMessageBox::Information, error, openFailed},
        {"folder.pgn", QMessageBox::Information, error, openFailed},
        {"badfen.pgn", QMessageBox::Information, error, openFailed},
        // No caption of its own: the program's title.
        {"nomoves.mxq", QMessageBox::Critical, QStringLiteral("Velmora Chess"), badFen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new recorder for each file, so that exactly one box is counted for it.
        BoxAnswerer boxes;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(m_frame->OpenGameFile(Path(c.file)));
        EXPECT_LT(t.elapsed(), 3000);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, c.icon);
        EXPECT_EQ(boxes.boxes[0].title, c.title);
        EXPECT_EQ(boxes.boxes[0].text, c.text);
        EXPECT_EQ(Fen(), fen);
        EXPECT_EQ(Column(2), comments);
        EXPECT_EQ(LastGame(), last);
        EXPECT_EQ(m_frame->m_gameHeader.Event, "kept");
        // The game on the board is still unsaved in the log, so a refused file must not clear the
        // mark that gets it archived later.
        EXPECT_EQ(m_frame->m_gameChanged, 1);
    }
    // Nothing was replaced, so no archive was due.
    EXPECT_TRUE(LogFiles().empty());
    // Also from /dev: a device is no game.
    BoxAnswerer boxes;
    // This device never ends, so reading it to the end would not return.
    EXPECT_FALSE(m_frame->OpenGameFile("/dev/zero"));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(OpenGameTest, OneDroppedFileOpensOnTheBoardOrOnAPaneTwoDoNothing)
{
    Start();
    WriteBytes(Path("one.pgn"), Text(kFenTag + "1. h2-e2 h9-g7"));
    WriteBytes(Path("two.pgn"), Text(kFenTag + "1. b2-e2"));

    QWidget* board = m_frame->BoardWidget();
    ASSERT_NE(board, nullptr);
    // The drops that must be refused come first, while the count is 0 and any opened game would
    // change it.
    Drop(board, {FileUrl("one.pgn"), FileUrl("two.pgn")});
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    Drop(board, {QUrl(QStringLiteral("http://example.com/one.pgn"))});
    EXPECT_EQ(m_frame->m_game.moveCount, 0);

    Drop(board, {FileUrl("one.pgn")});
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));

    QWidget* pane = m_frame->PaneContainer(ID_PANE_RECORD);
    ASSERT_NE(pane, nullptr);
    // The count falls from 2 to 1, so the game really came from this second drop and is not left
    // over from the board's.
    Drop(pane, {FileUrl("two.pgn")});
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 1; }));
    // Red counts files from its right, so file a is 9, b is 8 and e is 5: b2e2 reads 炮八平五.
    EXPECT_EQ(Column(1), std::vector<std::string>{"炮八平五"});
}

} // namespace
