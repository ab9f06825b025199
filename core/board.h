// The board-and-game record: squares, piece slots, side to move, 64-bit keys
// and the history of moves, with the free functions that read and write it.
#pragma once

#include <cstdint>
#include <string>

// A square is y << 4 | x on a 16 x 16 grid; board points are x 3..11, y 3..12.
// A move is src << 8 | dst; 0 means no move.
using MoveCode = std::uint16_t;

struct BoardMoveRecord {
    std::uint8_t captured;
    std::int32_t src;
    std::int32_t dst;
    std::int32_t captureSquare;
    std::int32_t capturedPiece;
    std::int32_t savedLastCaptureSquare;
    std::uint64_t savedKey;
    std::uint64_t savedKeyNoSide;
};

constexpr int kMaxHistory = 2048;   // history entries
constexpr int kMaxGamePlies = 2047; // every kept record stays at or below this

// Plain record: no constructor, copied by value wherever a scratch position is needed.
struct CBoardState {
    std::int32_t squares[256];
    std::int32_t pieceSquare[48];
    std::int32_t letterCount[14];
    std::int32_t side;              // 0 red, 1 black
    std::int32_t moveCount;
    std::int32_t lastCaptureSquare;
    std::uint64_t key;
    std::uint64_t keyNoSide;
    BoardMoveRecord history[kMaxHistory];
};

// The standard start position.
extern const char StartFen[];

// "KABNRCPkabnrcp": the letter of each letter index.
extern const char PieceLetters[];
extern const int PieceBaseTable[14];
extern const int PieceTypeTable[48];

// 14 x 256 piece-square keys; the side term is SideKeyValue when red is to move.
extern const std::uint64_t ZobristTable[14][256];
constexpr std::uint64_t SideKeyValue = 0x51A8BBE74867A310ULL;

inline int MoveSrc(MoveCode m) { return m >> 8; }
inline int MoveDst(MoveCode m) { return m & 0xFF; }
inline MoveCode MakeMoveCode(int src, int dst) { return static_cast<MoveCode>(src << 8 | dst); }

// Reading options; the defaults are the main program's behaviour, the book
// builder relaxes them.
struct FenOptions {
    bool requireKings = true; // false: a position without kings still reads as true
};

void BoardClear(CBoardState& b);
bool BoardFromFen(CBoardState& b, const char* text, const FenOptions& opt = {});
bool BoardToFen(const CBoardState& b, char* out); // out holds at least 102 bytes
std::string BoardToFen(const CBoardState& b);

struct GameTextOptions {
    bool pseudoLegal = false;   // match move texts against pseudo moves (book builder)
    bool plyLimit = true;       // stop at kMaxGamePlies moves
    bool requireKings = true;   // passed to BoardFromFen (its result is not checked anyway)
    std::size_t maxText = 0;    // 0: whole text; else the working copy is cut to maxText - 1 bytes
};
void BoardFromFenMoves(CBoardState& b, const char* text, const GameTextOptions& opt = {});

bool MoveToIccs(MoveCode m, char* out); // out holds 5 bytes
std::string MoveToIccs(MoveCode m);
MoveCode IccsToMove(const char* text);
// The book builder's form: no character checks, any four characters give a move.
MoveCode IccsToMoveUnchecked(const char* text);

char PieceLetter(int piece);
int PieceLetterIndex(char c);
std::uint64_t PieceSquareKey(int piece, int square);
std::uint64_t SideKey(int side);

// Plays a move. Refuses (false, record unchanged) a move whose source square is
// empty or whose history entry would not fit.
bool BoardMakeMove(CBoardState& b, MoveCode m);
// Takes the last move back; false (unchanged) when no move was made.
bool BoardUndoMove(CBoardState& b, MoveCode m);
void BoardRemovePiece(CBoardState& b, int sq, int piece, bool updateKeys);
void BoardMovePiece(CBoardState& b, int from, int to, int piece, bool updateKeys);
void BoardPutPiece(CBoardState& b, int sq, int piece, bool updateKeys);
void BoardSwitchSide(CBoardState& b);
void BoardComputeKeys(CBoardState& b);
void BoardRebuildPieces(CBoardState& b);

bool TokenEquals(const char* a, const char* b);
bool StartsWith(const char* text, const char* prefix);
