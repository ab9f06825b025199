/*
 * Turns sampled pixels into a position without touching a display. ImageBlockSignature reduces a
 * block to a checksum, SignatureToCell maps that to a cell value 0..13 or -1, and PlaceCells puts
 * ninety cells on a CBoardState. CalibrateFromStartGrid takes new signatures and keeps them only
 * if the same path reads the start position back. Cells run in display order from the top left,
 * while a square holds y in its high four bits and x in its low four.
 */
#include "link_board.h"

#include "book_trace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

void SplitKeywords(std::string_view text, KeywordList& out)
{
    out.count = 0;
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::size_t start = 0;
    while (start <= text.size() && out.count < kMaxKeywords) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        // A longer piece is cut to 128 bytes, which leaves the last byte of the 129-byte slot for
        // the NUL.
        const std::size_t len = std::min<std::size_t>(end - start, kKeywordSize);
        if (len > 0) {
            std::memcpy(out.keywords[out.count], text.data() + start, len);
            out.keywords[out.count][len] = '\0';
            ++out.count;
        }
        start = end + 1;
    }
}

bool TitleHasKeyword(std::string_view title, const KeywordList& keywords)
{
    // An empty keyword would match every title, which is why SplitKeywords must store no empty
    // pieces.
    for (int i = 0; i < keywords.count; ++i)
        if (title.find(keywords.keywords[i]) != std::string_view::npos) return true;
    return false;
}

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Each entry is what the byte leaves after eight shifts: for i = 1 the bit reaches the top
        // after seven, and the eighth folds in the polynomial, giving 0x04C11DB7.
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// How many pieces of each kind a position can hold.
constexpr int kMaxKindCount[14] = {1, 2, 2, 2, 2, 2, 5, 1, 2, 2, 2, 2, 2, 5};

} // namespace

std::uint32_t LinkSignature(const void* data, std::size_t size)
{
    // Without this return the loop would be skipped and the final inversion would give 0.
    if (size == 0) return 0xFFFFFFFFu;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ p[i]];
    return ~crc;
}

bool ImageBlockSignature(const std::uint32_t* pixels, int width, int height, int x, int y, std::uint32_t& out)
{
    // The 64-bit sums keep a large x or y from wrapping. In a 100-pixel row x may reach 92, as 92
    // + 8 still fits.
    if (x < 0 || y < 0 || static_cast<std::int64_t>(x) + kBlockWidth > width ||
        static_cast<std::int64_t>(y) + kBlockHeight > height)
        return false;
    std::uint8_t block[kBlockBytes];
    for (int r = 0; r < kBlockHeight; ++r) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y + r) * width + x;
        for (int c = 0; c < kBlockWidth; ++c) {
            std::uint8_t* o = block + (r * kBlockWidth + c) * 4;
            o[0] = static_cast<std::uint8_t>(row[c]);       // blue
            o[1] = static_cast<std::uint8_t>(row[c] >> 8);  // green
            o[2] = static_cast<std::uint8_t>(row[c] >> 16); // red
            // The source's top byte is dropped, so whatever it holds cannot change the signature.
            o[3] = 0;
        }
    }
    out = LinkSignature(block, sizeof block);
    return true;
}

void SchemeBlockPoints(const LinkScheme& scheme, LinkPoint points[90])
{
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 9; ++c) {
            const std::int64_t x = static_cast<std::int64_t>(scheme.boardX) + static_cast<std::int64_t>(c) * scheme.cellSize;
            const std::int64_t y = static_cast<std::int64_t>(scheme.boardY) + static_cast<std::int64_t>(r) * scheme.cellSize;
            points[r * 9 + c] = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        }
}

bool SchemeBlocksInside(const LinkScheme& scheme, std::int64_t width, std::int64_t height)
{
    return SchemeBlocksInArea(scheme, 0, 0, width, height);
}

bool SchemeBlocksInArea(const LinkScheme& scheme, std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height)
{
    const std::int64_t cell = scheme.cellSize;
    // With a positive cell size the first and last blocks bound all the others, so two corners
    // suffice. With left 0, boardX 10 and cellSize 40 the last column ends at 10 + 320 + 8 = 338.
    if (cell <= 0 || scheme.boardX < left || scheme.boardY < top) return false;
    return scheme.boardX + 8 * cell + kBlockWidth <= left + width &&
           scheme.boardY + 9 * cell + kBlockHeight <= top + height;
}

bool SquareToBlockPoint(const LinkScheme& scheme, int square, int flip, LinkPoint& out)
{
    const int x = square & 15;
    const int y = square >> 4;
    if (square < 0 || square > 255 || x < 3 || x > 11 || y < 3 || y > 12) return false;
    int column = x - 3;
    int row = y - 3;
    // The two flips are half a turn apart. Square 195 (x 3, y 12) becomes column 0, row 0 for flip
    // 0 and column 8, row 9 for flip 1.
    if (flip == 0) row = 9 - row;
    else if (flip == 1) column = 8 - column;
    else return false;
    const std::int64_t px = static_cast<std::int64_t>(scheme.boardX) + static_cast<std::int64_t>(column) * scheme.cellSize;
    const std::int64_t py = static_cast<std::int64_t>(scheme.boardY) + static_cast<std::int64_t>(row) * scheme.cellSize;
    if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return false;
    out = {static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)};
    return true;
}

void StartGridSignatures(const std::uint32_t grid[90], std::uint32_t signatures[14])
{
    static const int kGrid[14] = {85, 84, 83, 82, 81, 64, 54, 4, 3, 2, 1, 0, 19, 27};
    for (int k = 0; k < 14; ++k) signatures[k] = grid[kGrid[k]];
}

int SignatureToCell(const LinkScheme& scheme, std::uint32_t signature)
{
    for (int k = 0; k < 14; ++k)
        if (scheme.pieceSignature[k] == signature) return k;
    return -1;
}

namespace {

// The pieces of 90 cells as they show (row 0 at y 12) on a cleared board.
// Fails on a kind seen more often than it can be.
bool PlaceCells(CBoardState& board, const int cells[90])
{
    BoardClear(board);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 9; ++c) {
            const int v = cells[r * 9 + c];
            if (v < 0 || v > 13) continue;
            // Tested before the piece is stored, so a sixth pawn (limit 5) fails at once and
            // leaves the board partly filled.
            if (board.letterCount[v] >= kMaxKindCount[v]) return false;
            // Row 0, column 0 gives 12 * 16 + 3 = 195; row 9, column 8 gives 3 * 16 + 11 = 59.
            const int square = (12 - r) << 4 | (c + 3);
            const int piece = 16 + PieceBaseTable[v] + board.letterCount[v];
            board.squares[square] = piece;
            board.pieceSquare[piece] = square;
            ++board.letterCount[v];
        }
    return true;
}

} // namespace

// The cells are turned and flipOut is set before the tests that can fail, so after false the cells
// may no longer be in display order.
bool BuildBoardFromCells(CBoardState& board, int cells[90], int* flipOut, int side)
{
    int flip = 0;
    for (int i = 0; i < 45; ++i)
        if (cells[i] == 0) {
            flip = 1;
            break;
        }
    // Swapping i with 89 - i is half a turn: a king at point 4 moves to 85.
    if (flip)
        for (int i = 0; i < 45; ++i) std::swap(cells[i], cells[89 - i]);
    if (flipOut) *flipOut = flip;
    if (side < 0) side = flip;
    if (!PlaceCells(board, cells)) return false;
    if (board.pieceSquare[16] == 0 || board.pieceSquare[32] == 0) return false;
    board.side = side ? 1 : 0;
    BoardComputeKeys(board);
    return true;
}

bool BuildBoardAsShown(CBoardState& board, const int cells[90])
{
    if (!PlaceCells(board, cells)) return false;
    board.side = 0;
    BoardComputeKeys(board);
    return true;
}

bool CalibrateFromStartGrid(const std::uint32_t grid[90], std::uint32_t signatures[14], CBoardState& board)
{
    std::uint32_t found[14];
    StartGridSignatures(grid, found);
    LinkScheme probe{};
    std::copy(std::begin(found), std::end(found), probe.pieceSignature);
    int cells[90];
    // Reads the grid back with its own signatures. If the right rook looked unlike the left one,
    // point 89 would read -1; if bishop and advisor looked alike, the bishops would read as
    // advisors and exceed the limit of two.
    for (int i = 0; i < 90; ++i) cells[i] = SignatureToCell(probe, grid[i]);
    CBoardState built, start;
    if (!BuildBoardAsShown(built, cells) || !BoardFromFen(start, StartFen)) return false;
    if (built.keyNoSide != start.keyNoSide) return false;
    std::copy(std::begin(found), std::end(found), signatures);
    board = built;
    return true;
}

int BlockWindowReach(int cellSize) { return std::max(2, cellSize / 4); }

bool BlockOnPicture(const std::uint32_t* piece, const std::uint32_t* const* bare, int bareCount, int reach)
{
    // With no bare window to compare against, every pixel would count as picture.
    if (reach < 0 || bareCount < 1) return false;
    const int width = kBlockWidth + 2 * reach;
    const int height = kBlockHeight + 2 * reach;
    std::vector<char> onPicture(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < onPicture.size(); ++i) {
        bool differs = true;
        for (int b = 0; b < bareCount && differs; ++b) differs = piece[i] != bare[b][i];
        onPicture[i] = differs;
    }
    auto at = [&](int x, int y) { return onPicture[static_cast<std::size_t>(y) * width + x] != 0; };
    // A picture pixel within reach from (x, y) one way (dx, dy).
    auto seen = [&](int x, int y, int dx, int dy) {
        // Needs no bounds test: it is called for block pixels only, and the window has a margin of
        // reach on each side.
        for (int k = 1; k <= reach; ++k)
            if (at(x + k * dx, y + k * dy)) return true;
        return false;
    };
    for (int y = reach; y < reach + kBlockHeight; ++y)
        for (int x = reach; x < reach + kBlockWidth; ++x) {
            if (at(x, y)) continue;
            // Picture on one side only is not enough, as the pixel may then lie outside the
            // piece's edge.
            if (seen(x, y, -1, 0) && seen(x, y, 1, 0)) continue;
            if (seen(x, y, 0, -1) && seen(x, y, 0, 1)) continue;
            return false;
        }
    return true;
}
