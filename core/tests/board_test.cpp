/*
 * Pins down how a board record is read from FEN or game text, written back, keyed, changed by
 * moves and restored. Tests that need a position clear a record, fill it through BoardFromFen or
 * BoardFromFenMoves, then look at its raw arrays or compare whole records byte for byte. A square
 * is one byte, rank plus 3 in the high half and file plus 3 in the low half, so a0 is 0x33 and i9
 * is 0xCB. The Zobrist tests at the end check the table behind the keys by itself.
 */
#include "board.h"
#include "movegen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

// Some tests read fields after a failed parse and others compare whole records with memcmp, so a
// board starts out cleared.
std::unique_ptr<CBoardState> NewBoard()
{
    auto b = std::make_unique<CBoardState>();
    BoardClear(*b);
    return b;
}

struct FenCase {
    const char* text;
    bool ok;
    const char* note;
};

class FenTable : public ::testing::TestWithParam<FenCase> {};

TEST_P(FenTable, ReadsOrRefuses)
{
    const FenCase& c = GetParam();
    auto b = NewBoard();
    EXPECT_EQ(BoardFromFen(*b, c.text), c.ok) << c.note << ": " << c.text;
}

// Several refused rows break just one rule. P8 and 1CC4C1 still fill nine files (1+1+1+4+1+1), so
// the piece count has to refuse them; RNBAKAB2 reaches 7+2=9 and is read, RNBAKAB3 reaches 10 and
// is not. Test names use the row number because the notes hold spaces, which gtest does not accept
// in a name.
INSTANTIATE_TEST_SUITE_P(
    Texts, FenTable,
    ::testing::Values(
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", true, "start"},
        FenCase{"fen rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", true, "fen prefix"},
        FenCase{"FEN rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", false, "prefix is case-sensitive"},
        FenCase{"9/9/9/9/9/9/9/9/9/9 w", false, "no kings"},
        FenCase{"rnbakabnr/ w", false, "only black's back rank"},
        FenCase{"rnbakabnr w", false, "full first row needs a slash"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR", false, "no side"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR - - b", true, "side after junk"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1", true, "full tail"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABN w", true, "last row may end early"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNRR w", false, "letter past file i"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKAB2 w", true, "digits fill the row"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKAB3 w", false, "digit past file i"},
        FenCase{"rnbakabnr/0/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", false, "zero digit"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKXBNR w", false, "not a piece letter"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR", false, "end inside"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9", false, "ends after nine rows"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/P8/P1P1P1P1P/1C5C1/9/RNBAKABNR w", false, "a sixth red pawn"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBKKABNR w", false, "two red kings"},
        FenCase{"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1CC4C1/9/RNBAKABNR w", false, "a third red cannon"},
        FenCase{"4k4/9/9/9/9/9/9/9/9/4K4 b", true, "bare kings"},
        FenCase{"4K4/9/9/9/9/9/9/9/9/4k4 w", true, "red king above the black one"},
        FenCase{"3k5/9/9/9/9/9/9/9/9/9 w", false, "missing red king"},
        FenCase{" w", false, "empty board part"},
        FenCase{"", false, "empty text"}),
    [](const ::testing::TestParamInfo<FenCase>& info) { return "case" + std::to_string(info.index); });

TEST(Board, StartFenRoundTripAndNumbering)
{
    auto b = NewBoard();
    ASSERT_TRUE(BoardFromFen(*b, StartFen));
    EXPECT_EQ(BoardToFen(*b), StartFen);
    // Pieces 16 and 32 are the red and black kings on e0 and e9, 23 is the red rook on a0.
    EXPECT_EQ(b->squares[0x37], 16);
    EXPECT_EQ(b->pieceSquare[16], 0x37);
    EXPECT_EQ(b->pieceSquare[32], 0xC7);
    EXPECT_EQ(b->squares[0x33], 23);
    // Equal pieces are numbered from file a on: pawns 27 to 31 stand on a3, c3, e3, g3 and i3.
    const int pawnSquares[5] = {0x63, 0x65, 0x67, 0x69, 0x6B};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b->pieceSquare[27 + i], pawnSquares[i]);
    EXPECT_EQ(b->letterCount[6], 5);
    EXPECT_EQ(b->side, 0);

    auto p = NewBoard();
    ASSERT_TRUE(BoardFromFen(*p, (std::string("fen ") + StartFen).c_str()));
    EXPECT_EQ(std::memcmp(p.get(), b.get(), sizeof(CBoardState)), 0);
}

TEST(Board, FailureLeavesSquaresAndCountsOnly)
{
    // Squares and letterCount are filled while the text is walked, pieceSquare and the keys only
    // afterwards. An error halfway therefore leaves them out of step: a9 holds piece 39, yet
    // pieceSquare[39] is still 0.
    auto b = NewBoard();
    EXPECT_FALSE(BoardFromFen(*b, "rnbakabnr w"));
    EXPECT_EQ(b->squares[0xC3], 39);
    EXPECT_EQ(b->letterCount[11], 2);
    EXPECT_EQ(b->pieceSquare[39], 0);
    EXPECT_EQ(b->key, 0u);
    EXPECT_EQ(b->keyNoSide, 0u);

    // A missing king fails but leaves a complete record.
    EXPECT_FALSE(BoardFromFen(*b, "rnbakabnr/ w"));
    EXPECT_EQ(b->pieceSquare[32], 0xC7);
    EXPECT_NE(b->key, 0u);

    // Both texts below fail by default for want of a king, so turning off that one check is enough
    // for them to be read.
    FenOptions relaxed;
    relaxed.requireKings = false;
    EXPECT_TRUE(BoardFromFen(*b, "9/9/9/9/9/9/9/9/9/9 w", relaxed));
    EXPECT_TRUE(BoardFromFen(*b, "rnbakabnr/ w", relaxed));
}

TEST(Board, SideLetters)
{
    // The first w, r or b after the board part, in either case, sets the side. Other characters
    // are stepped over, so "- - b" gives black and "x r" red.
    const std::string board = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR ";
    const struct {
        const char* tail;
        int side;
    } cases[] = {{"w", 0}, {"W", 0}, {"r", 0}, {"R", 0}, {"b", 1}, {"B", 1}, {"- - b", 1}, {"x r", 0}, {"w - - 0 1", 0}};
    auto b = NewBoard();
    for (const auto& c : cases) {
        ASSERT_TRUE(BoardFromFen(*b, (board + c.tail).c_str())) << c.tail;
        EXPECT_EQ(b->side, c.side) << c.tail;
    }
}

TEST(Board, KeysAndSideTerm)
{
    auto red = NewBoard(), black = NewBoard();
    ASSERT_TRUE(BoardFromFen(*red, StartFen));
    ASSERT_TRUE(BoardFromFen(*black, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b"));
    // The pieces are the same, so their terms cancel in the XOR and the side term remains; it is
    // nonzero for red and 0 for black.
    EXPECT_EQ(red->key ^ black->key, SideKeyValue);
    EXPECT_EQ(red->keyNoSide, black->keyNoSide);
    // The exact number matters because scheme 0 book files store these keys; with another value
    // their records would not be found.
    EXPECT_EQ(SideKey(0), 0x51A8BBE74867A310ULL);
    EXPECT_EQ(SideKey(1), 0u);

    BoardSwitchSide(*red);
    EXPECT_EQ(red->key, black->key);
    EXPECT_EQ(red->side, 1);
}

TEST(Board, IccsText)
{
    EXPECT_EQ(IccsToMove("h2e2"), MakeMoveCode(0x5A, 0x57));
    EXPECT_EQ(MoveToIccs(MakeMoveCode(0x5A, 0x57)), "h2e2");
    char out[5];
    // Move 0 means no move: the call returns false but still fills the buffer, which needs five
    // chars for four characters and the terminator.
    EXPECT_FALSE(MoveToIccs(0, out));
    EXPECT_STREQ(out, "0000");
    // The ':' is the character right after '9', so it tests the upper end of the rank check.
    for (const char* bad : {"h2e", "hxe2", "H2E2", "j2e2", "h2e:", ""}) EXPECT_EQ(IccsToMove(bad), 0) << bad;
    EXPECT_EQ(IccsToMoveUnchecked("a0a1"), MakeMoveCode(0x33, 0x43));
    EXPECT_EQ(IccsToMoveUnchecked("h2e2"), IccsToMove("h2e2"));
    EXPECT_EQ(PieceLetter(16), 'K');
    EXPECT_EQ(PieceLetter(47), 'p');
    EXPECT_EQ(PieceLetter(3), '\0');
    EXPECT_EQ(PieceLetterIndex('c'), 12);
    // NUL needs its own answer: a strchr over a string of letters would find the terminator and
    // give an index that looks valid.
    EXPECT_EQ(PieceLetterIndex('\0'), -1);
    EXPECT_EQ(PieceLetterIndex('x'), -1);
    EXPECT_TRUE(TokenEquals("uciok", "uciok"));
    EXPECT_FALSE(TokenEquals("uciok", "UCIOK"));
    EXPECT_TRUE(StartsWith("bestmove h2e2", "bestmove"));
    EXPECT_TRUE(StartsWith("x", ""));
    EXPECT_FALSE(StartsWith("best", "bestmove"));
}

TEST(Board, CaptureSquareAndUndoRestoreEverything)
{
    auto b = NewBoard();
    ASSERT_TRUE(BoardFromFen(*b, StartFen));
    auto before = std::make_unique<CBoardState>(*b);
    const MoveCode capture = IccsToMove("b2b9"); // cannon takes the knight
    const MoveCode quiet = IccsToMove("a9a8");
    ASSERT_TRUE(BoardMakeMove(*b, capture));
    EXPECT_EQ(b->lastCaptureSquare, 0xC4);
    EXPECT_EQ(b->letterCount[10], 1);
    ASSERT_TRUE(BoardMakeMove(*b, quiet));
    // A quiet move has to reset the square, or the earlier capture would seem to belong to it.
    EXPECT_EQ(b->lastCaptureSquare, 0);
    ASSERT_TRUE(BoardUndoMove(*b, quiet));
    ASSERT_TRUE(BoardUndoMove(*b, capture));
    // Undo does not restore the history entries that the two moves wrote, so they are copied back
    // before the full comparison.
    b->history[0] = before->history[0];
    b->history[1] = before->history[1];
    EXPECT_EQ(std::memcmp(b.get(), before.get(), sizeof(CBoardState)), 0);
}

TEST(Board, MoveFromEmptySquareIsRefused)
{
    auto b = NewBoard();
    ASSERT_TRUE(BoardFromFen(*b, StartFen));
    auto before = std::make_unique<CBoardState>(*b);
    EXPECT_FALSE(BoardMakeMove(*b, IccsToMove("e4e5")));
    EXPECT_FALSE(BoardMakeMove(*b, 0));
    EXPECT_EQ(std::memcmp(b.get(), before.get(), sizeof(CBoardState)), 0);
    EXPECT_FALSE(BoardUndoMove(*b, IccsToMove("h2e2"))); // nothing to take back

    // Set by hand, and after the comparison above, since it no longer fits the rest of the record.
    b->moveCount = kMaxHistory; // a full history takes no further move
    EXPECT_FALSE(BoardMakeMove(*b, IccsToMove("h2e2")));
}

TEST(Board, GameTextStopsAtFirstUnmatchedMove)
{
    // A text with "fen " starts the game afresh. Reading ends without an error at the first token
    // that matches no move, and the rest is dropped even if it could be played, like b0c2 after
    // zzzz.
    auto b = NewBoard();
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves h2e2 h9g7 zzzz b0c2").c_str());
    EXPECT_EQ(b->moveCount, 2);
    EXPECT_EQ(b->history[1].src, 0xCA);

    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves h2e2    h9g7").c_str());
    EXPECT_EQ(b->moveCount, 2);
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves H2E2").c_str());
    EXPECT_EQ(b->moveCount, 0);
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves h2e2x h9g7").c_str());
    EXPECT_EQ(b->moveCount, 0);
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves h2e2 h9").c_str());
    EXPECT_EQ(b->moveCount, 1);
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen).c_str());
    EXPECT_EQ(b->moveCount, 0);
    EXPECT_EQ(BoardToFen(*b), StartFen);
}

TEST(Board, GameTextPseudoLegalForTheBookBuilder)
{
    // Without kings the pseudo-legal matching still reads the moves.
    auto b = NewBoard();
    GameTextOptions opt;
    opt.pseudoLegal = true;
    opt.plyLimit = false;
    opt.requireKings = false;
    BoardFromFenMoves(*b, "fen 9/9/9/9/9/9/9/9/9/R8 w moves a0a5 ", opt);
    EXPECT_EQ(b->moveCount, 1);
    // From a0 (0x33) to a5 (0x83): five ranks are five steps of 0x10.
    EXPECT_EQ(b->pieceSquare[23], 0x83);
}

TEST(Board, GameTextStopsAt2047Plies)
{
    // Rooks shuffling forever: the reader stops at 2047 moves.
    std::string text = "fen 3k5/9/9/9/9/9/9/9/r8/R3K4 w moves";
    for (int i = 0; i < 1100; ++i) text += " a0b0 a1b1 b0a0 b1a1";
    auto b = NewBoard();
    BoardFromFenMoves(*b, text.c_str());
    EXPECT_EQ(b->moveCount, kMaxGamePlies);

    // Without "fen " the moves go onto the record as it is: a record already
    // holding 2047 plies takes none, so a trial move still fits.
    BoardFromFenMoves(*b, "moves b1a1");
    // 2047 is 511 rounds of four moves and three more, so black's b1a1 is next and would match;
    // the ply limit is what refuses it. BoardMakeMove still takes it below because kMaxHistory
    // lies above kMaxGamePlies.
    EXPECT_EQ(b->moveCount, kMaxGamePlies);
    CBoardState trial = *b;
    EXPECT_TRUE(BoardMakeMove(trial, IccsToMove("b1a1")));
}

TEST(Zobrist, TableProperties)
{
    EXPECT_EQ(ZobristTable[0][0x37], 0x050C062E9CB9EB4AULL);
    EXPECT_EQ(ZobristTable[7][0xC7], 0x7F8D3C3038CEE51EULL);
    std::set<std::uint64_t> seen;
    for (const auto& row : ZobristTable)
        for (std::uint64_t v : row) {
            // A zero would let a piece stand on its square without changing the key, and two equal
            // values would cancel out in the XOR.
            EXPECT_NE(v, 0u);
            seen.insert(v);
        }
    EXPECT_EQ(seen.size(), 14u * 256u);
    EXPECT_EQ(seen.count(SideKeyValue), 0u);
}

TEST(Zobrist, TableIsTheDocumentedSplitMix64Stream)
{
    // The table is splitmix64 from seed 0x4B6F76656C6D6F72, skipping zero and
    // repeated values, with the two fixed entries placed afterwards.
    std::uint64_t state = 0x4B6F76656C6D6F72ULL;
    auto next = [&]() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    int differing = 0;
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 256; ++c)
            if (ZobristTable[r][c] != next()) ++differing;
    // next() skips nothing, so a count of 2 also shows that no value had to be skipped: one skip
    // would shift every later entry and raise the count far above 2.
    EXPECT_EQ(differing, 2); // exactly the two fixed entries
}

} // namespace
