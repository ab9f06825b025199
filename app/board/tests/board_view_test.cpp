// The board view: two-click move input on a fake legal-move list, the board
// menu, clock and bar layout, progress bars, side icons, settings commands,
// and the preview window.
#include "app_test_support.h"
#include "board_preview.h"
#include "board_progress.h"
#include "board_view.h"
#include "movegen.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using apptest::EnsureApp;
using apptest::Sq;

// The legal-move tree and game controller as the view sees them: the tree
// holds the legal moves of the game (or a list the test gives), a user move
// is played and clears the selection.
struct FakeHost : IBoardViewHost {
    // Not owned. It has to be set before Refresh, which generates moves from it without a check.
    CBoardState* game = nullptr;
    // Set after the view is built, because the view's constructor already needs the host;
    // OnUserMove writes through it.
    CBoardView* view = nullptr;
    std::vector<MoveCode> tree;
    // Set by a test that fills the tree by hand, so that Refresh does not overwrite its list after
    // a move.
    bool fixedTree = false;
    // Index into the tree of the item the view chose last, -1 while it has chosen none.
    int selectedItem = -1;
    int bookAdds = 0;
    std::vector<MoveCode> played;
    int menus = 0;

    // Has to run after every change of position; otherwise the view would match clicks against the
    // moves of the position before.
    void Refresh()
    {
        if (fixedTree) return;
        CMoveList list;
        GenerateLegalMoves(list, *game);
        tree.assign(list.moves, list.moves + list.count);
    }
    int TreeMoveCount() const override { return static_cast<int>(tree.size()); }
    // Unchecked: the caller has to keep the index below TreeMoveCount.
    MoveCode TreeMoveAt(int i) const override { return tree[i]; }
    void SelectTreeItem(int i) override { selectedItem = i; }
    void SendTreeBookAdd() override { ++bookAdds; }
    // The move is recorded and played first, and the list is rebuilt last, so the tree ends up
    // with the legal moves of the side now to move.
    void OnUserMove(MoveCode m) override
    {
        played.push_back(m);
        BoardMakeMove(*game, m);
        view->m_selectedSquare = 0;
        Refresh();
    }
    // Only counts the request, so no popup opens and the test never waits for one.
    void TrackBoardMenu(const QPoint&) override { ++menus; }
};

// Every test starts from the opening position on the small skin, with view, host and game pointing
// at one another. Tests then click by square name and read the outcome from the view and from what
// the host recorded.
class BoardViewTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed.
    static void SetUpTestSuite() { EnsureApp(); }
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(BoardFromFen(game, StartFen));
        host.game = &game;
        view = std::make_unique<CBoardView>(nullptr, &host);
        host.view = view.get();
        host.Refresh();
        view->SetBoardPosition(&game);
        view->SetBoardPieceSize(0);
        // Stops here when the skin did not load; with no cell size the click positions of every
        // test would mean nothing.
        ASSERT_EQ(view->m_cell, 26);
    }
    QPoint At(const char* iccs) const { return apptest::SquareCentre(*view, iccs); }
    // Works out the pixel at the moment of the click, so the current skin size and a flipped board
    // are taken into account.
    void Click(const char* iccs, bool ctrl = false)
    {
        view->OnLButtonDown(At(iccs), ctrl);
        view->OnLButtonUp(At(iccs));
    }

    // Game and host are declared before the view, so the view is destroyed first, while what it
    // points to still exists.
    CBoardState game;
    FakeHost host;
    std::unique_ptr<CBoardView> view;
};

TEST_F(BoardViewTest, TwoClicksPlayALegalMove)
{
    Click("h2");
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    // The first tree item that starts on h2 is selected.
    ASSERT_GE(host.selectedItem, 0);
    EXPECT_EQ(MoveSrc(host.tree[host.selectedItem]), Sq("h2"));
    // Together with the check above this proves that the chosen item is the first one starting on
    // h2, not just any of them.
    for (int i = 0; i < host.selectedItem; ++i) EXPECT_NE(MoveSrc(host.tree[i]), Sq("h2"));
    Click("e2");
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played[0], IccsToMove("h2e2"));
    EXPECT_EQ(view->m_selectedSquare, 0);
    // The turn has passed to black, and the host's list now holds black's moves; the next clicks
    // depend on both.
    EXPECT_EQ(game.side, 1);
    // Black's turn now: a red piece cannot be picked, a black one can.
    Click("e2");
    EXPECT_EQ(view->m_selectedSquare, 0);
    Click("h7");
    EXPECT_EQ(view->m_selectedSquare, Sq("h7"));
    // Capture of the red cannon by the black cannon? Not legal without a screen: nothing happens.
    Click("e2");
    EXPECT_EQ(host.played.size(), 1u);
    EXPECT_EQ(view->m_selectedSquare, Sq("h7"));
}

TEST_F(BoardViewTest, SelectionRules)
{
    // Red to move: a black piece selects nothing.
    Click("h7");
    EXPECT_EQ(view->m_selectedSquare, 0);
    Click("b2");
    EXPECT_EQ(view->m_selectedSquare, Sq("b2"));
    // Another own piece switches the selection.
    Click("h2");
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    // An empty square that is no legal target keeps it.
    Click("e5");
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    EXPECT_TRUE(host.played.empty());
    // A click on the selected piece itself does nothing at all, not even a repaint.
    const int redraws = view->RedrawCount();
    Click("h2");
    EXPECT_EQ(view->RedrawCount(), redraws);
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
}

TEST_F(BoardViewTest, PieceWithoutATreeMoveSelectsNothingAndKeepsTheSelection)
{
    // Freezes a two-move list: b2 holds a red cannon but no listed move starts there, which makes
    // it unselectable although it is red's turn.
    host.fixedTree = true;
    host.tree = {IccsToMove("h2e2"), IccsToMove("b0c2")};
    Click("b2");
    EXPECT_EQ(view->m_selectedSquare, 0);
    Click("h2");
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    EXPECT_EQ(host.selectedItem, 0);
    Click("b2");
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    Click("b0");
    EXPECT_EQ(view->m_selectedSquare, Sq("b0"));
    // b0 is found as the second item of the list, so both the selection and the tree index move
    // on.
    EXPECT_EQ(host.selectedItem, 1);
}

TEST_F(BoardViewTest, CtrlClickAddsToTheBookInsteadOfPlaying)
{
    Click("h2");
    Click("e2", true);
    EXPECT_TRUE(host.played.empty());
    EXPECT_EQ(host.bookAdds, 1);
    // SendTreeBookAdd carries no move, so the view has to select the tree item first; the selected
    // item is what tells which move is meant. The piece stays selected, as nothing was played.
    EXPECT_EQ(host.tree[host.selectedItem], IccsToMove("h2e2"));
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    // Ctrl on a move the tree does not hold does nothing.
    Click("e5", true);
    EXPECT_EQ(host.bookAdds, 1);
}

TEST_F(BoardViewTest, ClicksOutsideTheGridChangeNothing)
{
    Click("h2");
    const int redraws = view->RedrawCount();
    const int off = BoardOffset(view->Geometry()); // 30 on the small skin
    // The small grid covers x 30 to 263 and y 30 to 289. The points lie one pixel before it on
    // each axis, at 264 and 290 just past it, and in the margin.
    for (QPoint p : {QPoint(off - 1, off + 5), QPoint(off + 5, off - 1), QPoint(off + 9 * 26, 100),
                     QPoint(100, off + 10 * 26), QPoint(2, 2)}) {
        view->OnLButtonDown(p, false);
        view->OnLButtonUp(p);
    }
    EXPECT_EQ(view->RedrawCount(), redraws);
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    EXPECT_TRUE(host.played.empty());
    // The first pixel inside is column 0.
    view->OnLButtonDown(QPoint(off, off + 9 * 26), false);
    EXPECT_EQ(view->m_selectedSquare, Sq("a0"));
}

TEST_F(BoardViewTest, FlippedBoardMapsClicksTheOtherWayRound)
{
    OnFlipBoard(*view);
    EXPECT_TRUE(view->m_flipped);
    // The top-left point is file 11, rank 3: red's rook on i0.
    const int off = BoardOffset(view->Geometry());
    // Three pixels into the first zone, so the click has to land on the top-left point whichever
    // way round the board is.
    view->OnLButtonDown(QPoint(off + 3, off + 3), false);
    EXPECT_EQ(view->m_selectedSquare, Sq("i0"));
    Click("i1");
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played[0], IccsToMove("i0i1"));
}

TEST_F(BoardViewTest, NoSkinOrNoPositionIgnoresTheMouse)
{
    FakeHost other;
    CBoardState g;
    ASSERT_TRUE(BoardFromFen(g, StartFen));
    other.game = &g;
    other.Refresh();
    // The folder is wrong only while the bare view is built, which leaves it without a skin. It is
    // set back at once because the setting is shared and later views load from it.
    SetBoardImageFolder(QStringLiteral("/nonexistent/"));
    CBoardView bare(nullptr, &other);
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
    other.view = &bare;
    bare.SetBoardPosition(&g);
    bare.OnLButtonDown(QPoint(40, 40), false);
    bare.OnRButtonDown(QPoint(40, 40), QPoint(40, 40));
    EXPECT_EQ(bare.m_selectedSquare, 0);
    EXPECT_EQ(other.menus, 0);
    // Not even setting a position counts as a redraw while there is no skin.
    EXPECT_EQ(bare.RedrawCount(), 0);

    view->SetBoardPosition(nullptr);
    Click("h2");
    view->OnRButtonDown(At("h2"), At("h2"));
    EXPECT_EQ(view->m_selectedSquare, 0);
    EXPECT_EQ(host.menus, 0);
    // The same right click now opens the menu, which shows that the missing position alone had
    // blocked it.
    view->SetBoardPosition(&game);
    view->OnRButtonDown(At("h2"), At("h2"));
    EXPECT_EQ(host.menus, 1);
}

TEST_F(BoardViewTest, RealMouseEventsReachTheStateMachine)
{
    view->resize(view->sizeHint());
    // Sends events the way Qt would: the held-buttons argument is empty on a release, since the
    // button is already up by then.
    auto send = [&](QEvent::Type type, const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, QPointF(p), QPointF(view->mapToGlobal(p)), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b, mods);
        QApplication::sendEvent(view.get(), &e);
    };
    send(QEvent::MouseButtonPress, At("b2"), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, At("b2"), Qt::LeftButton);
    send(QEvent::MouseButtonPress, At("e2"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(host.bookAdds, 1);
    // The Ctrl click before left b2 selected, so one plain click on e2 is enough to play the move.
    send(QEvent::MouseButtonPress, At("e2"), Qt::LeftButton);
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played[0], IccsToMove("b2e2"));
    send(QEvent::MouseButtonPress, At("e2"), Qt::RightButton);
    EXPECT_EQ(host.menus, 1);
}

TEST_F(BoardViewTest, ClocksAndBarsUnderTheBoardForEachSize)
{
    // QRect takes x, y, width, height, unlike the edge-based boxes of the geometry. For the medium
    // board, 432 wide and 472 high, the red clock starts at 216 - 120 = 96 and the black one at
    // 216 + 8 = 224, both at 472 + 10 = 482.
    struct Row { int size; QRect red, black, redBar, blackBar; int arrow; };
    const Row rows[] = {
        {0, {26, 328, 112, 21}, {154, 328, 112, 21}, {26, 350, 112, 3}, {154, 350, 112, 3}, 5},
        {1, {96, 482, 112, 21}, {224, 482, 112, 21}, {96, 504, 112, 3}, {224, 504, 112, 3}, 6},
        {2, {168, 640, 112, 21}, {296, 640, 112, 21}, {168, 662, 112, 3}, {296, 662, 112, 3}, 7},
    };
    for (const Row& r : rows) {
        // Changing the size must move the existing clocks and bars, as the same widgets are
        // measured in each round.
        view->SetBoardPieceSize(r.size);
        EXPECT_EQ(view->m_redClock->geometry(), r.red) << r.size;
        EXPECT_EQ(view->m_blackClock->geometry(), r.black) << r.size;
        EXPECT_EQ(view->m_redProgress->geometry(), r.redBar) << r.size;
        EXPECT_EQ(view->m_blackProgress->geometry(), r.blackBar) << r.size;
        EXPECT_EQ(view->m_arrowWidth, r.arrow);
    }
    EXPECT_EQ(view->m_redClock->objectName(), QStringLiteral("RedClock"));
    EXPECT_EQ(view->m_blackClock->objectName(), QStringLiteral("BlackClock"));
}

TEST_F(BoardViewTest, ProgressBarsFollowTheClockTicks)
{
    view->ShowThinkProgress(0, 10);
    EXPECT_FALSE(view->m_redProgress->isHidden());
    EXPECT_TRUE(view->m_blackProgress->isHidden());
    for (int i = 0; i < 6; ++i) view->OnClockTick();
    EXPECT_EQ(view->m_redProgress->m_pos, 1); // one step every five ticks
    for (int i = 0; i < 5; ++i) view->OnClockTick();
    EXPECT_EQ(view->m_redProgress->m_pos, 2);
    // The frame takes one pixel on each side, so 110 * 2 / 10 = 22 pixels are filled.
    EXPECT_EQ(view->m_redProgress->FilledWidth(112), 22);
    // The seconds arrive as a double and lose their fraction: 40.9 gives a range of 40. Starting
    // black's bar hides red's and begins counting from 0 again.
    ShowThinkProgressOnBoard(view.get(), 1, 40.9, 0);
    EXPECT_TRUE(view->m_redProgress->isHidden());
    EXPECT_FALSE(view->m_blackProgress->isHidden());
    EXPECT_EQ(view->m_blackProgress->m_range, 40);
    EXPECT_EQ(view->m_blackProgress->m_pos, 0);
    view->OnClockTick();
    EXPECT_EQ(view->m_progressTicks, 1);
    // A range of 0 hides the side's bar; ticks then change nothing.
    view->ShowThinkProgress(1, 0);
    EXPECT_TRUE(view->m_blackProgress->isHidden());
    view->OnClockTick();
    // Ending the progress also clears the tick count, so the next bar does not begin part of the
    // way along.
    EXPECT_EQ(view->m_progressTicks, 0);
    ShowThinkProgressOnBoard(view.get(), 0, 1e300, 0); // no int holds it
    EXPECT_TRUE(view->m_redProgress->isHidden());
    // The clocks' own ticks drive the bar.
    view->ShowThinkProgress(0, 100);
    view->m_redClock->SetRemainingTime(60000);
    view->m_redClock->StartClock();
    // Ticks are called directly and no event loop runs meanwhile, so the count is exactly 11,
    // which makes 11 / 5 = 2 steps.
    for (int i = 0; i < 11; ++i) view->m_redClock->OnTick();
    view->m_redClock->StopClock(0, 0);
    EXPECT_EQ(view->m_progressTicks, 11);
    EXPECT_EQ(view->m_redProgress->m_pos, 2);
}

TEST(ThinkProgressBar, PaintsFilledPartFrameAndWhite)
{
    EnsureApp();
    CThinkProgressBar bar(QColor(255, 0, 0), QRect(0, 0, 112, 6), nullptr, 0);
    bar.SetProgressRange(10);
    bar.SetProgressPos(3);
    const QImage img = bar.grab().toImage();
    EXPECT_EQ(bar.FilledWidth(112), 33);
    // Setting the alpha byte leaves only the colour to compare, because the grabbed image's format
    // may not keep alpha at full.
    EXPECT_EQ(img.pixel(0, 0) | 0xFF000000u, qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(111, 5) | 0xFF000000u, qRgb(128, 128, 128));
    // The fill is 110 * 3 / 10 = 33 pixels wide, so x = 20 falls inside it and x = 60 on the white
    // rest.
    EXPECT_EQ(img.pixel(20, 3) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(60, 3) | 0xFF000000u, qRgb(255, 255, 255));
    // A range of 0 must paint an empty bar; the position is still 3, and a share of 0 cannot be
    // worked out.
    bar.SetProgressRange(0);
    EXPECT_EQ(bar.grab().toImage().pixel(20, 3) | 0xFF000000u, qRgb(255, 255, 255));
}

TEST_F(BoardViewTest, SideIconsBesideTheClocks)
{
    view->resize(view->sizeHint());
    const QImage img = view->grab().toImage();
    // Red's icon starts 19 pixels left of its clock, black's 2 pixels right of the other; the
    // samples below are taken relative to the clocks.
    const QRect red = view->m_redClock->geometry(), black = view->m_blackClock->geometry();
    // Inside each icon's disc, away from the white pennant.
    EXPECT_EQ(img.pixel(red.x() - 19 + 4, red.y() + 9) | 0xFF000000u, qRgb(210, 20, 20));
    EXPECT_EQ(img.pixel(black.x() + black.width() + 2 + 4, black.y() + 9) | 0xFF000000u, qRgb(20, 20, 20));
    // The key colour lets the white ground through.
    EXPECT_EQ(img.pixel(red.x() - 19 + 0, red.y()) | 0xFF000000u, qRgb(255, 255, 255));
    // Runs only on request and after the checks, since it changes the background, size and
    // progress of the view.
    if (qEnvironmentVariableIsSet("KOV_BOARD_DUMP")) { // to look at
        img.save(qEnvironmentVariable("KOV_BOARD_DUMP") + QStringLiteral("/view.png"));
        view->SetBoardBackground(1);
        view->SetBoardPieceSize(1);
        view->ShowThinkProgress(0, 10);
        view->m_redProgress->SetProgressPos(4);
        view->resize(view->sizeHint() + QSize(40, 30));
        view->grab().save(qEnvironmentVariable("KOV_BOARD_DUMP") + QStringLiteral("/view-bg2.png"));
    }
}

// Keeps the settings in memory, so a test can plant values and see exactly what the commands write
// back. Nothing is range-checked here; any correction has to come from the code under test.
struct FakeSettings : IBoardSettings {
    std::map<std::string, int> values;
    int ReadBoardSetting(const char* key, int def) const override
    {
        // Looks the key up with find, as operator[] would insert a missing key and does not
        // compile in a const method.
        auto it = values.find(key);
        return it == values.end() ? def : it->second;
    }
    void WriteBoardSetting(const char* key, int value) override { values[key] = value; }
};

TEST_F(BoardViewTest, SettingsCommands)
{
    FakeSettings s;
    s.values = {{"BkIndex", 7}, {"PieceSize", 5}};
    ApplyBoardSettings(*view, s);
    EXPECT_EQ(view->m_cell, 26);
    // Index n uses the tile file numbered n + 1, so the rejected index 7 falls back to 0 and bg1.
    // One corner pixel is enough to tell the tiles apart here.
    EXPECT_EQ(view->m_backgroundImage.pixel(0, 0),
              LoadBoardImage(QStringLiteral(KOV_BIN_DIR "/png/bg/bg1.png")).pixel(0, 0));
    // The planted 5 has been replaced, so applying the settings also stores the corrected size.
    // SetPieceSize further down differs: it stores an unusable 9 as it stands.
    EXPECT_EQ(s.values["PieceSize"], 0);

    OnPieceSize(view.get(), s, 34012);
    EXPECT_EQ(view->m_cell, 54);
    EXPECT_EQ(s.values["PieceSize"], 2);
    EXPECT_TRUE(IsPieceSizeChecked(s, 34012));
    EXPECT_FALSE(IsPieceSizeChecked(s, 34010));
    // Out of range: no skin change, the value is stored all the same.
    SetPieceSize(view.get(), s, 9);
    EXPECT_EQ(view->m_cell, 54);
    EXPECT_EQ(s.values["PieceSize"], 9);
    // Without a view the command changes nothing.
    OnPieceSize(nullptr, s, 34011);
    // 34011 would have stored 1; the old value shows that the command returned before touching the
    // settings.
    EXPECT_EQ(s.values["PieceSize"], 9);

    OnBackground(view.get(), s, 34022);
    EXPECT_EQ(s.values["BkIndex"], 2);
    EXPECT_TRUE(IsBackgroundChecked(s, 34022));
    // Index 2 means bg3. The pixel is kept for the last check, where index 9 finds no tile and the
    // view has to go on showing this one.
    const QRgb bg3 = LoadBoardImage(QStringLiteral(KOV_BIN_DIR "/png/bg/bg3.png")).pixel(0, 0);
    EXPECT_EQ(view->m_backgroundImage.pixel(0, 0), bg3);
    // A missing tile keeps the previous one.
    OnBackground(view.get(), s, 34029);
    EXPECT_EQ(s.values["BkIndex"], 9);
    EXPECT_EQ(view->m_backgroundImage.pixel(0, 0), bg3);
}

TEST(BoardMenu, ItemsAndSeparatorsInOrder)
{
    std::vector<int> ids;
    for (const BoardMenuItem& it : BoardMenuItems()) ids.push_back(it.id);
    // A 0 stands for a separator, so the list fixes the grouping as well as the order. The main
    // window's menu appends further entries after these.
    EXPECT_EQ(ids, (std::vector<int>{32796, 0, 32789, 32790, 32792, 0, 32794, 32795, 0, 57634, 32780, 57637, 32835, 0,
                                     32788, 32878}));
}

TEST(BoardPreviewWnd, DrawsItsOwnPositionOnTheButtonFace)
{
    EnsureApp();
    CBoardPreviewWnd wnd;
    // The preview points at its own board, so filling m_board is all it takes to show a position.
    EXPECT_EQ(wnd.m_pBoard, &wnd.m_board);
    wnd.resize(100, 80);
    const QColor face = wnd.palette().color(QPalette::Button);
    // m_board is empty (no skin yet): the button face only.
    EXPECT_EQ(wnd.grab().toImage().pixel(50, 40) | 0xFF000000u, face.rgb() | 0xFF000000u);
    wnd.LoadBoardSkin(0);
    ASSERT_TRUE(BoardFromFen(wnd.m_board, "4k4/9/9/9/9/9/9/9/9/R3K4 w"));
    // At exactly the board's size, window pixels and board image pixels have the same coordinates,
    // which the comparisons below rely on.
    wnd.resize(wnd.m_boardWidth, wnd.m_boardHeight);
    wnd.m_flipped = true;
    const QImage img = wnd.grab().toImage();
    // Flipped: the rook's corner (top-right) is covered, a0's bottom-left point is bare board.
    const BoardRect rook = PieceBox(wnd.Geometry(), Sq("a0"), true);
    // 12 is half of the 24-pixel piece box, so the sample is the middle of the rook.
    EXPECT_NE(img.pixel(rook.left + 12, rook.top + 12), wnd.m_boardImage.pixel(rook.left + 12, rook.top + 12));
    // The unflipped box of a0 is used only for its place at the bottom left. On the flipped board
    // that point is i9, which is empty in this position.
    const BoardRect bare = PieceBox(wnd.Geometry(), Sq("a0"), false);
    EXPECT_EQ(img.pixel(bare.left + 12, bare.top + 12) | 0xFF000000u,
              wnd.m_boardImage.pixel(bare.left + 12, bare.top + 12) | 0xFF000000u);
}

} // namespace
