#include "position.h"

#include <cstdlib>
#include <cstring>

namespace nimbalt {

const int kKindOf[48] = {
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6,
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6,
};

const int kMaterial[7] = {0, 120, 120, 290, 650, 310, 35};

namespace {

constexpr int kOrth[4] = {1, -1, 16, -16};
constexpr int kDiag[4] = {15, 17, -15, -17};
constexpr int kEye[4] = {30, 34, -30, -34};
constexpr int kKnightStep[8] = {31, 33, 14, -18, -31, -33, 18, -14};
constexpr int kKnightLeg[8] = {16, 16, -1, -1, -16, -16, 1, 1};
// A knight on k - kKnightStep[i] reaches k when its leg k - kKnightStep[i] + kKnightLeg[i] is empty.

bool OnBoardSq(int sq)
{
    const int x = sq & 15, y = sq >> 4;
    return x >= 3 && x <= 11 && y >= 3 && y <= 12;
}
bool PalaceSq(int sq)
{
    const int x = sq & 15, y = sq >> 4;
    return x >= 6 && x <= 8 && ((y >= 3 && y <= 5) || (y >= 10 && y <= 12));
}
// Red's half is y 3..7, black's y 8..12.
bool OwnHalf(int sq, int side) { return side == 0 ? (sq >> 4) <= 7 : (sq >> 4) >= 8; }

// Placement bonus for a red piece of `kind` on file f (0..8), rank r (0..9, red's back rank 0).
int Placement(int kind, int f, int r)
{
    const int center = 4 - std::abs(f - 4); // 0 at the edges, 4 in the middle
    switch (kind) {
    case kKing:
        return (r == 0 ? 0 : r == 1 ? -12 : -30) - (f == 4 ? 0 : 6);
    case kAdvisor:
        return (f == 4 && r == 1) ? 8 : 0;
    case kBishop:
        if (f == 4 && r == 2) return 8;
        if (f == 0 || f == 8) return -6;
        return r == 4 ? -2 : 0;
    case kKnight: {
        static const int rankBonus[10] = {-12, 0, 6, 10, 16, 22, 28, 28, 18, 0};
        int v = rankBonus[r] + center * 3;
        if (f == 0 || f == 8) v -= 12;
        return v;
    }
    case kRook: {
        static const int rankBonus[10] = {-6, 0, 0, 4, 8, 10, 14, 18, 14, 6};
        return rankBonus[r] + (center >= 3 ? 4 : 0) - (f == 0 || f == 8 ? 4 : 0);
    }
    case kCannon: {
        static const int rankBonus[10] = {0, 2, 4, 2, 2, 4, 4, 6, 8, 4};
        return rankBonus[r] + (f == 4 ? 12 : (f == 3 || f == 5) ? 4 : 0);
    }
    case kPawn: {
        if (r <= 4) return r == 4 && f == 4 ? 6 : (r == 4 ? 2 : 0);
        static const int rankBonus[10] = {0, 0, 0, 0, 0, 35, 45, 55, 55, 15};
        static const int fileBonus[9] = {0, 3, 8, 14, 18, 14, 8, 3, 0};
        return rankBonus[r] + fileBonus[f];
    }
    default:
        return 0;
    }
}

struct Tables {
    std::uint8_t onBoard[256];
    std::uint8_t palace[256];
    std::uint8_t half[2][256];
    std::int16_t pst[48][256];
    Tables()
    {
        for (int sq = 0; sq < 256; ++sq) {
            onBoard[sq] = OnBoardSq(sq);
            palace[sq] = PalaceSq(sq);
            half[0][sq] = onBoard[sq] && OwnHalf(sq, 0);
            half[1][sq] = onBoard[sq] && OwnHalf(sq, 1);
        }
        for (int p = 0; p < 48; ++p)
            for (int sq = 0; sq < 256; ++sq) {
                pst[p][sq] = 0;
                if (p < 16 || !onBoard[sq]) continue;
                const int kind = kKindOf[p];
                const int red = sq;
                const int rel = p < 32 ? red : (sq ^ 0xF0); // black sees the board turned
                const int f = (rel & 15) - 3, r = (rel >> 4) - 3;
                pst[p][sq] = static_cast<std::int16_t>(kMaterial[kind] + Placement(kind, f, r));
            }
    }
};
const Tables g_tab;

inline std::uint64_t Z(int piece, int sq) { return ZobristTable[PieceTypeTable[piece]][sq]; }

} // namespace

int PieceSquareValue(int piece, int sq) { return (piece >= 16 && piece < 48) ? g_tab.pst[piece][sq & 0xFF] : 0; }

Position::Position() { SetStart(); }

void Position::SetStart() { SetFen(StartFen); }

bool Position::SetFen(const char* fen)
{
    static thread_local CBoardState b;
    if (!BoardFromFen(b, fen)) {
        BoardFromFen(b, StartFen);
        SetFromBoard(b);
        return false;
    }
    return SetFromBoard(b);
}

void Position::Put(int sq, int piece)
{
    sq_[sq] = static_cast<std::uint8_t>(piece);
    pieceSq_[piece] = static_cast<std::uint8_t>(sq);
    key_ ^= Z(piece, sq);
    value_[piece < 32 ? 0 : 1] += g_tab.pst[piece][sq];
}

bool Position::SetFromBoard(const CBoardState& b)
{
    for (int sq = 0; sq < 256; ++sq) sq_[sq] = g_tab.onBoard[sq] ? 0 : kOffBoard;
    std::memset(pieceSq_, 0, sizeof pieceSq_);
    key_ = 0;
    value_[0] = value_[1] = 0;
    for (int sq = 0; sq < 256; ++sq) {
        if (!g_tab.onBoard[sq]) continue;
        const int piece = b.squares[sq];
        if (piece >= 16 && piece < 48 && pieceSq_[piece] == 0) Put(sq, piece);
    }
    side_ = b.side & 1;
    if (side_ == 0) key_ ^= SideKeyValue;
    stackSize_ = 0;
    keyStack_[0] = key_;
    capturedStack_[0] = 0;
    moveStack_[0] = 0;
    checkStack_[0] = pieceSq_[side_ == 0 ? 16 : 32] ? SquareAttacked(KingSquare(side_), side_) : false;
    return pieceSq_[16] != 0 && pieceSq_[32] != 0;
}

bool Position::SquareAttacked(int k, int side) const
{
    if (k == 0) return false;
    const int enemy = side == 0 ? kBlackBit : kRedBit;
    const int eb = side == 0 ? 32 : 16; // enemy piece base
    for (int d : kOrth) {
        int t = k + d;
        int v;
        while ((v = sq_[t]) == 0) t += d;
        if (v & enemy) {
            const int kind = kKindOf[v];
            if (kind == kRook || kind == kKing) return true; // a king in line faces ours
            if (kind == kPawn && t == k + d) {
                // A pawn next to the king: forward for it, or sideways (it crossed the river).
                if (d == 1 || d == -1) return true;
                if (side == 0 && d == 16) return true;  // black pawn above the red king
                if (side == 1 && d == -16) return true; // red pawn below the black king
            }
        }
        if (v & kOffBoard) continue;
        for (t += d; (v = sq_[t]) == 0; t += d) {
        }
        if ((v & enemy) && kKindOf[v] == kCannon) return true;
    }
    for (int p = eb + 5; p <= eb + 6; ++p) { // knights
        const int n = pieceSq_[p];
        if (!n) continue;
        const int diff = k - n;
        for (int i = 0; i < 8; ++i)
            if (diff == kKnightStep[i] && sq_[n + kKnightLeg[i]] == 0) return true;
    }
    return false;
}

void Position::GenerateMoves(MoveList& list) const
{
    const int side = side_;
    const int own = side == 0 ? kRedBit : kBlackBit;
    const int enemy = own ^ (kRedBit | kBlackBit);
    const int block = own | kOffBoard;
    const int base = side == 0 ? 16 : 32;
    int n = 0;
    Move* out = list.moves;
    // Rooks.
    for (int p = base + 7; p <= base + 8; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kOrth) {
            int t = s + d, v;
            while ((v = sq_[t]) == 0) { out[n++] = MakeMove(s, t); t += d; }
            if (v & enemy) out[n++] = MakeMove(s, t);
        }
    }
    // Knights.
    for (int p = base + 5; p <= base + 6; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int i = 0; i < 8; ++i) {
            const int t = s + kKnightStep[i];
            if (!(sq_[t] & block) && sq_[s + kKnightLeg[i]] == 0) out[n++] = MakeMove(s, t);
        }
    }
    // Cannons.
    for (int p = base + 9; p <= base + 10; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kOrth) {
            int t = s + d, v;
            while ((v = sq_[t]) == 0) { out[n++] = MakeMove(s, t); t += d; }
            if (v & kOffBoard) continue;
            for (t += d; (v = sq_[t]) == 0; t += d) {
            }
            if (v & enemy) out[n++] = MakeMove(s, t);
        }
    }
    // Pawns.
    const int fwd = side == 0 ? 16 : -16;
    for (int p = base + 11; p <= base + 15; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        if (!(sq_[s + fwd] & block)) out[n++] = MakeMove(s, s + fwd);
        if (!g_tab.half[side][s]) {
            if (!(sq_[s + 1] & block)) out[n++] = MakeMove(s, s + 1);
            if (!(sq_[s - 1] & block)) out[n++] = MakeMove(s, s - 1);
        }
    }
    // Bishops.
    for (int p = base + 3; p <= base + 4; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kEye) {
            const int t = s + d;
            if (g_tab.half[side][t] && !(sq_[t] & own) && sq_[s + d / 2] == 0) out[n++] = MakeMove(s, t);
        }
    }
    // Advisors.
    for (int p = base + 1; p <= base + 2; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kDiag) {
            const int t = s + d;
            if (g_tab.palace[t] && !(sq_[t] & own)) out[n++] = MakeMove(s, t);
        }
    }
    // King.
    if (const int s = pieceSq_[base]) {
        for (int d : kOrth) {
            const int t = s + d;
            if (g_tab.palace[t] && !(sq_[t] & own)) out[n++] = MakeMove(s, t);
        }
    }
    list.count = n;
}

void Position::GenerateCaptures(MoveList& list) const
{
    const int side = side_;
    const int own = side == 0 ? kRedBit : kBlackBit;
    const int enemy = own ^ (kRedBit | kBlackBit);
    const int base = side == 0 ? 16 : 32;
    int n = 0;
    Move* out = list.moves;
    for (int p = base + 7; p <= base + 8; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kOrth) {
            int t = s + d, v;
            while ((v = sq_[t]) == 0) t += d;
            if (v & enemy) out[n++] = MakeMove(s, t);
        }
    }
    for (int p = base + 5; p <= base + 6; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int i = 0; i < 8; ++i) {
            const int t = s + kKnightStep[i];
            if ((sq_[t] & enemy) && sq_[s + kKnightLeg[i]] == 0) out[n++] = MakeMove(s, t);
        }
    }
    for (int p = base + 9; p <= base + 10; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kOrth) {
            int t = s + d, v;
            while ((v = sq_[t]) == 0) t += d;
            if (v & kOffBoard) continue;
            for (t += d; (v = sq_[t]) == 0; t += d) {
            }
            if (v & enemy) out[n++] = MakeMove(s, t);
        }
    }
    const int fwd = side == 0 ? 16 : -16;
    for (int p = base + 11; p <= base + 15; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        if (sq_[s + fwd] & enemy) out[n++] = MakeMove(s, s + fwd);
        if (!g_tab.half[side][s]) {
            if (sq_[s + 1] & enemy) out[n++] = MakeMove(s, s + 1);
            if (sq_[s - 1] & enemy) out[n++] = MakeMove(s, s - 1);
        }
    }
    for (int p = base + 3; p <= base + 4; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kEye) {
            const int t = s + d;
            if (g_tab.half[side][t] && (sq_[t] & enemy) && sq_[s + d / 2] == 0) out[n++] = MakeMove(s, t);
        }
    }
    for (int p = base + 1; p <= base + 2; ++p) {
        const int s = pieceSq_[p];
        if (!s) continue;
        for (int d : kDiag) {
            const int t = s + d;
            if (g_tab.palace[t] && (sq_[t] & enemy)) out[n++] = MakeMove(s, t);
        }
    }
    if (const int s = pieceSq_[base]) {
        for (int d : kOrth) {
            const int t = s + d;
            if (g_tab.palace[t] && (sq_[t] & enemy)) out[n++] = MakeMove(s, t);
        }
    }
    list.count = n;
}

void Position::GenerateLegal(MoveList& list)
{
    MoveList pseudo;
    GenerateMoves(pseudo);
    list.count = 0;
    for (int i = 0; i < pseudo.count; ++i)
        if (Play(pseudo.moves[i])) {
            Undo();
            list.moves[list.count++] = pseudo.moves[i];
        }
}

bool Position::Play(Move m)
{
    if (stackSize_ >= kMaxStack) return false;
    const int from = MoveFrom(m), to = MoveTo(m);
    const int piece = sq_[from];
    const int captured = sq_[to];
    const int mover = side_;
    sq_[from] = 0;
    sq_[to] = static_cast<std::uint8_t>(piece);
    pieceSq_[piece] = static_cast<std::uint8_t>(to);
    std::uint64_t key = key_ ^ Z(piece, from) ^ Z(piece, to) ^ SideKeyValue;
    value_[mover] += g_tab.pst[piece][to] - g_tab.pst[piece][from];
    if (captured) {
        pieceSq_[captured] = 0;
        key ^= Z(captured, to);
        value_[mover ^ 1] -= g_tab.pst[captured][to];
    }
    key_ = key;
    side_ = mover ^ 1;
    ++stackSize_;
    moveStack_[stackSize_] = m;
    capturedStack_[stackSize_] = static_cast<std::uint8_t>(captured);
    keyStack_[stackSize_] = key;
    if (SquareAttacked(pieceSq_[mover == 0 ? 16 : 32], mover)) {
        Undo();
        return false;
    }
    checkStack_[stackSize_] = SquareAttacked(pieceSq_[side_ == 0 ? 16 : 32], side_);
    return true;
}

void Position::Undo()
{
    const Move m = moveStack_[stackSize_];
    const int captured = capturedStack_[stackSize_];
    --stackSize_;
    const int from = MoveFrom(m), to = MoveTo(m);
    const int piece = sq_[to];
    side_ ^= 1;
    const int mover = side_;
    sq_[from] = static_cast<std::uint8_t>(piece);
    pieceSq_[piece] = static_cast<std::uint8_t>(from);
    value_[mover] -= g_tab.pst[piece][to] - g_tab.pst[piece][from];
    sq_[to] = static_cast<std::uint8_t>(captured);
    if (captured) {
        pieceSq_[captured] = static_cast<std::uint8_t>(to);
        value_[mover ^ 1] += g_tab.pst[captured][to];
    }
    key_ = keyStack_[stackSize_];
}

void Position::PlayNull()
{
    side_ ^= 1;
    key_ ^= SideKeyValue;
    ++stackSize_;
    moveStack_[stackSize_] = 0;
    capturedStack_[stackSize_] = 0xFF;
    keyStack_[stackSize_] = key_;
    checkStack_[stackSize_] = false;
}

void Position::UndoNull()
{
    --stackSize_;
    side_ ^= 1;
    key_ = keyStack_[stackSize_];
}

bool Position::IsPseudoLegal(Move m) const
{
    if (m == 0) return false;
    const int from = MoveFrom(m), to = MoveTo(m);
    const int piece = sq_[from];
    const int own = side_ == 0 ? kRedBit : kBlackBit;
    if (!(piece & own) || (piece & kOffBoard)) return false;
    if (sq_[to] & (own | kOffBoard)) return false;
    const int d = to - from;
    switch (kKindOf[piece]) {
    case kKing:
        return g_tab.palace[to] && (d == 1 || d == -1 || d == 16 || d == -16);
    case kAdvisor:
        return g_tab.palace[to] && (d == 15 || d == 17 || d == -15 || d == -17);
    case kBishop:
        return g_tab.half[side_][to] && (d == 30 || d == 34 || d == -30 || d == -34) && sq_[from + d / 2] == 0;
    case kKnight:
        for (int i = 0; i < 8; ++i)
            if (d == kKnightStep[i]) return sq_[from + kKnightLeg[i]] == 0;
        return false;
    case kRook:
    case kCannon: {
        int step;
        if ((from >> 4) == (to >> 4)) step = d > 0 ? 1 : -1;
        else if ((from & 15) == (to & 15)) step = d > 0 ? 16 : -16;
        else return false;
        int between = 0;
        for (int t = from + step; t != to; t += step)
            if (sq_[t]) ++between;
        if (kKindOf[piece] == kRook) return between == 0;
        return sq_[to] ? between == 1 : between == 0;
    }
    case kPawn: {
        const int fwd = side_ == 0 ? 16 : -16;
        if (d == fwd) return true;
        return (d == 1 || d == -1) && !g_tab.half[side_][from];
    }
    default:
        return false;
    }
}

bool Position::IsLegal(Move m)
{
    if (!IsPseudoLegal(m) || !Play(m)) return false;
    Undo();
    return true;
}

bool Position::GivesCheck(Move m)
{
    if (!Play(m)) return false;
    const bool check = InCheck();
    Undo();
    return check;
}

int Position::SideTerms(int side) const
{
    const int base = side == 0 ? 16 : 32;
    const int ob = base ^ 48;
    auto has = [&](int p) { return pieceSq_[p] ? 1 : 0; };
    const int oppRooks = has(ob + 7) + has(ob + 8);
    const int oppKnights = has(ob + 5) + has(ob + 6);
    const int oppCannons = has(ob + 9) + has(ob + 10);
    const int attack = oppRooks * 2 + oppKnights + oppCannons;
    const int advisors = has(base + 1) + has(base + 2);
    const int bishops = has(base + 3) + has(base + 4);
    // Missing defenders hurt more the more attackers the other side has.
    int v = -(2 - advisors) * attack * 4 - (2 - bishops) * attack * 3;
    const int big = oppRooks + oppKnights + oppCannons + has(base + 5) + has(base + 6) + has(base + 7) +
                    has(base + 8) + has(base + 9) + has(base + 10);
    // With few pieces left knights gain and cannons lose (fewer screens).
    if (big < 8) v += (8 - big) * 4 * (has(base + 5) + has(base + 6) - has(base + 9) - has(base + 10));
    {
        // Mobility: a knight with its legs blocked and a rook shut in are worth less.
        const int own = side == 0 ? kRedBit : kBlackBit;
        for (int p = base + 5; p <= base + 6; ++p) {
            const int s = pieceSq_[p];
            if (!s) continue;
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (!(sq_[s + kKnightStep[i]] & (own | kOffBoard)) && sq_[s + kKnightLeg[i]] == 0) ++n;
            v += n * 4 - 12;
        }
        for (int p = base + 7; p <= base + 8; ++p) {
            const int s = pieceSq_[p];
            if (!s) continue;
            int n = 0;
            for (int d : kOrth)
                for (int t = s + d; sq_[t] == 0; t += d) ++n;
            v += n * 2 - 12;
        }
    }
    return v;
}

bool Position::CanAttack(int side) const
{
    const int base = side == 0 ? 16 : 32;
    for (int p = base + 5; p <= base + 15; ++p)
        if (pieceSq_[p]) return true;
    return false;
}

int Position::Evaluate() const
{
    if (!CanAttack(0) && !CanAttack(1)) return 0; // kings, advisors and bishops only: a dead draw
    return value_[side_] - value_[side_ ^ 1] + 6 + SideTerms(side_) - SideTerms(side_ ^ 1);
}

int Position::EvaluateLazy(int alpha, int beta) const
{
    if (!CanAttack(0) && !CanAttack(1)) return 0;
    const int v = value_[side_] - value_[side_ ^ 1] + 6;
    if (v + kLazyMargin <= alpha || v - kLazyMargin >= beta) return v;
    return v + SideTerms(side_) - SideTerms(side_ ^ 1);
}

bool Position::HasBigPieces(int side) const
{
    const int base = side == 0 ? 16 : 32;
    for (int p = base + 5; p <= base + 10; ++p)
        if (pieceSq_[p]) return true;
    return false;
}

int Position::RepetitionState() const
{
    // Entry i of the stacks is the position after i moves; a capture or a null
    // move ends the reversible stretch.
    const int n = stackSize_;
    bool usAllChecks = true, themAllChecks = true; // "them" made move n
    for (int i = n; i >= 1; --i) {
        const int c = capturedStack_[i];
        if (c != 0) break;
        // Move i was made by "them" when n - i is even.
        if (((n - i) & 1) == 0) themAllChecks = themAllChecks && checkStack_[i];
        else usAllChecks = usAllChecks && checkStack_[i];
        const int back = n - (i - 1);
        if ((back & 1) == 0 && keyStack_[i - 1] == key_) {
            if (themAllChecks && !usAllChecks) return 2;
            if (usAllChecks && !themAllChecks) return 3;
            return 1;
        }
    }
    return 0;
}

std::uint64_t Perft(Position& p, int depth)
{
    MoveList list;
    p.GenerateMoves(list);
    std::uint64_t n = 0;
    for (int i = 0; i < list.count; ++i) {
        if (!p.Play(list.moves[i])) continue;
        n += depth <= 1 ? 1 : Perft(p, depth - 1);
        p.Undo();
    }
    return n;
}

} // namespace nimbalt
