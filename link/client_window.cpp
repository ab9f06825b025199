/*
 * Locates another program's board window and turns its pixels into a position. FindClientWindow
 * gathers windows by title, probes them in the order found and returns the board window that
 * ReadScreenBoard then samples as 90 blocks; ReadClientPosition builds a position from those
 * cells. CalibrateClientBoard works the other way, deriving the geometry and signatures from a
 * start position on screen, and ApplyLinkCalibration writes them into the scheme that the other
 * functions read. A trace flag and the static search object outlive the calls, so the code is not
 * reentrant.
 */
#include "client_window.h"

#include "book_trace.h"
#include "codepage.h"
#include "x_display.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The button texts, as the titles of the client's child windows (UTF-8).
constexpr char kStartText[] = "开始";
constexpr char kJoinText[] = "加入";

// Set by the first read whose grid does not fit and cleared when a search with keywords begins, so
// a board scanned over and over does not fill the trace with the same line.
bool g_geometryTraced = false;

} // namespace

bool EnumClientWindowsProc(LinkWindow window, ClientSearch& search)
{
    // A full list also answers true: the cap works by skipping the remaining windows, not by
    // ending the walk.
    if (window == LinkOwnWindow() || search.candidates.size() >= kMaxClientCandidates) return true;
    if (!LinkWindowViewable(window)) return true;
    // A window listed twice is kept once, so it is probed once and takes one place under the cap.
    if (TitleHasKeyword(LinkWindowTitle(window), search.keywords) &&
        std::find(search.candidates.begin(), search.candidates.end(), window) == search.candidates.end())
        search.candidates.push_back(window);
    return true;
}

bool EnumStartButtonProc(LinkWindow window, LinkWindow& found)
{
    // The whole title must equal the text, unlike the keyword search, which accepts a keyword
    // within a title. The false below ends the walk, so the first match wins.
    if (LinkWindowTitle(window) != kStartText) return true;
    found = window;
    return false;
}

bool EnumJoinButtonProc(LinkWindow window, LinkWindow& found)
{
    if (LinkWindowTitle(window) != kJoinText) return true;
    found = window;
    return false;
}

namespace {

// The candidate passes the probe: the window at the scheme's top-left
// sample point belongs to it, it is large enough, and that window's origin
// lies at the scheme's board offset.
LinkWindow ProbeCandidate(const LinkScheme& scheme, LinkWindow candidate)
{
    LinkRect rect{};
    if (!LinkWindowGeometry(candidate, rect)) return 0;
    // Summed in 64 bits, so large scheme values cannot overflow before the range test.
    const std::int64_t probeX = static_cast<std::int64_t>(scheme.boardOffsetX) + scheme.boardX;
    const std::int64_t probeY = static_cast<std::int64_t>(scheme.boardOffsetY) + scheme.boardY;
    // X requests carry coordinates as signed 16-bit numbers. An offset of 30000 plus a boardX of
    // 5000 gives 35000, above 32767, and rejects the candidate instead of wrapping to another
    // point.
    if (probeX < INT16_MIN || probeX > INT16_MAX || probeY < INT16_MIN || probeY > INT16_MAX) return 0;
    LinkPoint screen{};
    if (!LinkTranslatePoint(candidate, LinkRootWindow(), {static_cast<std::int32_t>(probeX), static_cast<std::int32_t>(probeY)},
                            screen))
        return 0;
    std::vector<LinkWindow> path;
    // The candidate must be among the windows collected in path; otherwise the point shows some
    // other window and the hit says nothing about this client.
    const LinkWindow hit = LinkWindowAt(screen, &path);
    if (hit == 0 || std::find(path.begin(), path.end(), candidate) == path.end()) return 0;
    // With boardX 20 and boardY 30 the candidate must be at least 148 wide and 174 high.
    if (rect.width < static_cast<std::int64_t>(scheme.boardX) + 128 ||
        rect.height < static_cast<std::int64_t>(scheme.boardY) + 144)
        return 0;
    LinkPoint origin{};
    // The match is exact, to the pixel. If the hit is the candidate itself, its origin is 0,0 and
    // it passes only for a scheme whose offsets are both zero.
    if (!LinkTranslatePoint(hit, candidate, {0, 0}, origin)) return 0;
    if (origin.x != scheme.boardOffsetX || origin.y != scheme.boardOffsetY) return 0;
    return hit;
}

// Runs one of the button procs over the descendants of top until it answers false; found stays 0
// when no title matches.
template <typename Proc>
LinkWindow FindButton(LinkWindow top, Proc proc)
{
    LinkWindow found = 0;
    for (LinkWindow w : LinkDescendants(top))
        if (!proc(w, found)) break;
    return found;
}

} // namespace

LinkWindow FindClientWindow(const LinkScheme& scheme, LinkWindow* top, LinkWindow* start, LinkWindow* join)
{
    const std::string_view keywordText = LinkSchemeKeywords(scheme);
    if (keywordText.empty()) return 0;
    g_geometryTraced = false;
    // Keywords are GBK; titles are UTF-8.
    static ClientSearch search; // one per program, like the candidate list it holds
    // The object is static, so windows of the previous search would otherwise be probed again and
    // use up places under the cap.
    search.candidates.clear();
    SplitKeywords(ConvertCodePage(std::string(keywordText), CP_GBK, CP_UTF8), search.keywords);
    for (LinkWindow w : LinkTopLevelWindows())
        if (!EnumClientWindowsProc(w, search)) break;
    for (LinkWindow candidate : search.candidates) {
        const LinkWindow board = ProbeCandidate(scheme, candidate);
        if (board == 0) continue;
        // Outputs are written only once a candidate has passed, so a failed search leaves the
        // caller's values as they were.
        if (top) *top = candidate;
        if (start) *start = 0;
        if (join) *join = 0;
        if (scheme.autoJoin) {
            if (start) *start = FindButton(candidate, EnumStartButtonProc);
            if (join) *join = FindButton(candidate, EnumJoinButtonProc);
        }
        return board;
    }
    return 0;
}

bool ReadScreenBoard(int cells[90], const LinkScheme& scheme, LinkWindow board)
{
    LinkRect rect{};
    if (!LinkWindowGeometry(board, rect)) return false;
    // The ninth column starts 8 cells after the first. With cellSize 40 a width of 320 fails, and
    // 321 goes on to the exact test below.
    if (rect.width <= static_cast<std::int64_t>(scheme.cellSize) * 8) return false;
    if (!SchemeBlocksInside(scheme, rect.width, rect.height)) {
        if (!g_geometryTraced) {
            g_geometryTraced = true;
            const std::string line = "ReadScreenBoard: the board of cell " + std::to_string(scheme.cellSize) +
                                     " at " + std::to_string(scheme.boardX) + "," + std::to_string(scheme.boardY) +
                                     " does not fit the window of " + std::to_string(rect.width) + "x" +
                                     std::to_string(rect.height) + "\n";
            DebugTrace(line.c_str());
        }
        return false;
    }
    // A board cut off by its window or by the screen shows only part of
    // itself: what lies outside is not the board, so nothing is read.
    LinkRect visible{};
    if (!LinkVisibleArea(board, visible) ||
        !SchemeBlocksInArea(scheme, visible.x, visible.y, visible.width, visible.height))
        return false;
    LinkPoint points[90];
    std::uint32_t signatures[90];
    SchemeBlockPoints(scheme, points);
    if (!LinkReadBlockSignatures(board, points, 90, signatures)) return false;
    // Reached only when all 90 blocks were read, so a failed read leaves the caller's cells
    // untouched. A block matching no signature becomes -1 and does not fail the read.
    for (int i = 0; i < 90; ++i) cells[i] = SignatureToCell(scheme, signatures[i]);
    return true;
}

bool ReadClientPosition(CBoardState& board, const LinkScheme& scheme, LinkWindow boardWindow, int* flip)
{
    int cells[90];
    // The board is not touched unless the whole screen read succeeded.
    if (!ReadScreenBoard(cells, scheme, boardWindow)) return false;
    return BuildBoardFromCells(board, cells, flip, -1);
}

namespace {

// The grid of a distance's cell, read when it fits the window.
bool ReadCalibrationGrid(LinkWindow window, const LinkRect& rect, LinkPoint p, int cell, std::uint32_t grid[90])
{
    // Only the geometry is filled in, because no piece signatures are known yet at this stage.
    LinkScheme probe{};
    probe.boardX = p.x;
    probe.boardY = p.y;
    probe.cellSize = cell;
    if (!SchemeBlocksInside(probe, rect.width, rect.height)) return false;
    LinkPoint points[90];
    SchemeBlockPoints(probe, points);
    return LinkReadBlockSignatures(window, points, 90, grid);
}

// The sample block lies on the pieces' pictures (BlockOnPicture): windows
// around the blocks of the middle pawns and of the bare crossings on the
// river's banks, for the grid of cell at p.
bool CalibrationBlockOnPictures(LinkWindow window, LinkPoint p, int cell)
{
    const int reach = BlockWindowReach(cell);
    auto windowAround = [&](int point, std::vector<std::uint32_t>& pixels) {
        // Points count row by row, nine to a row: point 40 is column 4, row 4, so with p.x 20 and
        // cell 36 its block starts at x 164 and the window around it reach pixels further left.
        const std::int64_t x = static_cast<std::int64_t>(p.x) + static_cast<std::int64_t>(point % 9) * cell - reach;
        const std::int64_t y = static_cast<std::int64_t>(p.y) + static_cast<std::int64_t>(point / 9) * cell - reach;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
        return LinkReadImage(window,
                             {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), kBlockWidth + 2 * reach,
                              kBlockHeight + 2 * reach},
                             pixels);
    };
    // These vectors own the pixels that bareWindows points into, so they must not be resized or
    // destroyed before the last BlockOnPicture call.
    std::vector<std::uint32_t> bare[std::size(kBareCrossingPoints)];
    const std::uint32_t* bareWindows[std::size(kBareCrossingPoints)];
    for (std::size_t i = 0; i < std::size(kBareCrossingPoints); ++i) {
        if (!windowAround(kBareCrossingPoints[i], bare[i])) return false;
        bareWindows[i] = bare[i].data();
    }
    std::vector<std::uint32_t> piece;
    for (const int point : kPicturePoints)
        if (!windowAround(point, piece) ||
            !BlockOnPicture(piece.data(), bareWindows, static_cast<int>(std::size(bareWindows)), reach))
            return false;
    return true;
}

} // namespace

std::optional<LinkCalibration> CalibrateClientBoard(LinkWindow window, LinkPoint screenPoint)
{
    constexpr int kFirstDistance = 144; // rooks 8 cells of at least 18 pixels apart
    LinkRect rect{};
    LinkPoint p{};
    if (!LinkWindowGeometry(window, rect) || !LinkTranslatePoint(LinkRootWindow(), window, screenPoint, p))
        return std::nullopt;
    if (static_cast<std::int64_t>(p.x) + 128 >= rect.width) return std::nullopt;
    if (p.x < 0 || p.y < 0 || static_cast<std::int64_t>(p.y) + kBlockHeight > rect.height) return std::nullopt;
    std::uint32_t reference = 0;
    if (!LinkReadBlockSignatures(window, &p, 1, &reference)) return std::nullopt;

    // The strip to the right, in one image: every block of a distance that fits the window.
    const std::int32_t stripX = p.x + kFirstDistance;
    const std::int32_t stripWidth = rect.width - stripX;
    // The earlier edge test allows less than this one needs: in a window 300 wide, p.x 150 passes
    // it, but the strip starts at 294 and its 6 pixels cannot hold a block. Further right the
    // width even becomes negative.
    if (stripWidth < kBlockWidth) return std::nullopt;
    std::vector<std::uint32_t> strip;
    if (!LinkReadImage(window, {stripX, p.y, stripWidth, kBlockHeight}, strip)) return std::nullopt;

    LinkCalibration found;
    found.top = LinkTopLevelOf(window);
    LinkPoint offset{};
    // This is the same measure ProbeCandidate compares with the scheme's offsets, so it must be
    // the origin relative to the top-level window, not to the direct parent.
    if (found.top == 0 || !LinkTranslatePoint(window, found.top, {0, 0}, offset)) return std::nullopt;
    int lastCell = 0;
    for (std::int32_t d = kFirstDistance; d < rect.width; ++d) {
        std::uint32_t signature = 0;
        // Column 0 of the strip is distance 144, hence the subtraction. Blocks further right fit
        // no better, so the first failure ends the search.
        if (!ImageBlockSignature(strip.data(), stripWidth, kBlockHeight, d - kFirstDistance, 0, signature)) break;
        if (signature != reference) continue;
        // The eight distances of one cell size read the same grid.
        const int cell = d / 8;
        if (cell == lastCell) continue;
        // Recorded before the tests, so a cell size that fails is not tried again: distances 288
        // to 295 all give 36, and only the first of them that matches the reference reads the
        // grid.
        lastCell = cell;
        std::uint32_t grid[90];
        if (!ReadCalibrationGrid(window, rect, p, cell, grid)) continue;
        // Fills found even if the picture test then rejects the distance; that does no harm,
        // because found is returned only after both tests pass.
        if (!CalibrateFromStartGrid(grid, found.pieceSignature, found.board)) continue;
        // A block that reaches past the pieces would read them apart on other points.
        if (!CalibrationBlockOnPictures(window, p, cell)) continue;
        found.boardX = p.x;
        found.boardY = p.y;
        found.boardOffsetX = offset.x;
        found.boardOffsetY = offset.y;
        found.cellSize = cell;
        return found;
    }
    return std::nullopt;
}

// Fields other than the geometry and signatures, such as autoJoin and sendMode, keep their values;
// the calibration's top window and board are not carried over.
void ApplyLinkCalibration(const LinkCalibration& calibration, LinkScheme& scheme)
{
    scheme.boardX = calibration.boardX;
    scheme.boardY = calibration.boardY;
    scheme.boardOffsetX = calibration.boardOffsetX;
    scheme.boardOffsetY = calibration.boardOffsetY;
    scheme.cellSize = calibration.cellSize;
    std::copy(std::begin(calibration.pieceSignature), std::end(calibration.pieceSignature), scheme.pieceSignature);
}
