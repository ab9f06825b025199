#include "board.h"
#include "movegen.h"
#include "reference_legal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

std::unique_ptr<CBoardState> FromFen(const char* fen, bool requireKings = true)
{
    auto b = std::make_unique<CBoardState>();
    FenOptions o;
    o.requireKings = requireKings;
    BoardFromFen(*b, fen, o);
    return b;
}

std::uint64_t Perft(CBoardState& b, int depth)
{
    CMoveList list;
    GenerateLegalMoves(list, b);
    if (depth == 1) return list.count;
    std::uint64_t n = 0;
    for (int i = 0; i < list.count; ++i) {
        EXPECT_TRUE(BoardMakeMove(b, list.moves[i]));
        n += Perft(b, depth - 1);
        BoardUndoMove(b, list.moves[i]);
    }
    return n;
}

std::string ListText(const CMoveList& l)
{
    std::string s;
    for (int i = 0; i < l.count; ++i) s += MoveToIccs(l.moves[i]) + " ";
    return s;
}

void ExpectSameAsReference(const CBoardState& b)
{
    CMoveList fast, ref;
    GenerateLegalMoves(fast, b);
    ReferenceLegalMoves(ref, b);
    ASSERT_EQ(ListText(fast), ListText(ref)) << BoardToFen(b);
}

TEST(MoveGen, PerftFromStart)
{
    auto b = FromFen(StartFen);
    const std::uint64_t expected[] = {44, 1920, 79666, 3290240};
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(Perft(*b, d), expected[d - 1]) << "depth " << d;
    EXPECT_EQ(BoardToFen(*b), StartFen);
}

TEST(MoveGen, PerftFromMiddlegame)
{
    auto b = FromFen("r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w");
    const std::uint64_t expected[] = {38, 1128, 43929, 1339047};
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(Perft(*b, d), expected[d - 1]) << "depth " << d;
}

TEST(MoveGen, StartListOrder)
{
    auto b = FromFen(StartFen);
    CMoveList l;
    GenerateLegalMoves(l, *b);
    ASSERT_EQ(l.count, 44);
    EXPECT_EQ(MoveToIccs(l.moves[0]), "a0a1");
    EXPECT_EQ(MoveToIccs(l.moves[1]), "a0a2");
    EXPECT_EQ(MoveToIccs(l.moves[l.count - 1]), "e0e1");
    ExpectSameAsReference(*b);
}

struct PieceCase {
    const char* fen;
    const char* moves; // the legal list, in order
};

TEST(MoveGen, PieceRules)
{
    const PieceCase cases[] = {
        // Knight with its upward leg blocked by a pawn: no moves upward.
        {"4k4/9/9/9/9/9/9/4P4/4N4/3K5 w", "e1c2 e1c0 e1g2 e1g0 e2e3 d0e0 d0d1 "},
        // Bishop: one eye blocked, never across the river; the king may not face the other on e.
        {"4k4/9/9/9/9/2B6/3P5/9/9/3K5 w", "d3d4 c4a2 d0d1 "},
        // Red pawn before and after the river.
        {"4k4/9/9/9/4P4/9/P8/9/9/3K5 w", "e5f5 e5d5 e5e6 a3a4 d0e0 d0d1 "},
        // Cannon over its screen: the only answer to the rook's check is to take it.
        {"4k4/9/9/9/9/9/9/9/9/C1p1r2K1 w", "a0e0 "},
        // Cannon with two pieces beyond the screen takes only the first, and only an enemy.
        {"3k5/9/9/9/9/9/9/9/4K4/C1p1P1r2 w", "a0b0 a0a1 a0a2 a0a3 a0a4 a0a5 a0a6 a0a7 a0a8 a0a9 e1f1 e1e2 "},
    };
    for (const auto& c : cases) {
        auto b = FromFen(c.fen, false);
        CMoveList l;
        GenerateLegalMoves(l, *b);
        EXPECT_EQ(ListText(l), c.moves) << c.fen;
        ExpectSameAsReference(*b);
    }
}

TEST(MoveGen, FacingKingsAndNoMoves)
{
    // The rook may not leave the file between the kings, even where the
    // opponent would have no move afterwards.
    auto b = FromFen("4k4/9/9/9/9/4R4/9/9/9/4K4 w");
    CMoveList l;
    GenerateLegalMoves(l, *b);
    for (int i = 0; i < l.count; ++i) {
        const std::string t = MoveToIccs(l.moves[i]);
        if (t[0] == 'e' && t[1] == '4') {
            EXPECT_EQ(t[2], 'e') << t;
        }
    }
    ExpectSameAsReference(*b);

    // Black king trapped: no legal move at all.
    auto mated = FromFen("3k5/4R4/3R5/9/9/9/9/9/9/4K4 b");
    GenerateLegalMoves(l, *mated);
    EXPECT_EQ(l.count, 0);
    ExpectSameAsReference(*mated);
}

TEST(MoveGen, OddPositionsMatchReference)
{
    const char* fens[] = {
        "4K4/9/9/9/9/9/9/9/9/4k4 w",                 // red king above the black one
        "4K4/9/9/9/9/9/9/9/9/4k4 b",
        "4k4/4a4/9/9/9/9/9/9/4A4/4K4 w",              // advisors in the palaces
        "3ak4/4a4/9/9/9/9/9/9/4A4/3AK4 b",
        "4k4/9/9/9/9/9/9/9/9/9 w",                    // a missing king
        "9/9/9/9/9/9/9/9/9/4K4 b",
        "9/9/9/9/9/9/9/9/9/9 w",
        "4a4/3k5/9/9/9/4K4/9/9/9/9 w",                // kings outside their palaces
        "2bak4/9/9/4K4/9/9/9/9/9/4p4 w",              // a king in the enemy half
        "4k4/9/9/9/P3K3P/9/9/9/9/9 b",
        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b",
        "3k5/4P4/9/9/9/9/9/9/4p4/4K4 w",
        "3k5/4P4/9/9/9/9/9/9/4p4/4K4 b",
        "4k4/9/4c4/9/4C4/9/4r4/9/9/4K4 w",
        "C1C1k1C1C/9/9/9/9/9/9/9/9/4K4 b",
    };
    for (const char* f : fens) {
        auto b = FromFen(f, false);
        ExpectSameAsReference(*b);
    }
}

TEST(MoveGen, RandomGamesMatchReferenceAndKeysStayRight)
{
    std::mt19937 rng(20261216);
    auto b = std::make_unique<CBoardState>();
    auto computed = std::make_unique<CBoardState>();
    int positions = 0;
    for (int game = 0; game < 60; ++game) {
        ASSERT_TRUE(BoardFromFen(*b, StartFen));
        auto start = std::make_unique<CBoardState>(*b);
        MoveCode played[400];
        int n = 0;
        for (; n < 300; ++n) {
            ExpectSameAsReference(*b);
            ++positions;
            CMoveList l;
            GenerateLegalMoves(l, *b);
            if (l.count == 0) break;
            // Prefer captures now and then, so games reach sparse positions.
            MoveCode m = l.moves[rng() % l.count];
            for (int i = 0; i < l.count && rng() % 3 == 0; ++i)
                if (b->squares[MoveDst(l.moves[i])]) m = l.moves[i];
            ASSERT_TRUE(BoardMakeMove(*b, m));
            played[n] = m;
            std::memcpy(computed.get(), b.get(), sizeof(CBoardState));
            BoardComputeKeys(*computed);
            ASSERT_EQ(computed->key, b->key);
            ASSERT_EQ(computed->keyNoSide, b->keyNoSide);
        }
        while (n > 0) ASSERT_TRUE(BoardUndoMove(*b, played[--n]));
        EXPECT_EQ(0, std::memcmp(b.get(), start.get(), offsetof(CBoardState, history)));
    }
    EXPECT_GT(positions, 5000);
}

} // namespace
