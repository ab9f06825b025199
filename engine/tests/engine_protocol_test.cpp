// The engine protocol: position lines, the copied move list, and the parsing
// of "info" and "bestmove" replies.
#include "engine_harness.h"

#include "movegen.h"

namespace {

// Plays the moves through BoardMakeMove instead of editing the board, so the result also carries
// the game's move list and captures. EXPECT does not stop here: a refused move is named in the
// failure output, the rest are still tried, and a board comes back either way.
CBoardState GameFrom(const char* fen, const std::vector<const char*>& moves)
{
    CBoardState b;
    EXPECT_TRUE(BoardFromFen(b, fen));
    for (const char* m : moves)
        EXPECT_TRUE(BoardMakeMove(b, IccsToMove(m))) << m;
    return b;
}

// Gives the FEN as BoardToFen writes it, without the trailing counters. The callers append " - - 0
// N" themselves, because N depends on the ply at which the line starts.
std::string FenAfter(const std::vector<const char*>& moves)
{
    return BoardToFen(GameFrom(StartFen, moves));
}

// The line starts from the position just before the last capturing move, and that move comes first
// in the list. The number is ply / 2 + 1 in whole division, with plies counted from 0, so ply 2
// and ply 3 both give 2.
TEST(PositionCommand, StartsAtTheLastCapture)
{
    struct Case {
        std::vector<const char*> moves;
        std::string expected;
    };
    // Goes through BoardToFen so that the expected text has the same spelling as the command's own
    // FEN, however StartFen itself is written.
    const std::string start = BoardToFen(GameFrom(StartFen, {}));
    const Case cases[] = {
        // An empty game: the record's own FEN, no "moves" word.
        {{}, "position fen " + start + " - - 0 1"},
        // No capture: the start position, number 1, every move.
        {{"h2e2", "h9g7", "h0g2", "i9h9"}, "position fen " + start + " - - 0 1 moves h2e2 h9g7 h0g2 i9h9"},
        // The third move (ply 2) captured: the position after two moves, number 2.
        {{"a3a4", "a6a5", "h2h9", "c6c5"},
         "position fen " + FenAfter({"a3a4", "a6a5"}) + " - - 0 2 moves h2h9 c6c5"},
        // The capture is the last move (ply 3): number 3 / 2 + 1 = 2.
        {{"a3a4", "a6a5", "h2h9", "i9h9"},
         "position fen " + FenAfter({"a3a4", "a6a5", "h2h9"}) + " - - 0 2 moves i9h9"},
        // The first move captured: ply 0, number 1.
        {{"h2h9", "i9h9"}, "position fen " + FenAfter({"h2h9"}) + " - - 0 1 moves i9h9"},
    };
    for (const Case& c : cases) {
        const CBoardState game = GameFrom(StartFen, c.moves);
        EXPECT_EQ(FormatPositionCommand(game), c.expected) << c.expected;
    }
}

// The side letter comes from the set-up position and the count still begins at 1 with Black to
// move. Two quiet moves leave the FEN unchanged, because without a capture the line keeps starting
// at the set-up position.
TEST(PositionCommand, BlackToMoveFromASetUpPosition)
{
    const char* fen = "4k4/9/9/9/9/9/9/9/4A4/3AK4 b";
    const CBoardState game = GameFrom(fen, {});
    EXPECT_EQ(FormatPositionCommand(game), std::string("position fen ") + fen + " - - 0 1");
    const CBoardState moved = GameFrom(fen, {"e9d9", "e0f0"});
    EXPECT_EQ(FormatPositionCommand(moved), std::string("position fen ") + fen + " - - 0 1 moves e9d9 e0f0");
}

TEST(PositionCommand, LongestGameFitsWithoutCapture)
{
    // Horses shuffling without a capture for 2000 plies: one line, every move.
    CBoardState game = GameFrom(StartFen, {});
    // Both sides step a horse out and back, so every fourth ply restores the position and the
    // cycle can repeat without end.
    const char* cycle[] = {"h0g2", "h9g7", "g2h0", "g7h9"};
    // ASSERT ends the test at the first refused move, since the length worked out below holds only
    // if all 2000 were recorded.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(BoardMakeMove(game, IccsToMove(cycle[i % 4])));
    const std::string line = FormatPositionCommand(game);
    // Each move costs five characters, a space and four of text, so 2000 moves add 10000. The 2000
    // plies are 500 full cycles, so the final board has the same FEN as the start and can stand in
    // for it here.
    EXPECT_EQ(line.size(), std::string("position fen " + BoardToFen(game) + " - - 0 1 moves").size() + 2000 * 5);
    EXPECT_GT(line.size(), 10000u);
}

// Unlike the position line, this text keeps the whole game from the given start FEN, even though
// h2h9 captures. Its number follows the moves played: 4 / 2 + 1 = 3, and 1 for an empty game. The
// word "moves" stays even when none follow.
TEST(GameMovesText, CarriesStartFenAndEveryMove)
{
    const CBoardState game = GameFrom(StartFen, {"a3a4", "a6a5", "h2h9", "c6c5"});
    EXPECT_EQ(FormatGameMovesText("START w", game), "fen START w - - 0 3 moves a3a4 a6a5 h2h9 c6c5");
    const CBoardState empty = GameFrom(StartFen, {});
    // The member form takes no FEN argument: the start text comes from m_startFen, which is set by
    // hand here.
    CEngineProcess engine;
    engine.m_startFen = "S w";
    EXPECT_EQ(engine.FormatGameMovesText(empty), "fen S w - - 0 1 moves");
}

// An engine object without a process: lines are handed to it directly.
class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.StartEngineProcess(&listener, ""); // no engine: only the listener matters
        SetSide(0);
    }
    // Side 1 is reached by playing one real move, so the side to move in m_engineBoard is what the
    // parser sees. A score's sign depends on it.
    void SetSide(int side)
    {
        engine.m_engineBoard = GameFrom(StartFen, side ? std::vector<const char*>{"h2e2"}
                                                       : std::vector<const char*>{});
    }
    // The line is handled before this call returns, so a test can look at the listener at once,
    // with no waiting.
    void Line(const char* text) { engine.DispatchEngineLine(text); }

    RecordingListener listener;
    CEngineProcess engine;
};

// A number is given from the side to move, so it is negated when side 1 is to move: 35 becomes
// -35. A mate text keeps its sign, and the record's side field tells whom it speaks for. Numbers
// out of range stop at plus or minus 2147483647; the equal limits keep the negated value within an
// int. Text that is neither a number nor a mate counts as 0.
TEST_F(ReplyTest, InfoScoresFromRedsSide)
{
    struct Case {
        const char* line;
        int side;
        const char* score;
        int pvCount;
    };
    const Case cases[] = {
        {"info depth 5 score 35 pv b7e7 h2e2", 1, "-35", 2},
        {"info depth 5 score 35 pv b7e7 h2e2", 0, "35", 2},
        {"info score mate 3 pv h2e2", 0, "mate 3", 1},
        {"info score mate 3 pv h2e2", 1, "mate 3", 1},
        {"info score mate -4 pv h2e2", 1, "mate -4", 1},
        {"info score Mate pv h2e2", 0, "Mate", 1}, // no distance: the pv stays a pv
        {"info score cp 120 pv h2e2", 0, "120", 1},
        {"info score cp 120 lowerbound pv h2e2", 1, "-120", 1},
        {"info score +17 pv h2e2", 0, "17", 1},
        {"info score 99999999999999999999 pv h2e2", 0, "2147483647", 1},
        {"info score 99999999999999999999 pv h2e2", 1, "-2147483647", 1},
        {"info score -99999999999999999999 pv h2e2", 1, "2147483647", 1},
        {"info score abc pv h2e2", 0, "0", 1},
        {"info  depth\t5   score 8    pv   h2e2  h9g7 ", 0, "8", 2},
    };
    // One engine object serves all the cases, so each line must replace the score text left by the
    // case before it.
    for (const Case& c : cases) {
        SetSide(c.side);
        listener.infos.clear();
        Line(c.line);
        // ASSERT, because the checks below read infos[0], which would not exist if the line had
        // made no report.
        ASSERT_EQ(listener.infos.size(), 1u) << c.line;
        EXPECT_STREQ(listener.infos[0].score, c.score) << c.line;
        EXPECT_STREQ(engine.m_scoreText, c.score) << c.line;
        EXPECT_EQ(listener.infos[0].pvCount, c.pvCount) << c.line;
        EXPECT_EQ(listener.infos[0].side, c.side) << c.line << ": the side a mate text speaks for";
    }
}

TEST_F(ReplyTest, InfoLineFillsTheRecord)
{
    SetSide(1);
    // The start of the search is set back by a second, so elapsed time and speed have known values
    // without a real search.
    engine.m_goTick = EngineTickCount() - 1000;
    Line("info depth 5 score 35 nodes 4000 pv b7e7 h2e2");
    ASSERT_EQ(listener.infos.size(), 1u);
    const EngineInfoRecord& r = listener.infos[0];
    EXPECT_EQ(r.depth, 5);
    EXPECT_EQ(r.bound, 0);
    EXPECT_EQ(r.pvCount, 2);
    EXPECT_EQ(r.pv[0], IccsToMove("b7e7"));
    EXPECT_EQ(r.pv[1], IccsToMove("h2e2"));
    // The move list ends with a 0 after its last move, beside the count in pvCount.
    EXPECT_EQ(r.pv[2], 0);
    EXPECT_GE(r.elapsedMs, 1000.0);
    // The upper and lower limits leave room for the time that passes between setting the tick and
    // parsing the line.
    EXPECT_GE(r.knps, 3); // 4000 nodes in about a second
    EXPECT_LE(r.knps, 4);
    // The board's 64-bit key travels as two 32-bit halves: the cast keeps the low one and the
    // shift by 32 brings down the high one.
    EXPECT_EQ(r.keyLo, static_cast<std::uint32_t>(engine.m_engineBoard.key));
    EXPECT_EQ(r.keyHi, static_cast<std::uint32_t>(engine.m_engineBoard.key >> 32));
    // The first two moves of the pv also become the engine's current best move and expected reply.
    EXPECT_EQ(engine.m_bestMove, IccsToMove("b7e7"));
    EXPECT_EQ(engine.m_ponderMove, IccsToMove("h2e2"));
    // No best move was known before this line: no progress call from "depth".
    EXPECT_TRUE(listener.progress.empty());

    // The next depth report now has a best move to show.
    Line("info depth 6 nps 5120 pv b7e7");
    ASSERT_EQ(listener.progress.size(), 1u);
    EXPECT_EQ(listener.progress[0].depth, 6);
    EXPECT_EQ(listener.progress[0].move, IccsToMove("b7e7"));
    // Stays 0 because no "currmove" has been seen, and the move shown is the best move kept from
    // the earlier line.
    EXPECT_EQ(listener.progress[0].currMoveIndex, 0);
    EXPECT_EQ(listener.progress[0].board.key, engine.m_engineBoard.key);
    ASSERT_EQ(listener.infos.size(), 2u);
    EXPECT_EQ(listener.infos[1].knps, 5); // nps / 1024
    EXPECT_EQ(listener.infos[1].pvCount, 1);
    // A pv of one move clears the expected reply, so h2e2 from the first line does not live on
    // beside a newer best move.
    EXPECT_EQ(engine.m_ponderMove, 0);
}

TEST_F(ReplyTest, BoundsPvLimitsAndFreeText)
{
    // The bound word may stand before the score. The third line has none and must report 0, which
    // shows that a bound does not carry over from one line to the next.
    Line("info upperbound score 5 pv h2e2");
    Line("info lowerbound score 5 pv h2e2");
    Line("info score 5 pv h2e2");
    ASSERT_EQ(listener.infos.size(), 3u);
    EXPECT_EQ(listener.infos[0].bound, 2);
    EXPECT_EQ(listener.infos[1].bound, 1);
    EXPECT_EQ(listener.infos[2].bound, 0);

    // More than 256 moves: the first 256 are kept and the list still ends in 0.
    std::string longPv = "info pv";
    for (int i = 0; i < 300; ++i)
        longPv += i % 2 ? " h9g7" : " h2e2";
    Line(longPv.c_str());
    ASSERT_EQ(listener.infos.size(), 4u);
    EXPECT_EQ(listener.infos[3].pvCount, 256);
    // The kept moves have indices 0 to 255, and 255 is odd, so the last is h9g7. The closing 0
    // goes in slot 256, which means the array needs at least 257 places.
    EXPECT_EQ(listener.infos[3].pv[255], IccsToMove("h9g7"));
    EXPECT_EQ(listener.infos[3].pv[256], 0);

    // A token that is no move ends the line's moves.
    Line("info pv h2e2 zz h9g7");
    ASSERT_EQ(listener.infos.size(), 5u);
    EXPECT_EQ(listener.infos[4].pvCount, 1);

    // Free text, missing values and unknown words: no report, no change.
    for (const char* line : {"info string pv h2e2 depth 9 score 5", "info depth 3 pv", "info score",
                             "info multipv 1 seldepth 7 hashfull 10", "info", "infox pv h2e2"}) {
        Line(line);
        // The count stays at the 5 reports made above, so a line without a usable pv or score adds
        // none.
        EXPECT_EQ(listener.infos.size(), 5u) << line;
    }
    EXPECT_EQ(engine.m_depth, 3); // "info depth 3 pv" still set the depth
}

TEST_F(ReplyTest, OverlongTokensStayInsideTheirFields)
{
    const std::string digits(5000, '7');
    const std::string line = "info score mate " + digits + " pv h2e2";
    Line(line.c_str());
    ASSERT_EQ(listener.infos.size(), 1u);
    // Both copies are cut to fit: 99 characters in the engine's own text and 15 in the record,
    // each followed by its closing zero. The record's copy is the start of the same text, so it
    // still begins with "mate ".
    EXPECT_EQ(std::strlen(engine.m_scoreText), 99u);
    EXPECT_EQ(std::strlen(listener.infos[0].score), 15u);
    EXPECT_EQ(std::string(listener.infos[0].score), ("mate " + digits).substr(0, 15));

    const std::string word(5000, 'z');
    // A long word ending in "ate" is kept as text and cut to 99 characters, where "abc" in the
    // score cases above was read as the number 0.
    Line(("info score " + word + "ate pv h2e2").c_str());
    EXPECT_EQ(std::strlen(engine.m_scoreText), 99u);
    // Unknown words are passed over whole, whatever their length, so the depth after two of 5000
    // letters is still found.
    Line(("info " + word + " " + word + " depth 4").c_str());
    EXPECT_EQ(engine.m_depth, 4);
}

TEST_F(ReplyTest, CurrentMovesCountUpUntilTheNextDepth)
{
    // A "go" command normally fills this in from the board. No command is sent here, so it is set
    // by hand to show that it reaches the listener.
    engine.m_legalMoveCount = 44;
    // Each "currmove" makes its own progress call, even when two share a line, and the index goes
    // up by one each time: 1, then 2.
    Line("info currmove h2e2 currmove b2e2");
    ASSERT_EQ(listener.progress.size(), 2u);
    EXPECT_EQ(listener.progress[0].currMoveIndex, 1);
    EXPECT_EQ(listener.progress[0].move, IccsToMove("h2e2"));
    EXPECT_EQ(listener.progress[1].currMoveIndex, 2);
    EXPECT_EQ(listener.progress[1].move, IccsToMove("b2e2"));
    EXPECT_EQ(listener.progress[1].legalMoveCount, 44);
    Line("info depth 6");
    // A new depth starts the count again, so the next "currmove" would be number 1.
    EXPECT_EQ(engine.m_currMoveIndex, 0);
    EXPECT_EQ(listener.progress.size(), 2u); // no best move known yet
    // "time" reports the engine's own figure on the last snapshot.
    Line("info time 1234");
    ASSERT_EQ(listener.progress.size(), 3u);
    EXPECT_EQ(listener.progress[2].elapsedMs, 1234.0);
    EXPECT_EQ(listener.progress[2].move, IccsToMove("b2e2"));
}

// A null move in the table stands for code 0, which is what "0000", an unreadable move and a
// missing one all give. "ponder" and "check" may come in either order. With no word after
// "bestmove" the listener is not called, yet the search still ends.
TEST_F(ReplyTest, BestMoveLines)
{
    struct Case {
        const char* line;
        bool called;
        const char* best;
        const char* ponder;
        bool check;
    };
    const Case cases[] = {
        {"bestmove h2e2 ponder h9g7 check", true, "h2e2", "h9g7", true},
        {"bestmove h2e2 check ponder h9g7", true, "h2e2", "h9g7", true},
        {"bestmove h2e2 ponder", true, "h2e2", nullptr, false},
        {"bestmove h2e2", true, "h2e2", nullptr, false},
        {"bestmove 0000", true, nullptr, nullptr, false},
        {"bestmove 0000 ponder 0000", true, nullptr, nullptr, false},
        {"bestmove zz check", true, nullptr, nullptr, true},
        {"bestmove", false, nullptr, nullptr, false},
        {"bestmove ", false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        listener.bestMoves.clear();
        // The state is filled with leftovers of a running search before each line; otherwise the
        // checks for cleared values would pass without the parser doing anything.
        engine.m_bThinking = 1;
        g_bInfiniteSearch = g_bPondering = true;
        std::snprintf(engine.m_scoreText, sizeof engine.m_scoreText, "12");
        engine.m_bestMove = IccsToMove("a0a1");
        Line(c.line);
        // Every best-move line ends the search.
        EXPECT_EQ(engine.m_bThinking, 0) << c.line;
        EXPECT_FALSE(g_bInfiniteSearch) << c.line;
        EXPECT_FALSE(g_bPondering) << c.line;
        EXPECT_EQ(engine.m_bestMove, 0) << c.line;
        // ASSERT guards the reads of bestMoves[0] below, and the cases that expect no call leave
        // the loop before reaching them.
        ASSERT_EQ(listener.bestMoves.size(), c.called ? 1u : 0u) << c.line;
        if (!c.called)
            continue;
        EXPECT_EQ(listener.bestMoves[0].best, c.best ? IccsToMove(c.best) : 0) << c.line;
        EXPECT_EQ(listener.bestMoves[0].ponder, c.ponder ? IccsToMove(c.ponder) : 0) << c.line;
        EXPECT_EQ(listener.bestMoves[0].check, c.check) << c.line;
        EXPECT_STREQ(engine.m_scoreText, "") << c.line;
    }
}

TEST_F(ReplyTest, WhileStoppingOnlyTheBestMoveCounts)
{
    // With this flag set, the answer still to come belongs to a search nobody waits for any more.
    // Its "bestmove" ends the thinking state but is kept from the listener, and other lines change
    // nothing.
    engine.m_bStopping = 1;
    engine.m_bThinking = 1;
    g_bInfiniteSearch = true;
    Line("info depth 5 score 3 pv h2e2");
    Line("id name other");
    EXPECT_TRUE(listener.infos.empty());
    EXPECT_EQ(engine.m_depth, 0);
    // Still 1 after the two ignored lines: only the best-move line may end the search.
    EXPECT_EQ(engine.m_bThinking, 1);
    Line("bestmove h2e2");
    EXPECT_TRUE(listener.bestMoves.empty());
    EXPECT_EQ(engine.m_bThinking, 0);
    EXPECT_FALSE(g_bInfiniteSearch);
}

// The commands with a real engine: what it receives, byte for byte.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder();
        log = folder + "/received.log";
        // Has to be set before a test starts the engine, which learns the log's path from its
        // environment.
        env.Set("TESTENGINE_LOG", log);
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string folder, log;
    ScopedEnv env;
};

TEST_F(CommandTest, GoLinesFollowThePositionAndSetTheSearchFlags)
{
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    // The board is replaced directly, and the "go" below builds its position line from whatever is
    // in it at that moment.
    h.engine.m_engineBoard = GameFrom(StartFen, {"a3a4", "a6a5", "h2h9"});

    // A "go" line is more than a write: it first sends the position, calls the clear callback,
    // counts the legal moves and sets the search flags from its own words.
    h.engine.SendEngineCommandLine("go wtime 60000 winc 0 btime 60000 binc 0 movestogo 40");
    EXPECT_EQ(h.clears, 1);
    EXPECT_EQ(h.engine.m_bThinking, 1);
    EXPECT_FALSE(g_bInfiniteSearch);
    EXPECT_FALSE(g_bPondering);
    CMoveList legal;
    GenerateLegalMoves(legal, h.engine.m_engineBoard);
    // The count is of legal moves in the position after all three moves, not in the one where the
    // sent line starts.
    EXPECT_EQ(h.engine.m_legalMoveCount, legal.count);
    ASSERT_TRUE(h.PumpUntil([&] { return !h.listener.bestMoves.empty(); }));
    EXPECT_EQ(h.engine.m_bThinking, 0);
    // The test engine answers with the first legal move of the position it was given.
    EXPECT_EQ(h.listener.bestMoves[0].best, legal.moves[0]);

    h.engine.m_engineBoard = GameFrom(StartFen, {"h2e2"});
    h.engine.SendEngineCommandLine("go wtime 1000 winc 0 btime 1000 binc 0 movestogo 1 ponder");
    // A ponder search has no end of its own, so it also counts as infinite until SendPonderHit
    // turns it into a normal timed search and drops both flags.
    EXPECT_TRUE(g_bPondering);
    EXPECT_TRUE(g_bInfiniteSearch);
    h.engine.SendPonderHit();
    EXPECT_FALSE(g_bPondering);
    EXPECT_FALSE(g_bInfiniteSearch);
    ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() == 2; }));

    h.engine.SendEngineCommandLine("go infinite");
    EXPECT_TRUE(g_bInfiniteSearch);
    EXPECT_FALSE(g_bPondering);
    h.engine.SendEngineCommandLine("stop");
    ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() == 3; }));
    // One clear for each of the three "go" lines; "ponderhit" and "stop" add none.
    EXPECT_EQ(h.clears, 3);

    // Other lines go out unchanged, with no search set-up.
    h.engine.SendEngineCommandLine("position fen " + BoardToFen(h.engine.m_engineBoard));
    h.engine.SendEngineCommandLine("score");
    // Waiting for the reply to "score" shows that the engine has read everything sent before it.
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("score 0\r\n"); }));
    EXPECT_EQ(h.clears, 3);
    // The engine is ended before its log is read, so that the closing "quit" is in the file too.
    h.engine.QuitEngineProcess();

    const std::string start = BoardToFen(GameFrom(StartFen, {}));
    const std::string afterTwo = FenAfter({"a3a4", "a6a5"});
    const std::string afterOne = FenAfter({"h2e2"});
    // In the first line h2h9 captured at ply 2, hence the position after two moves and number 2.
    // The h2e2 line appears twice because each "go" sends the position again, even with an
    // unchanged board. Every line ends in a carriage return and a line feed.
    EXPECT_EQ(ReadFile(log),
              "position fen " + afterTwo + " - - 0 2 moves h2h9\r\n"
              "go wtime 60000 winc 0 btime 60000 binc 0 movestogo 40\r\n"
              "position fen " + start + " - - 0 1 moves h2e2\r\n"
              "go wtime 1000 winc 0 btime 1000 binc 0 movestogo 1 ponder\r\n"
              "ponderhit\r\n"
              "position fen " + start + " - - 0 1 moves h2e2\r\n"
              "go infinite\r\n"
              "stop\r\n"
              "position fen " + afterOne + "\r\n"
              "score\r\n"
              "quit\r\n");
}

TEST_F(CommandTest, NothingIsSentWithoutARunningEngine)
{
    CEngineProcess engine;
    int clears = 0;
    engine.SetNotify(nullptr, [&] { ++clears; });
    engine.StartEngineProcess(nullptr, "");
    engine.SendNewGame();
    engine.SendEngineCommandLine("go infinite");
    // The "go" still calls the clear callback once without an engine, but the thinking flag stays
    // 0, so nothing waits for an answer that cannot come.
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(engine.m_bThinking, 0);
    // The false result is how a caller learns that the line was not written.
    EXPECT_FALSE(engine.WriteEngineLine("stop"));
    engine.QuitEngineProcess();
    EXPECT_EQ(engine.m_bRunning, 0);
}

TEST_F(CommandTest, EngineAnsweringIllegalOrNoMovesIsParsedNotTrusted)
{
    // Each rule pairs a command the test engine receives with its answer. The best move waits for
    // "ponderhit", so the first search has to pass through both calls below.
    env.Set("TESTENGINE_RULES",
            "go => say info depth 2 score 1 pv a0a9\n"
            "ponderhit => bestmove a0a9\n"
            "stop => say info string pv h2e2 from a free text | bestmove 0000");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.SendEngineCommandLine("go depth 3 ponder");
    h.engine.SendPonderHit();
    ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() == 1; }));
    // A move text that is no legal move is passed on; the main window checks it.
    EXPECT_EQ(h.listener.bestMoves[0].best, IccsToMove("a0a9"));
    h.engine.SendEngineCommandLine("go infinite");
    h.engine.SendEngineCommandLine("stop");
    ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() == 2; }));
    EXPECT_EQ(h.listener.bestMoves[1].best, 0);
    // One report from each of the two "go" lines, although the pv they carry holds an illegal
    // move.
    EXPECT_EQ(h.listener.infos.size(), 2u); // the free text made no report
}

// The bundled engine through the same object the main window uses.
class BundledEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = std::string(KOV_BIN_DIR) + "/nimbalt";
        // An engine that is absent or not executable skips these tests instead of failing them.
        if (access(path.c_str(), X_OK) != 0)
            GTEST_SKIP() << "nimbalt is not built";
        h.engine.StartEngineProcess(&h.listener, path);
        ASSERT_EQ(h.engine.m_bRunning, 1);
        h.engine.SendNewGame();
        // The tests begin only after the engine has reported ready, so its start-up time and first
        // lines do not mix with what they measure.
        ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("readyok\r\n"); }, kPatience));
    }
    // Compares the move with every generated legal move, so the answer is judged by the program's
    // own rules and not by the engine's.
    static bool IsLegal(const CBoardState& b, MoveCode m)
    {
        CMoveList legal;
        GenerateLegalMoves(legal, b);
        for (int i = 0; i < legal.count; ++i)
            if (legal.moves[i] == m)
                return true;
        return false;
    }
    // The engine runs at the lowest priority: on a busy machine it may wait
    // long for the processor, so the waits are generous.
    static constexpr int kPatience = 30000;
    std::string path;
    EngineHarness h;
};

TEST_F(BundledEngine, AnswersAGoWithALegalMove)
{
    h.engine.m_engineBoard = GameFrom(StartFen, {"h2e2"});
    h.engine.SendEngineCommandLine("go movetime 200");
    ASSERT_TRUE(h.PumpUntil([&] { return !h.listener.bestMoves.empty(); }, kPatience));
    EXPECT_TRUE(IsLegal(h.engine.m_engineBoard, h.listener.bestMoves[0].best));
    ASSERT_FALSE(h.listener.infos.empty());
    EXPECT_GT(h.listener.infos.back().pvCount, 0);
    // The last report before the answer must lead with the move that is then played, so what was
    // shown last and the best move agree.
    EXPECT_EQ(h.listener.infos.back().pv[0], h.listener.bestMoves[0].best);
    h.engine.QuitEngineProcess();
    // Quitting must also collect the engine's process, not just stop talking to it.
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(BundledEngine, PonderAndInfiniteSearchesWaitForTheirEnd)
{
    h.engine.m_engineBoard = GameFrom(StartFen, {"h2e2", "h9g7"});
    h.engine.SendEngineCommandLine("go wtime 5000 winc 0 btime 5000 binc 0 movestogo 10 ponder");
    // Here a timeout is the success: 400 ms without an answer shows that the engine holds its move
    // until "ponderhit", whatever the clock values say.
    EXPECT_FALSE(h.PumpUntil([&] { return !h.listener.bestMoves.empty(); }, 400));
    h.engine.SendPonderHit();
    ASSERT_TRUE(h.PumpUntil([&] { return !h.listener.bestMoves.empty(); }, kPatience));
    EXPECT_TRUE(IsLegal(h.engine.m_engineBoard, h.listener.bestMoves[0].best));

    h.engine.SendEngineCommandLine("go infinite");
    // The ponder answer is already in the list, so a second entry within 400 ms would mean that
    // the infinite search ended by itself.
    EXPECT_FALSE(h.PumpUntil([&] { return h.listener.bestMoves.size() > 1; }, 400));
    const auto t0 = std::chrono::steady_clock::now();
    h.engine.SendEngineCommandLine("stop");
    ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() == 2; }, kPatience));
    // At once, with room for a loaded machine (the engine runs at the lowest priority).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kPatience / 3));
    EXPECT_EQ(h.engine.m_bThinking, 0);

    // "stop" with no search running gets no answer.
    const std::size_t lines = h.lines.size();
    h.engine.SendEngineCommandLine("stop");
    // "isready" serves as a marker: the engine answers in order, so anything said in reply to the
    // stray "stop" would come before "readyok" and raise the count by more than one.
    h.engine.WriteEngineLine("isready");
    ASSERT_TRUE(h.PumpUntil([&] { return h.lines.size() > lines && h.lines.back() == "readyok"; }, kPatience));
    EXPECT_EQ(h.lines.size(), lines + 1);
}

TEST_F(BundledEngine, PlaysAShortGameAgainstItselfThroughTheProtocol)
{
    // Position lines start at the last capture, so captures in the game test
    // the line the engine is given; the check flag must match the board.
    CBoardState game = GameFrom(StartFen, {});
    // At most 40 plies, 20 for each side. A side without a legal move ends the game sooner.
    for (int ply = 0; ply < 40; ++ply) {
        CMoveList legal;
        GenerateLegalMoves(legal, game);
        if (legal.count == 0)
            break;
        h.engine.m_engineBoard = game;
        // Answers pile up in the list over the whole game, so each wait is for growth beyond this
        // count and not for a list that is merely not empty.
        const std::size_t before = h.listener.bestMoves.size();
        h.engine.SendEngineCommandLine("go depth 3");
        ASSERT_TRUE(h.PumpUntil([&] { return h.listener.bestMoves.size() > before; }, kPatience)) << ply;
        const auto answer = h.listener.bestMoves.back();
        ASSERT_TRUE(IsLegal(game, answer.best)) << "ply " << ply << " " << MoveToIccs(answer.best);
        ASSERT_TRUE(BoardMakeMove(game, answer.best));
        // The flag speaks of the position after the move, so the move has to be made first; the
        // side then to move is the one that may be in check.
        EXPECT_EQ(answer.check, SideToMoveInCheck(game)) << "ply " << ply;
    }
    // Guards against a loop that ends almost at once and so checks next to nothing.
    EXPECT_GT(game.moveCount, 10);
}

} // namespace
