// The record pane and its score chart: the chart's pixels for the scores a
// game carries (also broken ones from files), clicks in the chart, the row
// colours, the layout, and the table in the real window (selection shared
// with the record model, double-click, menu, keys).
#include "frame_test_support.h"
#include "pane_test_support.h"

#include "list_table_model.h"
#include "pane_commands.h"
#include "record_pane.h"
#include "resource_ids.h"
#include "score_chart.h"
#include "think_board.h"

#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

using panetest::FrameTest;

// A record of the given score texts (column 2) and, when given, review scores (column 6).
void Fill(CRecordModel& m, const std::vector<std::string>& scores, const std::vector<std::string>& reviews = {})
{
    m.DeleteAll();
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const int r = m.InsertRow(static_cast<int>(i), i % 2 ? "" : std::to_string(i / 2 + 1) + ".");
        m.SetText(r, 1, "m");
        m.SetText(r, 2, scores[i]);
        m.SetText(r, 6, i < reviews.size() ? reviews[i] : "?");
    }
}

QImage Draw(const CRecordModel& m, int w, int h)
{
    apptest::EnsureApp();
    CChartWnd chart(m);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter dc(&img);
    chart.DrawScoreChart(dc, img.size());
    return img;
}

const QRgb kWhite = qRgb(255, 255, 255), kGrid = qRgb(228, 228, 228), kMiddle = qRgb(128, 128, 128),
           kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

int CountColour(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
    return n;
}

TEST(ScoreChart, ScoreTextsAsValues)
{
    // A number is red's already, whoever was to move; a mate speaks for the
    // side to move (1: black).
    struct Case {
        const char* text;
        double red, black;
    } cases[] = {
        {"35", 350, 350}, {"-120", -1200, -1200}, {"0", 0, 0}, {"  12.5x", 125, 125}, {"+7", 70, 70}, {"abc", 0, 0},
        {"", 0, 0}, {"Mate 3", 990, -990}, {"-Mate 3", -990, 990}, {"mate 3", 990, -990}, {"MATE", 990, -990},
        {"mate -3", -990, 990}, {"-mate 2", -990, 990}, {"1e999", 1000000, 1000000}, {"-1e999", -1000000, -1000000},
        {"1e-999", 0, 0}, {"nan", 0, 0}, {"-nan", 0, 0}, {"inf", 1000000, 1000000}, {"99999999", 1000000, 1000000},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ChartScoreValue(c.text, 0), c.red) << c.text;
        EXPECT_DOUBLE_EQ(ChartScoreValue(c.text, 1), c.black) << c.text;
    }
    EXPECT_EQ(ChartStep(420, 10), 20);
    EXPECT_EQ(ChartStep(300, 400), 1) << "0 becomes 1";
    EXPECT_EQ(ChartStep(10, 0), 1) << "narrower than the margin";
}

TEST(ScoreChart, AnEmptyRecordShowsTheGridAndTheMiddleLineOnly)
{
    CRecordModel m;
    const QImage img = Draw(m, 300, 98);
    const int mid = 49;
    for (int y = 0; y < 98; ++y) {
        const bool grid = y != mid && (mid - y) % 10 == 0;
        EXPECT_EQ(img.pixel(150, y), y == mid ? kMiddle : grid ? kGrid : kWhite) << y;
    }
    EXPECT_EQ(CountColour(img, kGrid), 8 * 300) << "of the 38 grid lines only 8 fall inside 98 pixels";
    EXPECT_EQ(CountColour(img, kRed) + CountColour(img, kBlue), 0);
}

TEST(ScoreChart, PointsStandOneStepApartFromTheLeft)
{
    CRecordModel m;
    Fill(m, std::vector<std::string>(10, "0"));
    const QImage img = Draw(m, 420, 98);
    // The line along the middle up to the last point; as with every line, its
    // end pixel is left out.
    for (int x = 0; x < 200; ++x) EXPECT_EQ(img.pixel(x, 49), kRed) << x;
    EXPECT_EQ(img.pixel(200, 49), kMiddle) << "the rest of the width stays empty";
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(img.pixel(20 * k, 5), kGrid) << "one vertical line a row";
    EXPECT_EQ(img.pixel(220, 5), kWhite);

    Fill(m, std::vector<std::string>(400, "0"));
    const QImage dense = Draw(m, 300, 98);
    EXPECT_EQ(dense.pixel(299, 49), kRed) << "1 pixel apart, the points past the width clipped";
    EXPECT_EQ(dense.pixel(150, 10), kGrid);
}

TEST(ScoreChart, ScoresMatesAndBrokenTextsStandAtTheirHeights)
{
    const int mid = 49;
    struct Case {
        const char* score;
        const char* review;
        int y;  // -1: the point is outside the chart
    } cases[] = {
        {"35", "?", 45}, {"-120", "?", 61}, {"Mate 1", "?", 39}, {"-Mate 1", "?", 58}, {"mate 5", "?", 39},
        {"mate -5", "?", 58}, {"?", "200", 29}, {"nan", "?", 49}, {"1e999", "?", -1}, {"-1e999", "?", -1},
        {"600", "?", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // Two rows of the same score: the second line starts at the first point.
        CRecordModel m;
        Fill(m, {c.score, c.score}, {c.review, c.review});
        const QImage img = Draw(m, 420, 98);
        if (c.y >= 0) {
            EXPECT_EQ(img.pixel(20, c.y), kRed);
            EXPECT_EQ(ChartY(mid, ChartScoreValue(std::string(c.score) == "?" ? c.review : c.score, 0)), c.y);
        } else {
            // Far outside: drawn and clipped, the line leaves through the edge.
            EXPECT_GT(CountColour(img, kRed), 0);
            EXPECT_NE(img.pixel(20, 0), kRed);
        }
    }
    // "?" in both columns: no point, the line runs straight on.
    CRecordModel m;
    Fill(m, {"100", "?", "100"}, {"?", "?", "?"});
    const QImage img = Draw(m, 420, 98);
    EXPECT_EQ(img.pixel(40, 39), kRed);
    EXPECT_NE(img.pixel(40, 49), kRed);
}

// The record keeps a mate as the engine's text; the chart turns it to red's
// side by the side that was to move, row by row, like every other score.
TEST(ScoreChart, MatesStandForTheSideThatWasToMove)
{
    struct Case {
        const char* score;
        int side;  // to move when the score was given
        int y;
    } cases[] = {
        {"mate -1", 0, 58}, {"mate 1", 1, 58}, {"Mate 2", 1, 58}, {"-Mate 2", 1, 39}, {"mate -3", 1, 39},
        {"Mate 2", 0, 39}, {"-120", 1, 61}, {"35", 1, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.score) + " side " + std::to_string(c.side));
        // Two rows of the same score: the second line starts at the first point.
        CRecordModel m;
        Fill(m, {c.score, c.score});
        for (int r = 0; r < 2; ++r) m.SetScoreSide(r, c.side);
        const QImage img = Draw(m, 420, 98);
        EXPECT_EQ(img.pixel(20, c.y), kRed);
        EXPECT_EQ(m.Text(0, 2), c.score) << "the record keeps the engine's text";
    }
}

TEST(ScoreChart, TheSelectedRowIsMarkedInBlue)
{
    CRecordModel m;
    Fill(m, {"0", "0", "0", "0"});
    m.Select(2);
    const QImage img = Draw(m, 420, 98);
    for (int y : {0, 30, 49, 97}) EXPECT_EQ(img.pixel(60, y), kBlue) << y;
    EXPECT_EQ(CountColour(img, kBlue), 98);
}

TEST(ScoreChart, AClickChoosesTheRowWhosePointIsToItsRight)
{
    apptest::EnsureApp();
    CRecordModel m;
    Fill(m, {"0", "0", "0"});
    CChartWnd chart(m);
    chart.resize(420, 98);
    std::vector<int> rows;
    bool computer = false;
    chart.gotoRow = [&](int r) { rows.push_back(r); };
    chart.computerPlays = [&] { return computer; };
    for (int x : {5, 19, 20, 59, 60, 400}) chart.OnChartClick(x, 10);
    EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 2}));
    computer = true;
    chart.OnChartClick(5, 10);
    EXPECT_EQ(rows.size(), 4u) << "ignored while the computer plays";
    m.DeleteAll();
    computer = false;
    chart.OnChartClick(5, 10);
    EXPECT_EQ(rows.size(), 4u) << "an empty record";
}

TEST(RecordPane, RowColoursFollowTheReview)
{
    CRecordModel m;
    const int r = m.InsertRow(0, "1.");
    struct Case {
        const char* move;
        const char* review;
        bool marked;
    } cases[] = {
        {"炮二平五", "?", false}, {"炮二平五", "炮二平五", false}, {"炮二平五", "馬二進三", true},
        {"炮二平五", "", true},  // rebuilt rows without comments
        {"?", "馬二進三", false},
    };
    for (const Case& c : cases) {
        m.SetText(r, 1, c.move);
        m.SetText(r, 5, c.review);
        for (int col = 0; col < kRecordColumns; ++col) {
            const QColor expected = c.marked ? QColor(221, 237, 245) : col <= 4 ? QColor(Qt::white) : QColor(244, 244, 244);
            EXPECT_EQ(RecordCellBackground(m, r, col), expected) << c.move << " " << c.review << " " << col;
        }
    }
}

// ------------------------------------------------------------ in the window

class RecordPaneTest : public FrameTest {
protected:
    CMoveRecordDlg* Pane() const { return m_frame->m_recordPane; }
    QTableView* List() const { return Pane()->RecordList(); }

    // A game of four moves; the board at its end.
    void FourMoves()
    {
        m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7 h0g2 b9c7").c_str());
        Pump(20);
        ASSERT_EQ(m_frame->m_recordModel.Count(), 4);
    }

    // Runs the pane's context menu and chooses id; returns the items' states.
    std::map<int, bool> ChooseFromMenu(int id)
    {
        std::map<int, bool> enabled;
        apptest::WhenMenuShownChoose(id, enabled);
        Pane()->OnRecordRClick(List()->mapToGlobal(QPoint(10, 10)));
        Pump(20);
        return enabled;
    }
};

TEST_F(RecordPaneTest, TheTableTheChartAndTheirPlaces)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Pane(), nullptr);
    EXPECT_EQ(Pane()->parentWidget(), m_frame->PaneContainer(ID_PANE_RECORD));
    QAbstractItemModel* model = List()->model();
    const char* titles[] = {"回合", "棋步", "分數", "層數", "時間", "復盤棋步", "復盤分數"};
    for (int c = 0; c < kRecordColumns; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        // At least the default width; wider where the font needs it (the text checks: pane_look_test).
        EXPECT_GE(List()->columnWidth(c), CMoveRecordDlg::kColumnWidths[c]);
    }
    Pane()->resize(400, 500);
    EXPECT_EQ(List()->geometry(), QRect(0, 0, 400, 400));
    EXPECT_EQ(Pane()->Chart()->geometry(), QRect(0, 402, 400, 98));
    EXPECT_TRUE(Pane()->Chart()->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(RecordPaneTest, EnglishTitlesComeFromTheLanguageFile)
{
    std::filesystem::copy_file(std::string(KOV_BIN_DIR) + "/eng.lang", m_dir + "eng.lang");
    m_env.Set("LANG", "C");
    ASSERT_TRUE(Start());
    EXPECT_EQ(List()->model()->headerData(1, Qt::Horizontal).toString(), "Move");
    EXPECT_EQ(List()->model()->headerData(6, Qt::Horizontal).toString(), "Review Score");
}

TEST_F(RecordPaneTest, TheModelsSelectionAndTheTablesAreOne)
{
    ASSERT_TRUE(Start());
    FourMoves();
    CRecordModel& rec = m_frame->m_recordModel;
    EXPECT_EQ(rec.Selected(), 3);
    EXPECT_EQ(Pane()->SelectedRow(), 3) << "the game's selection is shown";
    rec.Select(1);
    EXPECT_EQ(Pane()->SelectedRow(), 1);
    const int changes = rec.ChangeCount();
    List()->selectionModel()->setCurrentIndex(List()->model()->index(2, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(rec.Selected(), 2) << "the user's choice is the model's";
    EXPECT_EQ(rec.ChangeCount(), changes + 1) << "once, no echo";
    rec.DeleteRowsFrom(2);
    EXPECT_EQ(Pane()->SelectedRow(), -1);
    EXPECT_EQ(List()->model()->rowCount(), 2);
}

TEST_F(RecordPaneTest, DoubleClickLocateAndChartClickTakeTheBoardThere)
{
    ASSERT_TRUE(Start());
    FourMoves();
    Pane()->resize(420, 400);
    Pump(20);
    // Double-click the second row: ply 2, with its move marked.
    const QRect second = List()->visualRect(List()->model()->index(1, 1));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m_frame->m_game.moveCount, 2);
    EXPECT_EQ(m_frame->m_pBoardView->m_lastMoveMark, IccsToMove("h9g7"));
    // A click on the first point of the chart: ply 1.
    const int step = ChartStep(Pane()->Chart()->width(), 4);
    QTest::mouseClick(Pane()->Chart(), Qt::LeftButton, {}, QPoint(step / 2, 40));
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
    // "定位" on the fourth row: the end again.
    m_frame->m_recordModel.Select(3);
    const std::map<int, bool> states = ChooseFromMenu(ID_RECORD_LOCATE);
    EXPECT_EQ(m_frame->m_game.moveCount, 4);
    EXPECT_TRUE(states.at(ID_RECORD_LOCATE));
    EXPECT_TRUE(states.at(ID_SMALL_BOARD)) << "the game has moves";
    EXPECT_EQ(states.count(ID_RECORD_EXPORT), 1u);
}

// The computer plays black with an engine that reports "score mate N": the
// mate black gives stands below the middle line, where black's advantage is,
// and the record keeps the engine's text.
TEST_F(RecordPaneTest, AMateGivenByBlackIsPlottedForBlack)
{
    ASSERT_TRUE(Start("go => say info depth 1 score mate 1 pv a2a0 | bestmove a2a0"));
    m_frame->SetPosition("3k5/9/9/9/9/9/9/r8/1r7/4K4 w");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(IccsToMove("e0f0"));  // 帥五平四
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_recordModel.Count() == 2; }));
    Pump(20);
    const CRecordModel& rec = m_frame->m_recordModel;
    EXPECT_EQ(rec.Text(1, 2), "mate 1");
    EXPECT_EQ(m_frame->m_resultText, "0-1");

    CChartWnd* chart = Pane()->Chart();
    const QSize size(420, 98);
    QImage img(size, QImage::Format_RGB32);
    QPainter dc(&img);
    chart->DrawScoreChart(dc, size);
    // From the first point, on the middle line, down to black's mate.
    int above = 0, below = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == kRed) (y < img.height() / 2 ? above : below)++;
    EXPECT_EQ(above, 0);
    EXPECT_GE(below, 8) << "black's mate is black's advantage";
}

TEST_F(RecordPaneTest, SmallBoardShowsTheGameAtItsCurrentPly)
{
    ASSERT_TRUE(Start());
    m_frame->SetPosition(StartFen);
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_SMALL_BOARD).enabled) << "no moves yet";
    FourMoves();
    m_frame->GotoPly(2);
    ChooseFromMenu(ID_SMALL_BOARD);
    CThinkBoardDlg* board = m_frame->m_thinkBoard;
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->windowTitle(), QString::fromUtf8("棋步信息"));
    EXPECT_EQ(board->MoveList()->rowCount(), 3);
    EXPECT_EQ(board->SelectedRow(), 2) << "the current ply";
}

TEST_F(RecordPaneTest, EnterReturnAndEscInTheTableRunNoFrameCommand)
{
    ASSERT_TRUE(Start());
    FourMoves();
    QApplication::setActiveWindow(m_frame);
    List()->setFocus();
    Pump(10);
    int* moveNow = Spy(ID_MOVE_NOW);
    for (Qt::Key key : {Qt::Key_Enter, Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(List(), key);
    Pump(10);
    EXPECT_EQ(*moveNow, 0);
    EXPECT_TRUE(Pane()->isVisible());
    EXPECT_EQ(m_frame->m_game.moveCount, 4);
}

} // namespace
