// The position-setup dialog: click sequences on the rules (the hand, the
// palette, the limits per letter, the halves of K/A/B, the hit zones at the
// edges) and the dialog itself offscreen (layout, buttons, the side box, OK
// refusing a position without both kings, the palette and the held piece on
// the picture).
#include "app_test_support.h"
#include "edit_board_dlg.h"
#include "edit_board_rules.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::Sq;

// The small skin's numbers: origin 42, cell 26, pieces 24; board image 292 wide.
const BoardGeometry kG{42, 26, 24};
constexpr int kW = 292;

// Gives the middle of the square's piece box, well away from the edges that the raw points further
// down test on purpose.
QPoint SquarePoint(const char* iccs)
{
    const BoardRect b = PieceBox(kG, Sq(iccs), false);
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

// The cell's top left corner plus half a cell, 13 pixels each way with kG.
QPoint PalettePoint(char letter)
{
    const BoardPoint at = EditPaletteCell(kG, kW, PieceLetterIndex(letter));
    return {at.x + kG.cell / 2, at.y + kG.cell / 2};
}

// One click of a sequence: "L e0" / "R e0" on a square, "P K" on a palette
// letter, "L 10,20" / "R 10,20" on a raw point.
QPoint StepPoint(const std::string& where)
{
    // The comma tells the two forms apart: "307,94" is read as a raw point, "e0" as a square.
    // Palette steps do not come here; the test sends those to PalettePoint().
    if (where.find(',') != std::string::npos) {
        std::istringstream in(where);
        int x = 0, y = 0;
        char comma = 0;
        in >> x >> comma >> y;
        return {x, y};
    }
    return SquarePoint(where.c_str());
}

// One row of the click table: the position to start from, the clicks in order, and the board and
// hand expected after the last one.
struct Sequence {
    const char* name;
    const char* start;
    std::vector<std::string> clicks;
    const char* fen;   // the result with red to move
    char held;         // the letter in the hand afterwards, '-' for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Sequence. A failure then prints the row's name instead of the raw bytes of the struct.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// The strings below are built from these two numbers while the file's globals are initialised,
// which happens from top to bottom, so both must stay above them.
const int kOffset = BoardOffset(kG);                    // 43
const int kPaletteTop = kOffset + 2 * kG.cell;          // 95
// "307,94": over the first palette column, one pixel above its first row at 95.
const std::string JustAbovePalette = std::to_string(kW + 15) + "," + std::to_string(kPaletteTop - 1);
// "42,48": one pixel left of column a, which starts at 43. The next string is the same test for
// the top edge, "48,42".
const std::string JustLeftOfBoard = std::to_string(kOffset - 1) + "," + std::to_string(kOffset + 5);
const std::string JustAboveBoard = std::to_string(kOffset + 5) + "," + std::to_string(kOffset - 1);
// "302,95": the first pixel that belongs to the palette, which begins 10 pixels right of the board
// image. The next string, at x = 301, lies one pixel before it.
const std::string FirstPaletteRow = std::to_string(kW + 10) + "," + std::to_string(kPaletteTop);
const std::string BetweenBoardAndPalette = std::to_string(kW + 9) + "," + std::to_string(kPaletteTop + 5);
// Seven rows of 26 pixels end at 95 + 182 = 277, so y = 277 is the first line under the palette.
const std::string BelowPalette = std::to_string(kW + 15) + "," + std::to_string(kPaletteTop + 7 * kG.cell);

// A refused drop keeps the piece in the hand, which is why some rows end with a letter in held. In
// SixthPawnAfterOneIsTakenOff red has five pawns, so the drop on e4 is refused; the right click on
// e4 then just empties the hand, the one on a3 removes a pawn, and the second drop on e4 succeeds.
// The expected texts end in "r" even where the start says "w", since the result is written with
// red to move.
const std::vector<Sequence>& Sequences()
{
    static const std::vector<Sequence> table = {
        {"NothingClicked", kEditClearFen, {}, "3k5/9/9/9/9/9/9/9/9/4K4 r", '-'},
        {"KingOffThenRank7KeepsItThenRank2PlacesIt", kEditClearFen, {"L e0", "L e7"}, "3k5/9/9/9/9/9/9/9/9/9 r", 'K'},
        {"KingBackOnItsOwnHalf", kEditClearFen, {"L e0", "L e7", "L e2"}, "3k5/9/9/9/9/9/9/4K4/9/9 r", '-'},
        {"BlackAdvisorRefusedOnRedHalf", kEditClearFen, {"P a", "L e1", "L f2"}, "3k5/9/9/9/9/9/9/9/9/4K4 r", 'a'},
        {"BlackAdvisorOnItsHalf", kEditClearFen, {"P a", "L e8"}, "3k5/4a4/9/9/9/9/9/9/9/4K4 r", '-'},
        {"RedBishopRefusedAcrossTheRiver", kEditClearFen, {"P B", "L c5"}, "3k5/9/9/9/9/9/9/9/9/4K4 r", 'B'},
        {"RedBishopOnRank4", kEditClearFen, {"P B", "L c4"}, "3k5/9/9/9/9/2B6/9/9/9/4K4 r", '-'},
        {"PawnsAndRooksGoAnywhere", kEditClearFen, {"P p", "L a0", "P R", "L i9"}, "3k4R/9/9/9/9/9/9/9/9/p3K4 r", '-'},
        {"SixthRedPawnRefused", StartFen, {"P P", "L e4"}, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r", 'P'},
        {"SixthPawnAfterOneIsTakenOff", StartFen, {"P P", "L e4", "R e4", "R a3", "P P", "L e4"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/4P4/2P1P1P1P/1C5C1/9/RNBAKABNR r", '-'},
        {"ADropReplacesThePieceThere", StartFen, {"R a0", "P R", "L h7"},
         "rnbakabnr/9/1c5R1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/1NBAKABNR r", '-'},
        {"AHeldPieceDropsOntoAnother", StartFen, {"L h2", "L h7"},
         "rnbakabnr/9/1c5C1/p1p1p1p1p/9/9/P1P1P1P1P/1C7/9/RNBAKABNR r", '-'},
        {"RightClickWithAPieceOnlyEmptiesTheHand", StartFen, {"P N", "R a0"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r", '-'},
        {"SecondRightClickRemoves", StartFen, {"P N", "R a0", "R a0"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/1NBAKABNR r", '-'},
        {"PaletteReplacesAPieceTakenFromTheBoard", StartFen, {"L h2", "P n"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C7/9/RNBAKABNR r", 'n'},
        {"EmptySquareWithEmptyHandDoesNothing", StartFen, {"L e4"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r", '-'},
        {"ThirdRookAtTheLimitStaysInTheHand", StartFen, {"P R", "L e4", "P R", "L e5"},
         "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r", 'R'},
        // The edges: floor division, so nothing is hit just outside a zone.
        {"JustAboveThePaletteTakesNoKing", kEditClearFen, {"L " + JustAbovePalette}, "3k5/9/9/9/9/9/9/9/9/4K4 r", '-'},
        {"FirstPalettePixelTakesTheKing", kEditClearFen, {"L " + FirstPaletteRow}, "3k5/9/9/9/9/9/9/9/9/4K4 r", 'K'},
        {"BetweenBoardAndPaletteNothing", kEditClearFen, {"L " + BetweenBoardAndPalette}, "3k5/9/9/9/9/9/9/9/9/4K4 r", '-'},
        {"BelowThePaletteNothing", kEditClearFen, {"L " + BelowPalette}, "3k5/9/9/9/9/9/9/9/9/4K4 r", '-'},
        {"JustLeftOfTheBoardDropsNothingOnColumnA", kEditClearFen, {"P r", "L " + JustLeftOfBoard},
         "3k5/9/9/9/9/9/9/9/9/4K4 r", 'r'},
        {"JustAboveTheBoardDropsNothingOnRank9", kEditClearFen, {"P r", "L " + JustAboveBoard},
         "3k5/9/9/9/9/9/9/9/9/4K4 r", 'r'},
        {"RightClickJustLeftOfTheBoardRemovesNothing", "4k4/9/9/9/9/9/9/9/9/R3K4 w", {"R " + std::to_string(kOffset - 1) + "," + std::to_string(SquarePoint("a0").y())},
         "4k4/9/9/9/9/9/9/9/9/R3K4 r", '-'},
    };
    return table;
}

class EditBoardSequences : public ::testing::TestWithParam<Sequence> {};

// Plays one row on the rules alone, without a dialog. The board and held are passed to every click
// and carry the state from one to the next.
TEST_P(EditBoardSequences, GiveTheirPosition)
{
    const Sequence& s = GetParam();
    auto board = std::make_unique<CBoardState>();
    LoadEditBoard(*board, s.start);
    int held = kEditNoLetter;
    for (const std::string& click : s.clicks) {
        // "L e0" splits into the button 'L' and, past the blank, the place "e0".
        const char button = click[0];
        const std::string where = click.substr(2);
        // 'P' is an ordinary left click whose point comes from the palette letter. The rules get
        // no hint that it was meant for the palette and must find that from the coordinates.
        if (button == 'P') {
            const QPoint p = PalettePoint(where[0]);
            EditBoardLeftClick(*board, held, kG, kW, p.x(), p.y());
        } else {
            const QPoint p = StepPoint(where);
            if (button == 'L')
                EditBoardLeftClick(*board, held, kG, kW, p.x(), p.y());
            else
                EditBoardRightClick(*board, held, kG, p.x(), p.y());
        }
    }
    EXPECT_EQ(EditBoardResultFen(*board, true), s.fen);
    // An empty hand is turned into '-', so that kEditNoLetter is not used as an index into
    // PieceLetters.
    EXPECT_EQ(held == kEditNoLetter ? '-' : PieceLetters[held], s.held);
    // The pieces' slots agree with the squares after every sequence.
    for (int piece = 16; piece < 48; ++piece) {
        // A slot of 0 means that the piece is off the board, so there is no square to compare.
        if (board->pieceSquare[piece]) {
            EXPECT_EQ(board->squares[board->pieceSquare[piece]], piece);
        }
    }
}

// The row's name becomes part of the test name. GoogleTest wants these unique and made of letters,
// digits and underscores, so a new row needs a name without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Clicks, EditBoardSequences, ::testing::ValuesIn(Sequences()),
                         [](const ::testing::TestParamInfo<Sequence>& i) { return std::string(i.param.name); });

// Follows the red king, piece 16, from e0 into the hand and down on e2. Lifting it sets its slot
// to 0, the refused drop on e7 leaves it in the hand, and placing it gives it number 16 again in
// both the squares and the slots.
TEST(EditBoardRules, APlacedPieceTakesTheNextNumberOfItsLetter)
{
    auto board = std::make_unique<CBoardState>();
    LoadEditBoard(*board, kEditClearFen);
    int held = kEditNoLetter;
    const QPoint e0 = SquarePoint("e0"), e7 = SquarePoint("e7"), e2 = SquarePoint("e2");
    EXPECT_EQ(EditBoardLeftClick(*board, held, kG, kW, e0.x(), e0.y()), EditClick::PickedUp);
    EXPECT_EQ(board->pieceSquare[16], 0);
    EXPECT_EQ(EditBoardLeftClick(*board, held, kG, kW, e7.x(), e7.y()), EditClick::Refused);
    EXPECT_EQ(EditBoardLeftClick(*board, held, kG, kW, e2.x(), e2.y()), EditClick::Placed);
    EXPECT_EQ(board->squares[Sq("e2")], 16);
    EXPECT_EQ(board->pieceSquare[16], Sq("e2"));

    // Two red rooks: the second is numbered 16 + 7 + 1.
    int rook = PieceLetterIndex('R');
    for (const char* sq : {"a0", "i0"}) {
        // Puts the rook straight into the hand instead of clicking the palette, so that this part
        // depends on the drop alone.
        held = rook;
        const QPoint p = SquarePoint(sq);
        EXPECT_EQ(EditBoardLeftClick(*board, held, kG, kW, p.x(), p.y()), EditClick::Placed);
    }
    EXPECT_EQ(board->squares[Sq("i0")], 16 + 7 + 1);
    EXPECT_EQ(board->letterCount[rook], 2);
}

// LoadEditBoard() returns whether red is to move: true for "w", false for "b". The result is
// written with "r" or "b" instead, by the flag passed in and not by the side that was loaded.
TEST(EditBoardRules, ResultFenEndsInRedOrBlackAndOnlyBothKingsPlay)
{
    auto board = std::make_unique<CBoardState>();
    EXPECT_TRUE(LoadEditBoard(*board, StartFen)) << "\"w\" is red to move";
    EXPECT_EQ(EditBoardResultFen(*board, true).back(), 'r');
    EXPECT_EQ(EditBoardResultFen(*board, false).back(), 'b');
    EXPECT_FALSE(LoadEditBoard(*board, "3k5/9/9/9/9/9/9/9/9/4K4 b"));

    // Both kings are needed, and so is the side: the fourth row has the same board as the first
    // but no side letter, and is refused.
    const struct {
        const char* fen;
        bool playable;
    } cases[] = {
        {"3k5/9/9/9/9/9/9/9/9/4K4 r", true},
        {"3k5/9/9/9/9/9/9/9/9/9 r", false},
        {"9/9/9/9/9/9/9/9/9/4K4 b", false},
        {"3k5/9/9/9/9/9/9/9/9/4K4", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(EditFenPlayable(c.fen), c.playable) << c.fen;
}

TEST(EditBoardRules, ABrokenFenLoadsAsAConsistentPosition)
{
    auto board = std::make_unique<CBoardState>();
    // Reading stops at "x": the rows read so far stay, with their pieces in their slots.
    LoadEditBoard(*board, "rnbakabnr/9/1x");
    // The black rook on a9 is piece 39. Square and slot must agree although the text broke off
    // later, and the result fills the rows that were not read with empty ones.
    EXPECT_EQ(board->squares[Sq("a9")], 16 + 23);
    EXPECT_EQ(board->pieceSquare[16 + 23], Sq("a9"));
    EXPECT_EQ(EditBoardResultFen(*board, true), "rnbakabnr/9/9/9/9/9/9/9/9/9 r");
}

// ---------------------------------------------------------------- the dialog

class EditBoardDlgTest : public ::testing::Test {
protected:
    // Calls OnInitDialog() directly, so the controls are ready without a window; a test that needs
    // a visible one calls show() itself. The ASSERT on the cell size stops early when the images
    // did not load, since the tests' points and pictures depend on them.
    void SetUp() override
    {
        apptest::EnsureApp();
        dlg = std::make_unique<CEditBoardDlg>();
        dlg->SetMessageHandler([this](const QString& m) { messages.push_back(m); });
        dlg->SetInitialFen(StartFen);
        dlg->OnInitDialog();
        ASSERT_EQ(dlg->m_cell, 26) << "images missing in " KOV_BIN_DIR;
    }
    // Sends just the press, with no release, straight to the dialog. sendEvent() returns after the
    // event is handled, so a test can check the result on the next line.
    void Click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), dlg->mapToGlobal(QPointF(p)), button, button, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &press);
    }
    // No button is down in this event, as when the user carries a piece after letting go of the
    // mouse.
    void Move(const QPoint& p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), dlg->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &move);
    }
    QPoint Centre(const char* iccs) const { return apptest::SquareCentre(*dlg, iccs); }
    // Uses the geometry of the dialog itself, not kG, so the points follow the skin that was
    // loaded.
    QPoint Palette(char letter) const
    {
        const BoardPoint at = EditPaletteCell(dlg->Geometry(), dlg->m_boardWidth, PieceLetterIndex(letter));
        return {at.x + dlg->m_pieceSize / 2, at.y + dlg->m_pieceSize / 2};
    }

    std::unique_ptr<CEditBoardDlg> dlg;
    std::vector<QString> messages;
};

TEST_F(EditBoardDlgTest, TheClientAreaHoldsBoardPaletteAndTheControlsBelowTheImage)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("編輯棋盤"));
    EXPECT_TRUE(dlg->hasMouseTracking()) << "the held piece follows the cursor with no button down";
    const QRect client = dlg->rect();
    EXPECT_TRUE(client.contains(dlg->BoardImageRect())) << "board image outside the client area";
    EXPECT_TRUE(client.contains(dlg->PaletteRect())) << "palette outside the client area";
    // The board image, a gap of 10 pixels and the two palette columns must fit side by side.
    EXPECT_GE(client.width(), dlg->m_boardWidth + 10 + 2 * dlg->m_cell);
    std::vector<QWidget*> controls{dlg->RedFirstBox()};
    for (int id : {IDC_EDIT_START, IDC_EDIT_CURRENT, IDC_EDIT_CLEAR, IDC_EDIT_OK, IDC_EDIT_CANCEL})
        controls.push_back(dlg->Button(id));
    // The controls must start below the board image, lie whole in the client area and keep clear
    // of the palette.
    for (QWidget* w : controls) {
        ASSERT_NE(w, nullptr);
        EXPECT_GE(w->geometry().top(), dlg->m_boardHeight) << w->objectName().toStdString();
        EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_FALSE(w->geometry().intersects(dlg->PaletteRect())) << w->objectName().toStdString();
    }
    EXPECT_EQ(dlg->Button(IDC_EDIT_CLEAR)->text(), QStringLiteral("清空"));
    EXPECT_EQ(dlg->RedFirstBox()->text(), QStringLiteral("紅先"));
}

// Clear leaves red to move, so the first result ends in "r". A second dialog, still open, unticks
// the box after Clear: its side becomes 1 and the result ends in "b".
TEST_F(EditBoardDlgTest, ClearThenOkGivesTheTwoKingsWithTheSideOfTheBox)
{
    EXPECT_TRUE(dlg->RedFirstBox()->isChecked()) << "the start position has red to move";
    dlg->Button(IDC_EDIT_CLEAR)->click();
    dlg->Button(IDC_EDIT_OK)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetResultFen(), "3k5/9/9/9/9/9/9/9/9/4K4 r");

    CEditBoardDlg other;
    other.SetInitialFen(StartFen);
    other.OnInitDialog();
    other.Button(IDC_EDIT_CLEAR)->click();
    other.RedFirstBox()->click();
    EXPECT_EQ(other.m_editBoard.side, 1) << "the side follows the box";
    other.Button(IDC_EDIT_OK)->click();
    EXPECT_EQ(other.GetResultFen(), "3k5/9/9/9/9/9/9/9/9/4K4 b");
}

TEST_F(EditBoardDlgTest, OkWithoutBothKingsWarnsAndKeepsTheSetUp)
{
    dlg->show();
    Click(Centre("e9"), Qt::RightButton); // black's king off the board
    dlg->Button(IDC_EDIT_OK)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("局面無效：紅黑雙方都必須有帥（將）。"));
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // GetResultFen() keeps giving the initial text until an OK is accepted, while the board being
    // edited already lacks the king, as the next check shows with "rnba1abnr".
    EXPECT_EQ(dlg->GetResultFen(), StartFen) << "nothing is handed back";
    EXPECT_EQ(EditBoardResultFen(dlg->m_editBoard, true), "rnba1abnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r");

    // The king goes back from the palette and OK closes.
    Click(Palette('k'));
    // Black's king was removed above, so the limit of one allows this drop. OK then closes without
    // a new warning, and the message count stays at 1.
    Click(Centre("e9"));
    dlg->Button(IDC_EDIT_OK)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetResultFen(), "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r");
    EXPECT_EQ(messages.size(), 1u);
}

// The three buttons are pressed in a row on one dialog, so each must replace the board the one
// before it left. Start ticks the box, and Current goes back to the text given to SetInitialFen(),
// black to move included, which unticks it.
TEST_F(EditBoardDlgTest, ButtonsLoadStartCurrentAndClear)
{
    CEditBoardDlg d;
    d.SetInitialFen("4k4/9/9/9/9/9/9/9/9/4K4 b");
    d.OnInitDialog();
    EXPECT_FALSE(d.RedFirstBox()->isChecked());
    d.Button(IDC_EDIT_START)->click();
    EXPECT_EQ(EditBoardResultFen(d.m_editBoard, true), kEditStartFen);
    EXPECT_TRUE(d.RedFirstBox()->isChecked());
    d.Button(IDC_EDIT_CURRENT)->click();
    EXPECT_EQ(EditBoardResultFen(d.m_editBoard, false), "4k4/9/9/9/9/9/9/9/9/4K4 b");
    EXPECT_FALSE(d.RedFirstBox()->isChecked());
    d.Button(IDC_EDIT_CLEAR)->click();
    EXPECT_EQ(EditBoardResultFen(d.m_editBoard, true), kEditClearFen);
    d.Button(IDC_EDIT_CANCEL)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.GetResultFen(), "4k4/9/9/9/9/9/9/9/9/4K4 b") << "Cancel hands nothing back";
}

// Letter 0 is the red king. The first clicks bring the hand from a refused second king to the real
// one: the right click empties the hand but leaves the king on e0, so the next left click can pick
// it up.
TEST_F(EditBoardDlgTest, APieceInTheHandFollowsTheCursorAndTheRefusedDropAsksNoRepaint)
{
    dlg->show();
    Click(Palette('K'));
    EXPECT_EQ(dlg->m_heldLetter, 0);
    Click(Centre("e0")); // one red king is the most: the hand keeps it
    EXPECT_EQ(dlg->m_heldLetter, 0);
    Click(Centre("e0"), Qt::RightButton);
    EXPECT_EQ(dlg->m_heldLetter, kEditNoLetter);
    Click(Centre("e0")); // picks the king up
    ASSERT_EQ(dlg->m_heldLetter, 0);
    // The counter is taken after the king was picked up, which may repaint by itself; from here
    // the refused drop must add nothing, and the move further down must add something.
    const int before = dlg->RedrawCount();
    Click(Centre("e7"));
    EXPECT_EQ(dlg->RedrawCount(), before) << "a king across the river is ignored without a repaint";
    EXPECT_EQ(dlg->m_heldLetter, 0);

    // Over an empty spot below the palette, the held king is drawn centred on the cursor.
    const QRect pal = dlg->PaletteRect();
    const QPoint spot(pal.left() + dlg->m_cell / 2, pal.bottom() + dlg->m_cell);
    // Makes sure that the lower half of the drawn piece ends above the side box, which could
    // otherwise cover part of it in the picture.
    ASSERT_LT(spot.y() + dlg->m_pieceSize / 2, dlg->RedFirstBox()->geometry().top());
    Move(spot);
    EXPECT_GT(dlg->RedrawCount(), before);
    const QImage shot = dlg->grab().toImage();
    const QImage& king = dlg->m_pieceImages[0];
    const int half = dlg->m_pieceSize / 2;
    const QColor face = dlg->palette().color(QPalette::Button);
    // The king's opaque centre shows at the cursor; the button face without a piece.
    EXPECT_EQ(shot.pixel(spot) | 0xFF000000u, QImage(king).convertToFormat(QImage::Format_ARGB32).pixel(half, half) | 0xFF000000u);
    // One cell to the right the plain button face must show, which proves that the king was drawn
    // at the cursor and not spread over the area.
    EXPECT_EQ(QColor(shot.pixel(spot + QPoint(dlg->m_cell, 0))), face);
    // Both palette columns carry their pieces; a right click empties the hand.
    for (char letter : {'K', 'p'}) {
        const QPoint p = Palette(letter);
        EXPECT_NE(QColor(shot.pixel(p)), face) << letter;
    }
    Click(spot, Qt::RightButton);
    EXPECT_EQ(dlg->m_heldLetter, kEditNoLetter);
    const QImage after = dlg->grab().toImage();
    // With the hand empty the same spot must show the button face again, so no trace of the held
    // piece may stay behind.
    EXPECT_EQ(QColor(after.pixel(spot)), face);
}

} // namespace
