// The rules around a move (draw limits, repetition, legality of outside
// moves and lines) and the record texts, without a window.
#include "game_models.h"
#include "movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The text is a FEN, optionally followed by " moves" and a move list. Tests that rely on the moves
// assert moveCount first, so a move that was not played shows up there and not as a wrong rule.
std::unique_ptr<CBoardState> Game(const std::string& text)
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, ("fen " + text).c_str());
    return b;
}

std::string Shuffle(int plies, const char* first = nullptr)
{
    // One knight of each side steps out and back, so no piece is ever taken and the start position
    // returns after every fourth ply.
    static const char* cycle[] = {"h0g2", "h9g7", "g2h0", "g7h9"};
    std::string text = std::string(StartFen) + " moves";
    int i = 0;
    if (first) {
        text += std::string(" ") + first;
        ++i;
    }
    for (; i < plies; ++i) text += std::string(" ") + cycle[i % 4];
    return text;
}

TEST(DrawRules, CaptureFreeCountAndLimits)
{
    struct Case {
        int plies;
        bool autoNewGame;
        DrawRule expected;
    } cases[] = {
        {181, true, DrawRule::None},        // 180 plies examined (never the first)
        {182, true, DrawRule::NoCapture},   // 181 examined
        {182, false, DrawRule::None},       // only with automatic games
        {160, true, DrawRule::None},
        {2046, false, DrawRule::None},
        {2047, false, DrawRule::PlyLimit},
    };
    for (const Case& c : cases) {
        auto g = Game(Shuffle(c.plies));
        ASSERT_EQ(g->moveCount, c.plies);
        EXPECT_EQ(DrawRuleBeforeMove(*g, c.autoNewGame), c.expected) << c.plies;
    }
    // Ply 0 is left out of the count: 182 capture-free plies give 181, the first value at which
    // the table above expects NoCapture.
    EXPECT_EQ(CaptureFreePlies(*Game(Shuffle(182))), 181);
}

TEST(DrawRules, ACaptureRestartsTheCount)
{
    // Red's cannon takes the knight at once, then knights shuffle.
    auto g = Game(std::string(StartFen) + " moves h2h9 i9h9");
    ASSERT_EQ(g->moveCount, 2);
    EXPECT_EQ(CaptureFreePlies(*g), 0) << "the capture is the last ply";
    // Black's cannon takes the knight on h0 at ply 1. Counting back from the end meets a0a1 first
    // and then the capture, so the result is 1.
    auto plain = Game(std::string(StartFen) + " moves b0c2 h7h0 a0a1");
    ASSERT_EQ(plain->moveCount, 3);
    EXPECT_EQ(CaptureFreePlies(*plain), 1) << "stops at the capture";
    // A capture in the first ply is never examined: the count runs through it.
    auto first = Game(std::string(StartFen) + " moves h2h9 a9a8");
    EXPECT_EQ(CaptureFreePlies(*first), 1);
}

TEST(GameRules, RepetitionLegalityAndLines)
{
    // Four plies bring both knights home with red to move again. After three, black's knight still
    // stands on g7, so nothing has repeated.
    auto g = Game(Shuffle(4));
    EXPECT_TRUE(PositionRepeated(*g));
    EXPECT_FALSE(PositionRepeated(*Game(Shuffle(3))));

    auto start = Game(StartFen);
    EXPECT_TRUE(IsLegalMove(*start, IccsToMove("h2e2")));
    EXPECT_FALSE(IsLegalMove(*start, IccsToMove("h9g7"))) << "black's move with red to move";
    EXPECT_FALSE(IsLegalMove(*start, 0));

    // After two good moves h9 is empty and red is to move, so the second h9g7 breaks the line and
    // the prefix is 2. The b0c2 behind it would suit red, but a prefix does not resume after a bad
    // move.
    std::int32_t line[] = {IccsToMove("h2e2"), IccsToMove("h9g7"), IccsToMove("h9g7"), IccsToMove("b0c2"), 0};
    EXPECT_EQ(LegalLinePrefix(*start, line, 4), 2);
    EXPECT_EQ(LegalLinePrefix(*start, line, 1), 1);
    // Neither value fits an unsigned 16-bit move code, and the check must turn both down instead
    // of cutting them to size.
    std::int32_t garbage[] = {-5, 70000};
    EXPECT_EQ(LegalLinePrefix(*start, garbage, 2), 0);
}

TEST(RecordTexts, NumbersFollowTheStartSide)
{
    // Black moves first: its row has no number, red's first row reads "2.".
    auto g = Game("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b - - 0 1 moves h9g7 h2e2");
    ASSERT_EQ(g->moveCount, 2);
    EXPECT_EQ(StartSide(*g), 1);
    EXPECT_EQ(RecordNumberText(*g, 1), "2.");
    // One ply from a black start leaves red to move, so side is changed along with the count. Ply
    // 1 now lies past the last move and has no number.
    g->moveCount = 1;  // only the count matters here
    g->side = 0;
    EXPECT_EQ(RecordNumberText(*g, 1), "");

    auto red = Game(Shuffle(1));
    EXPECT_EQ(StartSide(*red), 0);
    EXPECT_EQ(RecordNumberText(*red, 0), "1.");
    auto capture = Game(std::string(StartFen) + " moves h2h9");
    const std::string text = RecordMoveText(*capture, IccsToMove("h2h9"));
    // Calling back() on an empty string is undefined, so this must stop the test. The final '!'
    // marks the capture.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '!');
}

TEST(Models, RecordRowsRedrawAndSelection)
{
    CRecordModel m;
    int notices = 0;
    m.onChanged = [&] { ++notices; };
    // With redraw off, the three inserts and the text change stay silent; switching it on again
    // sends a single notice for all of them.
    m.SetRedraw(false);
    for (int i = 0; i < 3; ++i) m.InsertRow(i, std::to_string(i));
    m.SetText(1, 1, "x");
    EXPECT_EQ(notices, 0);
    m.SetRedraw(true);
    EXPECT_EQ(notices, 1);
    m.Select(2);
    EXPECT_EQ(m.Selected(), 2);
    // Row 2 held the selection and goes with the deleted rows, so the selection falls back to -1
    // and does not move to a remaining row.
    m.DeleteRowsFrom(1);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Selected(), -1);
    EXPECT_EQ(m.Text(5, 0), "");
    m.SetText(9, 9, "ignored");
    EXPECT_EQ(m.Count(), 1);
}

// Search rows: the newest is row 0, and only the newest kMaxRows are kept,
// each with its own line text.
TEST(Models, SearchRowsNewestFirstWithinTheirCap)
{
    const int cap = CSearchInfoModel::kMaxRows;
    // The sizes cover an empty list, a partly filled one, exactly full, the first row to drop out,
    // and more than two full rounds.
    for (const int added : {0, 1, 3, cap, cap + 1, 2 * cap + 7}) {
        SCOPED_TRACE(added);
        CSearchInfoModel m;
        int notices = 0;
        m.onChanged = [&] { ++notices; };
        for (int i = 0; i < added; ++i) {
            SearchInfoRow row;
            row.depth = std::to_string(i);
            row.line = "line " + std::to_string(i);
            // Odd rows are added without a text of their own, and LineText must then give the
            // row's line. Even rows carry a separate text that must stay with its row as rows
            // shift and drop.
            if (i % 2) m.AddTop(row);
            else m.AddTop(row, "text " + std::to_string(i));
        }
        const int kept = std::min(added, cap);
        ASSERT_EQ(m.Count(), kept);
        EXPECT_EQ(notices, added);
        // With few rows some of these picks do not exist (kept - 1 is -1 for an empty list), and
        // the next line skips them.
        for (const int r : {0, 1, kept / 2, kept - 1}) {
            if (r < 0 || r >= kept) continue;
            // With cap + 1 rows added, row 0 is number cap and the last row, cap - 1, is number 1;
            // number 0 has dropped out.
            const int i = added - 1 - r; // the row's number in the order added
            EXPECT_EQ(m.Row(r).depth, std::to_string(i));
            EXPECT_EQ(m.Row(r).line, "line " + std::to_string(i));
            EXPECT_EQ(m.LineText(r), (i % 2 ? "line " : "text ") + std::to_string(i));
        }
        m.Clear();
        EXPECT_EQ(m.Count(), 0);
    }
}

// Output pieces: oldest first, and only the last kMaxLines are kept.
TEST(Models, OutputKeepsTheLastLines)
{
    const int cap = COutputModel::kMaxLines;
    COutputModel m;
    for (int i = 0; i < cap + 500; ++i)
        m.Append("piece " + std::to_string(i) + "\r\n", i % 3 ? kEngineTextColour : kMessageColour);
    ASSERT_EQ(m.Count(), cap);
    EXPECT_EQ(m.Line(0).text, "piece 500\r\n");
    EXPECT_EQ(m.Line(cap - 1).text, "piece " + std::to_string(cap + 499) + "\r\n");
    // Piece 499 had the engine colour (499 % 3 is 1), so it is missing because it was dropped, not
    // because the colour differs. The closing "\r" keeps the search from matching longer numbers
    // such as 4990.
    EXPECT_FALSE(m.Contains("piece 499\r", kEngineTextColour));
    EXPECT_TRUE(m.Contains("piece 502\r", kEngineTextColour));
    EXPECT_TRUE(m.Contains("piece 600\r", kMessageColour));
    // rfind with position 0 looks at the start of the text alone, which makes this a starts-with
    // test.
    EXPECT_EQ(m.Text().rfind("piece 500\r\npiece 501\r\n", 0), 0u);
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Text(), "");
}

} // namespace
