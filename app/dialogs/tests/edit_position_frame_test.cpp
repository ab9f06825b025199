// "編輯局面" in the real main window: the command is on, the dialog opens on
// the game's position, OK starts a new game from the set-up position (the
// old game kept, the engine restarted, the record empty), Cancel and a
// refused OK change nothing.
#include "edit_board_dlg.h"
#include "frame_test_support.h"
#include "resource_ids.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apptest::WaitFor;
using apptest::WhenShown;

MoveCode M(const char* iccs) { return IccsToMove(iccs); }

// Adds half a piece to the cell's position in both directions, so a click lands inside the piece
// and not on its edge. The cell comes from the dialog's own geometry and board width.
QPoint PaletteCentre(const CEditBoardDlg& d, char letter)
{
    const BoardPoint at = EditPaletteCell(d.Geometry(), d.m_boardWidth, PieceLetterIndex(letter));
    return {at.x + d.m_pieceSize / 2, at.y + d.m_pieceSize / 2};
}

// Gives the place of the first matching step, or -1 when there is none. The tests clear the trace
// just before the command, so a step left from startup cannot count.
int TraceIndex(const std::string& step)
{
    const auto& t = StartupTrace();
    const auto it = std::find(t.begin(), t.end(), step);
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

class EditPositionTest : public apptest::FrameTest {};

TEST_F(EditPositionTest, TheCommandIsOnInTheMenuAndTheBoardMenu)
{
    Start();
    EXPECT_TRUE(m_frame->HasCommand(ID_EDIT_POSITION));
    EXPECT_TRUE(m_frame->QueryCommandUI(ID_EDIT_POSITION).enabled);
    const bool onBoardMenu = std::any_of(BoardMenuItems().begin(), BoardMenuItems().end(),
                                         [](const BoardMenuItem& i) { return i.id == ID_EDIT_POSITION; });
    EXPECT_TRUE(onBoardMenu);
}

TEST_F(EditPositionTest, OkStartsANewGameFromTheSetUpPosition)
{
    Start();
    // Puts one move in the record, so an empty record later proves a reset, and leaves black to
    // move, hence the "b" in `opened`.
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_EQ(m_frame->m_recordModel.Count(), 1);
    // Startup may already have sent this line, so the test waits for the count to grow past this
    // value.
    const int games = CountLine("ucinewgame");
    StartupTrace().clear();
    std::string opened;
    // Set up before OnCommand, which returns only once the dialog has closed; the checks after it
    // need no wait.
    WhenShown<CEditBoardDlg>([&](CEditBoardDlg* d) {
        opened = d->GetResultFen();
        d->Button(IDC_EDIT_CLEAR)->click();
        d->OnLButtonDown(PaletteCentre(*d, 'R'));
        d->OnLButtonDown(apptest::SquareCentre(*d, "a0"));
        // A click toggles the box, and the position expected after it has black to move.
        d->RedFirstBox()->click();
        d->Button(IDC_EDIT_OK)->click();
    });
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_POSITION));
    EXPECT_EQ(opened, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b") << "opens on the game's position";
    EXPECT_EQ(BoardToFen(m_frame->m_game), "3k5/9/9/9/9/9/9/9/9/R3K4 b");
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 0);
    // The king on d9 may not leave the palace for c9, and the e file is open down to e0, so d9d8
    // is the one legal move.
    ASSERT_EQ(m_frame->m_treeModel.items.size(), 1u) << "e9 would face red's king";
    EXPECT_EQ(m_frame->m_treeModel.items[0].move, M("d9d8"));
    EXPECT_GE(TraceIndex("app:SetPosition"), 0);
    // A fresh engine.
    EXPECT_TRUE(WaitFor([&] { return CountLine("ucinewgame") > games; }));
    EXPECT_TRUE(m_frame->m_engine.m_bRunning);
}

TEST_F(EditPositionTest, CancelAndARefusedOkChangeNothing)
{
    Start();
    m_frame->OnUserMove(M("b0c2"));
    // Taken after a move, so a fall back to the starting position would show up as a change.
    const std::string before = BoardToFen(m_frame->m_game);
    StartupTrace().clear();
    WhenShown<CEditBoardDlg>([](CEditBoardDlg* d) {
        d->Button(IDC_EDIT_CLEAR)->click();
        d->Button(IDC_EDIT_CANCEL)->click();
    });
    m_frame->OnCommand(ID_EDIT_POSITION);
    EXPECT_EQ(BoardToFen(m_frame->m_game), before);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 1);
    EXPECT_EQ(TraceIndex("app:SetPosition"), -1);

    // OK without red's king: a warning over the dialog, which stays open with
    // the set-up; then Cancel.
    QString warned;
    bool openAfterWarning = false;
    std::string kept;
    WhenShown<CEditBoardDlg>([&](CEditBoardDlg* d) {
        d->OnRButtonDown(apptest::SquareCentre(*d, "e0"));
        // Must be in place before the OK click below, since the box opens and is answered inside
        // that click.
        WhenShown<QMessageBox>([&, d](QMessageBox* box) {
            warned = box->windowTitle() + QLatin1Char('|') + box->text();
            box->done(QMessageBox::Ok);
            openAfterWarning = d->isVisible();
            // The side to move is passed as true, so the "r" in `kept` says nothing about the
            // dialog's own box.
            kept = EditBoardResultFen(d->m_editBoard, true);
            d->Button(IDC_EDIT_CANCEL)->click();
        });
        d->Button(IDC_EDIT_OK)->click();
    });
    m_frame->OnCommand(ID_EDIT_POSITION);
    EXPECT_EQ(warned, QStringLiteral("提示|局面無效：紅黑雙方都必須有帥（將）。"));
    EXPECT_TRUE(openAfterWarning);
    EXPECT_EQ(kept, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1CN4C1/9/R1BA1ABNR r");
    EXPECT_EQ(BoardToFen(m_frame->m_game), before);
    EXPECT_EQ(TraceIndex("app:SetPosition"), -1);
}

} // namespace
