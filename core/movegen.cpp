/*
 * Generates pseudo and legal moves and tests for check on a 16 by 16 array, where a square's high
 * four bits are its rank and the low four its file. GenerateFor appends one side's moves by the
 * piece rules alone; GenerateLegalMoves tries each on a copy of the squares and keeps it if
 * neither Attacked nor KingsFacing objects. Attacked applies the same piece rules backwards from
 * the target square, so a change to how a piece moves must be made in both.
 */
#include "movegen.h"

#include <cstring>

namespace {

// The board lies inside a border of unused squares, so a step over the edge lands on a border
// square and not on the next rank: 0x3B + 1 is 0x3C, file 12, which is off the board.
constexpr std::uint8_t MakeOnBoard(int sq)
{
    const int x = sq & 15, y = sq >> 4;
    return (x >= 3 && x <= 11 && y >= 3 && y <= 12) ? 1 : 0;
}
// Covers both palaces in one table; no single king or advisor step can lead from one to the other.
constexpr std::uint8_t MakePalace(int sq)
{
    const int x = sq & 15, y = sq >> 4;
    return (x >= 6 && x <= 8 && ((y >= 3 && y <= 5) || (y >= 10 && y <= 12))) ? 1 : 0;
}

template <std::uint8_t (*F)(int)>
struct SquareTable {
    std::uint8_t v[256];
    constexpr SquareTable() : v{}
    {
        for (int i = 0; i < 256; ++i) v[i] = F(i);
    }
};
constexpr SquareTable<MakeOnBoard> kOnBoard;
constexpr SquareTable<MakePalace> kPalace;

constexpr int kOrthSteps[4] = {1, -1, 16, -16};
constexpr int kAdvisorSteps[4] = {15, 17, -15, -17};
constexpr int kBishopSteps[4] = {30, 34, -30, -34};
// Paired by index with kKnightLegs: step 14 is one rank up and two files back, so its leg is the
// neighbour at -1, while step 31 is two ranks up and has its leg at 16.
constexpr int kKnightSteps[8] = {31, 33, 14, -18, -31, -33, 18, -14};
constexpr int kKnightLegs[8] = {16, 16, -1, -1, -16, -16, 1, 1};

// Piece numbers of a side (minus the side's base 16 or 32) in generation order:
// rooks, knights, cannons, pawns, bishops, advisors, king.
constexpr int kGenOrder[16] = {7, 8, 5, 6, 9, 10, 11, 12, 13, 14, 15, 3, 4, 1, 2, 0};

inline bool OnBoard(int t) { return t >= 0 && t < 256 && kOnBoard.v[t]; }
inline bool InPalace(int t) { return t >= 0 && t < 256 && kPalace.v[t]; }
// A square outside the array reads as empty, so callers can probe without a range check.
inline int SquareAt(const std::int32_t* sq, int t) { return (t >= 0 && t < 256) ? sq[t] : 0; }

} // namespace

// Built from the same MakeOnBoard as kOnBoard, so the two tables cannot disagree.
const std::uint8_t OnBoardTable[256] = {
#define R16(y) MakeOnBoard(y * 16 + 0), MakeOnBoard(y * 16 + 1), MakeOnBoard(y * 16 + 2), MakeOnBoard(y * 16 + 3), \
               MakeOnBoard(y * 16 + 4), MakeOnBoard(y * 16 + 5), MakeOnBoard(y * 16 + 6), MakeOnBoard(y * 16 + 7), \
               MakeOnBoard(y * 16 + 8), MakeOnBoard(y * 16 + 9), MakeOnBoard(y * 16 + 10), MakeOnBoard(y * 16 + 11), \
               MakeOnBoard(y * 16 + 12), MakeOnBoard(y * 16 + 13), MakeOnBoard(y * 16 + 14), MakeOnBoard(y * 16 + 15)
    R16(0), R16(1), R16(2), R16(3), R16(4), R16(5), R16(6), R16(7),
    R16(8), R16(9), R16(10), R16(11), R16(12), R16(13), R16(14), R16(15)
#undef R16
};

const std::uint8_t PalaceTable[256] = {
#define R16(y) MakePalace(y * 16 + 0), MakePalace(y * 16 + 1), MakePalace(y * 16 + 2), MakePalace(y * 16 + 3), \
               MakePalace(y * 16 + 4), MakePalace(y * 16 + 5), MakePalace(y * 16 + 6), MakePalace(y * 16 + 7), \
               MakePalace(y * 16 + 8), MakePalace(y * 16 + 9), MakePalace(y * 16 + 10), MakePalace(y * 16 + 11), \
               MakePalace(y * 16 + 12), MakePalace(y * 16 + 13), MakePalace(y * 16 + 14), MakePalace(y * 16 + 15)
    R16(0), R16(1), R16(2), R16(3), R16(4), R16(5), R16(6), R16(7),
    R16(8), R16(9), R16(10), R16(11), R16(12), R16(13), R16(14), R16(15)
#undef R16
};

// Indexed by piece number: 16 to 31 for side 0, 32 to 47 for side 1. Kinds run from king 0 to pawn
// 6; the entries below 16, among them the empty square's 0, give 7, which matches no piece.
const int PieceKindTable[48] = {
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6,
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6,
};

namespace {

// Appends the pseudo moves of the side `side` on the given squares.
inline void GenerateFor(CMoveList& list, const std::int32_t* sq, const std::int32_t* pieceSquare, int side)
{
    // Each piece number carries its side as a bit, 0x10 for 16 to 31 and 0x20 for 32 to 47, so one
    // mask tells own from enemy pieces and an empty square matches neither.
    const int own = side == 0 ? 0x10 : 0x20;
    const int enemy = own ^ 0x30;
    const int base = side == 0 ? 16 : 32;
    // Moves are added after those already in the list, so callers must set count to 0 first.
    int n = list.count;
    for (int gi = 0; gi < 16; ++gi) {
        const int piece = base + kGenOrder[gi];
        const int s = pieceSquare[piece];
        // Square 0 lies off the board and therefore serves as the mark of a piece that is not in
        // play.
        if (s == 0) continue;
        switch (PieceKindTable[piece]) {
        case 4: // rook
            for (int d : kOrthSteps) {
                for (int t = s + d; OnBoard(t); t += d) {
                    const int v = sq[t];
                    if (!(v & own)) list.moves[n++] = MakeMoveCode(s, t);
                    if (v) break;
                }
            }
            break;
        case 3: // knight
            for (int i = 0; i < 8; ++i) {
                const int t = s + kKnightSteps[i];
                if (OnBoard(t) && !(sq[t] & own) && SquareAt(sq, s + kKnightLegs[i]) == 0)
                    list.moves[n++] = MakeMoveCode(s, t);
            }
            break;
        case 5: // cannon
            for (int d : kOrthSteps) {
                int t = s + d;
                for (; OnBoard(t); t += d) {
                    if (sq[t]) break;
                    list.moves[n++] = MakeMoveCode(s, t);
                }
                // Running off the edge means there was no screen to jump. Otherwise t stands on
                // the screen, and only the first piece beyond it can be captured.
                if (!OnBoard(t)) continue;
                for (t += d; OnBoard(t); t += d) {
                    if (sq[t]) {
                        if (sq[t] & enemy) list.moves[n++] = MakeMoveCode(s, t);
                        break;
                    }
                }
            }
            break;
        case 6: { // pawn
            const int forward = side == 0 ? 16 : -16;
            for (int d : kOrthSteps) {
                if (d == -forward) continue;
                const int t = s + d;
                if (!OnBoard(t)) continue;
                // The river lies between ranks 7 and 8, at square 128. Testing the target is
                // enough for pawns, as a sideways step keeps its rank: for side 0, 0x77 to 0x78 is
                // refused, 0x77 to 0x87 is allowed, and from 0x87 the step to 0x88 is too.
                const bool ownHalf = side == 0 ? (t < 128) : (t >= 128);
                if (ownHalf && d != forward) continue;
                if (sq[t] & own) continue;
                list.moves[n++] = MakeMoveCode(s, t);
            }
            break;
        }
        case 2: // bishop
            for (int d : kBishopSteps) {
                const int t = s + d;
                if (!OnBoard(t)) continue;
                const bool ownHalf = side == 0 ? (t < 128) : (t >= 128);
                // The midpoint must be empty: from 0x35 to 0x57 it is 0x46.
                if (!ownHalf || (sq[t] & own) || sq[(s + t) / 2]) continue;
                list.moves[n++] = MakeMoveCode(s, t);
            }
            break;
        case 1: // advisor
            for (int d : kAdvisorSteps) {
                const int t = s + d;
                if (InPalace(t) && !(sq[t] & own)) list.moves[n++] = MakeMoveCode(s, t);
            }
            break;
        case 0: // king
            for (int d : kOrthSteps) {
                const int t = s + d;
                if (InPalace(t) && !(sq[t] & own)) list.moves[n++] = MakeMoveCode(s, t);
            }
            break;
        default:
            break;
        }
    }
    list.count = n;
}

// Whether a piece of colour `enemy` (0x10 or 0x20) can move onto square k by
// its pseudo moves, on the given squares. Mirrors GenerateFor exactly.
inline bool Attacked(const std::int32_t* sq, int k, int enemy)
{
    const int enemyBase = enemy == 0x10 ? 16 : 32;
    auto isEnemyKind = [&](int t, int kind) {
        const int v = SquareAt(sq, t);
        return (v & enemy) && PieceKindTable[v] == kind;
    };
    // Rooks and cannons along the four lines.
    for (int d : kOrthSteps) {
        int t = k + d;
        while (OnBoard(t) && sq[t] == 0) t += d;
        // t is now the first piece on the line. If it is not an enemy rook, it can still be the
        // screen for a cannon, which must then be the very next piece.
        if (!OnBoard(t)) continue;
        if (isEnemyKind(t, 4)) return true;
        for (t += d; OnBoard(t); t += d) {
            if (sq[t]) {
                if (isEnemyKind(t, 5)) return true;
                break;
            }
        }
    }
    // Knights: a knight on n reaches k = n + step when its leg n + leg is empty.
    for (int i = 0; i < 8; ++i) {
        // The leg is next to the knight, not next to k. For k = 0x37 and step -33 the knight
        // stands on 0x58 and its leg is 0x48.
        const int n = k - kKnightSteps[i];
        if (isEnemyKind(n, 3) && SquareAt(sq, n + kKnightLegs[i]) == 0) return true;
    }
    // Pawns.
    {
        // The pawn's direction is that of the attacking side, so the pawn stands one step behind
        // k. It can come from the side only when k is across the river for it.
        const int forward = enemyBase == 16 ? 16 : -16;
        if (isEnemyKind(k - forward, 6)) return true;
        const bool pawnOwnHalf = enemyBase == 16 ? (k < 128) : (k >= 128);
        if (!pawnOwnHalf && (isEnemyKind(k - 1, 6) || isEnemyKind(k + 1, 6))) return true;
    }
    // Bishops.
    {
        const bool bishopOwnHalf = enemyBase == 16 ? (k < 128) : (k >= 128);
        if (bishopOwnHalf)
            for (int d : kBishopSteps) {
                const int s = k - d;
                if (isEnemyKind(s, 2) && sq[(s + k) / 2] == 0) return true;
            }
    }
    // Kings and advisors may only land inside a palace, so elsewhere they cannot attack.
    if (InPalace(k)) {
        for (int d : kAdvisorSteps)
            if (isEnemyKind(k - d, 1)) return true;
        for (int d : kOrthSteps)
            if (isEnemyKind(k - d, 0)) return true;
    }
    return false;
}

} // namespace

bool KingsFacing(const std::int32_t* squares, int redKing, int blackKing)
{
    // With a king missing there is no facing pair, which lets positions without kings pass through
    // the legality test.
    if (redKing == 0 || blackKing == 0) return false;
    if ((redKing & 15) != (blackKing & 15)) return false;
    const int lo = redKing < blackKing ? redKing : blackKing;
    const int hi = redKing < blackKing ? blackKing : redKing;
    for (int t = lo + 16; t < hi; t += 16)
        if (squares[t]) return false;
    return true;
}

void GeneratePseudoMoves(CMoveList& list, const CBoardState& b)
{
    list.count = 0;
    GenerateFor(list, b.squares, b.pieceSquare, b.side & 1);
}

void GenerateLegalMoves(CMoveList& list, const CBoardState& b)
{
    // Each candidate is tried on a scratch copy of the squares: the mover's
    // king must not be reachable by a reply and the kings must not face.
    CMoveList pseudo;
    pseudo.count = 0;
    const int side = b.side & 1;
    GenerateFor(pseudo, b.squares, b.pieceSquare, side);

    // The board itself stays untouched; every trial move is made on this copy and taken back
    // before the next one.
    std::int32_t sq[256];
    std::memcpy(sq, b.squares, sizeof sq);
    const int ownKingPiece = side == 0 ? 16 : 32;
    const int enemyKingPiece = side == 0 ? 32 : 16;
    const int enemy = side == 0 ? 0x20 : 0x10;

    list.count = 0;
    for (int i = 0; i < pseudo.count; ++i) {
        const MoveCode m = pseudo.moves[i];
        const int s = MoveSrc(m), t = MoveDst(m);
        const int piece = sq[s];
        const int captured = sq[t];
        sq[t] = piece;
        sq[s] = 0;

        // pieceSquare still describes the position before the move, so a king that has just moved
        // must be looked up at its target square.
        const int ownKing = piece == ownKingPiece ? t : b.pieceSquare[ownKingPiece];
        // A captured king counts as absent, or its old square would be taken for a facing king.
        const int enemyKing = captured == enemyKingPiece ? 0 : b.pieceSquare[enemyKingPiece];
        bool illegal = ownKing != 0 && Attacked(sq, ownKing, enemy);
        if (!illegal) {
            const int redKing = side == 0 ? ownKing : enemyKing;
            const int blackKing = side == 0 ? enemyKing : ownKing;
            illegal = KingsFacing(sq, redKing, blackKing);
        }

        // Both squares are put back for legal and illegal moves alike, as the next candidate has
        // to start from the original position.
        sq[s] = piece;
        sq[t] = captured;
        if (!illegal) list.moves[list.count++] = m;
    }
}

bool LastMoverExposed(const CBoardState& b)
{
    // The side that has just moved is the one not to move, so this asks whether the last move left
    // its own king open to capture. SideToMoveInCheck asks the same about the other king; facing
    // kings count in both.
    const int mover = (b.side & 1) ^ 1;
    const int ownKing = b.pieceSquare[mover == 0 ? 16 : 32];
    if (ownKing && Attacked(b.squares, ownKing, mover == 0 ? 0x20 : 0x10)) return true;
    return KingsFacing(b.squares, b.pieceSquare[16], b.pieceSquare[32]);
}

bool SideToMoveInCheck(const CBoardState& b)
{
    const int side = b.side & 1;
    const int ownKing = b.pieceSquare[side == 0 ? 16 : 32];
    if (ownKing && Attacked(b.squares, ownKing, side == 0 ? 0x20 : 0x10)) return true;
    return KingsFacing(b.squares, b.pieceSquare[16], b.pieceSquare[32]);
}
