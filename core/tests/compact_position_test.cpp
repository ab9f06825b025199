#include "compact_position.h"
#include "movegen.h"
#include "notation_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Compact square of an ICCS square such as "e0".
int Sq(const char* iccs) { return (12 - (iccs[1] - '0')) << 4 | (iccs[0] - 'a' + 3); }

CompactMove Mv(const char* iccs) { return MakeCompactMove(Sq(iccs), Sq(iccs + 2)); }

bool SamePosition(const CCompactPosition& a, const CCompactPosition& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CompactPosition, LoadsTheStartPosition)
{
    CCompactPosition p;
    LoadFenCompact(p, StartFen);
    EXPECT_EQ(p.pieceSquare[32], 0x37);
    EXPECT_EQ(p.pieceSquare[16], 0xC7);
    EXPECT_EQ(p.pieceSquare[23], 0xC3);
    EXPECT_EQ(p.squares[0xC3], 23);
    EXPECT_EQ(p.side, 0);
    int pieces = 0;
    for (int piece = 16; piece < 48; ++piece) {
        ASSERT_NE(p.pieceSquare[piece], 0) << piece;
        EXPECT_EQ(p.squares[p.pieceSquare[piece]], piece);
        ++pieces;
    }
    EXPECT_EQ(pieces, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.pieceSquare[i], 0);
}

TEST(CompactPosition, SideLetterAndOddBoardTexts)
{
    const std::string board = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR";
    struct Case {
        std::string fen;
        int side;
    } sides[] = {{board + " b", 1}, {board + " B", 0}, {board + " w", 0}, {board, 0}, {board + "  b", 0}, {"", 0}};
    for (const Case& c : sides) {
        CCompactPosition p;
        LoadFenCompact(p, c.fen.c_str());
        EXPECT_EQ(p.side, c.side) << c.fen;
    }

    CCompactPosition p;
    // Eleven rows: the board ends at the tenth; the character after that '/' is the side.
    LoadFenCompact(p, "4k4/9/9/9/9/9/9/9/9/4K4/R8 b");
    EXPECT_EQ(p.pieceSquare[23], 0);
    EXPECT_EQ(p.side, 0);
    LoadFenCompact(p, "4k4/9/9/9/9/9/9/9/9/4K4/b");
    EXPECT_EQ(p.side, 1);

    // Digits stop at the last file, so the rook lands on file i; the next letter is dropped.
    LoadFenCompact(p, "55RN/9/9/9/9/9/9/9/9/9 w");
    EXPECT_EQ(p.pieceSquare[23], 0x3B);
    EXPECT_EQ(p.pieceSquare[21], 0);
    // A digit after a letter on the last file does not step back onto it.
    LoadFenCompact(p, "55R1N/9/9/9/9/9/9/9/9/9 w");
    EXPECT_EQ(p.pieceSquare[23], 0x3B);
    EXPECT_EQ(p.squares[0x3B], 23);
    EXPECT_EQ(p.pieceSquare[21], 0);

    // "X" advances a file without a piece; '+' does neither.
    LoadFenCompact(p, "X+R7/9/9/9/9/9/9/9/9/9 w");
    EXPECT_EQ(p.pieceSquare[23], 0x34);

    // A third rook has no number of its own and stays off the board.
    LoadFenCompact(p, "RRR6/9/9/9/9/9/9/9/9/9 w");
    EXPECT_EQ(p.pieceSquare[23], 0x33);
    EXPECT_EQ(p.pieceSquare[24], 0x34);
    EXPECT_EQ(p.squares[0x35], 0);
    EXPECT_EQ(p.pieceSquare[25], 0); // the cannons' numbers stay free
    EXPECT_EQ(PieceKindTable[p.squares[0x33]], 4);
}

TEST(CompactPosition, RefusesMovesThatExposeTheKing)
{
    struct Case {
        const char* fen;
        const char* move;
        bool ok;
        const char* note;
    } cases[] = {
        {"3k5/9/9/9/9/9/4r4/9/4R4/4K4 w", "e1d1", false, "rook on the file"},
        {"3k5/9/9/9/9/9/4r4/9/4R4/4K4 w", "e1e3", true, "rook taken"},
        {"3k5/9/9/4c4/9/9/9/4N4/4P4/4K4 w", "e2d4", false, "cannon with one screen left"},
        {"3k5/9/9/4c4/9/9/9/9/4N4/4K4 w", "e1c2", true, "cannon loses its screen"},
        {"3k5/9/9/4c4/9/9/9/9/4N4/4K4 w", "e1g2", true, "cannon without a screen"},
        {"3k5/9/9/9/9/9/9/5n3/5R3/4K4 w", "f1h1", false, "knight's leg opened"},
        {"3k5/9/9/9/9/9/P8/5n3/5R3/4K4 w", "a3a4", true, "leg stays closed"},
        {"3k5/9/9/9/9/9/9/9/3p5/4K4 w", "e0e1", false, "king steps beside a pawn"},
        {"3k5/9/9/9/9/9/9/9/3p5/4K4 w", "e0f0", true, "king steps away"},
        {"4k4/9/9/9/9/9/9/9/4R4/4K4 w", "e1d1", false, "kings face each other"},
        {"3k5/9/9/9/9/9/9/9/9/4K4 w", "e0d0", false, "king steps onto the facing file"},
        {"3k1P3/9/9/9/9/9/9/9/9/5K3 b", "d9e9", false, "black king beside a red pawn"},
        {"3k5/9/9/9/9/9/9/9/9/5K3 b", "d9d8", true, "black king steps forward"},
        {"9/3k5/3P5/9/9/9/9/9/9/4K4 b", "d8d7", true, "black king takes the pawn"},
        {"9/3k5/2P6/9/9/9/9/9/9/4K4 b", "d8d7", false, "black king steps beside a pawn"},
    };
    for (const Case& c : cases) {
        CCompactPosition p;
        LoadFenCompact(p, c.fen);
        const CCompactPosition before = p;
        const bool ok = PlayMoveOnPosition(p, Mv(c.move));
        EXPECT_EQ(ok, c.ok) << c.note;
        if (!ok) EXPECT_TRUE(SamePosition(p, before)) << c.note;
        else EXPECT_EQ(p.side, 1 - before.side) << c.note;
    }
}

TEST(CompactPosition, CheckRulesAtTheEdges)
{
    CCompactPosition p;
    // A knight two rows away whose leg is occupied gives no check.
    LoadFenCompact(p, "3k5/9/9/9/9/9/9/5n3/5P3/4K4 w");
    EXPECT_FALSE(IsSideInCheck(p, 0));
    LoadFenCompact(p, "3k5/9/9/9/9/9/9/5n3/9/4K4 w");
    EXPECT_TRUE(IsSideInCheck(p, 0));
    // Red pawn in front of the black king (below it), and beside it.
    LoadFenCompact(p, "4k4/4P4/9/9/9/9/9/9/9/3K5 w");
    EXPECT_TRUE(IsSideInCheck(p, 1));
    LoadFenCompact(p, "4kP3/9/9/9/9/9/9/9/9/3K5 w");
    EXPECT_TRUE(IsSideInCheck(p, 1));
    // A black pawn behind the red king gives no check.
    LoadFenCompact(p, "3k5/9/9/9/9/9/9/9/4K4/4p4 w");
    EXPECT_FALSE(IsSideInCheck(p, 0));
    // No king: never in check.
    LoadFenCompact(p, "9/9/9/9/9/9/9/9/4r4/9 w");
    EXPECT_FALSE(IsSideInCheck(p, 0));
    EXPECT_FALSE(IsSideInCheck(p, 1));

    // ShiftPiece and RestorePiece are exact inverses, capture or not.
    LoadFenCompact(p, StartFen);
    const CCompactPosition start = p;
    for (const char* m : {"h2h9", "h2e2", "a0a3"}) {
        const int taken = ShiftPiece(p, Mv(m));
        RestorePiece(p, Mv(m), taken);
        EXPECT_TRUE(SamePosition(p, start)) << m;
    }
    EXPECT_EQ(ShiftPiece(p, Mv("h2h9")), 38);
    EXPECT_EQ(p.pieceSquare[38], 0);
    EXPECT_EQ(p.squares[Sq("h9")], 26);
}

// Along random games, the compact position agrees with the board record on
// check and on which pseudo moves are legal.
TEST(CompactPosition, AgreesWithTheMoveRules)
{
    std::mt19937 rng(7);
    auto board = std::make_unique<CBoardState>();
    for (int game = 0; game < 20; ++game) {
        BoardFromFen(*board, StartFen);
        for (int ply = 0; ply < 150; ++ply) {
            CCompactPosition p;
            LoadFenCompact(p, BoardToFen(*board).c_str());
            ASSERT_EQ(p.side, board->side);
            ASSERT_EQ(IsSideInCheck(p, p.side), SideToMoveInCheck(*board)) << BoardToFen(*board);
            CMoveList pseudo, legal;
            GeneratePseudoMoves(pseudo, *board);
            GenerateLegalMoves(legal, *board);
            int accepted = 0;
            for (int i = 0; i < pseudo.count; ++i) {
                CCompactPosition q = p;
                const bool ok = PlayMoveOnPosition(q, MoveCodeToCompact(pseudo.moves[i]));
                bool isLegal = false;
                for (int j = 0; j < legal.count; ++j) isLegal |= legal.moves[j] == pseudo.moves[i];
                ASSERT_EQ(ok, isLegal) << BoardToFen(*board) << " " << MoveToIccs(pseudo.moves[i]);
                accepted += ok;
                EXPECT_EQ(CompactToMoveCode(MoveCodeToCompact(pseudo.moves[i])), pseudo.moves[i]);
            }
            EXPECT_EQ(accepted, legal.count);
            if (legal.count == 0) break;
            BoardMakeMove(*board, legal.moves[rng() % legal.count]);
        }
    }
}

TEST(CompactPosition, LetterKinds)
{
    const char* letters = "KABENHRCPXk ";
    const int kinds[] = {0, 1, 2, 2, 3, 3, 4, 5, 6, 7, 7, 7};
    for (int i = 0; letters[i]; ++i) EXPECT_EQ(LetterToPieceType(letters[i]), kinds[i]) << letters[i];
}

} // namespace
