// Writers of XQF and MXQ game files. The programs only read these formats;
// the writers make files for the tests and the test-game generator.
#pragma once

#include "board.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- XQF ----

// Position values (file * 10 + rank from red's side) of the standard opening,
// slot by slot: R N B A K A B N R C C P P P P P, red then black.
constexpr std::array<std::uint8_t, 32> kXqfOpening = {
    0, 10, 20, 30, 40, 50, 60, 70, 80, 12, 72, 3, 23, 43, 63, 83,
    9, 19, 29, 39, 49, 59, 69, 79, 89, 17, 77, 6, 26, 46, 66, 86,
};

// The comment length stored for a record is the comment's own length.
constexpr int kXqfNaturalLength = -1000;

struct XqfMove {
    int src; // position values; anything up to 255
    int dst;
    std::string comment;
    int commentLength = kXqfNaturalLength; // stored as given otherwise
    int flags = -1;                        // -1: a next move unless it is the last record
};

// Header text slots (offset of the slot's length byte).
constexpr std::size_t kXqfEventSlot = 208;
constexpr std::size_t kXqfDateSlot = 272;
constexpr std::size_t kXqfSiteSlot = 288;
constexpr std::size_t kXqfRedSlot = 304;
constexpr std::size_t kXqfBlackSlot = 320;

// What a file holds; BuildXqf writes it plain (version 10 and below) or
// encoded (11 and above).
struct XqfContent {
    int version = 10;
    std::array<std::uint8_t, 32> pieces = kXqfOpening;
    std::uint8_t result = 0; // 1 red won, 2 black won, 3 draw, else unknown
    std::vector<std::pair<std::size_t, std::string>> texts; // offset of the slot, text
    std::string rootComment;
    int rootFlags = -1; // as XqfMove::flags
    std::vector<XqfMove> moves;
    // Key bytes of encoded files: h3, h8..h11, h12..h15.
    std::uint8_t keyMask = 0xFF;
    std::array<std::uint8_t, 4> keyOr = {0, 0, 0, 0};
    std::array<std::uint8_t, 4> keyBytes = {1, 2, 1, 3};
};

std::vector<std::uint8_t> BuildXqf(const XqfContent& content);

// The position value of a board square (file * 10 + rank from red's side).
int XqfPositionValue(int square);

// ---- MXQ ----

// An MXQ file: each string as its length byte and its bytes.
std::vector<std::uint8_t> BuildMxq(const std::vector<std::string>& strings);

// The move text of an MXQ file ("7C-4C" for h2e2).
std::string MxqMoveText(MoveCode move);
