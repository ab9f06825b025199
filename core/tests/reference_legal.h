// The plain legality method kept as the reference for the fast generator:
// make each pseudo move on a copy of the record, generate every reply, and
// refuse the move when a reply lands on a king or the kings face each other.
#pragma once
#include "board.h"
#include "movegen.h"

#include <memory>

inline void ReferenceLegalMoves(CMoveList& out, const CBoardState& b)
{
    auto scratch = std::make_unique<CBoardState>(b);
    CMoveList pseudo, replies;
    GeneratePseudoMoves(pseudo, *scratch);
    out.count = 0;
    for (int i = 0; i < pseudo.count; ++i) {
        const MoveCode m = pseudo.moves[i];
        BoardMakeMove(*scratch, m);
        GeneratePseudoMoves(replies, *scratch);
        bool legal = true;
        for (int j = 0; j < replies.count && legal; ++j)
            if (PieceKindTable[scratch->squares[MoveDst(replies.moves[j])]] == 0) legal = false;
        if (legal) legal = !KingsFacing(scratch->squares, scratch->pieceSquare[16], scratch->pieceSquare[32]);
        BoardUndoMove(*scratch, m);
        if (legal) out.moves[out.count++] = m;
    }
}
