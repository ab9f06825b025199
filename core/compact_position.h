// The compact position: a small position record for the move-notation
// converters. Rows are turned over against CBoardState (row 3 is black's back
// rank) and a move carries its source square in the low byte.
#pragma once

#include "board.h"

#include <cstdint>

// Source compact square in bits 0..7, destination in bits 8..15; the upper
// bits carry no meaning. A zero byte in either place means no move.
using CompactMove = std::uint32_t;

struct CCompactPosition {
    std::int32_t side;             // 0 red, 1 black to move
    std::uint8_t squares[256];     // piece number on each compact square, 0 empty
    std::uint8_t pieceSquare[48];  // compact square of each piece number, 0 off the board
};

inline int CompactSrc(CompactMove m) { return static_cast<int>(m & 0xFF); }
inline int CompactDst(CompactMove m) { return static_cast<int>((m >> 8) & 0xFF); }
inline CompactMove MakeCompactMove(int src, int dst) { return static_cast<CompactMove>((src & 0xFF) | (dst & 0xFF) << 8); }

// A CBoardState square y << 4 | x is the compact square (15 - y) << 4 | x, and back.
inline int FlipSquareRows(int sq) { return ((15 - ((sq >> 4) & 15)) << 4) | (sq & 15); }
CompactMove MoveCodeToCompact(MoveCode m);
MoveCode CompactToMoveCode(CompactMove m);

// "KABNRCP " indexed by kind; 7 is no kind.
extern const char PieceKindLetters[];

void ResetPosition(CCompactPosition& pos);
void PlacePiece(CCompactPosition& pos, int square, int piece, bool remove);
// Moves the piece on the source to the destination; the number of the piece taken, 0 if none.
int ShiftPiece(CCompactPosition& pos, CompactMove m);
void RestorePiece(CCompactPosition& pos, CompactMove m, int captured);
void SwitchSide(CCompactPosition& pos);
bool IsSideInCheck(const CCompactPosition& pos, int side);
// Plays the move unless it leaves the mover's king attacked (false, position unchanged).
bool PlayMoveOnPosition(CCompactPosition& pos, CompactMove m);
// Fills the position from a bare FEN text (no "fen " prefix). Only a lowercase
// 'b' after the board gives black to move.
void LoadFenCompact(CCompactPosition& pos, const char* fen);
// 'K' 0, 'A' 1, 'B'/'E' 2, 'H'/'N' 3, 'R' 4, 'C' 5, 'P' 6, else 7.
int LetterToPieceType(char c);
