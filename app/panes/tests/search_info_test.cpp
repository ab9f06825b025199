// The search-line list: the texts of a row (depth, bound, score, time, the
// line, and the reply in front while pondering), and in the real window with
// the test engine: newest rows on top, the moves column filling the pane, a
// double-click opening the right line on the thinking board also after the
// cap dropped the oldest rows, and "复制" copying exact bytes.
#include "pane_test_support.h"

#include "clipboard_text.h"
#include "codepage.h"
#include "notation.h"
#include "resource_ids.h"
#include "search_info_list.h"
#include "think_board.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

using panetest::FrameTest;

// Feeds the argument to LoadFenMovesText behind a "fen " prefix, so a caller passes either a bare
// FEN or a FEN followed by " moves ..." with ICCS moves. The tests use such boards both as the
// searched position and as the game on the board; the caller owns the result.
std::unique_ptr<CBoardState> Board(const std::string& fenMoves)
{
    auto b = std::make_unique<CBoardState>();
    LoadFenMovesText(*b, "fen " + fenMoves);
    return b;
}

// Makes a report as if the engine had sent it. The searched board gives only its key, which ties
// the report to a position. The moves in pv are not checked against that board, and the list must
// fit the record's pv array.
EngineInfoRecord Record(int depth, int bound, const char* score, double ms, const CBoardState& searched,
                        std::initializer_list<const char*> pv)
{
    EngineInfoRecord r{};
    r.depth = depth;
    r.bound = bound;
    // At most size - 1 bytes are copied; the last byte stays zero from the r{} above, so the score
    // always ends.
    std::strncpy(r.score, score, sizeof r.score - 1);
    r.elapsedMs = ms;
    // pvCount is both the count and the write index; it starts at 0 because r{} cleared it.
    for (const char* m : pv) r.pv[r.pvCount++] = static_cast<std::int32_t>(IccsToMove(m));
    // The key has 64 bits and the record keeps it in two halves: the cast drops the upper 32 bits,
    // the shift below brings them down.
    r.keyLo = static_cast<std::uint32_t>(searched.key);
    r.keyHi = static_cast<std::uint32_t>(searched.key >> 32);
    return r;
}

TEST(SearchInfoRow, TheColumnsOfOneReport)
{
    const auto start = Board(StartFen);
    // Depth is padded to two digits but not cut (5 gives "05", 123 stays). Bounds 0 to 2 have
    // names, others give an empty text. Time is milliseconds as seconds rounded to two places:
    // 1234 gives "1.23", 999 gives "1.00".
    struct Case {
        int depth, bound;
        const char* score;
        double ms;
        const char *depthText, *boundText, *timeText;
    } cases[] = {
        {5, 0, "35", 1234, "05", "Exact", "1.23"},   {12, 1, "-120", 60000, "12", "Lower", "60.00"},
        {123, 2, "mate 3", 5, "123", "Upper", "0.01"}, {0, 3, "0", 0, "00", "", "0.00"},
        {7, -1, "1", 999, "07", "", "1.00"},
    };
    for (const Case& c : cases) {
        // Searched position and game are the same board and there is no reply, so nothing may come
        // before the engine's line.
        const SearchInfoRowTexts t =
            BuildSearchInfoRow(Record(c.depth, c.bound, c.score, c.ms, *start, {"h2e2", "h9g7"}), *start, *start, 0, false);
        EXPECT_EQ(t.depth, c.depthText) << c.depth;
        EXPECT_EQ(t.bound, c.boundText) << c.bound;
        EXPECT_EQ(t.score, c.score);
        EXPECT_EQ(t.time, c.timeText) << c.ms;
        EXPECT_EQ(t.line, "炮二平五 马８进７");
        // Without a reply in front the stored text and the line passed on are the same bytes, and
        // the move to show is the first of the pv.
        EXPECT_EQ(t.stored, t.result.line);
        EXPECT_EQ(t.result.shown, IccsToMove("h2e2"));
    }
}

TEST(SearchInfoRow, WhilePonderingTheRowStartsWithTheExpectedReply)
{
    // Red played h2e2; the engine ponders on black's expected h9g7.
    const auto game = Board(std::string(StartFen) + " moves h2e2");
    // One ply ahead of the game: the engine already searches the position after the expected
    // reply, so the pv starts with a red move.
    const auto searched = Board(std::string(StartFen) + " moves h2e2 h9g7");
    const MoveCode reply = IccsToMove("h9g7");
    const EngineInfoRecord r = Record(4, 0, "20", 10, *searched, {"h0g2", "b9c7"});
    // The temporary vector lives until the end of the full expression, so its data() pointer holds
    // during the call.
    const std::string line = MoveListToText(*searched, std::vector<MoveCode>{IccsToMove("h0g2"), IccsToMove("b9c7")}.data(), 2);

    const SearchInfoRowTexts pondering = BuildSearchInfoRow(r, *searched, *game, reply, true);
    EXPECT_EQ(pondering.line, "马８进７ 马二进三 马２进３");
    // The reply has to be written from the game board, where the horse still stands on h9; the
    // rest is written from the searched board.
    EXPECT_EQ(pondering.stored, MoveListToText(*game, &reply, 1) + " " + line) << "the stored text starts from the game";
    EXPECT_EQ(pondering.result.line, line) << "the frame and a peer get the engine's line only";
    EXPECT_EQ(pondering.result.shown, reply);

    // Not pondering, or the line of the game position itself: plain.
    const SearchInfoRowTexts plain = BuildSearchInfoRow(r, *searched, *game, reply, false);
    EXPECT_EQ(plain.line, "马二进三 马２进３");
    EXPECT_EQ(plain.result.shown, IccsToMove("h0g2"));
    // This record carries the key of the game itself, and its pv already begins with the reply.
    // Putting the reply in front here too would show "马８进７" twice.
    const EngineInfoRecord own = Record(4, 0, "20", 10, *game, {"h9g7"});
    const SearchInfoRowTexts gameLine = BuildSearchInfoRow(own, *game, *game, reply, true);
    EXPECT_EQ(gameLine.line, "马８进７");
    EXPECT_EQ(gameLine.result.shown, IccsToMove("h9g7"));
}

// ------------------------------------------------------------ in the window

class SearchInfoTest : public FrameTest {
protected:
    CSearchInfoList* List() const { return m_frame->m_searchList; }
    QAbstractItemModel* Model() const { return List()->model(); }

    void Show()
    {
        m_frame->Pane(ID_PANE_SEARCH)->show();
        m_frame->Pane(ID_PANE_SEARCH)->raise();
        Pump(10);
    }

    // Moves the current index as well as the selection and drops the earlier one, so exactly one
    // whole row is selected when the copy and double-click handlers are called.
    void SelectRow(int r)
    {
        List()->selectionModel()->setCurrentIndex(Model()->index(r, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The thinking board's rows (column 1) joined by blanks, row 0 left out.
    std::string ThinkRows() const
    {
        // Gives the same form as the line text of a search row, moves with one blank between and
        // none at the ends, so the two can be compared directly.
        std::string s;
        QTableWidget* list = m_frame->m_thinkBoard->MoveList();
        for (int r = 1; r < list->rowCount(); ++r) s += (r > 1 ? " " : "") + list->item(r, 1)->text().toStdString();
        return s;
    }
};

TEST_F(SearchInfoTest, AnAnalysisFillsTheListNewestFirst)
{
    // Reports are sent in rising depth, so depth 2 must end above depth 1. The closing "search"
    // keeps the engine thinking until the analysis is switched off.
    ASSERT_TRUE(Start("go => say info depth 1 score 10 time 100 nodes 1 pv h2e2 | "
                      "say info depth 2 score -20 time 1234 nodes 2 pv h2e2 h9g7 | search"));
    Show();
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    // The two lines, then the test engine's own line of its open search.
    ASSERT_TRUE(WaitFor([&] { return Model()->rowCount() == 3; }));
    // The time column is left empty here because the "time 100" and "time 1234" of the reports are
    // not what the list shows.
    const char* rows[2][5] = {{"02", "Exact", "-20", "", "炮二平五 马８进７"}, {"01", "Exact", "10", "", "炮二平五"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            // Row 0 is the newest line, the one of the open search, so the expected rows start at
            // 1.
            const QString text = Model()->data(Model()->index(r + 1, c)).toString();
            if (c == 3)  // the seconds since the "go" line
                EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9][0-9]$").match(text).hasMatch()) << text.toStdString();
            else
                EXPECT_EQ(text, QString::fromUtf8(rows[r][c])) << r << " " << c;
        }
    const char* titles[] = {"層數", "類型", "分數", "時間", "棋步"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
    // The role may hold a vertical flag too; the mask looks at the horizontal one alone.
    EXPECT_EQ(Model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

    // A new game empties it.
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    // The analysis was switched off just before, so that no late report fills the list again after
    // it was emptied.
    m_frame->SetPosition(StartFen);
    EXPECT_EQ(Model()->rowCount(), 0);
}

TEST_F(SearchInfoTest, TheMovesColumnTakesTheRestOfTheWidth)
{
    ASSERT_TRUE(Start());
    Show();
    // The first four columns: their defaults, or wider where the font needs it.
    int first = 0;
    // This sum is used after each resize below, so the checks also fail if one of the first four
    // columns changes its width.
    for (int c = 0; c < 4; ++c) first += List()->columnWidth(c);
    EXPECT_GE(first, 220);
    List()->resize(600, 200);
    Pump(10);
    EXPECT_EQ(List()->columnWidth(4), List()->viewport()->width() - first);
    List()->resize(300, 200);
    Pump(10);
    EXPECT_EQ(List()->columnWidth(4), List()->viewport()->width() - first);
    // A pane narrower than the first four columns leaves it alone.
    List()->resize(150, 200);
    Pump(10);
    // The last column keeps the width it got at 300. The difference of list and viewport is the
    // part taken by the frame: with 2 for it and 220 for the first four columns, 300 - 2 - 220 =
    // 78.
    EXPECT_EQ(List()->columnWidth(4), 300 - (List()->width() - List()->viewport()->width()) - first);
    EXPECT_FALSE(List()->horizontalHeader()->sectionsClickable());
    EXPECT_FALSE(List()->verticalHeader()->isVisible());
}

TEST_F(SearchInfoTest, ADoubleClickOpensTheRowsLineAlsoAfterTheCapDroppedRows)
{
    ASSERT_TRUE(Start("go => flood 5100 | search"));
    Show();
    m_frame->OnUserMove(IccsToMove("h2e2"));
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    CSearchInfoModel& info = m_frame->m_searchInfo;
    // The row count alone is not enough: it stays at the cap while reports still come in. The
    // change count shows that all 5100 and the line of the open search have arrived.
    ASSERT_TRUE(WaitFor([&] { return info.ChangeCount() >= 5100 + 1 && info.Count() == CSearchInfoModel::kMaxRows; }, 20000))
        << info.Count();
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));  // stop: no more rows
    Pump(20);
    ASSERT_EQ(Model()->rowCount(), CSearchInfoModel::kMaxRows);
    for (int r : {0, 2, 4999}) {
        SCOPED_TRACE(r);
        // The stored text is in the notation's code page and the row is in UTF-8. If the cap
        // dropped a row without its stored line, the two would be shifted against each other here.
        EXPECT_EQ(NotationUtf8(info.LineText(r)), info.Row(r).line) << "rows and stored lines stay one to one";
        SelectRow(r);
        const QRect cell = List()->visualRect(Model()->index(r, 4));
        // Row 0 goes through real mouse events, which also tests that the view is connected to the
        // handler. The other rows call the handler directly and rely on the selection made above.
        if (r == 0) {
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            List()->SearchInfoOnDblClk();
        }
        ASSERT_NE(m_frame->m_thinkBoard, nullptr);
        EXPECT_TRUE(m_frame->m_thinkBoard->isVisible());
        EXPECT_EQ(m_frame->m_thinkBoard->windowTitle(), QString::fromUtf8("思考細節"));
        EXPECT_EQ(ThinkRows(), info.Row(r).line);
        // Row 0 of the thinking board is the position before the first move, hence one row more
        // than moves.
        EXPECT_EQ(m_frame->m_thinkBoard->LineBoard().moveCount, m_frame->m_thinkBoard->MoveList()->rowCount() - 1);
    }
}

TEST_F(SearchInfoTest, CopyPutsTheFenTagAndTheLineAsBytes)
{
    ASSERT_TRUE(Start("go => say info depth 3 score 5 time 1 nodes 1 pv h9g7 h0g2 | search"));
    Show();
    // The reported line begins with a black move, so red has to move first.
    m_frame->OnUserMove(IccsToMove("h2e2"));
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    // The line, then the test engine's own line of its open search.
    ASSERT_TRUE(WaitFor([&] { return Model()->rowCount() == 2; }));
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));

    // Nothing selected: the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText("before");
    List()->SearchInfoOnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    List()->SearchInfoOnDblClk();
    EXPECT_TRUE(m_frame->m_thinkBoard == nullptr || !m_frame->m_thinkBoard->isVisible());

    // Row 0 belongs to the open search; the reported line with depth 3 is below it.
    ASSERT_EQ(Model()->data(Model()->index(1, 0)).toString(), "03");
    SelectRow(1);
    // Stays false if the menu never appears, so the check after the call catches that case too.
    bool enabled = false;
    // Both timers are set before the menu is opened, so that they can act on it while the call
    // below is still busy with it.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // A failed ASSERT leaves only this lambda, not the test; the menu then stays open until
        // the second timer closes it.
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* copy = menu->actions().first();
        EXPECT_EQ(copy->text(), QString::fromUtf8("复制"));
        enabled = copy->isEnabled();
        // Return triggers the active action of a menu, so the entry has to be made active first.
        menu->setActiveAction(copy);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    List()->SearchInfoOnContextMenu(List()->mapToGlobal(QPoint(10, 30)));
    Pump(20);
    EXPECT_TRUE(enabled) << "the list answers for its own copy";
    const std::string fen = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b";
    ASSERT_EQ(BoardToFen(m_frame->m_game), fen);
    // The line follows the closing bracket of the tag directly, without a blank or line break. The
    // comparison is made on GBK bytes, not on decoded text.
    const std::string expected = "[FEN \"" + fen + "\"]" + ToCodePage(QString::fromUtf8("马８进７ 马二进三"), CP_GBK);
    EXPECT_EQ(GetClipboardBytes(CP_GBK), expected);
}

} // namespace
