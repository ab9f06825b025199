/*
 * Mirrors moves by arithmetic on their squares and positions by way of their FEN text, reversing
 * each row. MirrorPosition falls back to a plain copy of the position when the mirrored text is
 * refused, so its result tells which of the two the caller holds.
 */
#include "mirror.h"

#include <algorithm>
#include <cstring>

namespace {

// The file is the low four bits: 0x33 becomes 0x3B and the middle file 7 stays. The mask keeps the
// result from spilling into the rank bits.
int MirrorSquare(int sq) { return (sq & 0xF0) | ((14 - (sq & 15)) & 15); }

} // namespace

MoveCode MirrorMove(MoveCode m)
{
    if (m == 0) return 0;
    return MakeMoveCode(MirrorSquare(MoveSrc(m)), MirrorSquare(MoveDst(m)));
}

void ReverseString(char* s)
{
    if (s != nullptr) std::reverse(s, s + std::strlen(s));
}

std::string MirrorFen(const std::string& fen)
{
    const std::size_t blank = fen.find(' ');
    const std::string board = fen.substr(0, blank);
    std::string out;
    out.reserve(fen.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = board.find('/', start);
        std::string row = board.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::reverse(row.begin(), row.end());
        out += row;
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    if (blank != std::string::npos) out += fen.substr(blank);
    return out;
}

bool MirrorPosition(const CBoardState& b, CBoardState& mirror)
{
    if (BoardFromFen(mirror, MirrorFen(BoardToFen(b)).c_str())) return true;
    BoardFromFen(mirror, BoardToFen(b).c_str());
    return false;
}
