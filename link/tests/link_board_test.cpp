// The display-free reading steps: keywords, signatures, block geometry and
// turning cells into a position.
#include "link_board.h"

#include "client_window.h"
#include "fake_link_desktop.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns owned strings copied out of the list's fixed array, so each case can be compared with a
// plain vector and the result does not depend on how long the text lives.
std::vector<std::string> Pieces(std::string_view text)
{
    KeywordList list;
    SplitKeywords(text, list);
    return std::vector<std::string>(list.keywords, list.keywords + list.count);
}

// Separators produce no empty keyword, which matters because an empty string would be a substring
// of every title. The explicit length 7 in the last check carries the text past its embedded NUL,
// so the cut at "b" is the splitter's own work.
TEST(SplitKeywords, EmptyPiecesAreSkipped)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"client", {"client"}},
        {";a;;b c;", {"a", "b c"}},
        {";;;", {}},
        {"Game;game", {"Game", "game"}},
        {" x ", {" x "}},
    };
    // Nothing is trimmed or folded: " x " keeps both blanks, and "Game;game" stays two pieces in
    // their written order.
    for (const Case& c : cases) EXPECT_EQ(Pieces(c.text), c.pieces) << c.text;
    // Only up to the first NUL.
    EXPECT_EQ(Pieces(std::string_view("a;b\0c;d", 7)), (V{"a", "b"}));
}

TEST(SplitKeywords, AFullUnterminatedFieldStaysBounded)
{
    LinkScheme s{};
    // Leaves no NUL in the field, so its length can come only from the size that
    // LinkSchemeKeywords passes on: one piece of 128 bytes.
    std::memset(s.titleKeywords, 'k', sizeof s.titleKeywords);
    EXPECT_EQ(Pieces(LinkSchemeKeywords(s)), std::vector<std::string>{std::string(128, 'k')});
    // The most pieces a field can hold.
    for (std::size_t i = 0; i < sizeof s.titleKeywords; ++i) s.titleKeywords[i] = i % 2 ? ';' : 'a';
    // Letters stand at the even indices 0..126 and separators at the odd ones, so 128 bytes give
    // 64 one-letter pieces. KeywordList must have room for that many.
    EXPECT_EQ(Pieces(LinkSchemeKeywords(s)).size(), 64u);
}

// One matching keyword is enough, anywhere in the title. Because bytes are compared, UTF-8 text
// needs no decoding here, and "room 7" does not match "Room 7".
TEST(SplitKeywords, TitleMatchIsByteSubstring)
{
    KeywordList list;
    SplitKeywords("象棋;Room 7", list);
    EXPECT_TRUE(TitleHasKeyword("中国象棋 - 空闲", list));
    EXPECT_TRUE(TitleHasKeyword("Room 7 table", list));
    EXPECT_FALSE(TitleHasKeyword("room 7", list));
    // With no keywords nothing matches, so a scheme whose keyword field is empty cannot claim some
    // arbitrary window.
    SplitKeywords("", list);
    EXPECT_FALSE(TitleHasKeyword("anything", list));
}

TEST(LinkSignature, Crc32Bzip2)
{
    EXPECT_EQ(LinkSignature("123456789", 9), 0xFC891918u);
    // Empty input is a case of its own: in CRC-32/BZIP2 the start value and the final inversion
    // would cancel to 0, but a length of 0 must give 0xFFFFFFFF, with or without a pointer.
    EXPECT_EQ(LinkSignature(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(LinkSignature("", 0), 0xFFFFFFFFu);
    // The register starts non-zero, so even zero bytes change it and the length of a run of zeros
    // counts.
    EXPECT_NE(LinkSignature("\0", 1), LinkSignature("\0\0", 2));
}

// A block is hashed as B,G,R,0 bytes, row by row, whatever the high byte of a pixel holds.
TEST(LinkSignature, ImageBlocksAreNormalised)
{
    const int w = 12, h = 20;
    std::vector<std::uint32_t> image(w * h);
    // The product wraps modulo 2^32, and the odd multiplier keeps the low 24 bits different for
    // all 240 pixels. A block read from a wrong corner or with a wrong row width therefore hashes
    // other bytes. The mask leaves the high byte zero for the first comparison.
    for (int i = 0; i < w * h; ++i) image[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::uint8_t bytes[kBlockBytes];
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            // The expected bytes are gathered by hand from the block with its corner at column 2,
            // row 3: columns 2..9 and rows 3..18 of the 12 by 20 image.
            const std::uint32_t p = image[(r + 3) * w + c + 2];
            std::uint8_t* o = bytes + (r * 8 + c) * 4;
            o[0] = p & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = (p >> 16) & 0xFF;
            o[3] = 0;
        }
    std::uint32_t sig = 0;
    ASSERT_TRUE(ImageBlockSignature(image.data(), w, h, 2, 3, sig));
    EXPECT_EQ(sig, LinkSignature(bytes, sizeof bytes));
    for (auto& p : image) p |= 0xFF000000u;
    std::uint32_t withAlpha = 0;
    ASSERT_TRUE(ImageBlockSignature(image.data(), w, h, 2, 3, withAlpha));
    EXPECT_EQ(withAlpha, sig);
    // A block is 8 wide and 16 high, so the last corner that fits is (4, 4). Column 5 would need 5
    // + 8 = 13 of 12 columns, row 5 would need 5 + 16 = 21 of 20 rows, and a negative corner fails
    // too.
    EXPECT_FALSE(ImageBlockSignature(image.data(), w, h, 5, 3, sig));
    EXPECT_FALSE(ImageBlockSignature(image.data(), w, h, 0, 5, sig));
    EXPECT_FALSE(ImageBlockSignature(image.data(), w, h, -1, 0, sig));
}

// Sets just the fields that place the sample blocks; the window offsets, texts and signatures stay
// zero.
LinkScheme Geometry(int x, int y, int cell)
{
    LinkScheme s{};
    s.boardX = x;
    s.boardY = y;
    s.cellSize = cell;
    return s;
}

TEST(LinkGeometry, BlocksInsideTheBoardWindow)
{
    struct Case {
        LinkScheme s;
        std::int64_t w, h;
        bool inside;
    };
    // The last block starts eight cells right and nine down: 10 + 8 * 40 + 8 = 338 wide and 20 + 9
    // * 40 + 16 = 396 high fit exactly, and one pixel less in either direction fails. The INT_MAX
    // rows overflow 32 bits if the sums are not made in a wider type.
    const Case cases[] = {
        {Geometry(10, 20, 40), 10 + 320 + 8, 20 + 360 + 16, true},
        {Geometry(10, 20, 40), 10 + 320 + 7, 20 + 360 + 16, false},
        {Geometry(10, 20, 40), 10 + 320 + 8, 20 + 360 + 15, false},
        {Geometry(-1, 20, 40), 1000, 1000, false},
        {Geometry(10, -1, 40), 1000, 1000, false},
        {Geometry(10, 20, 0), 1000, 1000, false},
        {Geometry(10, 20, -40), 1000, 1000, false},
        {Geometry(0, 0, INT_MAX), 1000, 1000, false},
        {Geometry(INT_MAX, INT_MAX, 1), 1000, 1000, false},
        {LinkScheme{}, 1 << 20, 1 << 20, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SchemeBlocksInside(cases[i].s, cases[i].w, cases[i].h), cases[i].inside) << i;
}

TEST(LinkGeometry, SquareToBlockPoint)
{
    const LinkScheme s = Geometry(10, 20, 40);
    struct Case {
        const char* square; // ICCS square
        int flip;
        LinkPoint at;
    };
    // Unturned, file a is the left column and rank 9 the top row, so e4 is column 4, row 5. A
    // turned board mirrors both: b2 goes to column 8 - 1 = 7, row 2.
    const Case cases[] = {
        {"a0", 0, {10, 20 + 9 * 40}}, {"i9", 0, {10 + 8 * 40, 20}}, {"e4", 0, {10 + 4 * 40, 20 + 5 * 40}},
        {"a0", 1, {10 + 8 * 40, 20}}, {"i9", 1, {10, 20 + 9 * 40}}, {"b2", 1, {10 + 7 * 40, 20 + 2 * 40}},
    };
    for (const Case& c : cases) {
        // IccsToMove wants a whole move, so a dummy target is appended and only the source square
        // is used.
        const std::string iccs = std::string(c.square) + "a0";
        const int sq = MoveSrc(IccsToMove(iccs.c_str()));
        LinkPoint p{};
        ASSERT_TRUE(SquareToBlockPoint(s, sq, c.flip, p)) << c.square;
        EXPECT_EQ(p.x, c.at.x) << c.square << " flip " << c.flip;
        EXPECT_EQ(p.y, c.at.y) << c.square << " flip " << c.flip;
        // Ties the fake desktop's inverse mapping to the real one; the connector tests rely on it
        // to turn recorded click points back into squares.
        EXPECT_EQ(CFakeLinkDesktop::PointToSquare(s, p, c.flip), sq);
    }
    LinkPoint p{};
    EXPECT_FALSE(SquareToBlockPoint(s, 0x33, -1, p)); // no orientation yet
    EXPECT_FALSE(SquareToBlockPoint(s, 0x22, 0, p));  // off the board
    EXPECT_FALSE(SquareToBlockPoint(Geometry(0, 0, INT_MAX), 0x3B, 0, p)); // would not fit 32 bits
}

// --- cells to a position ---

struct Screen {
    // Indexed row * 9 + column from the top left of the screen, whichever side is at the bottom. A
    // value is 0..13 in "KABNRCPkabnrcp" order, or -1 for an empty point.
    int cells[90];
};

// Borrows the fake desktop's drawing, so these tests and the connector tests share one idea of how
// a turned board looks. The cells are copied because the desktop ends with this call.
Screen ShowFen(const char* fen, int flip)
{
    CFakeLinkDesktop d;
    d.Show(fen, flip);
    Screen s;
    std::copy(std::begin(d.cells), std::end(d.cells), s.cells);
    return s;
}

const char kMiddle[] = "r1bakab1r/9/1cn3nc1/p1p1p1p1p/9/6P2/P1P1P3P/1C2C1N2/9/RNBAKAB1R b";

TEST(BuildBoardFromCells, BothOrientationsGiveTheSamePosition)
{
    for (const char* fen : {StartFen, kMiddle}) {
        Screen red = ShowFen(fen, 0);
        Screen black = ShowFen(fen, 1);
        // BuildBoardFromCells may rewrite the cells it is given, so the untouched picture is kept
        // for the comparisons below.
        const Screen redCopy = red;
        CBoardState a, b;
        int flipA = -1, flipB = -1;
        // The side to move is given as 0 for both pictures. With -1 it would follow the bottom
        // side, and the two FENs would differ in their last letter.
        ASSERT_TRUE(BuildBoardFromCells(a, red.cells, &flipA, 0)) << fen;
        ASSERT_TRUE(BuildBoardFromCells(b, black.cells, &flipB, 0)) << fen;
        EXPECT_EQ(flipA, 0);
        EXPECT_EQ(flipB, 1);
        EXPECT_EQ(a.keyNoSide, b.keyNoSide);
        EXPECT_EQ(BoardToFen(a), BoardToFen(b));
        // The turned picture was reversed in place.
        EXPECT_TRUE(std::equal(std::begin(black.cells), std::end(black.cells), std::begin(redCopy.cells)));
        EXPECT_TRUE(std::equal(std::begin(red.cells), std::end(red.cells), std::begin(redCopy.cells)));
        // The numbering is the one BoardFromFen uses.
        CBoardState ref;
        ASSERT_TRUE(BoardFromFen(ref, fen));
        EXPECT_TRUE(std::equal(std::begin(a.squares), std::end(a.squares), std::begin(ref.squares)));
        EXPECT_EQ(a.keyNoSide, ref.keyNoSide);
        EXPECT_EQ(a.moveCount, 0);
    }
}

TEST(BuildBoardFromCells, SideToMove)
{
    struct Case {
        int flip;
        int side;
        int expected;
    };
    // A side of -1 takes the side at the bottom, red (0) unturned and black (1) turned; an
    // explicit 0 or 1 wins over the orientation.
    for (const Case c : {Case{0, -1, 0}, Case{1, -1, 1}, Case{0, 1, 1}, Case{1, 0, 0}}) {
        Screen s = ShowFen(StartFen, c.flip);
        CBoardState b;
        ASSERT_TRUE(BuildBoardFromCells(b, s.cells, nullptr, c.side));
        EXPECT_EQ(b.side, c.expected) << c.flip << " " << c.side;
        EXPECT_EQ(b.key, b.keyNoSide ^ SideKey(c.expected));
    }
}

TEST(BuildBoardFromCells, ImpossiblePicturesFail)
{
    struct Case {
        const char* what;
        int index; // cell to change
        int value;
    };
    // Each case changes one cell of a start position. Rows 4 and 5 are empty there, so a piece put
    // on them exceeds its kind's limit of one king, two rooks or five pawns; -1 takes a king away,
    // and both kings are required.
    const Case cases[] = {
        {"a sixth red pawn", 5 * 9 + 1, 6},    // on the empty river row
        {"a sixth black pawn", 4 * 9 + 1, 13},
        {"a second red king", 5 * 9 + 2, 0},
        {"a second black king", 4 * 9 + 2, 7},
        {"a third rook", 5 * 9 + 3, 4},
        {"no red king", 9 * 9 + 4, -1},
        {"no black king", 0 * 9 + 4, -1},
    };
    for (const Case& c : cases) {
        Screen s = ShowFen(StartFen, 0);
        s.cells[c.index] = c.value;
        CBoardState b;
        EXPECT_FALSE(BuildBoardFromCells(b, s.cells, nullptr, -1)) << c.what;
    }
}

// An uncalibrated scheme: every block reads as one signature (or none), and
// no geometry fits.
TEST(BuildBoardFromCells, ZeroSchemeNeverGivesAPosition)
{
    const LinkScheme zero{};
    EXPECT_FALSE(SchemeBlocksInside(zero, 1 << 20, 1 << 20));
    // Signature 0 equals all fourteen entries of the zero scheme and the first one wins, so the
    // screen becomes 90 red kings. The other two match nothing and give an empty board without
    // kings.
    for (const std::uint32_t sig : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        int cells[90];
        std::fill(std::begin(cells), std::end(cells), SignatureToCell(zero, sig));
        CBoardState b;
        EXPECT_FALSE(BuildBoardFromCells(b, cells, nullptr, -1)) << sig;
    }
    int cells[90];
    EXPECT_FALSE(ReadScreenBoard(cells, zero, 0));
}

TEST(BuildBoardFromCells, SignatureToCellTakesTheFirstEqual)
{
    LinkScheme s{};
    for (int k = 0; k < 14; ++k) s.pieceSignature[k] = 100 + k;
    // Entry 9 now repeats entry 3, so looking up 103 must give 3, the lower index.
    s.pieceSignature[9] = 103;
    EXPECT_EQ(SignatureToCell(s, 103), 3);
    EXPECT_EQ(SignatureToCell(s, 113), 13);
    EXPECT_EQ(SignatureToCell(s, 99), -1);
}

// Calibration's grid: the 90 block signatures of a start position, a
// picture per kind (signature 1000 + letter index) and wood (7777).
TEST(CalibrateFromStartGrid, StartGridsAndGridsThatFail)
{
    auto grid = [](const char* fen, int flip) {
        const Screen s = ShowFen(fen, flip);
        std::vector<std::uint32_t> g(90);
        for (int i = 0; i < 90; ++i) g[i] = s.cells[i] < 0 ? 7777u : 1000u + s.cells[i];
        return g;
    };
    std::uint32_t redBottom[14], blackBottom[14];
    for (int k = 0; k < 14; ++k) {
        redBottom[k] = 1000u + k;
        // The bottom side is always stored as red. With black below, entry 0 holds the picture of
        // cell 7 (1007) and entry 7 that of cell 0 (1000).
        blackBottom[k] = 1000u + (k + 7) % 14;
    }
    struct Case {
        const char* what;
        std::vector<std::uint32_t> grid;
        const std::uint32_t* signatures; // null: fails
    };
    // Every grid is copied from the unchanged start grid before any edit below, so each failing
    // case differs from a good grid only in its own cells.
    std::vector<std::uint32_t> rooksDiffer = grid(StartFen, 0), knightsDiffer = rooksDiffer, crowded = rooksDiffer,
                               bishopsDiffer = rooksDiffer, edgePawn = rooksDiffer, cornerRook = rooksDiffer,
                               twinKinds = rooksDiffer;
    rooksDiffer[8] = 5;
    knightsDiffer[7] = 5;
    crowded[5 * 9 + 4] = 1000u + 4; // a third rook of the bottom side
    // Pieces of one kind that read apart on other surroundings: the second
    // reads as an empty point, so the grid is no start position.
    bishopsDiffer[6] = 7777u;
    edgePawn[6 * 9 + 8] = 7777u; // the bottom side's pawn at the right edge
    cornerRook[9 * 9 + 8] = 6;   // the bottom side's right rook
    // Two kinds with one picture: the bottom side's cannons read as its knights.
    twinKinds[7 * 9 + 1] = twinKinds[7 * 9 + 7] = 1000u + 3;
    const Case cases[] = {
        {"red at the bottom", grid(StartFen, 0), redBottom},
        {"black at the bottom", grid(StartFen, 1), blackBottom},
        {"top rooks differ", rooksDiffer, nullptr},
        {"top knights differ", knightsDiffer, nullptr},
        {"top bishops differ", bishopsDiffer, nullptr},
        {"a pawn at the edge differs", edgePawn, nullptr},
        {"a rook in the bottom corner differs", cornerRook, nullptr},
        {"two kinds alike", twinKinds, nullptr},
        {"a kind too often", crowded, nullptr},
        {"uniform wood", std::vector<std::uint32_t>(90, 7777u), nullptr},
        {"a middle game", grid(kMiddle, 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t signatures[14];
        // The 42s and the middle-game board are markers: if calibration wrote part of its result
        // before finding the fault, the checks after a failure would see it.
        std::fill(std::begin(signatures), std::end(signatures), 42u);
        CBoardState board;
        BoardFromFen(board, kMiddle);
        const std::uint64_t before = board.keyNoSide;
        const bool ok = CalibrateFromStartGrid(c.grid.data(), signatures, board);
        ASSERT_EQ(ok, c.signatures != nullptr);
        if (!ok) {
            // Nothing of a failed grid is kept.
            EXPECT_EQ(std::count(std::begin(signatures), std::end(signatures), 42u), 14);
            EXPECT_EQ(board.keyNoSide, before);
            continue;
        }
        EXPECT_TRUE(std::equal(std::begin(signatures), std::end(signatures), c.signatures));
        // The bottom side reads as red, red to move.
        EXPECT_EQ(BoardToFen(board), StartFen);
    }
}

// Where the sample block lies on a piece's picture. A board of wood with
// lines one pixel wide, a piece a disc of 0.45 cell whose colour changes from
// pixel to pixel, as linkclient draws them; windows around a block whose
// corner is (dx, dy) from the point.
namespace picture {

constexpr std::uint32_t kWood = 0xDEB887;
constexpr std::uint32_t kLine = 0x462D14;

struct Drawing {
    int cell = 30;
    bool piece = false;       // a piece on the point
    bool lineAbove = true;    // the bare board's lines
    bool lineBelow = true;
    bool strokeOnLine = false; // the piece's stroke down its middle has the line's colour
};

// Colour at (x, y) from the board point, y growing downwards. The piece covers the lines; its
// colours run from 0xC08000 to 0xC0803F, so they never equal wood or line unless the stroke is
// asked for.
std::uint32_t Pixel(const Drawing& d, int x, int y)
{
    const double radius = d.cell * 0.45;
    if (d.piece && x * x + y * y <= radius * radius) {
        if (d.strokeOnLine && x == 0 && std::abs(y) < radius - 3) return kLine;
        return 0xC08000u + static_cast<std::uint32_t>((x * 7 + y * 13) & 0x3F);
    }
    if (y == 0 || (x == 0 && ((y < 0 && d.lineAbove) || (y > 0 && d.lineBelow)))) return kLine;
    return kWood;
}

// The block's corner sits at window pixel (reach, reach), which is (dx, dy) from the point; a
// margin of reach pixels surrounds the block on every side.
std::vector<std::uint32_t> Window(const Drawing& d, int dx, int dy, int reach)
{
    const int width = kBlockWidth + 2 * reach, height = kBlockHeight + 2 * reach;
    std::vector<std::uint32_t> out;
    for (int wy = 0; wy < height; ++wy)
        for (int wx = 0; wx < width; ++wx) out.push_back(Pixel(d, wx - reach + dx, wy - reach + dy));
    return out;
}

} // namespace picture

TEST(BlockOnPicture, TheBlockMustLieWhollyOnThePiece)
{
    using picture::Drawing;
    struct Case {
        const char* what;
        int cell;
        int dx, dy;
        bool stroke;
        bool onPicture;
    };
    // The block covers x from dx to dx + 7 and y from dy to dy + 15, and its farthest corner
    // decides. At (-4, -8) that corner is 16 + 64 = 80 from the centre, squared: cell 20 has
    // radius 9 and 81 holds it, cell 18 has radius 8.1 and 65.61 does not.
    const Case cases[] = {
        {"usual place", 30, -4, -8, false, true},
        {"4 left of the centre: the line below", 30, -4, 0, false, false},
        {"6 below the centre at cell 40", 40, 0, 6, false, false},
        {"past the right side onto the row's line", 30, 6, -8, false, false},
        {"past the top", 30, -4, -14, false, false},
        {"high on a large piece", 56, -4, -22, false, true},
        {"a stroke with the line's colour over the line", 30, -4, -8, true, true},
        {"cell 18: the corners off the piece", 18, -4, -8, false, false},
        {"cell 20", 20, -4, -8, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int reach = BlockWindowReach(k.cell);
        Drawing pawn{k.cell, true, true, true, k.stroke};
        // The river's banks: the board above the river, and below it.
        const std::vector<std::uint32_t> above = picture::Window({k.cell, false, true, false}, k.dx, k.dy, reach);
        const std::vector<std::uint32_t> below = picture::Window({k.cell, false, false, true}, k.dx, k.dy, reach);
        // Four bare samples of two kinds, since the vertical line runs only above the point in one
        // and only below it in the other. In the stroke case a piece pixel at x = 0 off the row's
        // line thus equals one kind but differs from the other, and the block must still count as
        // lying on the piece.
        const std::uint32_t* bare[] = {above.data(), below.data(), above.data(), below.data()};
        const std::vector<std::uint32_t> piece = picture::Window(pawn, k.dx, k.dy, reach);
        EXPECT_EQ(BlockOnPicture(piece.data(), bare, 4, reach), k.onPicture);
    }
    EXPECT_EQ(BlockWindowReach(56), 14);
    EXPECT_EQ(BlockWindowReach(4), 2);
    const std::vector<std::uint32_t> w(static_cast<std::size_t>(kBlockWidth + 4) * (kBlockHeight + 4), picture::kWood);
    const std::uint32_t* none[] = {w.data()};
    // With no bare samples there is nothing to tell the piece from, so the answer must be false.
    EXPECT_FALSE(BlockOnPicture(w.data(), none, 0, 2));
}

// Without a display every call fails quietly.
TEST(LinkDisplay, NoDisplayFailsQuietly)
{
    // Points the display code at a name that cannot be opened, so the result is the same on
    // machines with and without a screen.
    ResetLinkDisplay("/nonexistent/kovelmora-test-display:0");
    EXPECT_FALSE(LinkDisplayAvailable());
    LinkScheme s = Geometry(10, 10, 40);
    // A scheme without keywords finds no window anyway; with one, and with usable geometry, the
    // failures below come from the display alone.
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, "x");
    LinkWindow top = 7;
    EXPECT_EQ(FindClientWindow(s, &top), 0u);
    // A failed search leaves the caller's top-level window as it was.
    EXPECT_EQ(top, 7u);
    int cells[90];
    EXPECT_FALSE(ReadScreenBoard(cells, s, 123));
    EXPECT_TRUE(LinkTopLevelWindows().empty());
    EXPECT_EQ(LinkWindowTitle(123), "");
    const LinkPoint points[2] = {{1, 1}, {2, 2}};
    EXPECT_EQ(LinkRealClicks(123, points, 2).end, LinkClickEnd::Unavailable);
    EXPECT_NE(LinkSyntheticClick(123, {1, 1}, true), 0);
    EXPECT_FALSE(LinkRaiseWindow(123));
    auto desktop = MakeXcbLinkDesktop(0);
    LinkClientWindows found;
    EXPECT_FALSE(desktop->FindClient(s, found));
    EXPECT_FALSE(desktop->ClickPoints(123, {1, 1}, {2, 2}, LINK_SEND_DRAG));
    // Drops the unusable name again, so tests that run later in this process do not inherit it.
    ResetLinkDisplay(nullptr);
}

} // namespace
