// Move generation: pseudo moves by the movement rules, and legal moves that
// leave the mover's king safe and the kings not facing each other.
#pragma once

#include "board.h"

struct CMoveList {
    std::int32_t count;
    MoveCode moves[256];
};

extern const std::uint8_t OnBoardTable[256];
extern const std::uint8_t PalaceTable[256];
extern const int PieceKindTable[48]; // K A B N R C P = 0..6, no piece 7

void GeneratePseudoMoves(CMoveList& list, const CBoardState& b);
void GenerateLegalMoves(CMoveList& list, const CBoardState& b);

// True when the side to move has its king attacked by a pseudo move of the
// opponent or the two kings face each other on an open file.
bool SideToMoveInCheck(const CBoardState& b);
// True when the side that just moved left its own king capturable or the kings facing.
bool LastMoverExposed(const CBoardState& b);

// The two kings stand on one file with nothing between them.
bool KingsFacing(const std::int32_t* squares, int redKing, int blackKing);
