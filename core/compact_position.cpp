#include "compact_position.h"

#include "movegen.h"

#include <algorithm>
#include <cstring>

const char PieceKindLetters[] = "KABNRCP ";

namespace {

bool OnBoard(int sq)
{
    const int row = sq >> 4, x = sq & 15;
    return row >= 3 && row <= 12 && x >= 3 && x <= 11;
}

// Colour of a piece number: 0 red, 1 black, -1 none.
int ColourOf(int piece)
{
    if (piece >= 16 && piece < 32) return 0;
    if (piece >= 32 && piece < 48) return 1;
    return -1;
}

int KindOf(int piece) { return piece >= 0 && piece < 48 ? PieceKindTable[piece] : 7; }

// The first piece met from sq walking by step, and the square it stands on; 0 when the edge comes first.
int FirstPieceFrom(const CCompactPosition& pos, int sq, int step, int& at)
{
    for (int s = sq + step; OnBoard(s); s += step) {
        if (pos.squares[s]) {
            at = s;
            return pos.squares[s];
        }
    }
    return 0;
}

} // namespace

CompactMove MoveCodeToCompact(MoveCode m)
{
    return MakeCompactMove(FlipSquareRows(MoveSrc(m)), FlipSquareRows(MoveDst(m)));
}

MoveCode CompactToMoveCode(CompactMove m)
{
    return MakeMoveCode(FlipSquareRows(CompactSrc(m)), FlipSquareRows(CompactDst(m)));
}

void ResetPosition(CCompactPosition& pos) { std::memset(&pos, 0, sizeof pos); }

void PlacePiece(CCompactPosition& pos, int square, int piece, bool remove)
{
    square &= 0xFF;
    if (piece < 0 || piece >= 48) return;
    if (remove) {
        pos.squares[square] = 0;
        pos.pieceSquare[piece] = 0;
    } else {
        pos.squares[square] = static_cast<std::uint8_t>(piece);
        pos.pieceSquare[piece] = static_cast<std::uint8_t>(square);
    }
}

int ShiftPiece(CCompactPosition& pos, CompactMove m)
{
    const int s = CompactSrc(m), d = CompactDst(m);
    const int moving = pos.squares[s];
    const int taken = pos.squares[d];
    if (taken) pos.pieceSquare[taken] = 0;
    pos.squares[s] = 0;
    pos.squares[d] = static_cast<std::uint8_t>(moving);
    if (moving) pos.pieceSquare[moving] = static_cast<std::uint8_t>(d);
    return taken;
}

void RestorePiece(CCompactPosition& pos, CompactMove m, int captured)
{
    const int s = CompactSrc(m), d = CompactDst(m);
    const int moving = pos.squares[d];
    pos.squares[s] = static_cast<std::uint8_t>(moving);
    pos.squares[d] = static_cast<std::uint8_t>(captured);
    if (moving) pos.pieceSquare[moving] = static_cast<std::uint8_t>(s);
    if (captured) pos.pieceSquare[captured] = static_cast<std::uint8_t>(d);
}

void SwitchSide(CCompactPosition& pos) { pos.side = 1 - pos.side; }

bool IsSideInCheck(const CCompactPosition& pos, int side)
{
    const int k = pos.pieceSquare[side == 0 ? 16 : 32];
    if (k == 0 || !OnBoard(k)) return false;
    const int enemy = 1 - side;
    auto isEnemy = [&](int piece, int kind) { return ColourOf(piece) == enemy && KindOf(piece) == kind; };

    // Kings facing, rooks, cannons along the four lines.
    for (int step : {-16, 16, -1, 1}) {
        int at = 0;
        const int first = FirstPieceFrom(pos, k, step, at);
        if (!first) continue;
        if (isEnemy(first, 4)) return true;
        if ((step == 16 || step == -16) && isEnemy(first, 0)) return true;
        int at2 = 0;
        const int second = FirstPieceFrom(pos, at, step, at2);
        if (second && isEnemy(second, 5)) return true;
    }
    // Knights: the leg is next to the knight, towards the king.
    static const int kKnightOffsets[8] = {31, 33, -31, -33, 14, 18, -14, -18};
    for (int off : kKnightOffsets) {
        const int n = k - off; // k - knight = off
        if (!OnBoard(n) || !isEnemy(pos.squares[n], 3)) continue;
        int leg;
        if (off == 31 || off == 33) leg = n + 16;
        else if (off == -31 || off == -33) leg = n - 16;
        else if (off == 14 || off == -18) leg = n - 1;
        else leg = n + 1; // 18, -14
        if (!pos.squares[leg]) return true;
    }
    // Pawns beside the king or in front of it as the other side sees it.
    const int front = side == 0 ? k - 16 : k + 16;
    for (int sq : {k - 1, k + 1, front})
        if (OnBoard(sq) && isEnemy(pos.squares[sq], 6)) return true;
    return false;
}

bool PlayMoveOnPosition(CCompactPosition& pos, CompactMove m)
{
    // A move without a piece on its source moves nothing and is refused.
    if (CompactSrc(m) == 0 || CompactDst(m) == 0 || pos.squares[CompactSrc(m)] == 0) return false;
    const int taken = ShiftPiece(pos, m);
    if (IsSideInCheck(pos, pos.side)) {
        RestorePiece(pos, m, taken);
        return false;
    }
    SwitchSide(pos);
    return true;
}

int LetterToPieceType(char c)
{
    switch (c) {
    case 'K': return 0;
    case 'A': return 1;
    case 'B': case 'E': return 2;
    case 'H': case 'N': return 3;
    case 'R': return 4;
    case 'C': return 5;
    case 'P': return 6;
    default: return 7;
    }
}

void LoadFenCompact(CCompactPosition& pos, const char* fen)
{
    ResetPosition(pos);
    if (!fen) return;
    static const int kFirstNumber[7] = {16, 17, 19, 21, 23, 25, 27};
    static const int kEndNumber[7] = {17, 19, 21, 23, 25, 27, 32}; // one past each kind's numbers
    int next[2][7];
    for (int k = 0; k < 7; ++k) {
        next[0][k] = kFirstNumber[k];
        next[1][k] = kFirstNumber[k] + 16;
    }
    int x = 3, row = 3;
    const char* p = fen;
    for (; *p && *p != ' '; ++p) {
        const char c = *p;
        if (c == '/') {
            if (row + 1 > 12) break; // a board part of more than ten rows ends here
            ++row;
            x = 3;
        } else if (c >= '1' && c <= '9') {
            // Digits stop at the last file; past a letter on the last file they do nothing.
            if (x <= 11) x = std::min(x + (c - '0'), 11);
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (x > 11) continue;
            const int colour = (c >= 'a') ? 1 : 0;
            const int kind = LetterToPieceType(colour ? static_cast<char>(c - 32) : c);
            if (kind < 7) {
                int& number = next[colour][kind];
                // A piece beyond its kind's numbers stays off the board.
                if (number < kEndNumber[kind] + 16 * colour && pos.pieceSquare[number] == 0 &&
                    pos.squares[row << 4 | x] == 0) {
                    PlacePiece(pos, row << 4 | x, number, false);
                    ++number;
                }
            }
            ++x;
        }
    }
    // The side letter directly follows the blank or the '/' that ended the board part.
    if (*p == '\0') return;
    ++p;
    if (*p == 'b') pos.side = 1;
}
