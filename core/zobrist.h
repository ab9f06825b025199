// The second key scheme's table (books keyed by the other scheme); the first
// scheme's ZobristTable and SideKeyValue are declared in board.h.
#pragma once
#include <cstdint>

extern const std::uint64_t AltZobristTable[14][256];
constexpr std::uint64_t AltSideKeyValue = 0xF3FD6CC07D776B80ULL;
