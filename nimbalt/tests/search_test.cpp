// Nimbalt's own board checked against the core's move rules, its repetition
// rule, its time budget, its options file and a few search results.
#include "position.h"
#include "search.h"
#include "uci.h"

#include "board.h"
#include "movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbalt;

namespace {

std::set<int> CoreLegal(const CBoardState& b)
{
    CMoveList list;
    GenerateLegalMoves(list, b);
    return std::set<int>(list.moves, list.moves + list.count);
}

std::set<int> OwnLegal(Position& p)
{
    MoveList list;
    p.GenerateLegal(list);
    return std::set<int>(list.moves, list.moves + list.count);
}

std::set<int> OwnCaptures(Position& p)
{
    MoveList list;
    p.GenerateCaptures(list);
    std::set<int> out;
    for (int i = 0; i < list.count; ++i)
        if (p.IsLegal(list.moves[i])) out.insert(list.moves[i]);
    return out;
}

TEST(NimbaltBoard, PerftFromStart)
{
    Position p;
    const std::uint64_t expected[] = {44, 1920, 79666, 3290240};
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(Perft(p, d), expected[d - 1]) << "depth " << d;
}

// Random games from several positions: at every step the legal list, the
// capture list, the key, the check flag and the undo agree with the core.
TEST(NimbaltBoard, AgreesWithCoreAlongRandomGames)
{
    const char* fens[] = {
        StartFen,
        "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w",
        "2bak4/4a4/4b4/p3p1C1p/2p6/9/P3P3P/4B4/4A4/3AK4 w",
        "3k5/4a4/9/9/9/9/9/9/4A4/3K1R3 b",
        "4k4/9/9/9/4c4/9/9/9/4R4/4K4 w",
    };
    std::mt19937 rng(12345);
    auto core = std::make_unique<CBoardState>();
    auto pos = std::make_unique<Position>();
    int checked = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 12; ++game) {
            ASSERT_TRUE(BoardFromFen(*core, fen));
            ASSERT_TRUE(pos->SetFen(fen));
            for (int ply = 0; ply < 150; ++ply) {
                ASSERT_EQ(pos->Key(), core->key) << BoardToFen(*core);
                ASSERT_EQ(pos->Side(), core->side);
                ASSERT_EQ(pos->InCheck(), SideToMoveInCheck(*core)) << BoardToFen(*core);
                const std::set<int> legal = CoreLegal(*core);
                ASSERT_EQ(OwnLegal(*pos), legal) << BoardToFen(*core);
                std::set<int> captures;
                for (int m : legal)
                    if (core->squares[MoveDst(static_cast<MoveCode>(m))]) captures.insert(m);
                ASSERT_EQ(OwnCaptures(*pos), captures) << BoardToFen(*core);
                ++checked;
                if (legal.empty()) break;
                auto it = legal.begin();
                std::advance(it, rng() % legal.size());
                const Move m = static_cast<Move>(*it);
                // Moves that are not pseudo moves are refused.
                ASSERT_TRUE(pos->IsPseudoLegal(m));
                ASSERT_TRUE(pos->Play(m));
                ASSERT_TRUE(BoardMakeMove(*core, m));
            }
            // Taking every move back restores the start.
            while (pos->MovesPlayed() > 0) pos->Undo();
            Position fresh;
            fresh.SetFen(fen);
            EXPECT_EQ(pos->Key(), fresh.Key());
            EXPECT_EQ(pos->Evaluate(), fresh.Evaluate());
        }
    }
    EXPECT_GT(checked, 3000);
}

TEST(NimbaltBoard, PseudoLegalityOfForeignMoves)
{
    Position p;
    EXPECT_TRUE(p.IsPseudoLegal(IccsToMove("h2e2")));
    EXPECT_TRUE(p.IsPseudoLegal(IccsToMove("h2h9")));  // the cannon takes over the screen
    EXPECT_FALSE(p.IsPseudoLegal(IccsToMove("h2h8"))); // ... but does not land beside it
    EXPECT_FALSE(p.IsPseudoLegal(IccsToMove("h9g7"))); // black's move, red to play
    EXPECT_FALSE(p.IsPseudoLegal(IccsToMove("a0a4"))); // through its own pawn
    EXPECT_FALSE(p.IsPseudoLegal(IccsToMove("b0b2"))); // a knight does not move straight
    EXPECT_FALSE(p.IsPseudoLegal(0));
}

TEST(NimbaltBoard, RepetitionRule)
{
    struct Case {
        const char* fen;
        const char* moves;
        int state; // after the moves
    };
    const Case cases[] = {
        // Red's rook checks in every move: black, to move, wins by the rule.
        {"4k4/9/9/9/9/9/9/9/9/3K4R w", "i0i9 e9e8 i9i8 e8e9 i8i9", 2},
        // The same cycle seen from red, to move after black's reply: red loses.
        {"4k4/9/9/9/9/9/9/9/9/3K4R w", "i0i9 e9e8 i9i8 e8e9 i8i9 e9e8", 3},
        // Quiet moves back and forth: a draw.
        {"4k4/9/9/9/9/9/9/9/9/3K4R w", "i0h0 e9e8 h0i0 e8e9", 1},
        // One move short of a cycle.
        {"4k4/9/9/9/9/9/9/9/9/3K4R w", "i0h0 e9e8 h0i0", 0},
        // A cycle that begins right after a capture.
        {"4k4/9/9/9/8p/9/9/9/9/3K4R w", "i0i5 e9e8 i5i0 e8e9 i0i5", 1},
        {"4k4/9/9/9/8p/9/9/9/9/3K4R w", "i0i5 e9e8 i5i0 e8e9", 0},
    };
    for (const Case& c : cases) {
        Position p;
        ASSERT_TRUE(p.SetFen(c.fen));
        char buf[8];
        for (const char* s = c.moves; *s;) {
            std::snprintf(buf, sizeof buf, "%.4s", s);
            const Move m = IccsToMove(buf);
            ASSERT_TRUE(p.IsLegal(m)) << buf;
            p.Play(m);
            s += 4;
            while (*s == ' ') ++s;
        }
        EXPECT_EQ(p.RepetitionState(), c.state) << c.fen << " " << c.moves;
    }
}

TEST(NimbaltTime, BudgetsFromGoLines)
{
    struct Case {
        GoParams go;
        int side;
        bool active;
        long long minHard, maxHard;
    };
    auto clock = [](long long w, long long winc, long long b, long long binc, int mtg) {
        GoParams g;
        g.wtime = w;
        g.winc = winc;
        g.btime = b;
        g.binc = binc;
        g.movestogo = mtg;
        return g;
    };
    GoParams movetime;
    movetime.movetime = 1000;
    GoParams depthOnly;
    depthOnly.depth = 6;
    GoParams infinite = clock(60000, 3, 60000, 3, 25);
    infinite.infinite = true;
    GoParams both = clock(60000, 3, 60000, 3, 25);
    both.movetime = 4800;
    GoParams bothShort = clock(500, 3, 60000, 3, 25);
    bothShort.movetime = 4800;
    const Case cases[] = {
        {movetime, 0, true, 900, 1000},
        {depthOnly, 0, false, 0, 0},
        {infinite, 0, false, 0, 0},
        {both, 0, true, 4700, 4800},
        {bothShort, 0, true, 1, 500},                          // the clock caps a fixed time
        {clock(1800000, 3, 1800000, 3, 20), 0, true, 5000, 1800000}, // 30 minutes, 20 moves
        {clock(1800000, 3, 20000, 3, 20), 1, true, 500, 20000},      // black's own clock counts
        {clock(47600, 0, 47600, 0, 1), 0, true, 40000, 47600},       // the last move of a span
        {clock(20000, 0, 20000, 0, 2), 0, true, 1, 13400},           // the one before keeps a third
        {clock(10, 0, 10, 0, 25), 0, true, 1, 10},                   // a tiny clock
        {clock(0, 0, 0, 0, 25), 0, true, 1, 1},                      // nothing left: answer at once
        {clock(-1, 0, 3000, 0, 1), 0, true, 1, 3000},                // one clock only: that one
        {GoParams{}, 0, true, kDefaultMoveMs, kDefaultMoveMs},       // a bare "go" still ends
    };
    for (const Case& c : cases) {
        const TimeBudget b = ComputeTimeBudget(c.go, c.side);
        EXPECT_EQ(b.active, c.active);
        if (!c.active) continue;
        EXPECT_GE(b.hardMs, c.minHard);
        EXPECT_LE(b.hardMs, c.maxHard);
        EXPECT_LE(b.softMs, b.hardMs);
        EXPECT_GE(b.softMs, 1);
    }
    // Increments arrive in seconds: 3 adds about 3 s per move to a short clock's share.
    const TimeBudget withInc = ComputeTimeBudget(clock(60000, 3, 60000, 3, 30), 0);
    const TimeBudget withoutInc = ComputeTimeBudget(clock(60000, 0, 60000, 0, 30), 0);
    EXPECT_GT(withInc.softMs - withoutInc.softMs, 1500);
    // Whatever the figures, the hard limit stays inside the clock.
    for (long long w : {0LL, 1LL, 35LL, 200LL, 999LL, 5000LL, 61000LL, 600000LL})
        for (int mtg : {0, 1, 2, 5, 25, 40, 500})
            for (long long inc : {-5LL, 0LL, 3LL, 30LL, 2000LL}) {
                const TimeBudget b = ComputeTimeBudget(clock(w, inc, w, inc, mtg), 0);
                EXPECT_LE(b.hardMs, std::max(1LL, w)) << w << " " << mtg << " " << inc;
                EXPECT_LT(b.hardMs, std::max(2LL, w - std::min(w / 40, 500LL)) + 1);
            }
}

TEST(NimbaltSearch, FindsMatesAndWinsMaterial)
{
    struct Case {
        const char* fen;
        const char* best;
        int minScore;
    };
    const Case cases[] = {
        {"4k4/R8/9/9/9/9/9/9/9/3K4R w", "i0i9", kMateBound},       // mate in one
        {"4k4/9/9/9/4r4/9/9/2N6/9/3K5 b", nullptr, 200},          // black is a rook up
        {"4k4/9/4b4/9/9/9/9/4R4/9/3K5 w", "e2e7", 600},           // a free bishop
    };
    Searcher s;
    s.SetHashMb(4);
    for (const Case& c : cases) {
        Position p;
        ASSERT_TRUE(p.SetFen(c.fen)) << c.fen;
        s.NewGame();
        s.Prepare(TimeBudget{});
        const SearchResult r = s.Think(p, 6, 0, nullptr);
        if (c.best) {
            EXPECT_EQ(MoveToIccs(static_cast<MoveCode>(r.best)), c.best) << c.fen;
        }
        EXPECT_GE(r.score, c.minScore) << c.fen;
        EXPECT_TRUE(p.IsLegal(r.best));
        EXPECT_EQ(p.MovesPlayed(), 0); // the position is left as it was
    }
}

TEST(NimbaltSearch, DefendersAloneAreADraw)
{
    // Neither side has a piece that can cross the river: whatever the count
    // of advisors and bishops, the position is worth nothing to either side.
    Position p;
    ASSERT_TRUE(p.SetFen("2bak4/4a4/4b4/9/9/9/9/9/9/4K4 w"));
    EXPECT_EQ(p.Evaluate(), 0);
    EXPECT_EQ(p.EvaluateLazy(-50, 50), 0);
    ASSERT_TRUE(p.SetFen("2bak4/4a4/4b4/9/9/9/9/9/9/4KR3 w"));
    EXPECT_GT(p.Evaluate(), 100); // a rook against the four defenders is not a draw
}

TEST(NimbaltSearch, StopEndsAnOpenSearch)
{
    Searcher s;
    s.SetHashMb(4);
    Position p;
    s.Prepare(TimeBudget{});
    s.Stop(); // a stop that comes before the search has even begun is kept
    const SearchResult r = s.Think(p, 0, 0, nullptr);
    EXPECT_TRUE(p.IsLegal(r.best));
    EXPECT_LE(r.depth, 2);
}

TEST(NimbaltOptionsFile, ReadsTheTenLines)
{
    char path[] = "/tmp/nimbalt_ini_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char* text;
        int hash, draw;
        bool asp, clear;
        int check;
    };
    const Case cases[] = {
        {"hash 128\r\nmt 4\r\ndraw_score -35\r\nasp_search 0\r\nclear_hash 1\r\nrecap_extend 1\r\n"
         "single_reply 1\r\ncheck_depth 0\r\ndepth_pruning 0\r\ncontrol -1",
         128, -35, false, true, 0},
        {"hash 999999\ndraw_score 99999999999999999999\ncheck_depth -3\n", 4096, -20, true, false, 0},
        {"hash\nhash x12\n\n  \nrubbish line here\n", 64, -20, true, false, 1},
    };
    for (const Case& c : cases) {
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << c.text;
        }
        EngineSettings s;
        ASSERT_TRUE(ReadEngineSettings(path, s));
        EXPECT_EQ(s.hashMb, c.hash) << c.text;
        EXPECT_EQ(s.drawScore, c.draw) << c.text;
        EXPECT_EQ(s.aspiration, c.asp) << c.text;
        EXPECT_EQ(s.clearHash, c.clear) << c.text;
        EXPECT_EQ(s.checkDepth, c.check) << c.text;
    }
    unlink(path);
    EngineSettings s;
    EXPECT_FALSE(ReadEngineSettings("/nonexistent/nimbalt.ini", s));
    EXPECT_EQ(s.hashMb, 64);
}

TEST(NimbaltOptionsFile, AFifoInItsPlaceReadsAsMissingWithoutWaiting)
{
    struct Fifo {
        std::string path = "/tmp/nimbalt_fifo_" + std::to_string(getpid()) + ".ini";
        ~Fifo() { unlink(path.c_str()); }
    } fifo;
    ASSERT_EQ(mkfifo(fifo.path.c_str(), 0644), 0);
    EngineSettings s;
    auto read = std::async(std::launch::async, [&] { return ReadEngineSettings(fifo.path, s); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the engine waits for a writer to its options file";
        // Writers that come and go let the read go.
        do {
            const int fd = open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        } while (read.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    }
    EXPECT_FALSE(read.get());
    EXPECT_EQ(s.hashMb, 64);
}

} // namespace
