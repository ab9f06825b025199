// Nimbalt's own search board: a 16 x 16 mailbox with off-board sentinels,
// piece lists, incremental keys and evaluation, and a move stack that carries
// the keys and check flags the repetition rules need.
#pragma once

#include "board.h"

#include <cstdint>

namespace nimbalt {

using Move = std::uint16_t; // src << 8 | dst, the same code as MoveCode; 0 is no move

inline int MoveFrom(Move m) { return m >> 8; }
inline int MoveTo(Move m) { return m & 0xFF; }
inline Move MakeMove(int from, int to) { return static_cast<Move>(from << 8 | to); }

enum PieceKind { kKing, kAdvisor, kBishop, kKnight, kRook, kCannon, kPawn, kNoKind };

// Piece numbers as in the core record: red 16..31, black 32..47, in the order
// king, advisors (2), bishops (2), knights (2), rooks (2), cannons (2), pawns (5).
constexpr int kRedBit = 16;
constexpr int kBlackBit = 32;
constexpr int kOffBoard = 64; // sentinel on every square outside the board

constexpr int kMaxMoves = 192;      // a xiangqi position has at most 120-odd moves
constexpr int kMaxStack = 2048 + 256; // game moves plus search plies

struct MoveList {
    int count = 0;
    Move moves[kMaxMoves];
};

extern const int kKindOf[48];          // piece number -> PieceKind (kNoKind below 16)
extern const int kMaterial[7];          // by kind
int PieceSquareValue(int piece, int sq); // material plus placement, from the piece's own side

class Position {
public:
    Position();

    // Reads the pieces and side of a core record (its history is not taken).
    bool SetFromBoard(const CBoardState& b);
    // Reads a FEN text ("board side ..."); false leaves the start position.
    bool SetFen(const char* fen);
    void SetStart();

    int Side() const { return side_; }
    std::uint64_t Key() const { return key_; }
    int PieceAt(int sq) const { return sq_[sq]; }
    int KingSquare(int side) const { return pieceSq_[side == 0 ? 16 : 32]; }
    int Ply() const { return stackSize_; }

    // Pseudo moves by the movement rules; captures only for the quiet search.
    void GenerateMoves(MoveList& list) const;
    void GenerateCaptures(MoveList& list) const;
    // Pseudo moves filtered for legality.
    void GenerateLegal(MoveList& list);

    // Plays a pseudo move; when it leaves the mover's king attacked or the
    // kings facing it is taken back and false is returned.
    bool Play(Move m);
    void Undo();
    void PlayNull();
    void UndoNull();

    // The side to move is in check (also: the kings face each other).
    bool InCheck() const { return checkStack_[stackSize_]; }
    // The side that is not to move is in check (its king can be taken).
    bool OpponentInCheck() const { return SquareAttacked(KingSquare(side_ ^ 1), side_ ^ 1); }
    bool IsPseudoLegal(Move m) const;
    bool IsLegal(Move m);
    bool GivesCheck(Move m);
    int CapturedBy(Move m) const { return sq_[MoveTo(m)]; }

    // Material, placement, defenders against attackers and mobility, from
    // the side to move.
    int Evaluate() const;
    // The same, but material and placement alone when they are so far outside
    // (alpha, beta) that the other terms cannot bring them inside.
    int EvaluateLazy(int alpha, int beta) const;
    static constexpr int kLazyMargin = 220;
    // The side still has a rook, knight or cannon.
    bool HasBigPieces(int side) const;
    // The side still has a piece that can cross the river (pawns too).
    bool CanAttack(int side) const;

    // Repetition of the current position within the reversible moves since the
    // last capture or null move: 0 none, else 1 draw, 2 the side to move wins
    // (the other side checked in every move), 3 the side to move loses.
    int RepetitionState() const;

    // Moves played since the last SetFromBoard/SetFen (game moves included).
    int MovesPlayed() const { return stackSize_; }

private:
    int SideTerms(int side) const;
    bool SquareAttacked(int k, int side) const; // king square k of `side`: attacked or facing
    void Put(int sq, int piece);

    std::uint8_t sq_[256];
    std::uint8_t pieceSq_[48];
    int side_ = 0;
    std::uint64_t key_ = 0;
    int value_[2] = {0, 0};

    int stackSize_ = 0;
    Move moveStack_[kMaxStack + 1];
    std::uint8_t capturedStack_[kMaxStack + 1]; // 0xFF marks a null move
    bool checkStack_[kMaxStack + 1];            // entry i: side to move in check after i moves
    std::uint64_t keyStack_[kMaxStack + 1];     // entry i: key after i moves
};

std::uint64_t Perft(Position& p, int depth);

} // namespace nimbalt
