// The move pane in the real main window: the legal moves in the generator's
// order, the check marks under icon, text and Ctrl clicks, the keys, the
// highlight of one square's moves (grabbed from the screen), the context menu
// and its commands, and moves added to an nbook.bin written by the test (by
// the board's Ctrl+click and from the menu): the mirror record only where the
// book lacks it, a listed move refused, no book left alone.
#include "book_file.h"
#include "book_fixtures.h"
#include "book_test_util.h"
#include "book_info_dlg.h"
#include "book_move_dlg.h"
#include "frame_test_support.h"
#include "legal_move_tree_dlg.h"
#include "list_table_model.h"
#include "messages.h"
#include "notation.h"
#include "resource_ids.h"
#include "think_board.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QContextMenuEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using apptest::Pump;
using apptest::Sq;
using apptest::WaitFor;
using apptest::WhenMenuShown;
using apptest::WhenShown;
using bookinfotest::After;
using bookinfotest::BookRec;
using bookinfotest::M;
using booktest::IsSorted;
using booktest::ReadBytes;
using booktest::Sorted;

// Counts the records that agree in both position key and move. A result of 1 therefore shows that
// a move was written and also that it was not written twice.
int CountRecords(const std::vector<BookRecord>& book, std::uint64_t key, MoveCode move)
{
    return static_cast<int>(std::count_if(book.begin(), book.end(), [&](const BookRecord& r) {
        return BookRecordKey(r) == key && r.move == move;
    }));
}

// Sends one mouse event straight to w and returns once its handlers have run. The point is in w's
// own coordinates, so for the tree it must be given the viewport and not the tree itself.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
{
    // The last button argument is the set of buttons still held: the pressed one during a press or
    // double click, none on release.
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, mods);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, const QPoint& at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    Mouse(w, QEvent::MouseButtonPress, at, button, mods);
    Mouse(w, QEvent::MouseButtonRelease, at, button, mods);
}

// While it lives, closes every popup menu and book-move dialog that shows up
// and counts them (for the cases where none may open).
class CUnwantedWindows {
public:
    // The timer also fires inside the event loop of an open menu or modal dialog, so a window that
    // blocks the test is closed from within. Create the object before the action under test.
    CUnwantedWindows()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activePopupWidget()) {
                // Counted before closing, so the test can see a window that is already gone by the
                // time its own code continues.
                ++menus;
                w->close();
            }
            if (auto* d = qobject_cast<CBookMoveDlg*>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        m_timer.start();
    }
    // Read these after pumping events, since windows are noticed only when the timer fires.
    int menus = 0, dialogs = 0;

private:
    // A member, so that polling stops with the object and the handler cannot outlive the counters
    // it writes.
    QTimer m_timer;
};

// The frame's texts of the start position's moves.
std::string Notation(const CBoardState& pos, const char* move)
{
    // MoveListToText takes a list and its length, so the single move is passed as a list of one.
    // pos must be the position before the move.
    MoveCode m = M(move);
    return NotationUtf8(MoveListToText(pos, &m, 1));
}

// Starts the frame with a small book and the check-mark images in place, and offers points and
// shortcuts for working the move tree. A test that wants another book changes m_book before it
// calls StartShown.
class MoveTreePaneTest : public apptest::FrameTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since the files below go into m_dir.
        FrameTest::SetUp();
        // The two box images are put where the frame will look for them, before StartShown starts
        // it.
        std::filesystem::create_directories(m_dir + "res");
        for (const char* png : {"res/150.png", "res/151.png"})
            std::filesystem::copy_file(std::string(KOV_BIN_DIR "/") + png, m_dir + png);
        WriteProfileInt("SETTINGS", "BookIndex", 0);
        // At the start a knight and a pawn; after h2e2 black's knight (a
        // second key, so the order of the file shows).
        auto start = After("");
        auto afterH2e2 = After("h2e2");
        // Sorted puts the records into the order the book file needs, so the order in which they
        // are listed here does not matter.
        m_book = Sorted({BookRec(*start, "h0g2", 30, 6, 3, 3), BookRec(*start, "c3c4", 20, 4, 2, 2),
                         BookRec(*afterH2e2, "h9g7", 20, 5, 2, 2)});
    }

    // The window on screen with the move pane in front; book false: no nbook.bin.
    void StartShown(bool book = true)
    {
        // The file must exist before Start, so that the frame finds the book when it comes up.
        if (book) {
            ASSERT_TRUE(WriteBookFile(BookPath(), m_book));
        }
        Start();
        // Both pointers are borrowed from the frame and are valid only as long as it lives.
        m_pane = m_frame->m_treePane;
        ASSERT_NE(m_pane, nullptr);
        m_tree = m_pane->Tree();
        m_frame->resize(900, 700);
        m_frame->show();
        m_frame->Pane(ID_PANE_TREE)->raise();
        Pump();
    }

    std::string BookPath() const { return m_dir + "nbook.bin"; }

    // The item number of a move, which serves as the row in the tree too. It needs a started
    // frame, and the number changes with the position.
    int Item(const char* move) const { return m_frame->m_treeModel.Find(M(move)); }
    QPoint IconPoint(int item) const { return m_tree->IconRect(item).center(); }
    QPoint TextPoint(int item) const
    {
        const QRect icon = m_tree->IconRect(item);
        // Twelve pixels right of the image, at its middle height, which lands on the text and no
        // longer on the check mark.
        return {icon.right() + 12, icon.center().y()};
    }
    // A point in the row of the item, right of its text.
    QPoint RowEnd(int item) const
    {
        const QRect row = m_tree->visualRect(m_tree->model()->index(item, 0));
        return {row.right() - 4, row.center().y()};
    }
    QWidget* Viewport() const { return m_tree->viewport(); }

    // The numbers of the items without a check mark; an empty set means that every item is
    // checked.
    std::set<int> Unchecked() const
    {
        std::set<int> out;
        for (int i = 0; i < m_tree->GetTopItemCount(); ++i)
            if (!m_tree->GetTopItemCheck(i)) out.insert(i);
        return out;
    }

    // Runs the add-to-book command on the selected item; fill acts in the
    // book-move dialog (false when it did not open).
    bool AddSelected(const std::function<void(CBookMoveDlg*)>& fill)
    {
        bool seen = false;
        // Installed before the command runs, because the dialog is modal and RunPaneCommand does
        // not come back until it closes. fill must therefore close it, by OK or by reject.
        WhenShown<CBookMoveDlg>([&](CBookMoveDlg* d) {
            seen = true;
            fill(d);
        });
        m_pane->RunPaneCommand(ID_BOOK_ADD);
        Pump();
        return seen;
    }

    // Opens the menu with a right click at the item's text and chooses id.
    std::map<int, bool> ChooseFromMenu(int item, int id)
    {
        std::map<int, bool> enabled;
        bool shown = false;
        // Prepared before the click for the same reason: the menu is handled while it is open. It
        // also records for each entry's id whether the entry was enabled.
        apptest::WhenMenuShownChoose(id, enabled, &shown);
        Click(Viewport(), TextPoint(item), Qt::RightButton);
        EXPECT_TRUE(WaitFor([&] { return shown; }, 3000)) << "no menu";
        // Gives the chosen command time to run before the caller looks at its effects.
        Pump(50);
        return enabled;
    }

    // What StartShown writes to nbook.bin. Tests compare the size of the file's later contents
    // with it.
    std::vector<BookRecord> m_book;
    CLegalMoveTreeDlg* m_pane = nullptr;
    CCheckTreeCtrl* m_tree = nullptr;
};

// ---------------------------------------------------------------- the items

TEST_F(MoveTreePaneTest, TheItemsAreTheLegalMovesInGeneratorOrderAllChecked)
{
    StartShown();
    EXPECT_EQ(m_frame->PaneContainer(ID_PANE_TREE)->findChild<CLegalMoveTreeDlg*>(), m_pane);
    EXPECT_TRUE(m_tree->isHeaderHidden());
    EXPECT_FALSE(m_tree->rootIsDecorated());

    // The moves are generated afresh from the frame's position, so the tree is compared with the
    // generator and not with its own model.
    CMoveList legal;
    GenerateLegalMoves(legal, m_frame->m_game);
    ASSERT_EQ(legal.count, 44);
    ASSERT_EQ(m_tree->GetTopItemCount(), 44);
    ASSERT_EQ(m_tree->model()->rowCount(), 44);
    for (int i = 0; i < legal.count; ++i) {
        EXPECT_EQ(m_tree->ItemMove(m_tree->GetTopItem(i)), legal.moves[i]) << i;
        MoveCode m = legal.moves[i];
        EXPECT_EQ(m_tree->model()->index(i, 0).data().toString().toStdString(),
                  NotationUtf8(MoveListToText(m_frame->m_game, &m, 1)));
        EXPECT_TRUE(m_tree->GetTopItemCheck(i));
        EXPECT_FALSE(m_tree->IconRect(i).isEmpty()) << "the check-mark image is missing";
    }
    // Items run from 0 to 43, so 44 is the first number out of range.
    EXPECT_EQ(m_tree->GetTopItem(44), -1);
    EXPECT_EQ(m_tree->SelectedItem(), -1);
    // The lookup compares the low 16 bits only.
    EXPECT_EQ(m_tree->FindTreeMove(M("h2e2") | 0x7F0000), Item("h2e2"));
    // A move that is not legal here, and so not in the tree, gives -1.
    EXPECT_EQ(m_tree->FindTreeMove(M("a0a5")), -1);

    // A move makes new items, all checked again, none selected.
    m_tree->SetTopItemCheck(0, false);
    // One unchecked item and a selection are left behind on purpose, to show that the new list
    // inherits neither.
    m_tree->SelectItem(3);
    m_frame->OnUserMove(M("h2e2"));
    GenerateLegalMoves(legal, m_frame->m_game);
    EXPECT_EQ(m_tree->GetTopItemCount(), legal.count);
    EXPECT_TRUE(Unchecked().empty());
    EXPECT_EQ(m_tree->SelectedItem(), -1);
    EXPECT_TRUE(m_tree->selectionModel()->selectedRows().isEmpty());
}

// One click of a sequence: "icon N", "text N", "ctrl-icon N", "ctrl-text N",
// "ctrl-empty" (below the items), "dbl-icon N" (a double click), or a command
// "cmd ID" posted to the pane.
struct MarkCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<std::string> steps;
    // The items expected without a check mark after the last step.
    std::set<int> unchecked;
    // The item expected to be selected after the last step, -1 for none.
    int selected;
};

// GoogleTest finds this by the type's namespace and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MoveTreeMarks : public MoveTreePaneTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MoveTreeMarks, FollowIconTextAndCtrlClicks)
{
    StartShown();
    // A position with five moves, so there is empty space below them.
    m_frame->SetPosition("3k5/9/9/9/9/9/9/9/4A4/4K4 w");
    Pump();
    ASSERT_EQ(m_tree->GetTopItemCount(), 5);
    const QRect last = m_tree->visualRect(m_tree->model()->index(4, 0));
    ASSERT_LT(last.bottom() + 20, Viewport()->height()) << "no empty space below the items";
    // Ten pixels below the last row; the check above guarantees that this is still inside the
    // viewport.
    const QPoint empty(last.center().x(), last.bottom() + 10);

    const MarkCase& c = GetParam();
    for (const std::string& step : c.steps) {
        const std::string what = step.substr(0, step.find(' '));
        // "icon 2" splits into "icon" and 2. A step without a space, such as "ctrl-empty", gives
        // -1.
        const int n = step.find(' ') == std::string::npos ? -1 : std::stoi(step.substr(step.find(' ') + 1));
        if (what == "cmd") {
            // Posted, not sent, so the command runs during the Pump that follows.
            PostCommand(m_pane, n);
            Pump();
            continue;
        }
        // True only if the step begins with "ctrl-". The prefix is then cut off, and "ctrl-text"
        // aims at the same point as "text".
        const bool ctrl = what.rfind("ctrl-", 0) == 0;
        const std::string where = ctrl ? what.substr(5) : what;
        // Whatever is neither "empty" nor "text" aims at the icon, which covers "dbl-icon" as
        // well.
        const QPoint at = where == "empty" ? empty : where == "text" ? TextPoint(n) : IconPoint(std::max(n, 0));
        if (where == "dbl-icon") {
            // Qt reports a double click as press, release, double click, release: the second press
            // is replaced. The item must toggle on the first press or release alone, or it would
            // end up checked again.
            Click(Viewport(), at);
            Mouse(Viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
            Mouse(Viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
        } else {
            Click(Viewport(), at, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        }
        Pump(5);
    }
    EXPECT_EQ(Unchecked(), c.unchecked);
    EXPECT_EQ(m_tree->SelectedItem(), c.selected);
    // The view shows the model's marks: the checked or the empty box.
    const QImage checkedBox = QImage(QString::fromStdString(m_dir + "res/150.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage emptyBox = QImage(QString::fromStdString(m_dir + "res/151.png")).convertToFormat(QImage::Format_ARGB32);
    // If both files held the same picture, the comparison below could not tell a checked item from
    // an unchecked one.
    ASSERT_NE(checkedBox, emptyBox);
    for (int i = 0; i < 5; ++i) {
        const QIcon icon = m_tree->model()->index(i, 0).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  c.unchecked.count(i) ? emptyBox : checkedBox) << i;
    }
}

const std::vector<MarkCase>& MarkCases()
{
    // In ClickOnEmptySpaceChangesNothing item 2 is unchecked, Ctrl checks all, then 2 and 0 are
    // unchecked again and the plain click leaves {0, 2}. In UncheckAllThenOneIcon all five lose
    // their marks and the click gives item 2 its mark back, leaving {0, 1, 3, 4}.
    static const std::vector<MarkCase> cases = {
        {"IconClickTogglesOnlyThatItem", {"icon 1"}, {1}, 1},
        {"SecondIconClickChecksItAgain", {"icon 1", "icon 1"}, {}, 1},
        {"TextClickSelectsAndTogglesNothing", {"text 2"}, {}, 2},
        {"TwoIcons", {"icon 0", "icon 2"}, {0, 2}, 2},
        {"CtrlClickOnTextChecksEveryItem", {"icon 0", "icon 2", "ctrl-text 1"}, {}, 1},
        {"CtrlClickOnAnIconChecksEveryItem", {"icon 0", "ctrl-icon 0"}, {}, 0},
        {"CtrlClickOnEmptySpaceChecksEveryItem", {"icon 0", "text 1", "ctrl-empty"}, {}, 1},
        {"ClickOnEmptySpaceChangesNothing", {"icon 2", "ctrl-empty", "icon 2", "icon 0", "empty"}, {0, 2}, 0},
        {"DoubleClickOnAnIconTogglesOnce", {"dbl-icon 1"}, {1}, 1},
        {"UncheckAllThenOneIcon", {"cmd 32820", "icon 2"}, {0, 1, 3, 4}, 2},
        {"CheckAllAfterUncheckAll", {"cmd 32820", "cmd 32819"}, {}, -1},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clicks, MoveTreeMarks, ::testing::ValuesIn(MarkCases()),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

TEST_F(MoveTreePaneTest, KeysMoveOnlyFromASelectionAndEscAndEnterDoNothing)
{
    StartShown();
    m_tree->setFocus();
    // The event goes directly to the tree, and the short pump lets anything it posts take effect
    // before the next check.
    auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(m_tree, &press);
        Pump(5);
    };
    // With nothing selected, a plain Qt view would move to an item on these keys; here the
    // selection must stay empty.
    key(Qt::Key_Down);
    key(Qt::Key_End);
    EXPECT_EQ(m_tree->SelectedItem(), -1) << "a key selected an item";
    EXPECT_TRUE(m_tree->selectionModel()->selectedRows().isEmpty());

    Click(Viewport(), TextPoint(2));
    ASSERT_EQ(m_tree->SelectedItem(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(m_tree->SelectedItem(), 3);
    // The model keeps its own selected item, which has to follow the view, as commands on the
    // selected move depend on the two agreeing.
    EXPECT_EQ(m_frame->m_treeModel.selected, 3);
    key(Qt::Key_Up);
    EXPECT_EQ(m_tree->SelectedItem(), 2);
    // Esc and Enter neither play nor close anything.
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    // Item 2 is still selected at this point, so Enter had a move it could have played.
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_TRUE(m_pane->isVisible());
    EXPECT_TRUE(Unchecked().empty());
}

// ---------------------------------------------------------------- the highlight

TEST_F(MoveTreePaneTest, HighlightSquareDrawsTheCannonsMovesExceptTheSelectedOne)
{
    StartShown();
    const int h2 = Sq("h2");
    std::vector<int> cannon, others;
    // Bits 8 to 15 of a move hold its starting square. The shift binds tighter than the mask, so
    // no further brackets are needed.
    for (int i = 0; i < m_tree->GetTopItemCount(); ++i)
        (static_cast<int>(m_tree->ItemMove(i) >> 8 & 0xFF) == h2 ? cannon : others).push_back(i);
    // Five squares to the left up to c2, one to the right, one down, four up to h6, and the
    // capture on h9 over the cannon on h7.
    ASSERT_EQ(cannon.size(), 12u) << "the cannon on h2 has twelve moves at the start";
    const int selected = Item("h2e2");
    // Selected before the highlight is set, to show that the selection's colour wins over the
    // highlight.
    m_tree->SelectItem(selected);
    ASSERT_TRUE(SendMessage(m_frame, WM_HIGHLIGHT_SQUARE, static_cast<std::uintptr_t>(h2)));
    EXPECT_EQ(m_tree->m_highlightSquare, h2);
    // The first of the cannon's moves is scrolled into view.
    EXPECT_TRUE(Viewport()->rect().intersects(m_tree->visualRect(m_tree->model()->index(cannon[0], 0))));

    const QImage shot = Viewport()->grab().toImage();
    // KOV_TREE_SHOT=file keeps the picture for a look.
    if (const char* keep = std::getenv("KOV_TREE_SHOT")) shot.save(QString::fromUtf8(keep));
    const QColor highlight = TreeHighlightColour();
    const QColor selection = m_tree->palette().color(QPalette::Active, QPalette::Highlight);
    // The window may or may not be active when the picture is taken, so either selection colour is
    // accepted.
    const QColor selectionInactive = m_tree->palette().color(QPalette::Inactive, QPalette::Highlight);
    int seen = 0;
    for (int i = 0; i < m_tree->GetTopItemCount(); ++i) {
        const QRect row = m_tree->visualRect(m_tree->model()->index(i, 0));
        // Rows cut off at the edge are skipped, since their sample point could lie outside the
        // picture.
        if (!Viewport()->rect().contains(row)) continue;
        ++seen;
        // Sampled near the right edge, away from the text, to get the background. The picture is
        // in device pixels: with a ratio of 2 the point (100, 30) is found at (200, 60).
        const QColor at = shot.pixelColor(QPoint(row.right() - 3, row.center().y()) * shot.devicePixelRatio());
        const bool isCannon = std::find(cannon.begin(), cannon.end(), i) != cannon.end();
        if (i == selected)
            EXPECT_TRUE(at == selection || at == selectionInactive) << "the selected item lost its colours: " << at.name().toStdString();
        else if (isCannon)
            EXPECT_EQ(at, highlight) << i << " " << at.name().toStdString();
        else
            EXPECT_NE(at, highlight) << i;
        if (isCannon && i != selected) {
            // The text of a highlighted row has a fixed colour, so that it stays legible on the
            // highlight whatever the palette.
            EXPECT_EQ(m_tree->model()->index(i, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        }
    }
    // Guards against a loop that skipped nearly every row and so checked nothing.
    EXPECT_GE(seen, 5);

    // Square 0: nothing highlighted, the first item in view.
    m_tree->scrollToBottom();
    ASSERT_TRUE(SendMessage(m_frame, WM_HIGHLIGHT_SQUARE, 0));
    Pump();
    EXPECT_TRUE(Viewport()->rect().intersects(m_tree->visualRect(m_tree->model()->index(0, 0))));
    const QImage plain = Viewport()->grab().toImage();
    for (int i = 0; i < m_tree->GetTopItemCount(); ++i) {
        const QRect row = m_tree->visualRect(m_tree->model()->index(i, 0));
        if (!Viewport()->rect().contains(row)) continue;
        EXPECT_NE(plain.pixelColor(QPoint(row.right() - 3, row.center().y()) * plain.devicePixelRatio()), highlight) << i;
    }
}

TEST_F(MoveTreePaneTest, HighlightScrollsTheFirstMatchingItemIntoView)
{
    StartShown();
    // A short tree: the last moves of the list are out of view.
    m_tree->resize(m_tree->width(), 80);
    Pump();
    const int lastSquare = static_cast<int>(m_tree->ItemMove(43) >> 8 & 0xFF);
    int first = -1;
    // Stops at the first item with that starting square, which is the one the highlight has to
    // bring into view.
    for (int i = 0; i < 44 && first < 0; ++i)
        if (static_cast<int>(m_tree->ItemMove(i) >> 8 & 0xFF) == lastSquare) first = i;
    // The item must begin out of view, or the check after the call would prove nothing.
    ASSERT_FALSE(Viewport()->rect().intersects(m_tree->visualRect(m_tree->model()->index(first, 0))));
    m_frame->HighlightSquareMoves(lastSquare);
    // Stricter than in the test before: the whole row has to be visible, not just a part of it.
    EXPECT_TRUE(Viewport()->rect().contains(m_tree->visualRect(m_tree->model()->index(first, 0))));
    m_frame->HighlightSquareMoves(0);
    EXPECT_TRUE(Viewport()->rect().contains(m_tree->visualRect(m_tree->model()->index(0, 0))));
}

// ---------------------------------------------------------------- the menu

TEST_F(MoveTreePaneTest, RightClickSelectsTheItemAndItsMenuPlaysTheMove)
{
    StartShown();
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    // Lines the engine received earlier are left out of the search at the end.
    const std::size_t before = Lines().size();
    const int item = Item("h2e2");
    const std::map<int, bool> states = ChooseFromMenu(item, ID_TREE_PLAY_MOVE);
    EXPECT_EQ(states, (std::map<int, bool>{{ID_BOOK_ADD, true}, {ID_TREE_PLAY_MOVE, true}}));

    // At least one and not exactly one, because the engine plays black and may already have
    // answered.
    ASSERT_GE(m_frame->m_game.moveCount, 1) << "選擇走棋 played nothing";
    EXPECT_EQ(m_frame->m_game.squares[Sq("h2")], 0);
    EXPECT_NE(m_frame->m_game.squares[Sq("e2")], 0);
    ASSERT_GE(m_frame->m_recordModel.Count(), 1);
    EXPECT_EQ(m_frame->m_recordModel.ItemData(0), M("h2e2"));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = Lines();
        // The start of the search is capped at the present size, so the iterator stays inside the
        // list even if it is shorter than before.
        return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end(),
                           [](const std::string& l) { return l.find("moves h2e2") != std::string::npos; });
    })) << "the engine did not get the move";
}

TEST_F(MoveTreePaneTest, RightClickBelowTheItemsShowsNoMenu)
{
    StartShown();
    m_frame->SetPosition("3k5/9/9/9/9/9/9/9/4A4/4K4 w");
    Pump();
    ASSERT_EQ(m_tree->GetTopItemCount(), 5);
    const QRect last = m_tree->visualRect(m_tree->model()->index(4, 0));
    // Polls from before the first click, as a menu opened by it would otherwise hold up the test.
    CUnwantedWindows unwanted;
    Click(Viewport(), QPoint(last.center().x(), last.bottom() + 10), Qt::RightButton);
    // Long enough for many turns of the 10 ms timer, so a menu that opens with a delay is caught
    // too.
    Pump(300);
    EXPECT_EQ(unwanted.menus, 0);
    EXPECT_EQ(m_tree->SelectedItem(), -1);
    // The context-menu event is no menu either (neither the tree's nor the dock's).
    const QPoint below(5, last.bottom() + 10);
    // Qt can deliver a context-menu event apart from the mouse press, so this path is tried
    // separately.
    QContextMenuEvent e(QContextMenuEvent::Mouse, below, Viewport()->mapToGlobal(below));
    QApplication::sendEvent(Viewport(), &e);
    Pump(300);
    EXPECT_EQ(unwanted.menus, 0);
    // A right click on an item does show it.
    Click(Viewport(), TextPoint(1), Qt::RightButton);
    // The counterpart to the checks above: it proves that the watcher does notice the tree's menu.
    // The watcher also closes it.
    EXPECT_TRUE(WaitFor([&] { return unwanted.menus == 1; }, 3000));
    EXPECT_EQ(m_tree->SelectedItem(), 1);
}

TEST_F(MoveTreePaneTest, ShowLineMessageFillsTheVisibleThinkingBoardOnly)
{
    StartShown();
    m_tree->SelectItem(Item("h2e2"));
    // The message counts as handled even when there is no thinking board to fill.
    ASSERT_TRUE(SendMessage(m_pane, WM_TREE_SHOW_LINE));
    EXPECT_EQ(m_frame->m_thinkBoard, nullptr) << "the thinking board was opened";
    m_frame->OnThinkBoard();
    ASSERT_NE(m_frame->m_thinkBoard, nullptr);
    ASSERT_TRUE(m_frame->m_thinkBoard->isVisible());
    ASSERT_TRUE(SendMessage(m_pane, WM_TREE_SHOW_LINE));
    // The title carries the selected move, written as seen from the start position.
    EXPECT_EQ(m_frame->m_thinkBoard->windowTitle().toStdString(), Notation(*After(""), "h2e2"));
    m_frame->m_thinkBoard->hide();
}

// ---------------------------------------------------------------- the book

TEST_F(MoveTreePaneTest, CtrlClickOnTheBoardAddsTheMoveAndItsMirror)
{
    StartShown();
    const std::uint64_t startKey = After("")->key;
    CBoardView* view = m_frame->m_pBoardView;
    ASSERT_NE(view, nullptr);
    // A plain click first selects the cannon; the Ctrl+click on e2 then supplies the target of the
    // move.
    Click(view, apptest::SquareCentre(*view, "h2"));
    ASSERT_EQ(view->m_selectedSquare, Sq("h2"));

    std::string title, label;
    QStringList fields;
    bool enabled = false;
    // Everything is copied out before OK is clicked, as the dialog is not available once the
    // Ctrl+click has returned.
    WhenShown<CBookMoveDlg>([&](CBookMoveDlg* d) {
        title = d->windowTitle().toStdString();
        label = d->MoveLabel()->text().toStdString();
        for (int id : {IDC_BOOK_WINS, IDC_BOOK_DRAWS, IDC_BOOK_LOSSES, IDC_BOOK_SCORE}) fields << d->Edit(id)->text();
        enabled = d->EnabledBox()->isChecked();
        d->OkButton()->click();
    });
    Click(view, apptest::SquareCentre(*view, "e2"), Qt::LeftButton, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(title, "添加開局棋步");
    EXPECT_EQ(label, "炮二平五");
    EXPECT_EQ(fields, (QStringList{"1", "0", "0", "3"}));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(m_frame->m_game.moveCount, 0) << "Ctrl+click played the move";
    EXPECT_EQ(view->m_selectedSquare, Sq("h2")) << "the board's selection went";

    const std::vector<BookRecord> book = booktest::ReadAll(BookPath());
    // One record for h2e2 and one for its mirror b2e2: file h swaps with b, while e is the middle
    // file and stays.
    EXPECT_EQ(book.size(), m_book.size() + 2);
    // New records have to go to their place in the order; appending them at the end would break
    // it.
    EXPECT_TRUE(IsSorted(book));
    for (const char* move : {"h2e2", "b2e2"}) {
        ASSERT_EQ(CountRecords(book, startKey, M(move)), 1) << move;
        // Can be dereferenced without a check, because the count just above has shown that the
        // record exists.
        const BookRecord& r = *std::find_if(book.begin(), book.end(), [&](const BookRecord& x) {
            return BookRecordKey(x) == startKey && x.move == M(move);
        });
        // The number of games is the sum of the three results, here 1 + 0 + 0.
        EXPECT_EQ(r.games, 1u);
        EXPECT_EQ(r.wins, 1);
        EXPECT_EQ(r.losses, 0);
        EXPECT_EQ(r.score, 3);
        EXPECT_EQ(r.flags, 0);
    }
    // The lists are refreshed: the book pane shows both cannons.
    EXPECT_GE(m_frame->m_bookModel.Find(M("h2e2")), 0);
    EXPECT_GE(m_frame->m_bookModel.Find(M("b2e2")), 0);
    // The refresh must leave the legal moves as they were, since the position has not changed.
    EXPECT_EQ(m_frame->m_treeModel.items.size(), 44u);
}

TEST_F(MoveTreePaneTest, ACentralFileMoveFromTheMenuAddsOneRecord)
{
    StartShown();
    const std::uint64_t startKey = After("")->key;
    bool seen = false;
    WhenShown<CBookMoveDlg>([&](CBookMoveDlg* d) {
        seen = true;
        // Three wins, two draws and one loss, which must be stored as 6 games.
        d->Edit(IDC_BOOK_WINS)->setText("3");
        d->Edit(IDC_BOOK_DRAWS)->setText("2");
        d->Edit(IDC_BOOK_LOSSES)->setText("1");
        // Clearing the box has to set the kBookMoveDisabled bit in the record's flags.
        d->EnabledBox()->setChecked(false);
        d->OkButton()->click();
    });
    ChooseFromMenu(Item("e3e4"), ID_BOOK_ADD);
    ASSERT_TRUE(WaitFor([&] { return seen; }, 3000));
    Pump();
    const std::vector<BookRecord> book = booktest::ReadAll(BookPath());
    // A move along the middle file is its own mirror, so one record is added and not two.
    EXPECT_EQ(book.size(), m_book.size() + 1);
    EXPECT_TRUE(IsSorted(book));
    ASSERT_EQ(CountRecords(book, startKey, M("e3e4")), 1);
    for (const BookRecord& r : book) {
        if (r.move != M("e3e4")) continue;
        EXPECT_EQ(r.games, 6u);
        EXPECT_EQ(r.flags & kBookMoveDisabled, kBookMoveDisabled);
    }
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
}

TEST_F(MoveTreePaneTest, AListedMoveWarnsSelectsItsBookRowAndLeavesTheFileAlone)
{
    StartShown();
    // The file is compared byte by byte, so even a rewrite with the same records in another form
    // would show.
    const std::string before = ReadBytes(BookPath());
    const int row = m_frame->m_bookModel.Find(M("h0g2"));
    ASSERT_GE(row, 0);
    m_tree->SelectItem(Item("h0g2"));
    std::string caption, text;
    // A message box is expected here, and CUnwantedWindows leaves it alone, as it rejects
    // book-move dialogs only.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle().toStdString();
        text = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    {
        // The inner block ends the polling before AddSelected below, whose dialog it would
        // otherwise reject and count.
        CUnwantedWindows unwanted;
        m_pane->RunPaneCommand(ID_BOOK_ADD);
        Pump();
        EXPECT_EQ(unwanted.dialogs, 0);
    }
    EXPECT_EQ(caption, "提示");
    EXPECT_EQ(text, "'" + Notation(*After(""), "h0g2") + "'已經在開局庫中。");
    // The warning also moves the book pane to the listed move, in the model and in the visible
    // list alike.
    EXPECT_EQ(m_frame->m_bookModel.selected, row);
    EXPECT_EQ(m_frame->m_bookPane->BookMoveList()->SelectedRow(), row);
    EXPECT_EQ(ReadBytes(BookPath()), before);

    // Cancel in the dialog writes nothing either.
    m_tree->SelectItem(Item("h2e2"));
    // AddSelected returns true here, which shows that the dialog did open before it was cancelled.
    EXPECT_TRUE(AddSelected([](CBookMoveDlg* d) { d->reject(); }));
    EXPECT_EQ(ReadBytes(BookPath()), before);
    // Without a selected item the command does nothing.
    m_tree->SelectItem(-1);
    CUnwantedWindows unwanted;
    m_pane->RunPaneCommand(ID_BOOK_ADD);
    Pump(100);
    EXPECT_EQ(unwanted.dialogs, 0);
}

TEST_F(MoveTreePaneTest, AMirrorAlreadyInTheBookIsNotWrittenAgain)
{
    // At the start only 炮八平五: adding 炮二平五 must not duplicate it.
    auto start = After("");
    // Added before StartShown, which writes m_book to the file, and sorted again because push_back
    // puts it at the end.
    m_book.push_back(BookRec(*start, "b2e2", 40, 8, 4, 1));
    m_book = Sorted(m_book);
    StartShown();
    m_tree->SelectItem(Item("h2e2"));
    EXPECT_TRUE(AddSelected([](CBookMoveDlg* d) { d->OkButton()->click(); }));
    const std::vector<BookRecord> book = booktest::ReadAll(BookPath());
    // Only h2e2 is new. With the mirror written again there would be two more records, and the
    // count for b2e2 would be 2.
    EXPECT_EQ(book.size(), m_book.size() + 1);
    EXPECT_TRUE(IsSorted(book));
    EXPECT_EQ(CountRecords(book, start->key, M("h2e2")), 1);
    EXPECT_EQ(CountRecords(book, start->key, M("b2e2")), 1);
}

TEST_F(MoveTreePaneTest, WithoutABookNothingIsWritten)
{
    StartShown(false);
    m_tree->SelectItem(Item("h2e2"));
    // The dialog opens and accepts OK even without a book; it is the writing that must not happen.
    EXPECT_TRUE(AddSelected([](CBookMoveDlg* d) { d->OkButton()->click(); }));
    // Adding a move must not create the file either.
    EXPECT_FALSE(std::filesystem::exists(BookPath()));
    EXPECT_EQ(m_frame->m_treeModel.items.size(), 44u);
    EXPECT_EQ(m_frame->m_bookModel.RowCount(), 0);
}

} // namespace
