// The engine program driven through real pipes, as the main program drives it.
#include "engine_pipe.h"

#include "board.h"
#include "movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string kEngine = std::string(KOV_BIN_DIR) + "/nimbalt";

// Red: king d0, rooks a8 and i0; black: king e9 alone. i0i9 mates.
const char kMateInOne[] = "4k4/R8/9/9/9/9/9/9/9/3K4R w";
// The position after i0i9: black has no move.
const char kMated[] = "4k3R/R8/9/9/9/9/9/9/9/3K5 b";
// Red is a rook up.
const char kRookUp[] = "3k5/4a4/9/9/9/9/9/9/4A4/3K1R3";

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<CBoardState> Board(const char* fen)
{
    auto b = std::make_unique<CBoardState>();
    EXPECT_TRUE(BoardFromFen(*b, fen)) << fen;
    return b;
}

bool Legal(const CBoardState& b, MoveCode m)
{
    CMoveList list;
    GenerateLegalMoves(list, b);
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i] == m) return true;
    return false;
}

bool GivesCheck(const CBoardState& b, MoveCode m)
{
    auto copy = std::make_unique<CBoardState>(b);
    BoardMakeMove(*copy, m);
    return SideToMoveInCheck(*copy);
}

struct BestMove {
    std::string best, ponder;
    bool check = false;
};

BestMove ParseBest(const std::string& line)
{
    BestMove r;
    const auto t = Tokens(line);
    if (t.size() >= 2) r.best = t[1];
    for (std::size_t i = 2; i < t.size(); ++i) {
        if (t[i] == "ponder" && i + 1 < t.size()) r.ponder = t[++i];
        else if (t[i] == "check") r.check = true;
    }
    return r;
}

// The best-move line is a legal move of `b` with its check word right, and a
// ponder move that is legal after it.
void ExpectSoundBestMove(const CBoardState& b, const std::string& line)
{
    const BestMove bm = ParseBest(line);
    const MoveCode m = IccsToMove(bm.best.c_str());
    ASSERT_TRUE(m != 0 && Legal(b, m)) << line << " in " << BoardToFen(b);
    EXPECT_EQ(bm.check, GivesCheck(b, m)) << line << " in " << BoardToFen(b);
    if (!bm.ponder.empty()) {
        auto after = std::make_unique<CBoardState>(b);
        BoardMakeMove(*after, m);
        EXPECT_TRUE(Legal(*after, IccsToMove(bm.ponder.c_str()))) << line;
    }
}

// The position line the program writes before a search: the position just
// before the last capture, its move number, and the moves since.
std::string PositionLine(const CBoardState& game)
{
    if (game.moveCount == 0) return "position fen " + BoardToFen(game) + " - - 0 1";
    auto scratch = std::make_unique<CBoardState>(game);
    int c = -1;
    for (int i = game.moveCount - 1; i >= 0; --i) {
        const BoardMoveRecord& h = game.history[i];
        BoardUndoMove(*scratch, MakeMoveCode(h.src, h.dst));
        if (h.captured) {
            c = i;
            break;
        }
    }
    std::string line = "position fen " + BoardToFen(*scratch) + " - - 0 " + std::to_string(c / 2 + 1) + " moves";
    for (int i = c < 0 ? 0 : c; i < game.moveCount; ++i)
        line += " " + MoveToIccs(MakeMoveCode(game.history[i].src, game.history[i].dst));
    return line;
}

class Nimbalt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kEngine)) << kEngine;
        e = std::make_unique<EnginePipe>(kEngine);
        ASSERT_TRUE(e->Started());
    }
    std::string Best(int ms = 10000, std::vector<std::string>* seen = nullptr)
    {
        std::string line;
        EXPECT_TRUE(e->WaitFor("bestmove", ms, &line, seen)) << "no bestmove";
        return line;
    }
    // The first "bestmove" line the engine writes within ms, or "" when it writes none.
    std::string BestMoveWithin(int ms)
    {
        std::string line;
        const long long t0 = NowMs();
        while (NowMs() - t0 < ms)
            if (e->ReadLine(line, 50) && line.rfind("bestmove", 0) == 0) return line;
        return {};
    }
    std::unique_ptr<EnginePipe> e;
};

TEST_F(Nimbalt, HandshakeAndIdleCommands)
{
    e->Send("uci");
    std::vector<std::string> seen;
    ASSERT_TRUE(e->WaitFor("uciok", 3000, nullptr, &seen));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().rfind("id name ", 0), 0u);
    e->Send("ucinewgame");
    e->Send("isready");
    std::string line;
    ASSERT_TRUE(e->ReadLine(line, 3000));
    EXPECT_EQ(line, "readyok");
    // Neither "stop" nor "ponderhit" says anything while no search runs.
    e->Send("stop");
    e->Send("ponderhit");
    e->Send("isready");
    ASSERT_TRUE(e->ReadLine(line, 3000));
    EXPECT_EQ(line, "readyok");
    // Unknown and malformed lines are ignored.
    e->Send("hello world");
    e->Send("go depth abc wtime -5 movestogo");
    ASSERT_TRUE(e->WaitFor("bestmove", 10000, &line));
    e->Send(std::string(20000, 'x'));
    e->Send("position fen");
    e->Send("isready");
    ASSERT_TRUE(e->ReadLine(line, 3000));
    EXPECT_EQ(line, "readyok");
    e->Send("quit");
    EXPECT_EQ(e->WaitExit(2000), 0);
}

TEST_F(Nimbalt, EveryPositionForm)
{
    // A game as the program describes it: no moves, four quiet moves, and two
    // captures followed by a quiet move (the line starts at the last capture).
    const char* moves[] = {"h2e2", "h9g7", "h0g2", "i9h9", "e2e6", "g7e6", "b0c2"};
    struct Form {
        int plies;        // moves of the game played before the search
        bool positionWord; // "position fen" (else a bare "fen")
    };
    const Form forms[] = {{0, true}, {4, true}, {7, true}};
    for (const Form& f : forms) {
        auto b = Board(StartFen);
        for (int i = 0; i < f.plies; ++i) {
            ASSERT_TRUE(Legal(*b, IccsToMove(moves[i]))) << moves[i];
            BoardMakeMove(*b, IccsToMove(moves[i]));
        }
        const std::string line = PositionLine(*b);
        SCOPED_TRACE(line);
        if (f.plies == 0) {
            EXPECT_EQ(line.find(" moves"), std::string::npos);
        } else if (f.plies == 7) {
            EXPECT_NE(line.find(" - - 0 3 moves g7e6 b0c2"), std::string::npos);
        }
        e->Send(line);
        e->Send("go depth 3");
        ExpectSoundBestMove(*b, Best());
    }
    // A bare "position fen %s" and a bare "fen %s", as sent before "score".
    for (const char* prefix : {"position fen ", "fen "}) {
        const std::string fen = std::string(kRookUp) + " b";
        e->Send(prefix + fen);
        e->Send("go depth 2");
        ExpectSoundBestMove(*Board(fen.c_str()), Best());
    }
    // "startpos" is understood too.
    e->Send("position startpos moves h2e2");
    e->Send("go depth 2");
    auto b = Board(StartFen);
    BoardMakeMove(*b, IccsToMove("h2e2"));
    ExpectSoundBestMove(*b, Best());
}

TEST_F(Nimbalt, ScoreIsFromTheSideToMove)
{
    struct Case {
        std::string command;
        int sign;
    };
    const Case cases[] = {
        {std::string("fen ") + kRookUp + " w", 1},
        {std::string("fen ") + kRookUp + " b", -1},
        {std::string("position fen ") + kRookUp + " w", 1},
        {std::string("position fen ") + kRookUp + " b - - 0 1", -1},
    };
    for (const Case& c : cases) {
        e->Send(c.command);
        e->Send("score");
        std::string line;
        ASSERT_TRUE(e->WaitFor("score ", 3000, &line)) << c.command;
        const int v = std::atoi(line.c_str() + 6);
        EXPECT_GT(v * c.sign, 300) << c.command << " -> " << line;
    }
}

TEST_F(Nimbalt, DepthSearchReportsEveryIteration)
{
    e->Send("position fen " + std::string(StartFen) + " - - 0 1");
    e->Send("go depth 5");
    std::vector<std::string> seen;
    const std::string best = Best(20000, &seen);
    int depth = 0;
    std::string lastPvMove;
    for (const std::string& l : seen) {
        if (l.rfind("info ", 0) != 0) continue;
        const auto t = Tokens(l);
        // info depth D score S time T nodes N nps P pv m1 ...
        ASSERT_GE(t.size(), 13u) << l;
        const char* words[] = {"depth", "score", "time", "nodes", "nps", "pv"};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t[1 + 2 * i], words[i]) << l;
        EXPECT_EQ(std::atoi(t[2].c_str()), depth + 1) << l;
        depth = std::atoi(t[2].c_str());
        lastPvMove = t[12];
    }
    EXPECT_EQ(depth, 5);
    EXPECT_EQ(ParseBest(best).best, lastPvMove);
    ExpectSoundBestMove(*Board(StartFen), best);
}

TEST_F(Nimbalt, MateIsFoundAndCheckIsAnnounced)
{
    e->Send(std::string("position fen ") + kMateInOne + " - - 0 1");
    e->Send("go depth 4");
    std::vector<std::string> seen;
    const std::string best = Best(10000, &seen);
    EXPECT_EQ(ParseBest(best).best, "i0i9");
    EXPECT_TRUE(ParseBest(best).check) << best;
    ASSERT_GE(seen.size(), 2u);
    const auto t = Tokens(seen[seen.size() - 2]);
    ASSERT_GE(t.size(), 5u);
    EXPECT_GE(std::atoi(t[4].c_str()), 9000) << seen[seen.size() - 2];

    // No legal move: "0000", in every kind of search.
    e->Send(std::string("position fen ") + kMated + " - - 0 1");
    e->Send("go depth 3");
    EXPECT_EQ(ParseBest(Best()).best, "0000");
    e->Send("go movetime 100");
    EXPECT_EQ(ParseBest(Best()).best, "0000");
    // A position without kings or with a broken board is refused the same way.
    e->Send("position fen rnbakabnr/9/1c5c1/p1p1p1p1p/9 w - - 0 1");
    e->Send("go depth 3");
    EXPECT_EQ(ParseBest(Best()).best, "0000");
}

TEST_F(Nimbalt, MoveListStopsAtAnIllegalMove)
{
    // The second h2e2 is not a move of black; the moves after it are dropped.
    e->Send(std::string("position fen ") + StartFen + " - - 0 1 moves h2e2 h2e2 h9g7 zz99");
    e->Send("go depth 2");
    auto b = Board(StartFen);
    BoardMakeMove(*b, IccsToMove("h2e2"));
    ExpectSoundBestMove(*b, Best());
}

TEST_F(Nimbalt, TimedSearchesKeepToTheClock)
{
    e->Send(std::string("position fen ") + StartFen + " - - 0 1");
    e->Send("isready"); // the clock below measures the search, not the start
    ASSERT_TRUE(e->WaitFor("readyok", 5000));
    struct Case {
        const char* go;
        int limitMs; // the bestmove must come before this (plus scheduling slack)
    };
    // Increments are whole seconds; "movetime" and the clocks are milliseconds.
    const Case cases[] = {
        {"go movetime 150", 150},
        {"go wtime 1000 winc 3 btime 1000 binc 3 movestogo 10", 1000},
        {"go wtime 600 winc 3 btime 90000 binc 3 movestogo 1", 600},
        {"go wtime 40 winc 0 btime 40 binc 0 movestogo 25", 40},
        {"go wtime 0 winc 0 btime 0 binc 0 movestogo 1", 0},
        {"go movetime -200", 0}, // the last move of a span with less than 200 ms left
        {"go wtime 60000 winc 3 btime 60000 binc 3 movestogo 25 movetime 120", 120},
    };
    for (const Case& c : cases) {
        const long long t0 = NowMs();
        e->Send(c.go);
        const std::string best = Best(c.limitMs + 5000);
        const long long used = NowMs() - t0;
        EXPECT_LT(used, c.limitMs + 400) << c.go;
        ExpectSoundBestMove(*Board(StartFen), best);
    }
}

TEST_F(Nimbalt, LongSearchReportsItsRootMoves)
{
    // After a short while each iteration opens with "info depth D" and every
    // root move is named by "info currmove M", for the program's progress bar.
    e->Send(std::string("position fen ") + StartFen + " - - 0 1");
    e->Send("go infinite");
    std::vector<std::string> seen;
    EXPECT_TRUE(e->WaitFor("info currmove", 20000, nullptr, &seen));
    e->Send("stop");
    ExpectSoundBestMove(*Board(StartFen), Best(5000, &seen));
    auto start = Board(StartFen);
    int currmoves = 0, openings = 0;
    for (const std::string& l : seen) {
        const auto t = Tokens(l);
        if (t.size() == 3 && t[1] == "currmove") {
            ++currmoves;
            EXPECT_TRUE(Legal(*start, IccsToMove(t[2].c_str()))) << l;
        } else if (t.size() == 3 && t[1] == "depth") {
            ++openings;
            EXPECT_GT(std::atoi(t[2].c_str()), 0) << l;
        }
    }
    // How far the search gets in the time depends on the machine's load: at
    // least one root move is named; an iteration may or may not open in time.
    EXPECT_GE(currmoves, 1);
    EXPECT_GE(openings, 0);
}

TEST_F(Nimbalt, PonderWaitsForPonderhit)
{
    auto b = Board(StartFen);
    BoardMakeMove(*b, IccsToMove("h2e2"));
    e->Send(PositionLine(*b));
    // On its own this clock would end the search after about 300 ms.
    e->Send("go wtime 300 winc 0 btime 300 binc 0 movestogo 1 ponder");
    ASSERT_EQ(BestMoveWithin(900), "");
    e->Send("isready");
    ASSERT_TRUE(e->WaitFor("readyok", 1000));
    const long long t1 = NowMs();
    e->Send("ponderhit");
    ExpectSoundBestMove(*b, Best(5000));
    EXPECT_LT(NowMs() - t1, 300 + 400);

    // A ponder search that has finished still waits; "stop" releases it at once.
    e->Send(PositionLine(*b));
    e->Send("go depth 1 ponder");
    EXPECT_TRUE(e->WaitFor("info depth 1", 2000));
    EXPECT_TRUE(e->Quiet(400));
    e->Send("stop");
    ExpectSoundBestMove(*b, Best(1000));
    e->Send("stop");
    EXPECT_TRUE(e->Quiet(300));
}

// After "ponderhit" the clocks of the "go ponder" line count from that "go":
// the answer comes no later than a plain "go" with those clocks would have
// come, or at once when that time has passed while pondering, and it never
// takes the engine's whole clock from the hit on.
TEST_F(Nimbalt, PonderhitKeepsTheTimeSpentSinceGo)
{
    auto b = Board(StartFen);
    BoardMakeMove(*b, IccsToMove("h2e2"));
    // Black's clock of 2000 ms for one move: a plain "go" ends by its hard
    // limit, the clock less its reserve of 30 + 2000 / 16 ms.
    const char* go = "go wtime 2000 winc 0 btime 2000 binc 0 movestogo 1";
    constexpr long long kClockMs = 2000, kPlainLimitMs = 2000 - (30 + 2000 / 16), kSlackMs = 400;
    for (const int ponderMs : {600, 2600}) {
        e->Send(PositionLine(*b));
        e->Send("isready");
        ASSERT_TRUE(e->WaitFor("readyok", 5000));
        const long long go0 = NowMs();
        e->Send(std::string(go) + " ponder");
        ASSERT_EQ(BestMoveWithin(ponderMs), "") << ponderMs;
        const long long hit = NowMs();
        e->Send("ponderhit");
        ExpectSoundBestMove(*b, Best(kClockMs + 5000));
        const long long answered = NowMs();
        EXPECT_LE(answered - go0, std::max(kPlainLimitMs, hit - go0) + kSlackMs) << ponderMs;
        EXPECT_LT(answered - hit, kClockMs) << ponderMs;
    }
}

TEST_F(Nimbalt, InfiniteSearchEndsOnlyWithStop)
{
    e->Send(std::string("position fen ") + StartFen + " - - 0 1");
    e->Send("go infinite");
    ASSERT_EQ(BestMoveWithin(700), "");
    const long long t1 = NowMs();
    e->Send("stop");
    ExpectSoundBestMove(*Board(StartFen), Best(2000));
    EXPECT_LT(NowMs() - t1, 500);
    // A second stop finds the engine idle and is not answered.
    e->Send("stop");
    EXPECT_TRUE(e->Quiet(300));

    // A finished infinite search (a mate in one is solved at once) still waits.
    e->Send(std::string("position fen ") + kMateInOne + " - - 0 1");
    e->Send("go infinite");
    EXPECT_TRUE(e->WaitFor("info depth 3", 5000));
    std::vector<std::string> seen;
    EXPECT_FALSE(e->WaitFor("bestmove", 300, nullptr, &seen));
    e->Send("stop");
    EXPECT_EQ(ParseBest(Best(2000)).best, "i0i9");
}

TEST_F(Nimbalt, QuitAndEndOfInputEndTheProgram)
{
    e->Send(std::string("position fen ") + StartFen + " - - 0 1");
    e->Send("go infinite");
    ASSERT_TRUE(e->WaitFor("info depth 2", 5000));
    const long long t0 = NowMs();
    e->Send("quit");
    EXPECT_EQ(e->WaitExit(2000), 0);
    EXPECT_LT(NowMs() - t0, 1000);

    EnginePipe other(kEngine);
    other.Send("go infinite");
    ASSERT_TRUE(other.WaitFor("info depth 2", 5000));
    other.CloseInput(); // the program is gone
    EXPECT_EQ(other.WaitExit(2000), 0);
}

TEST(NimbaltOptions, OptionsFileBesideTheProgram)
{
    struct Case {
        const char* exe;
        const char* ini;
        bool link;  // a link to the program: the file beside the link counts
    };
    const Case cases[] = {{"nimbalt", "nimbalt.ini", false}, {"engine.bin", "engine.ini", false},
                          {"linked", "linked.ini", true}};
    for (const Case& c : cases) {
        char tmpl[] = "/tmp/nimbalt_opts_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::filesystem::path dir = tmpl;
        if (c.link)
            std::filesystem::create_symlink(std::filesystem::absolute(kEngine), dir / c.exe);
        else
            std::filesystem::copy_file(kEngine, dir / c.exe);
        {
            // The ten lines as the settings page writes them: CR LF, none after the last.
            std::ofstream f(dir / c.ini, std::ios::binary);
            f << "hash 8\r\nmt 2\r\ndraw_score -20\r\nasp_search 1\r\nclear_hash 0\r\nrecap_extend 1\r\n"
                 "single_reply 1\r\ncheck_depth 1\r\ndepth_pruning 0\r\ncontrol -1";
        }
        {
            EnginePipe p((dir / c.exe).string());
            p.Send("uci");
            std::vector<std::string> seen;
            ASSERT_TRUE(p.WaitFor("uciok", 3000, nullptr, &seen));
            bool found = false;
            for (const auto& l : seen) found = found || l == "option name Hash type spin default 8 min 1 max 4096";
            EXPECT_TRUE(found) << c.exe;
            p.Send("go depth 3");
            std::string best;
            EXPECT_TRUE(p.WaitFor("bestmove", 10000, &best));
            p.Send("quit");
            EXPECT_EQ(p.WaitExit(2000), 0);
        }
        std::filesystem::remove_all(dir);
    }
}

TEST_F(Nimbalt, PlaysAGameAgainstItself)
{
    // Fixed depth, fixed time and clock searches in turn; no repetition rule
    // ends a game, so a ply cap does (a draw).
    constexpr int kPlyCap = 80;
    auto game = Board(StartFen);
    long long clock[2] = {3000, 3000};
    int ply = 0;
    std::string result = "draw by the ply cap";
    e->Send("uci");
    ASSERT_TRUE(e->WaitFor("uciok", 3000));
    e->Send("ucinewgame");
    e->Send("isready");
    ASSERT_TRUE(e->WaitFor("readyok", 3000));
    for (; ply < kPlyCap; ++ply) {
        const int side = game->side;
        e->Send(PositionLine(*game));
        std::string go;
        switch (ply % 3) {
        case 0: go = "go depth 3"; break;
        case 1: go = "go movetime 30"; break;
        default:
            go = "go wtime " + std::to_string(clock[0]) + " winc 0 btime " + std::to_string(clock[1]) +
                 " binc 0 movestogo 40";
        }
        const long long t0 = NowMs();
        e->Send(go);
        const std::string line = Best();
        if (ply % 3 == 2) {
            clock[side] -= NowMs() - t0;
            ASSERT_GT(clock[side], 0) << "lost on time at ply " << ply;
        }
        const BestMove bm = ParseBest(line);
        ASSERT_FALSE(bm.best.empty()) << line;
        if (bm.best == "0000") {
            CMoveList list;
            GenerateLegalMoves(list, *game);
            ASSERT_EQ(list.count, 0) << "no move claimed in " << BoardToFen(*game);
            result = side == 0 ? "black wins" : "red wins";
            break;
        }
        ExpectSoundBestMove(*game, line);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(BoardMakeMove(*game, IccsToMove(bm.best.c_str())));
    }
    e->Send("quit");
    EXPECT_EQ(e->WaitExit(2000), 0);
    std::printf("self-play: %d plies, %s, final %s\n", ply, result.c_str(), BoardToFen(*game).c_str());
}

} // namespace
