// The book pane in the real main window, in a scratch program folder with an
// nbook.bin and a bookinfo.bin written by the test: the book moves and their
// marks, the edits that reach the book file for the position and its mirror
// (and survive a restart, or fail leaving the file as it was), the dialog's
// refusals, and the games of bookinfo.bin with their filters, replay and
// deletion.
#include "book_file.h"
#include "book_info_dlg.h"
#include "book_fixtures.h"
#include "book_test_util.h"
#include "book_move_dlg.h"
#include "frame_test_support.h"
#include "book_query.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "messages.h"
#include "notation.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace bookinfotest;

namespace {

using apptest::EnsureApp;
using apptest::Pump;
using apptest::WhenShown;
using booktest::ReadBytes;

// Reads the file on disk afresh, so checks made on the result see what an edit wrote and not what
// the pane holds in memory.
std::vector<BookRecord> ReadBook(const std::string& path) { return booktest::ReadAll(path); }

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the bytes are on disk before a following Start or Restart reads them.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// The record of a key and move in a book, or null.
const BookRecord* Find(const std::vector<BookRecord>& book, std::uint64_t key, MoveCode move)
{
    // The first match wins, and the pointer returned looks into book: it is good while that vector
    // lives and is not assigned again. A caller that rereads the file has to look the record up
    // again.
    for (const BookRecord& r : book)
        if (BookRecordKey(r) == key && r.move == move) return &r;
    return nullptr;
}

// The text of a move depends on the position it is played from, so pos must be the position before
// the move. The move goes in as a list of one.
std::string Notation(const CBoardState& pos, const char* move)
{
    MoveCode m = M(move);
    return NotationUtf8(MoveListToText(pos, &m, 1));
}

// A double-click as the mouse gives it: a click, then the second press.
void DoubleClick(QAbstractItemView* view, const QPoint& at)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Arms the answer and returns at once. Call it before the command that asks, because that command
// does not come back until its box is closed.
void AnswerQuestion(QMessageBox::StandardButton answer)
{
    WhenShown<QMessageBox>([answer](QMessageBox* box) { box->button(answer)->click(); });
}

// Each test gets its own program folder and starts the frame itself: SetUp leaves the frame out so
// that a test can first write the settings and files the frame is to find. m_dir ends with a
// separator, so file names are simply appended to it.
class BookPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        m_dir = apptest::NewProgramFolder("kovbook");
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::create_directories(m_dir + "res");
        // The images of the two marks, 150 for an enabled move and 151 for a disabled one. The row
        // test compares the icons shown with these copies.
        for (const char* png : {"res/150.png", "res/151.png"})
            std::filesystem::copy_file(std::string(KOV_BIN_DIR "/") + png, m_dir + png);
        apptest::UseTestEngine(m_env, m_dir);
        WriteProfileInt("SETTINGS", "BookIndex", 0);
        WriteProfileInt("SETTINGS", "Usebook", 0);
        WriteProfileInt("SETTINGS", "PlaySound", 0);
        WriteProfileInt("SETTINGS", "ComputerPonder", 0);

        // Kept in memory as well as written out: the edit tests measure the changed file against
        // its size, one record more after an insert and two fewer after a delete.
        m_book = StandardOpeningBook();
        ASSERT_TRUE(WriteBookFile(m_dir + "nbook.bin", m_book));
    }

    // The frame goes before the folder, as it works on files in there. A test that closed the
    // frame itself comes through CloseFrame a second time here.
    void TearDown() override
    {
        CloseFrame();
        apptest::RemoveProgramFolder(m_dir);
    }

    // Brings up a frame on whatever the folder holds now. Settings, nbook.bin and bookinfo.bin
    // must therefore be written before this call to count for the run.
    void Start()
    {
        m_frame = new CMainFrame();
        m_frame->PreCreateWindow();
        ASSERT_EQ(m_frame->OnCreate(), 0);
        // A new game comes through the file commands once they are mapped.
        if (!m_frame->HasCommand(ID_FILE_NEW)) m_frame->MapCommand(ID_FILE_NEW, [f = m_frame] { f->OnFileNew(); });
        m_frame->SetPosition(StartFen);
        // The pane is fetched after OnCreate has succeeded and belongs to the frame; the test just
        // borrows the pointer.
        m_pane = m_frame->m_bookPane;
        ASSERT_NE(m_pane, nullptr);
        // The tests click at rectangles taken from the lists, so the window needs a real size,
        // must be shown, and the book pane must be in front of any dock it shares its place with.
        // Pump then lets the layout happen.
        m_frame->resize(900, 700);
        m_frame->show();
        m_frame->Pane(ID_PANE_BOOK)->raise();
        Pump();
    }

    void CloseFrame()
    {
        apptest::CloseFrame(m_frame);
        m_pane = nullptr;
    }

    // The new frame shares nothing with the old one but the folder, so what it shows has come from
    // the files. Lists, models and pointers taken from m_pane before the call are gone afterwards
    // and must be fetched again.
    void Restart()
    {
        CloseFrame();
        Start();
    }

    QAbstractItemModel* BookRows() const { return m_pane->BookMoveList()->model(); }
    QAbstractItemModel* GameRows() const { return m_pane->GamesList()->model(); }
    QString Cell(QAbstractItemModel* m, int r, int c) const { return m->data(m->index(r, c)).toString(); }

    // The move code sits in the user role of the first column. Edits reorder the rows, so tests
    // find a row by its move and not by a fixed number; -1 means the move is not listed.
    int BookRow(const char* move) const
    {
        for (int r = 0; r < BookRows()->rowCount(); ++r)
            if (BookRows()->data(BookRows()->index(r, 0), Qt::UserRole).toInt() == M(move)) return r;
        return -1;
    }

    // The book rows as "move wins draws losses score mark".
    std::vector<std::string> ShownBook() const
    {
        // Each cell is followed by one blank and the mark comes last, as in "炮二平五 5 3 2 50 on".
        // The tests that compare just the end of a line, such as " 80 off", rely on this form.
        std::vector<std::string> out;
        QAbstractItemModel* m = BookRows();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::string line;
            for (int c = 0; c < 5; ++c) line += Cell(m, r, c).toStdString() + " ";
            line += m_pane->BookMoveList()->GetCheckState(r) ? "on" : "off";
            out.push_back(line);
        }
        return out;
    }

    // Gives the number of each shown game within bookinfo.bin, in row order, so an expected list
    // states both which games are shown and how they are sorted.
    std::vector<int> ShownGames() const
    {
        std::vector<int> out;
        for (int r = 0; r < m_pane->GamesModel().RowCount(); ++r) out.push_back(m_pane->GamesModel().Row(r).game);
        return out;
    }

    void PostToPane(int id)
    {
        PostCommand(m_pane, id);
        Pump(30);
    }

    // Opens the book-move dialog on a row; fill sets its fields and presses a button.
    void EditRow(const char* move, const std::function<void(CBookMoveDlg*)>& fill)
    {
        const int r = BookRow(move);
        ASSERT_GE(r, 0) << move;
        m_pane->BookMoveList()->SelectRow(r);
        bool seen = false;
        // Armed before the command, which runs the dialog to its end before returning. That is why
        // the locals can be captured by reference, and why fill has to close the dialog: otherwise
        // the command would never come back.
        WhenShown<CBookMoveDlg>([&](CBookMoveDlg* d) {
            seen = true;
            fill(d);
        });
        m_pane->RunPaneCommand(ID_BOOK_MODIFY);
        EXPECT_TRUE(seen) << "the dialog opened";
    }

    // Takes texts and not numbers so that a test can also type something invalid. It neither
    // touches the enabled box nor presses a button; the caller does that.
    static void SetFields(CBookMoveDlg* d, const char* w, const char* dr, const char* l, const char* s)
    {
        d->Edit(IDC_BOOK_WINS)->setText(QString::fromUtf8(w));
        d->Edit(IDC_BOOK_DRAWS)->setText(QString::fromUtf8(dr));
        d->Edit(IDC_BOOK_LOSSES)->setText(QString::fromUtf8(l));
        d->Edit(IDC_BOOK_SCORE)->setText(QString::fromUtf8(s));
    }

    ScopedEnv m_env;  // put back after TearDown
    std::string m_dir;
    std::vector<BookRecord> m_book;
    CMainFrame* m_frame = nullptr;
    // Null while no frame is up.
    CBookInfoDlg* m_pane = nullptr;
};

// ---------------------------------------------------------------- book moves

TEST_F(BookPaneTest, BookRowsAndMarksAreTheRankedRecords)
{
    Start();
    // Watches the model for the rest of the test and reports broken model signals or indexes as
    // warnings; it does not fail the test by itself.
    QAbstractItemModelTester tester(BookRows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    auto start = After("");
    const std::string p = Notation(*start, "h2e2"), b = Notation(*start, "b2e2"), k = Notation(*start, "h0g2"),
                      g = Notation(*start, "g3g4"), c = Notation(*start, "c3c4");
    // Enabled moves come first by falling score (50, 40, 30, 10). c3c4 has the highest score, 80,
    // but is disabled and so comes last.
    EXPECT_EQ(ShownBook(), (std::vector<std::string>{p + " 5 3 2 50 on", b + " 4 3 1 40 on", k + " 3 0 3 30 on",
                                                     g + " 1 1 1 10 on", c + " 2 0 2 80 off"}));
    // The expected rows above are built with Notation, so one literal text pins down what it
    // gives.
    EXPECT_EQ(p, "炮二平五");
    // Titles, widths, alignment, the marks' images and the caption.
    const QStringList titles = {"開局棋步", "勝", "和", "負", "分數"};
    const int widths[5] = {85, 60, 45, 45, 50};
    for (int col = 0; col < 5; ++col) {
        EXPECT_EQ(BookRows()->headerData(col, Qt::Horizontal).toString(), titles[col]);
        // The widths are lower bounds, as a column may be shown wider than it was set.
        EXPECT_GE(m_pane->BookMoveList()->columnWidth(col), widths[col]);
        const auto align = BookRows()->data(BookRows()->index(0, col), Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(bool(align & Qt::AlignRight), col > 0) << col;
    }
    // Row 0 is an enabled move and row 4 is the disabled c3c4, so the two icons cover both marks.
    const QIcon on = BookRows()->data(BookRows()->index(0, 0), Qt::DecorationRole).value<QIcon>();
    const QIcon off = BookRows()->data(BookRows()->index(4, 0), Qt::DecorationRole).value<QIcon>();
    // Images of different formats never compare equal, so the file's image is first converted to
    // the format of the icon's pixmap.
    EXPECT_EQ(on.pixmap(16).toImage(), QImage(QString::fromStdString(m_dir + "res/150.png")).convertToFormat(on.pixmap(16).toImage().format()));
    EXPECT_EQ(off.pixmap(16).toImage(), QImage(QString::fromStdString(m_dir + "res/151.png")).convertToFormat(off.pixmap(16).toImage().format()));
    EXPECT_EQ(m_pane->Caption()->text(), QStringLiteral("選用'綜合'開局庫"));
    EXPECT_EQ(m_pane->GamesList()->columnWidth(0), 45);
    EXPECT_EQ(m_pane->GamesList()->columnWidth(1), 400);

    // A click on a mark never changes it (the marks show the book).
    m_pane->BookMoveList()->scrollToTop();
    const QRect mark = m_pane->BookMoveList()->CheckMarkRect(0);
    // With an empty rectangle the click would land somewhere else, and the check that the mark
    // stays on would pass without testing it.
    ASSERT_FALSE(mark.isEmpty());
    QTest::mouseClick(m_pane->BookMoveList()->viewport(), Qt::LeftButton, {}, mark.center());
    EXPECT_TRUE(m_pane->BookMoveList()->GetCheckState(0));

    // A right click opens menu 129 with both edits enabled; with Ctrl held, no menu.
    auto menuOn = [&](Qt::KeyboardModifiers mods) {
        QStringList shown;
        // An open menu may hold up the code that opened it, so the timer is set beforehand to read
        // the entries and close the menu from inside its event loop.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    shown << a->text() + (a->isEnabled() ? "" : " (off)");
                menu->close();
            }
        });
        CCheckListCtrl* list = m_pane->BookMoveList();
        const QPoint at = list->visualRect(BookRows()->index(1, 1)).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at), mods);
        QApplication::sendEvent(list->viewport(), &e);
        // Outlasts the 50 ms timer. When Ctrl keeps the menu away, sendEvent returns at once and
        // the timer is still pending; it writes to shown, which must not have gone out of scope by
        // then.
        Pump(100);
        return shown;
    };
    EXPECT_EQ(menuOn({}), (QStringList{"修改", "删除"}));
    EXPECT_TRUE(menuOn(Qt::ControlModifier).isEmpty());

    // A double-click plays the move.
    const QRect cell = m_pane->BookMoveList()->visualRect(BookRows()->index(BookRow("h0g2"), 1));
    // Column 1 keeps the double-click clear of the mark in column 0.
    DoubleClick(m_pane->BookMoveList(), cell.center());
    Pump();
    // Exactly one move: the first click of the pair must not play anything, and the second press
    // plays once.
    ASSERT_EQ(m_frame->m_game.moveCount, 1);
    EXPECT_EQ(MakeMoveCode(m_frame->m_game.history[0].src, m_frame->m_game.history[0].dst), M("h0g2"));
}

TEST_F(BookPaneTest, ModifyWritesThePositionAndItsMirrorAndSurvivesARestart)
{
    Start();
    auto start = After("");
    EditRow("h2e2", [&](CBookMoveDlg* d) {
        EXPECT_EQ(d->Edit(IDC_BOOK_WINS)->text(), "5");
        EXPECT_EQ(d->Edit(IDC_BOOK_DRAWS)->text(), "3");
        EXPECT_EQ(d->Edit(IDC_BOOK_LOSSES)->text(), "2");
        EXPECT_EQ(d->Edit(IDC_BOOK_SCORE)->text(), "50");
        EXPECT_TRUE(d->EnabledBox()->isChecked());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("編輯開局棋步"));
        SetFields(d, "3", "2", "1", "60");
        d->OkButton()->click();
    });
    // The start position is its own mirror: 炮八平五 gets the same record.
    std::vector<BookRecord> book = ReadBook(m_dir + "nbook.bin");
    // Both records were already in the book, so they are overwritten and the count stays.
    ASSERT_EQ(book.size(), m_book.size());
    for (const char* move : {"h2e2", "b2e2"}) {
        const BookRecord* r = Find(book, start->key, M(move));
        ASSERT_NE(r, nullptr) << move;
        // A record holds games, wins and losses; the draws typed in show up through the total, 3 +
        // 2 + 1 = 6.
        EXPECT_EQ(r->games, 6u) << move;
        EXPECT_EQ(r->wins, 3) << move;
        EXPECT_EQ(r->losses, 1) << move;
        EXPECT_EQ(r->score, 60) << move;
        EXPECT_EQ(r->flags, 0) << move;
    }
    const std::string p = Notation(*start, "h2e2"), b = Notation(*start, "b2e2");
    EXPECT_EQ(ShownBook()[0], p + " 3 2 1 60 on");
    EXPECT_EQ(ShownBook()[1], b + " 3 2 1 60 on");

    // Clearing 有效: bit 0 set in both; the rows go unchecked after the enabled ones.
    EditRow("h2e2", [](CBookMoveDlg* d) {
        d->EnabledBox()->setChecked(false);
        d->OkButton()->click();
    });
    // The vector is filled again, so each record is looked up anew in it.
    book = ReadBook(m_dir + "nbook.bin");
    EXPECT_EQ(Find(book, start->key, M("h2e2"))->flags & kBookMoveDisabled, kBookMoveDisabled);
    EXPECT_EQ(Find(book, start->key, M("b2e2"))->flags & kBookMoveDisabled, kBookMoveDisabled);
    const std::vector<std::string> shown = ShownBook();
    ASSERT_EQ(shown.size(), 5u);
    // h0g2 (30) and g3g4 (10) are still enabled and take rows 0 and 1. The disabled moves follow
    // by score, so c3c4 with 80 leads them in row 2, ahead of the two with 60.
    EXPECT_EQ(shown[2].substr(shown[2].size() - 7), " 80 off");
    EXPECT_EQ(shown[3], b + " 3 2 1 60 off");
    EXPECT_EQ(shown[4], p + " 3 2 1 60 off");

    // A restart reads the same book.
    Restart();
    // The rows were noted before the restart, so equality shows that both the values and their
    // order can be rebuilt from the file alone.
    EXPECT_EQ(ShownBook(), shown);

    // "啟用開局庫所有招法" enables every record of the book, nothing else changes.
    ASSERT_TRUE(m_frame->QueryCommandUI(ID_ENABLE_ALL_BOOK_MOVES).enabled);
    ASSERT_TRUE(m_frame->OnCommand(ID_ENABLE_ALL_BOOK_MOVES));
    for (const BookRecord& r : ReadBook(m_dir + "nbook.bin")) EXPECT_EQ(r.flags & kBookMoveDisabled, 0);
    // With its disabled bit gone, c3c4 and its 80 points move from the disabled rows to the top of
    // the list.
    EXPECT_EQ(ShownBook()[0].substr(ShownBook()[0].size() - 6), " 80 on");
}

TEST_F(BookPaneTest, ModifyInsertsTheMirrorRecordWhenTheBookLacksIt)
{
    Start();
    // The position after h2e2 is not its own mirror, so here the mirrored record lies under
    // another key, that of the position after b2e2.
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    EditRow("h9g7", [](CBookMoveDlg* d) {
        SetFields(d, "1", "1", "1", "7");
        d->OkButton()->click();
    });
    const std::vector<BookRecord> book = ReadBook(m_dir + "nbook.bin");
    ASSERT_EQ(book.size(), m_book.size() + 1) << "the mirror's record is inserted";
    // The book must stay sorted by key after the insert. Equal neighbours are allowed because a
    // position has one record for each of its moves.
    for (std::size_t i = 1; i < book.size(); ++i) EXPECT_LE(BookRecordKey(book[i - 1]), BookRecordKey(book[i]));
    const BookRecord* own = Find(book, After("h2e2")->key, M("h9g7"));
    // Mirroring swaps the files left to right: h becomes b and g becomes c while the ranks stay,
    // so h9g7 turns into b9c7.
    const BookRecord* mirrored = Find(book, After("b2e2")->key, M("b9c7"));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(own->games, 3u);
    EXPECT_EQ(mirrored->games, 3u);
    EXPECT_EQ(mirrored->score, 7);
}

TEST_F(BookPaneTest, DeleteAsksFirstAndRemovesBothMoves)
{
    Start();
    // The raw bytes are kept so that a refused delete can be checked to have changed nothing in
    // the file.
    const std::string before = ReadBytes(m_dir + "nbook.bin");
    m_pane->BookMoveList()->SelectRow(BookRow("h2e2"));
    AnswerQuestion(QMessageBox::No);
    m_pane->RunPaneCommand(ID_BOOK_DELETE);
    EXPECT_EQ(ReadBytes(m_dir + "nbook.bin"), before);
    EXPECT_EQ(BookRows()->rowCount(), 5);

    m_pane->BookMoveList()->SelectRow(BookRow("h2e2"));
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), QStringLiteral("確定要刪除嗎？"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("詢問"));
        box->button(QMessageBox::Yes)->click();
    });
    m_pane->RunPaneCommand(ID_BOOK_DELETE);
    const std::vector<BookRecord> book = ReadBook(m_dir + "nbook.bin");
    // The start position is its own mirror, so h2e2 and b2e2 lie under the same key and both go:
    // two records fewer, and three of the five rows left.
    EXPECT_EQ(book.size(), m_book.size() - 2);
    EXPECT_EQ(Find(book, After("")->key, M("h2e2")), nullptr);
    EXPECT_EQ(Find(book, After("")->key, M("b2e2")), nullptr);
    EXPECT_EQ(BookRows()->rowCount(), 3);
    EXPECT_EQ(BookRow("h2e2"), -1);

    // Without a selected row the commands do nothing.
    m_pane->BookMoveList()->SelectRow(-1);
    m_pane->RunPaneCommand(ID_BOOK_DELETE);
    m_pane->RunPaneCommand(ID_BOOK_MODIFY);
    EXPECT_EQ(ReadBook(m_dir + "nbook.bin").size(), book.size());
}

TEST_F(BookPaneTest, AFailedRewriteLeavesTheBookAndTheRowsAsTheyWere)
{
    Start();
    const std::string before = ReadBytes(m_dir + "nbook.bin");
    const std::vector<std::string> rows = ShownBook();
    // Files may grow no larger than a few records: the rewrite's new file fails.
    ScopedFileSizeLimit limit(3 * kBookRecordSize);
    // The limit is set after Start so that it meets the rewrite alone. If it could not be set, the
    // delete would succeed and the test would prove nothing.
    ASSERT_TRUE(limit.Set());
    m_pane->BookMoveList()->SelectRow(BookRow("h0g2"));
    // The answer is yes, so the delete gets as far as writing the new file, which is where it has
    // to fail.
    AnswerQuestion(QMessageBox::Yes);
    m_pane->RunPaneCommand(ID_BOOK_DELETE);
    // Lifted before anything else is written, such as the files touched when the frame closes.
    limit.Restore();
    EXPECT_EQ(ReadBytes(m_dir + "nbook.bin"), before);
    EXPECT_EQ(ShownBook(), rows);
}

TEST_F(BookPaneTest, BadFieldsKeepTheDialogOpenAndWriteNothing)
{
    Start();
    const std::string before = ReadBytes(m_dir + "nbook.bin");
    // One entry is no number at all; the other is one above the largest value accepted,
    // 2147483647.
    struct Case {
        const char* wins;
        const char* message;
    } cases[] = {
        {"abc", "「請填入一個正整數。」"},
        {"2147483648", "「請填入一個在0和2147483647之間的整數。」"},
    };
    for (const Case& c : cases) {
        std::vector<QString> messages;
        bool stillOpen = false;
        EditRow("g3g4", [&](CBookMoveDlg* d) {
            // The other three fields hold valid zeros, so the wins field alone is refused and
            // exactly one message is expected.
            SetFields(d, c.wins, "0", "0", "0");
            WhenShown<QMessageBox>([&, d](QMessageBox* box) {
                messages.push_back(box->text());
                box->button(QMessageBox::Ok)->click();
                // Back in the dialog, which is still open.
                QTimer::singleShot(20, d, [&, d] {
                    // The wait gives the OK handler time to return after its message box. By then
                    // the function that received d may have ended, so d is captured by value; as
                    // the timer's context it also cancels the timer if the dialog is destroyed.
                    // Rejecting the dialog is what lets EditRow return.
                    stillOpen = d->isVisible();
                    d->reject();
                });
            });
            d->OkButton()->click();
        });
        ASSERT_EQ(messages.size(), 1u) << c.wins;
        EXPECT_EQ(messages[0], QString::fromUtf8(c.message));
        EXPECT_TRUE(stillOpen) << c.wins;
        EXPECT_EQ(ReadBytes(m_dir + "nbook.bin"), before) << c.wins;
    }
}

// ---------------------------------------------------------------- book games

class BookGamesPaneTest : public BookPaneTest {
protected:
    void SetUp() override
    {
        // The base goes first because it creates the folder the game file is written to.
        BookPaneTest::SetUp();
        m_info = MakeStandardBook();
        WriteBytes(m_dir + "bookinfo.bin", m_info.bytes);
    }
    StandardBook m_info;
};

TEST_F(BookGamesPaneTest, RefreshListsTheGamesWithTheirSummary)
{
    // With 0 the list does not follow the board: it stays empty until the refresh button is
    // pressed, although the file itself is loaded at the start.
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 0);
    Start();
    QAbstractItemModelTester tester(GameRows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(m_pane->BookInfo().Loaded());
    EXPECT_TRUE(ShownGames().empty()) << "not following the board";

    QTest::mouseClick(m_pane->RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 1, 3, 5, 6}));
    // Five games are listed but the counts add up to four: game 3 has no known result and is left
    // out of them, even though its row reads as a draw.
    EXPECT_EQ(m_pane->GamesSummary(), QStringLiteral("(紅方) 勝 2 和 2 負 0 (全部)"));
    EXPECT_EQ(GameRows()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("結果"));
    EXPECT_EQ(Cell(GameRows(), 0, 0), QStringLiteral("紅勝"));
    EXPECT_EQ(Cell(GameRows(), 0, 1), QStringLiteral("王天一 先胜 许银川"));
    EXPECT_EQ(Cell(GameRows(), 1, 0), QStringLiteral("和棋"));
    EXPECT_EQ(Cell(GameRows(), 2, 0), QStringLiteral("和棋")) << "no known result reads as a draw";
    EXPECT_EQ(m_pane->ListedKey(), After("")->key);

    // A move clears the list again (fill off).
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    EXPECT_TRUE(ShownGames().empty());
    EXPECT_EQ(m_pane->GamesSummary(), QString());
    // Key 0 says that the list stands for no position at all, which differs from a position that
    // no game reaches.
    EXPECT_EQ(m_pane->ListedKey(), 0u);
}

TEST_F(BookGamesPaneTest, FiltersAndBookMoveClicksChooseTheGames)
{
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    Start();
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 1, 3, 5, 6})) << "following the board";

    // The result filter is written and refills at once.
    m_pane->ResultFilter()->setCurrentIndex(kBookGamesRedWon);
    // The index of the entry in the filter box is the value stored.
    EXPECT_EQ(GetProfileInt("BOOKINFO", "result", -1), 1);
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 5}));
    m_pane->ResultFilter()->setCurrentIndex(kBookGamesAll);

    // The name filter is written (GBK) on each edit, applied from the next fill.
    m_pane->NameFilter()->insert(QStringLiteral("王 天"));
    // The setting keeps the text as typed, blank included. The blank is dropped when the filter is
    // applied, so the refresh below finds the titles with 王天.
    EXPECT_EQ(GetProfileString("BOOKINFO", "name", ""), Gbk("王 天"));
    EXPECT_EQ(ShownGames().size(), 5u);
    QTest::mouseClick(m_pane->RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 6}));
    // Clearing the field does not refill the list either, hence the refresh that follows.
    m_pane->NameFilter()->clear();

    // A click on a book move lists the games after it; Ctrl+click does nothing.
    QTest::mouseClick(m_pane->RefreshButton(), Qt::LeftButton);
    CCheckListCtrl* list = m_pane->BookMoveList();
    const QPoint onH2e2 = list->visualRect(BookRows()->index(BookRow("h2e2"), 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, onH2e2);
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 1, 3, 5, 6}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onH2e2);
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 3, 4, 6, 1}));
    EXPECT_EQ(m_pane->GamesSummary(), QStringLiteral("(紅方) 勝 1 和 2 負 1 (炮二平五)"));
    // The list stands for the position after the clicked move, while the board is still at the
    // start position.
    EXPECT_EQ(m_pane->ListedKey(), After("h2e2")->key);
    // A move no game follows: zeros and its notation.
    const QPoint onG3g4 = list->visualRect(BookRows()->index(BookRow("g3g4"), 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onG3g4);
    EXPECT_TRUE(ShownGames().empty());
    EXPECT_EQ(m_pane->GamesSummary(),
              QStringLiteral("(紅方) 勝 0 和 0 負 0 (%1)").arg(QString::fromStdString(Notation(*After(""), "g3g4"))));

    // The filters come back with the next start.
    m_pane->ResultFilter()->setCurrentIndex(kBookGamesDraw);
    m_pane->NameFilter()->insert(QStringLiteral("胡"));
    Restart();
    EXPECT_EQ(m_pane->ResultFilter()->currentIndex(), kBookGamesDraw);
    EXPECT_EQ(m_pane->NameFilter()->text(), QStringLiteral("胡"));
    // Of the two draws listed for the start position, games 1 and 6, just game 1 has the name in
    // its title.
    EXPECT_EQ(ShownGames(), (std::vector<int>{1}));
}

TEST_F(BookGamesPaneTest, RowsStopAtTheMostShownWhileTheSummaryCountsAll)
{
    BookInfoWriter w;
    // The result codes run 2, 1, 0 (red won, draw, black won) in turn. As 250 is 3 * 83 + 1, red
    // gets 84 and the other two 83 each, which the summary must show although 100 rows are listed.
    for (int i = 0; i < 250; ++i) Add(w, 2 - i % 3, "对局", "h2e2 h9g7");
    WriteBytes(m_dir + "bookinfo.bin", w.Bytes());
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    WriteProfileInt("BOOKINFO", "MaxShownCount", 100);
    Start();
    EXPECT_EQ(m_pane->MaxShownCount(), 100);
    EXPECT_EQ(ShownGames().size(), 100u);
    EXPECT_EQ(m_pane->GamesSummary(), QStringLiteral("(紅方) 勝 84 和 83 負 83 (全部)"));
}

TEST_F(BookGamesPaneTest, DoubleClickReplaysTheGameMirroredWhenItsFirstMoveDiffers)
{
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    Start();
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    // After h2e2 the rows are 0, 3, 4, 6, 1: game 1 opens with b2e2.
    auto playedMoves = [&] {
        std::vector<MoveCode> out;
        for (int i = 0; i < m_frame->m_game.moveCount; ++i)
            out.push_back(MakeMoveCode(m_frame->m_game.history[i].src, m_frame->m_game.history[i].dst));
        return out;
    };
    CCheckListCtrl* games = m_pane->GamesList();
    const QPoint row4 = games->visualRect(GameRows()->index(4, 1)).center();
    // Makes sure that the double-click goes to the game stored with b2e2, the one that needs
    // mirroring.
    ASSERT_EQ(m_pane->GamesModel().Row(4).game, 1);
    DoubleClick(games, row4);
    Pump();
    EXPECT_EQ(playedMoves(), Moves("h2e2 h9g7 h0g2 i9h9")) << "mirrored: the game on the board opened with h2e2";
    EXPECT_EQ(m_frame->m_recordModel.Count(), 4);
    // The replay has to bring the engine's board along too, not just the game and the record list.
    EXPECT_EQ(m_frame->m_engine.m_engineBoard.key, m_frame->m_game.key);
    EXPECT_TRUE(ShownGames().empty()) << "refilled for the board: the last position of both games";
    EXPECT_EQ(m_pane->ListedKey(), m_frame->m_game.key);

    // The same first move: played as stored. Game 6 stops at its illegal move.
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    // The first move on the board decides whether a game is mirrored, so a new game with h2e2 is
    // set up before the next replay.
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    games->SelectRow(3);
    ASSERT_EQ(m_pane->GamesModel().Row(3).game, 6);
    m_pane->RunPaneCommand(ID_BOOKGAME_REPLAY);
    EXPECT_EQ(playedMoves(), Moves("h2e2 h9g7"));
    EXPECT_EQ(m_frame->m_recordModel.Count(), 2);

    // While the engine is being stopped the new game would be refused:
    // nothing is replayed onto the game on the board.
    m_pane->OnBookPaneRefresh();
    games->SelectRow(0);
    // The flag is set by hand to stand for an engine that is being stopped, and put back right
    // after the command so that closing the frame does not meet it.
    m_frame->m_engine.m_bStopping = 1;
    m_pane->RunPaneCommand(ID_BOOKGAME_REPLAY);
    m_frame->m_engine.m_bStopping = 0;
    EXPECT_EQ(playedMoves(), Moves("h2e2 h9g7"));
}

TEST_F(BookGamesPaneTest, DeleteMarksOneByteAndRefillsForTheBoard)
{
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    Start();
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    // The list shows the games after a clicked book move, then one is deleted.
    CCheckListCtrl* list = m_pane->BookMoveList();
    const QPoint onH9g7 = list->visualRect(BookRows()->index(BookRow("h9g7"), 1)).center();
    // The list now stands for h2e2 h9g7 while the board stands after h2e2. This difference lets
    // the end of the test show which of the two the refill uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onH9g7);
    EXPECT_EQ(ShownGames(), (std::vector<int>{1, 0, 4, 6}));
    const std::string before = ReadBytes(m_dir + "bookinfo.bin");

    m_pane->GamesList()->SelectRow(1); // game 0
    AnswerQuestion(QMessageBox::No);
    m_pane->RunPaneCommand(ID_BOOKGAME_DELETE);
    EXPECT_EQ(ReadBytes(m_dir + "bookinfo.bin"), before);
    EXPECT_EQ(ShownGames(), (std::vector<int>{1, 0, 4, 6}));

    m_pane->GamesList()->SelectRow(1);
    AnswerQuestion(QMessageBox::Yes);
    m_pane->RunPaneCommand(ID_BOOKGAME_DELETE);
    const std::string after = ReadBytes(m_dir + "bookinfo.bin");
    // A deletion overwrites in place. The length must not change, or the positions of the records
    // and of the index behind them would shift.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    // Game 0 is the first record, directly after the header, and its title starts 5 bytes into the
    // record. A zero there marks the game as deleted.
    EXPECT_EQ(changed[0], kBookInfoHeaderBytes + 5) << "the first byte of game 0's title";
    EXPECT_EQ(after[changed[0]], '\0');
    // The copy in memory is marked as well, so the refill leaves the game out without the file
    // being loaded again.
    EXPECT_TRUE(m_pane->BookInfo().Games()[0].Deleted());
    EXPECT_EQ(ShownGames(), (std::vector<int>{3, 4, 6, 1})) << "the board's position (after h2e2), game 0 gone";
    EXPECT_EQ(m_pane->ListedKey(), After("h2e2")->key);

    Restart();
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    EXPECT_EQ(ShownGames(), (std::vector<int>{3, 4, 6, 1}));
}

TEST_F(BookGamesPaneTest, DamagedFilesListWhatIsSound)
{
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    // Game 3's length runs past the data: games 0..2 remain.
    std::vector<std::uint8_t> bytes = m_info.bytes;
    std::size_t at = kBookInfoHeaderBytes;
    // Each record starts with its length, low byte first, and two bytes are enough for these short
    // records. Three steps from the header lead to the start of game 3.
    for (int n = 0; n < 3; ++n) at += bytes[at] | bytes[at + 1] << 8;
    // This is the highest byte of the four-byte length, so the record claims more than two billion
    // bytes.
    bytes[at + 3] = 0x7F;
    WriteBytes(m_dir + "bookinfo.bin", bytes);
    Start();
    // Game 2 is not listed for the start position in the undamaged file either, so games 0 and 1
    // are what is left.
    EXPECT_EQ(ShownGames(), (std::vector<int>{0, 1}));

    // Garbage only: nothing is listed, the pane stays usable.
    WriteBytes(m_dir + "bookinfo.bin", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
    // The file is read when the frame starts, so the new content needs a restart to take effect.
    Restart();
    EXPECT_TRUE(ShownGames().empty());
    ASSERT_TRUE(m_frame->PlayMove(M("h2e2"), false));
    EXPECT_TRUE(ShownGames().empty());
}

TEST_F(BookGamesPaneTest, TraditionalChineseSystemsShowTraditionalTitles)
{
    WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    const int cp = NotationCodePage();
    // 950 is the code page of Traditional Chinese systems. It is set before Start so that the
    // frame is built with it; the stored title is the simplified one that the refresh test reads
    // from the same game.
    SetNotationCodePage(950);
    Start();
    const std::vector<int> games = ShownGames();
    ASSERT_FALSE(games.empty());
    EXPECT_EQ(Cell(GameRows(), 0, 1), QStringLiteral("王天一 先勝 許銀川"));
    // The frame is closed before the code page is put back, so it does not live through the
    // change, and later tests find the old setting.
    CloseFrame();
    SetNotationCodePage(cp);
}

} // namespace
