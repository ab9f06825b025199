// The thinking board: how a line text is read (the FEN and moves parts, the
// coordinate notation, bad tokens), its rows and numbering, which row is
// selected, the last-move mark on the small board, tracking through the
// engine (the test engine's log), copying, and its place and visibility.
#include "pane_test_support.h"

#include "offscreen_screens.h"

#include "board_view.h"
#include "clipboard_text.h"
#include "codepage.h"
#include "notation.h"
#include "resource_ids.h"
#include "think_board.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace {

using panetest::FrameTest;

// Keeps the expected moves readable as ICCS text where a check compares move codes.
MoveCode M(const char* iccs) { return IccsToMove(iccs); }

// Reads the moves back from the board's history, so it shows what was really made and not what the
// text asked for: a refused move and those after it are simply absent. A board without moves gives
// an empty string.
std::string Moves(const CBoardState& b)
{
    std::string s;
    for (int i = 0; i < b.moveCount; ++i)
        s += (i ? " " : "") + MoveToIccs(MakeMoveCode(b.history[i].src, b.history[i].dst));
    return s;
}

TEST(LoadFenMovesText, ReadsTheFenAndTheMovesUpToTheFirstBadOne)
{
    const std::string fen = StartFen;
    struct Case {
        std::string text;
        std::string moves;
    } cases[] = {
        {"fen " + fen + " moves h2e2 h9g7", "h2e2 h9g7"},
        {"fen " + fen + " moves h2e2  h9g7 ", "h2e2 h9g7"},
        {"fen " + fen, ""},
        {"fen " + fen + " moves ", ""},
        {"fen " + fen + " moves h2e2 zz99 h9g7", "h2e2"},     // no ICCS move: the line ends
        {"fen " + fen + " moves h2e2 e5e6 h9g7", "h2e2"},     // from an empty square: refused, the line ends
        {"fen " + fen + " moves h2e2 h9", "h2e2"},            // a cut token
        {"fen " + fen + " moves h2e2 a0a5", "h2e2 a0a5"},     // misplaced but made: unchecked
    };
    for (const Case& c : cases) {
        // A new board for each case, so no position or move of an earlier text can make a later
        // one pass.
        auto b = std::make_unique<CBoardState>();
        LoadFenMovesText(*b, c.text);
        EXPECT_EQ(Moves(*b), c.moves) << c.text;
    }
    // Without "fen " the board keeps its position and the moves go on from it.
    auto b = std::make_unique<CBoardState>();
    // The first text leaves h2e2 in the history. The second has no "fen " and must add to it, so
    // both moves are expected afterwards.
    LoadFenMovesText(*b, "fen " + fen + " moves h2e2");
    LoadFenMovesText(*b, "moves h9g7");
    EXPECT_EQ(Moves(*b), "h2e2 h9g7");
    // Texts are read up to 10239 characters.
    std::string longText = "fen " + fen + " moves";
    while (longText.size() < 12000) longText += " h0g2 h9g7 g2h0 g7h9";
    // Both horses go out and come back, so the four moves can be repeated without end. The text
    // ends past the read limit on purpose.
    auto l = std::make_unique<CBoardState>();
    LoadFenMovesText(*l, longText);
    // Each move takes 5 characters with its blank; "fen " takes 4 and " moves" 6. The division
    // drops a move cut by the limit: a FEN of 60 characters leaves 10169, which is 2033 moves and
    // 4 characters of a cut one.
    EXPECT_EQ(l->moveCount, static_cast<int>((10239 - (4 + fen.size() + 6)) / 5));
}

class ThinkBoardTest : public FrameTest {
protected:
    // Read from the frame at each call, because the board may not exist before the first command
    // that shows it.
    CThinkBoardDlg* Board() const { return m_frame->m_thinkBoard; }
    // Goes through Board() without a check, so a test has to bring up the thinking board before it
    // uses this or Column().
    QTableWidget* List() const { return Board()->MoveList(); }

    // Takes the texts with row 0 included. Each cell asked for must have an item, since item()
    // gives null for an empty one.
    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> texts;
        for (int r = 0; r < List()->rowCount(); ++r) texts.push_back(List()->item(r, c)->text().toStdString());
        return texts;
    }

    // Shows a line with an empty title. lo and hi are the halves of the position key that picks
    // the row; both zero means no key, and then the LocateMode setting decides.
    void Line(const std::string& text, std::uint32_t lo = 0, std::uint32_t hi = 0)
    {
        m_frame->ShowThinkBoard(QString(), text, lo, hi);
    }

    // The small board as drawn now.
    QImage Picture() const
    {
        // Same size and format as the pictures drawn for comparison, so that they can be compared
        // whole or pixel by pixel.
        QImage img(Board()->size(), QImage::Format_RGB32);
        QPainter dc(&img);
        Board()->DrawSmallBoard(dc);
        return img;
    }
};

TEST_F(ThinkBoardTest, TheLineTextIsSplitAtMoves)
{
    ASSERT_TRUE(Start());
    const std::string fen = StartFen;
    // The position after h2e2 with black to move, for a line that starts with a black move.
    const std::string after = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b";
    const std::string line = ToCodePage(QString::fromUtf8("炮二平五 马８进７"), CP_GBK);
    // rows counts the start row too, so a text without readable moves still gives 1.
    struct Case {
        std::string text;
        int rows;
        std::string moves;
    } cases[] = {
        {fen, 1, ""},                                   // a FEN alone
        {fen + " moves " + line, 3, "h2e2 h9g7"},
        {fen + " moves", 1, ""},                        // "moves" at the very end: no moves part
        {fen + " moves ", 1, ""},
        {after + " moves " + ToCodePage(QString::fromUtf8("马８进７"), CP_GBK), 2, "h9g7"},
        {"moves " + line, 1, ""},                       // "moves" at the start belongs to the FEN
        {fen + " moves " + ToCodePage(QString::fromUtf8("炮二平五 什么 马８进７"), CP_GBK), 2, "h2e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same window is used for all cases, so each text must fully replace the rows and
        // moves of the one before.
        Line(c.text);
        EXPECT_EQ(List()->rowCount(), c.rows);
        EXPECT_EQ(Moves(Board()->LineBoard()), c.moves);
        EXPECT_EQ(List()->item(0, 1)->text(), "----");
    }
    // An empty text: no rows.
    Line("");
    EXPECT_EQ(List()->rowCount(), 0);
}

TEST_F(ThinkBoardTest, CoordinateLinesOfTheEnglishLanguage)
{
    ASSERT_TRUE(Start());
    // The notation's code page is shared by the whole program, so it is kept here and put back
    // before the checks.
    const int cp = NotationCodePage();
    SetNotationCodePage(0);
    // The blank and the line end after the last move must not become a third row.
    Line(std::string(StartFen) + " moves H2-E2 H9-G7 \r\n");
    // Moves and row texts are both taken while coordinate notation is still on.
    const std::string moves = Moves(Board()->LineBoard());
    const std::vector<std::string> texts = Column(1);
    SetNotationCodePage(cp);
    EXPECT_EQ(moves, "h2e2 h9g7");
    EXPECT_EQ(texts, (std::vector<std::string>{"----", "H2-E2", "H9-G7"}));
}

TEST_F(ThinkBoardTest, AGameGetsOneNumberedRowAMoveAndTheCurrentPlySelected)
{
    ASSERT_TRUE(Start());
    m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7 h0g2").c_str());
    ASSERT_TRUE(m_frame->OnCommand(ID_SMALL_BOARD));
    ASSERT_NE(Board(), nullptr);
    EXPECT_TRUE(Board()->isVisible());
    EXPECT_EQ(Board()->windowTitle(), QString::fromUtf8("棋步信息"));
    // Only red's rows carry a number: rows 1 and 3 are moves 01 and 02, while black's answer in
    // row 2 stays empty.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"", "01", "", "02"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"----", "炮二平五", "马８进７", "马二进三"}));
    // The move code lies in the item's user data, so a row's move need not be read back from its
    // text.
    EXPECT_EQ(List()->item(2, 0)->data(Qt::UserRole).toUInt(), M("h9g7")) << "each row keeps its move";
    EXPECT_EQ(Board()->SelectedRow(), 3) << "the key of the current position";
    EXPECT_EQ(Board()->m_lastMoveMark, M("h0g2"));

    // A key in the middle of the game selects its row and shows it.
    m_frame->GotoPly(1);
    ASSERT_TRUE(m_frame->OnCommand(ID_SMALL_BOARD));
    EXPECT_EQ(Board()->SelectedRow(), 1);
    EXPECT_EQ(Board()->ShownBoard().key, m_frame->m_game.key);
    EXPECT_EQ(Board()->m_lastMoveMark, M("h2e2"));
    EXPECT_EQ(Board()->LineBoard().moveCount, 1) << "the game as it stands";
}

TEST_F(ThinkBoardTest, LocateModeChoosesTheRowOfALineWithoutKey)
{
    ASSERT_TRUE(Start());
    const std::string text = std::string(StartFen) + " moves " + ToCodePage(QString::fromUtf8("炮二平五 马８进７"), CP_GBK);
    Line(text);
    // Two moves give rows 0 to 2, so the last row is 2.
    EXPECT_EQ(Board()->SelectedRow(), 2) << "by default the last row";
    EXPECT_EQ(Board()->m_lastMoveMark, M("h9g7"));
    // Changed while the window is up: the next line shown must already follow it, without a new
    // start.
    WriteProfileInt("SETTINGS", "LocateMode", 0);
    Line(text);
    EXPECT_EQ(Board()->SelectedRow(), 0);
    EXPECT_EQ(Board()->m_lastMoveMark, 0);
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);
    EXPECT_EQ(Board()->ShownBoard().key, start->key) << "the start of the line";
    // The default of -1 differs from the written 0, so a removed entry would show as well.
    EXPECT_EQ(GetProfileInt("SETTINGS", "LocateMode", -1), 0) << "read, never written";
}

TEST_F(ThinkBoardTest, EachRowShowsItsPositionWithItsMoveMarked)
{
    ASSERT_TRUE(Start());
    m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7 h0g2 i9h9 i0h0").c_str());
    ASSERT_TRUE(m_frame->OnCommand(ID_SMALL_BOARD));
    ASSERT_EQ(Board()->SelectedRow(), 5);
    Board()->resize(Board()->size());
    // Row 0: the start position without a mark, the same picture as a
    // drawer of the start position makes.
    List()->selectRow(0);
    EXPECT_EQ(Board()->m_lastMoveMark, 0) << "going back to row 0 removes the mark";
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);
    // A second drawer with the same skin but no last move set gives the reference pictures.
    CBoardDrawer plain;
    plain.LoadBoardSkin(0);
    // The drawer only points at this board, so moves made on it later show in the next painting
    // without setting it again.
    plain.m_pBoard = start.get();
    QImage expected(Board()->size(), QImage::Format_RGB32);
    {
        // The painter has its own block so that it has finished with the image before the image is
        // compared.
        QPainter dc(&expected);
        // The area and background colour have to be those of the window, or pixels outside the
        // board would differ.
        plain.PaintBoard(dc, QRect(QPoint(0, 0), Board()->size()), Board()->palette().color(QPalette::Button));
    }
    const QImage row0 = Picture();
    EXPECT_EQ(row0, expected);
    // Each next row: the position after its move, drawn as the plain drawer
    // draws it but for the marks on exactly the move's two squares.
    const char* moves[] = {"h2e2", "h9g7", "h0g2", "i9h9", "i0h0"};
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        List()->selectRow(r);
        const MoveCode move = M(moves[r - 1]);
        EXPECT_EQ(Board()->m_lastMoveMark, move);
        // The reference board moves on by one move each round, so the rows have to be visited in
        // rising order.
        BoardMakeMove(*start, move);
        const QImage now = Picture();
        QImage unmarked(now.size(), QImage::Format_RGB32);
        {
            QPainter dc(&unmarked);
            plain.PaintBoard(dc, QRect(QPoint(0, 0), now.size()), Board()->palette().color(QPalette::Button));
        }
        const BoardGeometry g = Board()->Geometry();
        const BoardRect a = MarkBox(g, MoveSrc(move), false), b = MarkBox(g, MoveDst(move), false);
        // The corner brackets' pen reaches a little past the boxes.
        const QRect boxes[2] = {QRect(QPoint(a.left, a.top), QPoint(a.right, a.bottom)).adjusted(-3, -3, 3, 3),
                                QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)).adjusted(-3, -3, 3, 3)};
        // Changed pixels are counted by place: some are needed in each of the two boxes and none
        // may lie elsewhere, which would mean a wrong piece or a mark left from another row.
        int inside[2] = {0, 0}, outside = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                if (now.pixel(x, y) == unmarked.pixel(x, y)) continue;
                // The widened boxes of neighbouring squares, as in i9h9, can overlap; a pixel in
                // both counts for the source square.
                if (boxes[0].contains(x, y)) ++inside[0];
                else if (boxes[1].contains(x, y)) ++inside[1];
                else ++outside;
            }
        EXPECT_GT(inside[0], 0);
        EXPECT_GT(inside[1], 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(ThinkBoardTest, F7ShowsThePositionAloneUnlessTheBoardIsUp)
{
    ASSERT_TRUE(Start());
    m_frame->SetPosition((std::string(StartFen) + " moves h2e2").c_str());
    ASSERT_TRUE(m_frame->OnCommand(ID_THINK_BOARD));
    ASSERT_NE(Board(), nullptr);
    EXPECT_TRUE(Board()->isVisible());
    // One move has been played, yet there is only the start row: this command takes the current
    // position as the start of a line without moves.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"----"}));
    EXPECT_EQ(Board()->SelectedRow(), 0);
    EXPECT_EQ(Board()->ShownBoard().key, m_frame->m_game.key);
    EXPECT_EQ(Board()->width(), 418);
    EXPECT_EQ(Board()->height(), 318);
    EXPECT_FALSE(Board()->CopyButton()->isDefault());
    EXPECT_EQ(Board()->CopyButton()->text(), QString::fromUtf8("複製"));
    EXPECT_EQ(Board()->TrackBox()->text(), QString::fromUtf8("跟踪"));

    // Up already: F7 leaves it alone.
    Line(std::string(StartFen) + " moves " + ToCodePage(QString::fromUtf8("炮二平五"), CP_GBK));
    // Loading the position again would leave one row; the two rows expected next show that the
    // line was kept.
    ASSERT_TRUE(m_frame->OnCommand(ID_THINK_BOARD));
    EXPECT_EQ(List()->rowCount(), 2);
    // Esc hides it; F7 shows it again.
    QTest::keyClick(Board(), Qt::Key_Escape);
    EXPECT_FALSE(Board()->isVisible());
    ASSERT_TRUE(m_frame->OnCommand(ID_THINK_BOARD));
    EXPECT_TRUE(Board()->isVisible());
    // After hiding, the line is gone and the game position is loaded anew.
    EXPECT_EQ(List()->rowCount(), 1);
}

TEST_F(ThinkBoardTest, ItOpensWhereItWasLastMoved)
{
    // Written before the start, so that the window finds them when it first opens.
    WriteProfileInt("SETTINGS", "sb_x", 140);
    WriteProfileInt("SETTINGS", "sb_y", 90);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_frame->OnCommand(ID_THINK_BOARD));
    EXPECT_EQ(Board()->pos(), QPoint(140, 90));
    Board()->move(210, 170);
    Pump(10);
    // The new place is in the settings soon after the move, without closing the window.
    EXPECT_EQ(GetProfileInt("SETTINGS", "sb_x", 0), 210);
    EXPECT_EQ(GetProfileInt("SETTINGS", "sb_y", 0), 170);
    // Moved while hidden: not written.
    Board()->hide();
    Board()->move(20, 30);
    Pump(10);
    // Still the place from before hiding, not the 20 of the hidden move.
    EXPECT_EQ(GetProfileInt("SETTINGS", "sb_x", 0), 210);
}

// A place saved on a larger screen, or nonsense, brings it up wholly on the
// screen, frame included; a place on the screen is kept as it was.
TEST_F(ThinkBoardTest, ASavedPlaceOffTheScreenBringsItUpWhollyOnIt)
{
    const QRect screen(0, 0, 1024, 768);
    // The screen is replaced for the life of this object, which makes the expected places
    // independent of the machine.
    ScopedOffscreenScreens screens({screen});
    ASSERT_TRUE(screens.Changed());
    // The corner case has zeros as places because its values depend on the window's size. The last
    // y is written as a subtraction because 2147483648 does not fit an int, so its negative cannot
    // be written directly.
    struct Case {
        const char* what;
        int x, y;
        bool kept;
        bool corner;  // the board alone just fits in the bottom right corner, its frame does not
    } cases[] = {
        {"on the screen", 140, 90, true, false},
        {"at the top left corner", 0, 0, true, false},
        {"frame over the bottom right corner", 0, 0, false, true},
        {"off to the right", 1500, 90, false, false},
        {"below", 140, 1000, false, false},
        {"at negative places", -900, -700, false, false},
        {"nonsense", 2147483647, -2147483647 - 1, false, false},
    };
    // Invalid until a first case has run, so the corner case must not come first in the table.
    QSize size;  // the board's, from the first start
    // Taken by value, since the corner case fills in its own x and y.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        if (c.corner) {
            ASSERT_TRUE(size.isValid());
            // With a board of 418 x 318 this gives 606 and 450: the board alone ends exactly at
            // the screen's edges, and only the frame makes it too large for that place.
            c.x = screen.width() - size.width();
            c.y = screen.height() - size.height();
        }
        WriteProfileInt("SETTINGS", "sb_x", c.x);
        WriteProfileInt("SETTINGS", "sb_y", c.y);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(m_frame->OnCommand(ID_THINK_BOARD));
        // The size of the frame is known only after the window is really on the screen, so the
        // geometry is read after that.
        ASSERT_TRUE(WaitFor([&] { return Board()->windowHandle() && Board()->windowHandle()->isExposed(); }));
        Pump(20);
        size = Board()->size();
        const QRect outer = Board()->frameGeometry();
        EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        // Without a frame the corner case would fit and test nothing, so the frame itself is
        // checked.
        EXPECT_GT(outer.height(), Board()->height()) << "a frame round it";
        if (c.kept) {
            EXPECT_EQ(Board()->pos(), QPoint(c.x, c.y));
            // A place that was good must also stay unchanged in the settings; opening the window
            // must not write a corrected one.
            EXPECT_EQ(GetProfileInt("SETTINGS", "sb_x", 0), c.x);
            EXPECT_EQ(GetProfileInt("SETTINGS", "sb_y", 0), c.y);
        }
        // Each case needs a fresh start with its own settings. The frame is deleted before m_app
        // is reset, and the pointer is cleared so that the deleted frame is not used again.
        m_frame->close();
        delete m_frame;
        m_frame = nullptr;
        m_app.reset();
    }
}

TEST_F(ThinkBoardTest, CopyPutsTheShownFen)
{
    ASSERT_TRUE(Start());
    m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7").c_str());
    ASSERT_TRUE(m_frame->OnCommand(ID_SMALL_BOARD));
    // The game stands after two moves but row 1 is selected, so the copied FEN must be that of the
    // row, with black to move.
    List()->selectRow(1);
    QTest::mouseClick(Board()->CopyButton(), Qt::LeftButton);
    EXPECT_EQ(GetClipboardBytes(CP_GBK), "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b");
}

TEST_F(ThinkBoardTest, TrackingAsksTheIdleEngineForEachShownPosition)
{
    ASSERT_TRUE(Start("go => search"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_engine.m_bRunning != 0; }));
    m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7").c_str());
    ASSERT_TRUE(m_frame->OnCommand(ID_SMALL_BOARD));
    Pump(50);
    // Noted before tracking starts, to compare with after the questions: asking about other
    // positions must leave the engine's own game as it was.
    const std::string engineFen = BoardToFen(m_frame->m_engine.m_engineBoard);
    // Lines sent during the start are skipped, so only those caused by tracking are compared.
    const std::size_t before = EngineLines().size();
    QTest::mouseClick(Board()->TrackBox(), Qt::LeftButton);
    ASSERT_TRUE(Board()->m_bTrack);
    List()->selectRow(1);
    // Two positions with two lines each, "fen" and "score". Switching tracking on asks at once for
    // the selected last row; choosing row 1 asks for the second.
    ASSERT_TRUE(WaitFor([&] { return EngineLines().size() >= before + 4; }));
    const std::vector<std::string> all = EngineLines();
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    const std::string atEnd = "rnbakab1r/9/1c4nc1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR w";
    const std::string afterOne = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b";
    EXPECT_EQ(sent, (std::vector<std::string>{"fen " + atEnd, "score", "fen " + afterOne, "score"}));
    EXPECT_EQ(BoardToFen(m_frame->m_engine.m_engineBoard), engineFen) << "the engine's game is put back";

    // While the engine thinks nothing is sent.
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    ASSERT_TRUE(WaitFor([&] { return m_frame->IsEngineThinking(); }));
    // Waits until the go command is the last line in the log; otherwise a line still on its way
    // could be taken for one caused by the row change.
    ASSERT_TRUE(WaitFor([&] { return !EngineLines().empty() && EngineLines().back() == "go infinite"; }));
    const std::size_t thinking = EngineLines().size();
    List()->selectRow(0);
    // Nothing is expected, so there is no event to wait for; the pause gives a wrongly sent line
    // time to reach the log.
    Pump(100);
    EXPECT_EQ(EngineLines().size(), thinking);
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
}

TEST_F(ThinkBoardTest, ALongLineListsItsFirst1024Moves)
{
    ASSERT_TRUE(Start());
    std::string iccs;
    for (int i = 0; i < 300; ++i) iccs += " h0g2 h9g7 g2h0 g7h9";
    auto game = std::make_unique<CBoardState>();
    LoadFenMovesText(*game, "fen " + std::string(StartFen) + " moves" + iccs);
    // Makes sure the whole text was read: 1200 moves of 5 characters are 6000, below the limit for
    // a text. A shorter game would not test the cap properly.
    ASSERT_EQ(game->moveCount, 1200);
    m_frame->ShowSmallBoard(QString(), game.get(), 0, 0);
    // The cap counts moves, and the start row comes on top of it.
    EXPECT_EQ(List()->rowCount(), CThinkBoardDlg::kMaxRows + 1);
    // Only the list is cut; the board behind it keeps the complete line.
    EXPECT_EQ(Board()->LineBoard().moveCount, 1200);
}

TEST_F(ThinkBoardTest, AFrameDeletedWhileShownTakesItsPanesDown)
{
    ASSERT_TRUE(Start());
    m_frame->show();
    // All four panes and the thinking board are up, so that the deletion meets visible children
    // and not only hidden ones.
    for (int id : {ID_PANE_RECORD, ID_PANE_ENGINE, ID_PANE_SEARCH, ID_PANE_BOOK}) m_frame->Pane(id)->show();
    m_frame->OnThinkBoard();
    Pump(20);
    ASSERT_TRUE(m_frame->isVisible());
    // No crash: the docks no longer reach the frame while Qt deletes them.
    delete std::exchange(m_frame, nullptr);
    // Events still queued for the deleted windows would show up here.
    Pump(20);
    // The global access to the frame must give null afterwards, not a pointer to the deleted one.
    EXPECT_EQ(MainFrame(), nullptr);
}

} // namespace
