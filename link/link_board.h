// The display-free half of reading another client's board: title keywords,
// block signatures, the geometry of the 90 sample blocks, and turning the 90
// matched cells into a position.
#pragma once

#include "board.h"
#include "link_scheme.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A window of the X display; 0 is none.
using LinkWindow = std::uint32_t;

// --- title keywords ---
constexpr int kMaxKeywords = 64;
constexpr int kKeywordSize = 128;

struct KeywordList {
    int count;
    char keywords[kMaxKeywords][kKeywordSize + 1]; // each NUL-terminated
};

// Splits a ";"-separated keyword text (read up to its first NUL or its
// end, whichever comes first); empty pieces are skipped, pieces keep their
// spaces and case. A field of 128 bytes holds at most 64 pieces.
void SplitKeywords(std::string_view text, KeywordList& out);

// True when title contains at least one keyword as a byte substring.
bool TitleHasKeyword(std::string_view title, const KeywordList& keywords);

// --- block signatures ---
constexpr int kBlockWidth = 8;
constexpr int kBlockHeight = 16;
// A block normalised to 32-bit B,G,R,0 pixels, row by row.
constexpr int kBlockBytes = kBlockWidth * kBlockHeight * 4;

// CRC-32/BZIP2 (polynomial 0x04C11DB7, not reflected, initial and final
// value all ones). No bytes gives 0xFFFFFFFF.
std::uint32_t LinkSignature(const void* data, std::size_t size);

// The signature of the 8 x 16 block at (x, y) of an image of B,G,R,0 pixels
// (width pixels a row, height rows), or nothing when the block does not fit.
bool ImageBlockSignature(const std::uint32_t* pixels, int width, int height, int x, int y, std::uint32_t& out);

// --- geometry ---
// The 90 board points in display order (index = row x 9 + column, row 0 at
// the top of the client's board); each is the top-left corner of its sample block.
struct LinkPoint {
    std::int32_t x;
    std::int32_t y;
};
void SchemeBlockPoints(const LinkScheme& scheme, LinkPoint points[90]);

// True when cellSize > 0 and every sample block lies inside a board window of
// width x height pixels (64-bit arithmetic, so no value can wrap).
bool SchemeBlocksInside(const LinkScheme& scheme, std::int64_t width, std::int64_t height);
// True when cellSize > 0 and every sample block lies inside the area of
// width x height pixels whose top-left corner is (left, top), in board-window
// coordinates.
bool SchemeBlocksInArea(const LinkScheme& scheme, std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height);

// The click point of a square (x 3..11, y 3..12) with the board turned by
// flip (0 red at the bottom, 1 black at the bottom): the top-left corner of
// that point's sample block. False for a square off the board, a flip
// other than 0 or 1, or a point that does not fit 32 bits.
bool SquareToBlockPoint(const LinkScheme& scheme, int square, int flip, LinkPoint& out);

// The fourteen piece signatures from the 90 block signatures of a board
// showing the start position (display order): the bottom side's king,
// advisor, bishop, knight, rook, cannon and pawn, then the top side's, as
// calibration stores them.
void StartGridSignatures(const std::uint32_t grid[90], std::uint32_t signatures[14]);

// --- cells ---
// The cell value of a signature: the smallest k whose pieceSignature[k]
// equals it, or -1.
int SignatureToCell(const LinkScheme& scheme, std::uint32_t signature);

// Turns 90 cells into a position. flip (when given) receives 1 when the
// bottom-side king (cell value 0) shows in the upper half, in which case the
// cells are reversed in place; side < 0 takes flip as the side to move.
// Fails on a kind seen more often than it can be, or a missing king.
bool BuildBoardFromCells(CBoardState& board, int cells[90], int* flip, int side);

// The position of 90 cells as they show, without the orientation step and
// the king test of BuildBoardFromCells: row 0 goes to y 12, red to move.
// Fails only on a kind seen more often than it can be.
bool BuildBoardAsShown(CBoardState& board, const int cells[90]);

// Calibration from the 90 block signatures of a board that shows the start
// position (display order): the fourteen signatures are taken as
// StartGridSignatures does, and the grid, matched against them, must read
// as the start position itself (BuildBoardAsShown): every piece of one kind
// alike whatever lies around it (the rooks in the corners and the pawns at
// the edges as well as in the middle), fourteen different pictures, and no
// empty point that reads as a piece. False otherwise; signatures and board
// are then untouched.
bool CalibrateFromStartGrid(const std::uint32_t grid[90], std::uint32_t signatures[14], CBoardState& board);

// --- the sample block on the piece pictures ---
// A piece reads the same on every point only when the sample block lies
// wholly on its picture: a block that reaches past it takes in whatever lies
// around the piece (a line below it, the river, the palace, the board's
// edge), and the piece no longer reads once it stands elsewhere. Where the
// picture lies is found from the start position: the middle pawns (display
// points 31 and 58) stand on open crossings, and the empty points on the
// banks of the river beside them (39, 41, 48, 50) show the bare board
// around a crossing, its upper half above the river and its lower half
// below it. A pixel belongs to the picture where the pawn differs from
// every bare crossing at the same place.
constexpr int kPicturePoints[2] = {3 * 9 + 4, 6 * 9 + 4};
constexpr int kBareCrossingPoints[4] = {4 * 9 + 3, 4 * 9 + 5, 5 * 9 + 3, 5 * 9 + 5};

// How far around the block the pictures are looked at (a quarter of a cell,
// at least 2 pixels): each window is (8 + 2 reach) x (16 + 2 reach) pixels
// with the block at (reach, reach).
int BlockWindowReach(int cellSize);

// True when every pixel of the block lies on the piece's picture: it
// differs from every bare crossing, or it lies between such pixels within
// reach both ways along a row or a column (a stroke of the piece that
// happens to have the colour of a line under it). piece and each of the
// bare windows hold (8 + 2 reach) x (16 + 2 reach) pixels, row by row.
bool BlockOnPicture(const std::uint32_t* piece, const std::uint32_t* const* bare, int bareCount, int reach);
