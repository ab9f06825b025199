/*
 * Runs book lookups end to end: records are written to files in a temporary folder, opened into
 * book slots and queried for a position. Collecting fills the slot's own result array, drops
 * repeated moves, ranks the rest and notes the position's key; a query also decides which book
 * answers. Picking a move reads only that stored answer, so a query for the same position has to
 * come first. The slots, the current book index and the index mode are globals, reset by the
 * fixture around each test.
 */
#include "book_test_util.h"
#include "mirror.h"

#include <filesystem>

using namespace booktest;

namespace {

std::vector<MoveCode> Moves(const BookRecord* r, int n)
{
    std::vector<MoveCode> v;
    for (int i = 0; i < n; ++i) v.push_back(r[i].move);
    return v;
}

TEST(BookRanking, OrderAndExchangeSortTies)
{
    EXPECT_TRUE(BookRecordBefore(Rec(0, 1, 1), Rec(0, 2, 100, 1, 1)));  // enabled before disabled
    EXPECT_FALSE(BookRecordBefore(Rec(0, 2, 100, 1, 1), Rec(0, 1, 1)));
    EXPECT_TRUE(BookRecordBefore(Rec(0, 1, 2, 1), Rec(0, 2, 1, 50)));   // score first
    EXPECT_TRUE(BookRecordBefore(Rec(0, 1, -1, 1), Rec(0, 2, -2, 50))); // signed
    EXPECT_TRUE(BookRecordBefore(Rec(0, 1, 5, 0x80000000u), Rec(0, 2, 5, 3))); // games unsigned
    EXPECT_FALSE(BookRecordBefore(Rec(0, 1, 5, 3), Rec(0, 2, 5, 3)));

    // A and B tie completely; the exchange sort leaves C, B, A (a stable sort would give C, A, B).
    BookRecord r[] = {Rec(0, 0xA, 5), Rec(0, 0xB, 5), Rec(0, 0xC, 10)};
    // A ties with B and is then exchanged with C, which puts it behind B.
    RankBookRecords(r, 3);
    EXPECT_EQ(Moves(r, 3), (std::vector<MoveCode>{0xC, 0xB, 0xA}));

    BookRecord s[] = {Rec(0, 1, 100, 9, 1), Rec(0, 2, 1), Rec(0, 3, 7, 1), Rec(0, 4, 7, 2), Rec(0, 5, 0, 1, 1)};
    RankBookRecords(s, 5);
    EXPECT_EQ(Moves(s, 5), (std::vector<MoveCode>{4, 3, 2, 1, 5}));
}

using BookQueryTest = BookFixture;

TEST_F(BookQueryTest, CollectRanksAndSkipsRepeatedMoves)
{
    const std::uint64_t s0 = StartKey();
    CBookFile slot;
    // The fixture sorts by key and keeps the given order within one key, so h2e2 with score 5 is
    // met before h2e2 with 99.
    ASSERT_TRUE(OpenBookFile(slot, Write("n.bin", {Rec(s0, M("h2e2"), 5, 1), Rec(s0, M("b2e2"), 5, 1),
                                                   Rec(s0, M("h2e2"), 99), Rec(s0, M("h0g2"), 10),
                                                   Rec(s0, M("c3c4"), 50, 1, 1), Rec(s0 + 1, M("a0a1"), 70)})));
    int n = -1;
    const BookRecord* r = CollectBookMoves(slot, *Board(), n);
    EXPECT_EQ(r, slot.results);
    EXPECT_EQ(slot.resultKey, s0);
    EXPECT_EQ(n, 4);
    // The tie at score 5 comes out as b2e2, h2e2 because h2e2, first in the file, changes places
    // with h0g2.
    EXPECT_EQ(Moves(r, n), (std::vector<MoveCode>{M("h0g2"), M("b2e2"), M("h2e2"), M("c3c4")}));
    EXPECT_EQ(r[2].score, 5); // the first record of a repeated move counts

    CBookFile closed;
    const BookRecord* none = CollectBookMoves(closed, *Board(StartFen, "h2e2"), n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(none, closed.results);
    EXPECT_EQ(closed.resultKey, Board(StartFen, "h2e2")->key);
}

TEST_F(BookQueryTest, SchemeOneAnswersBoardMovesThroughTheMirrorKey)
{
    auto p = Board(StartFen, "h2e2");   // black to move after h2e2
    auto mirror = Board(StartFen, "b2e2");
    const AltKeyPair start = AltBookKeys(*Board());
    const AltKeyPair alt = AltBookKeys(*p);
    // Mirroring left to right turns h2e2 into b2e2, so the mirror key of one position is the plain
    // key of the other.
    ASSERT_EQ(alt.mirrorKey, AltBookKeys(*mirror).key);
    const BookRecord startRec = Rec(start.key, MapBookMove(M("h2e2")));

    // Real and mirror records of the same reply: listed once.
    CBookFile both;
    ASSERT_TRUE(OpenBookFile(both, Write("both.bin", {startRec, Rec(alt.key, MapBookMove(M("h9g7")), 4),
                                                      Rec(alt.mirrorKey, MapBookMove(M("b9c7")), 9),
                                                      Rec(alt.mirrorKey, MapBookMove(M("b7e7")), 2)})));
    ASSERT_EQ(both.scheme, 1);
    int n = 0;
    const BookRecord* r = CollectBookMoves(both, *p, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Moves(r, n), (std::vector<MoveCode>{M("h9g7"), M("h7e7")}));
    // b9c7 in the mirror is h9g7 on the board, so its score 9 is the repeat and the position's own
    // 4 stands. b7e7 has no such twin and appears as h7e7.
    EXPECT_EQ(r[0].score, 4);
    EXPECT_EQ(BookRecordKey(r[1]), alt.key); // mirror records carry the position's own key
    EXPECT_EQ(both.resultKey, p->key);

    // A book holding only the mirror position's record.
    CBookFile mirrorOnly;
    ASSERT_TRUE(OpenBookFile(mirrorOnly, Write("m.bin", {startRec, Rec(alt.mirrorKey, MapBookMove(M("b9c7")), 3)})));
    r = CollectBookMoves(mirrorOnly, *p, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(r[0].move, M("h9g7"));
    EXPECT_EQ(BookRecordKey(r[0]), alt.key);
}

TEST_F(BookQueryTest, CollectHoldsAtMost512)
{
    std::vector<BookRecord> v = {Rec(StartKey(), M("h2e2"))};
    const std::uint64_t k = Board(StartFen, "h2e2")->key;
    // The moves differ, so none is dropped as a repeat. Scores rise with file order from 0 to 599,
    // which leaves 511 as the best of the first 512.
    for (int i = 0; i < 600; ++i) v.push_back(Rec(k, static_cast<MoveCode>(0x3300 + i), i));
    CBookFile slot;
    ASSERT_TRUE(OpenBookFile(slot, Write("big.bin", v)));
    int n = 0;
    const BookRecord* r = CollectBookMoves(slot, *Board(StartFen, "h2e2"), n);
    ASSERT_EQ(n, kMaxBookResults);
    EXPECT_EQ(r[0].score, 511); // the first 512 in file order, ranked
}

// One choice between a side's book and the general one. In mode 1 the side's book answers if its
// best move is enabled, otherwise the general book does if its own best is enabled. If neither has
// an enabled move, the disabled moves of the side's book are still listed.
struct IndexCase {
    const char* note;
    int mode;
    bool blackToMove;
    // Each element becomes one record with these flags, 0 for enabled and 1 for disabled. Its
    // score is 10 plus its position in the list, or 20 plus it for the general book.
    std::vector<std::uint16_t> sideFlags;    // records of the side book for the position
    std::vector<std::uint16_t> generalFlags; // records of the general book
    // 0 is red's book, 1 black's and 2 the general one.
    int wantIndex;
    std::vector<int> wantScores;
};

class BookIndexTest : public BookFixture, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(BookIndexTest, AnswersFromTheRightBook)
{
    const IndexCase& c = GetParam();
    // Not the start position, whose record every book needs to be usable.
    const std::unique_ptr<CBoardState> pos = c.blackToMove ? Board(StartFen, "h2e2") : Board(StartFen, "h2e2 h9g7");
    const BookRecord startRec = Rec(StartKey(), M("h2e2"), 1000);
    auto book = [&](const std::vector<std::uint16_t>& flags, int base) {
        std::vector<BookRecord> v = {startRec};
        for (std::size_t i = 0; i < flags.size(); ++i)
            v.push_back(Rec(pos->key, static_cast<MoveCode>(0x3400 + i), base + static_cast<int>(i), 1, flags[i]));
        return v;
    };
    Write(c.blackToMove ? "bbook.bin" : "rbook.bin", book(c.sideFlags, 10));
    // With an empty list the file still holds the start record, so the book opens and merely has
    // nothing for this position.
    Write("nbook.bin", book(c.generalFlags, 20));
    OpenBooks(dir_ + "/");
    g_bookIndexMode = c.mode;
    int n = -1;
    const BookRecord* r = QueryBookMoves(*pos, n);
    EXPECT_EQ(g_currentBookIndex, c.wantIndex);
    ASSERT_NE(GetCurrentBook(), nullptr);
    EXPECT_EQ(r, GetCurrentBook()->results);
    std::vector<int> scores;
    for (int i = 0; i < n; ++i) scores.push_back(r[i].score);
    EXPECT_EQ(scores, c.wantScores);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BookIndexTest,
    ::testing::Values(
        IndexCase{"mode 0 asks the general book", 0, false, {0}, {0}, 2, {20}},
        IndexCase{"mode 0, general book empty", 0, false, {0}, {}, 2, {}},
        IndexCase{"side book with an enabled best move", 1, false, {0, 1}, {0}, 0, {10, 11}},
        IndexCase{"black's book when black is to move", 1, true, {1, 0}, {0}, 1, {11, 10}},
        IndexCase{"side book disabled, general enabled", 1, false, {1, 1}, {0}, 2, {20}},
        IndexCase{"side book disabled, general empty", 1, false, {1, 1}, {}, 0, {11, 10}},
        IndexCase{"side book disabled, general disabled", 1, false, {1}, {1}, 0, {10}},
        IndexCase{"side book empty", 1, false, {}, {0, 0}, 2, {21, 20}}),
    [](const ::testing::TestParamInfo<IndexCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(BookQueryTest, QueryWithClosedBooksFindsNothing)
{
    g_bookIndexMode = 1;
    int n = -1;
    QueryBookMoves(*Board(), n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(g_currentBookIndex, 2);
    EXPECT_EQ(PickBookMove(*Board(), [] { return 0; }), 0);
}

TEST_F(BookQueryTest, CurrentBookListsAMoveAsAQueryWouldAndLeavesTheCache)
{
    auto p = Board(StartFen, "h2e2");
    Write("nbook.bin", {Rec(StartKey(), M("h2e2"), 7), Rec(StartKey(), M("b2e2")), Rec(p->key, M("h9g7"))});
    OpenBooks(dir_);
    int n = 0;
    QueryBookMoves(*Board(), n);
    ASSERT_EQ(g_currentBookIndex, 2);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(CurrentBookListsMove(*p, M("h9g7")));
    EXPECT_FALSE(CurrentBookListsMove(*p, M("b9c7")));
    EXPECT_TRUE(CurrentBookListsMove(*Board(), M("b2e2")));
    EXPECT_FALSE(CurrentBookListsMove(*Board(), M("h0g2")));
    // The start position's cached answer stays.
    EXPECT_EQ(g_bookFiles[2].resultKey, StartKey());
    EXPECT_EQ(g_bookFiles[2].resultCount, 2);
    EXPECT_EQ(g_bookFiles[2].results[0].score, 7);

    // A scheme-1 book lists a reply through the mirror position's record.
    CloseBooks();
    const AltKeyPair alt = AltBookKeys(*p);
    Write("nbook.bin", {Rec(AltBookKeys(*Board()).key, MapBookMove(M("h2e2"))), Rec(alt.mirrorKey, MapBookMove(M("b9c7")))});
    OpenBooks(dir_);
    QueryBookMoves(*Board(), n);
    ASSERT_EQ(g_bookFiles[2].scheme, 1);
    EXPECT_TRUE(CurrentBookListsMove(*p, M("h9g7")));
    // b9c7 is the move stored in the file, but it belongs to the mirror position and isn't a
    // listed reply in p.
    EXPECT_FALSE(CurrentBookListsMove(*p, M("b9c7")));

    // No book answered: nothing is listed.
    CloseBooks();
    g_currentBookIndex = -1;
    EXPECT_FALSE(CurrentBookListsMove(*Board(), M("h2e2")));
}

// The general book answers for the start position with the given scores.
class BookPickTest : public BookFixture {
protected:
    // The query stores the answer that PickBookMove reads, and mode 0 sends it to nbook.bin. A
    // test may call this again to replace the book.
    void Load(const std::vector<BookRecord>& records)
    {
        Write("nbook.bin", records);
        OpenBooks(dir_);
        int n = 0;
        QueryBookMoves(*Board(), n);
    }
    // Draws from a list, counting them.
    BookDraw Script(std::vector<int> values)
    {
        // Restarts the count. The returned function repeats the list when it runs out, so the list
        // can't be empty, and it captures this, so it must not outlive the test object.
        draws_ = 0;
        return [this, values] { return values[static_cast<std::size_t>(draws_++) % values.size()]; };
    }
    int draws_ = 0;
};

TEST_F(BookPickTest, WeightedChoiceFollowsTheDraws)
{
    const std::uint64_t s0 = StartKey();
    // Each candidate in rank order replaces the earlier choice with chance score / running total:
    // 1, then 10/40, then 5/45. The best move thus keeps 30/40 * 40/45 = 30/45, its share of the
    // sum.
    Load({Rec(s0, M("h2e2"), 30), Rec(s0, M("b2e2"), 10), Rec(s0, M("h0g2"), 0), Rec(s0, M("b0c2"), 5)});
    auto start = Board();
    // Ranked 30, 10, 5, 0. Second candidate: total 40, chosen when
    // floor(u / 32768 * 40) < 10, that is u < 8192; the third (total 45) when u < 3641.
    EXPECT_EQ(PickBookMove(*start, Script({32767, 8191, 32767})), M("b2e2"));
    EXPECT_EQ(draws_, 3); // the score-0 result ends the run
    // 8192 / 32768 * 40 is exactly 10 and 3641 / 32768 * 45 is just over 5, so both miss. 3640
    // gives 4.998, floored to 4, and hits.
    EXPECT_EQ(PickBookMove(*start, Script({0, 8192, 3641})), M("h2e2"));
    EXPECT_EQ(PickBookMove(*start, Script({0, 8192, 3640})), M("b0c2"));
    // Unclamped, the draw would give about 65536 * 30, far above 30, and not even the first
    // candidate would be taken.
    EXPECT_EQ(PickBookMove(*start, Script({0x7FFFFFFF})), M("h2e2")); // a 31-bit draw is clamped, still picks

    // The cache belongs to another position.
    EXPECT_EQ(PickBookMove(*Board(StartFen, "h2e2"), Script({0})), 0);
    g_currentBookIndex = -1;
    EXPECT_EQ(PickBookMove(*start, Script({0})), 0);
}

TEST_F(BookPickTest, NeverPicksDisabledOrUnscoredBest)
{
    const std::uint64_t s0 = StartKey();
    Load({Rec(s0, M("h2e2"), 0), Rec(s0, M("b2e2"), -5)});
    EXPECT_EQ(PickBookMove(*Board(), Script({0})), 0);
    Load({Rec(s0, M("h2e2"), 50, 1, 1), Rec(s0, M("b2e2"), 40, 1, 1)});
    EXPECT_EQ(PickBookMove(*Board(), Script({0})), 0);
    // The disabled 50 ranks behind the enabled 4, so 4 is the best. The top draw gives 3, below 4,
    // and takes it.
    Load({Rec(s0, M("h2e2"), 50, 1, 1), Rec(s0, M("b2e2"), 4)});
    EXPECT_EQ(PickBookMove(*Board(), Script({32767})), M("b2e2"));
}

TEST_F(BookPickTest, ConsidersAtMostOneHundred)
{
    std::vector<BookRecord> v = {Rec(StartKey(), M("h2e2"), 1000)};
    // Scores fall by one with each move, so 0x3300 + i has rank i + 1 and rank 100 is i = 99. All
    // scores are positive, so the limit alone ends the run.
    for (int i = 1; i <= 120; ++i) v.push_back(Rec(StartKey(), static_cast<MoveCode>(0x3300 + i), 1000 - i));
    Load(v);
    // Draw 0 always takes the candidate: the last one considered is the 100th.
    EXPECT_EQ(PickBookMove(*Board(), Script({0})), 0x3300 + 99);
    EXPECT_EQ(draws_, 100);
}

TEST_F(BookPickTest, SumsLargeScoresWithoutOverflow)
{
    // The two scores add up to 4294967263, which in a signed 32-bit value would read as -33.
    const std::int32_t big = 0x7FFFFFF0;
    Load({Rec(StartKey(), M("h2e2"), big), Rec(StartKey(), M("b2e2"), big - 1)});
    // A 32-bit sum would turn negative and always take the second move.
    EXPECT_EQ(PickBookMove(*Board(), Script({0, 32767})), M("h2e2"));
    EXPECT_EQ(PickBookMove(*Board(), Script({0, 0})), M("b2e2"));
}

TEST_F(BookPickTest, SeededSourceGivesProportionalChoices)
{
    Load({Rec(StartKey(), M("h2e2"), 30), Rec(StartKey(), M("b2e2"), 10)});
    BookRandom random(12345);
    int first = 0;
    const int rounds = 20000;
    for (int i = 0; i < rounds; ++i)
        if (PickBookMove(*Board(), [&random] { return random.Next(); }) == M("h2e2")) ++first;
    // 30 of 40 is 0.75. Over 20000 rounds the standard deviation is about 0.003, so 0.02 is a wide
    // margin, and the fixed seed repeats the same draws.
    EXPECT_NEAR(static_cast<double>(first) / rounds, 0.75, 0.02);

    BookRandom a(7), b(7);
    for (int i = 0; i < 50; ++i) {
        const int x = a.Next();
        ASSERT_EQ(x, b.Next());
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 32767);
    }
    const MoveCode m = PickBookMove(*Board()); // the time-seeded default
    EXPECT_TRUE(m == M("h2e2") || m == M("b2e2"));
}

} // namespace
