// Left-right mirror helpers: a move and a FEN text of the mirrored position
// (file x becomes 14 - x, ranks kept). Book edits are applied to a position and
// to its mirror, and book games are found through a position or its mirror.
#pragma once

#include "board.h"

#include <string>

// Each square of m keeps its rank and has its file x replaced by 14 - x; no
// move (0) stays 0.
MoveCode MirrorMove(MoveCode m);
// Reverses the bytes of a NUL-terminated string in place.
void ReverseString(char* s);
// The FEN of the mirror position: every row of the board part reversed, the
// text from the first blank on (side to move, any further fields) kept.
std::string MirrorFen(const std::string& fen);
// The left-right mirror of a position: BoardFromFen(MirrorFen(BoardToFen(b))),
// the pieces and the side to move without the move history; its key is the
// mirror position's key. False when the mirrored text does not read; mirror
// then holds b's own position (so its key is b's).
bool MirrorPosition(const CBoardState& b, CBoardState& mirror);
