// Board geometry: hit zones, boxes, brackets, lamps, arrows and the view layout.
#include "app_test_support.h"
#include "board_geometry.h"

#include <gtest/gtest.h>

namespace {

// Builds the geometry the tested functions take from a row of the skin table, in the order origin,
// cell, piece width: size 0 gives 42, 26, 24.
BoardGeometry Skin(int size)
{
    const BoardSkinRow& r = BoardSkin(size);
    return {r.origin, r.cell, r.cell - 2}; // the generated pieces are cell - 2 wide
}

// Sets up the starting position. A failed parse is only recorded with EXPECT, because a function
// that returns a value cannot use ASSERT.
CBoardState Start()
{
    CBoardState b;
    EXPECT_TRUE(BoardFromFen(b, StartFen));
    return b;
}

using apptest::Sq;

// The last row asks for size 7, which the table does not have, and expects the small skin in
// return.
TEST(BoardGeometry, SkinTableAndBoardSize)
{
    struct Row { int size; const char* folder; int origin, cell, arrow, w, h; };
    const Row rows[] = {{0, "small", 42, 26, 5, 292, 318}, {1, "medium", 56, 40, 6, 432, 472},
                        {2, "large", 72, 54, 7, 576, 630}, {7, "small", 42, 26, 5, 292, 318}};
    for (const Row& r : rows) {
        const BoardSkinRow& s = BoardSkin(r.size);
        EXPECT_STREQ(s.folder, r.folder);
        EXPECT_EQ(s.origin, r.origin);
        EXPECT_EQ(s.cell, r.cell);
        EXPECT_EQ(s.arrowWidth, r.arrow);
        // Nine files have eight gaps between them and ten ranks have nine, with the origin as
        // margin on both sides: 2 * 42 + 8 * 26 = 292 wide and 2 * 42 + 9 * 26 = 318 high.
        EXPECT_EQ(2 * s.origin + 8 * s.cell, r.w);
        EXPECT_EQ(2 * s.origin + 9 * s.cell, r.h);
    }
}

// A zone starts at the offset and is one cell wide: on the small skin x = 30 to 55 is column 0, 56
// starts column 1 and 263 ends column 8. The pixel just before the grid matters because (29 - 30)
// / 26 truncates to 0 in C++, so division alone would take it for column 0.
TEST(BoardGeometry, HitZonesAtTheirBoundaryPixels)
{
    // offset: 42 + 1 - 13 = 30, 56 + 1 - 20 = 37, 72 + 1 - 27 = 46.
    struct Row { int size; int x, y; bool flipped; int square; };
    const Row rows[] = {
        // small, not flipped: column 0 is file a, row 0 rank 9 (black's back rank)
        {0, 30, 30, false, 0xC3}, {0, 29, 30, false, 0}, {0, 30, 29, false, 0},
        {0, 55, 55, false, 0xC3}, {0, 56, 55, false, 0xC4}, {0, 55, 56, false, 0xB3},
        {0, 263, 289, false, 0x3B}, {0, 264, 289, false, 0}, {0, 263, 290, false, 0},
        {0, -5, -5, false, 0}, {0, 0, 0, false, 0},
        // small, flipped: the top-left point is file 11, rank 3
        {0, 30, 30, true, 0x3B}, {0, 263, 289, true, 0xC3}, {0, 29, 100, true, 0},
        // medium
        {1, 37, 37, false, 0xC3}, {1, 36, 37, false, 0}, {1, 76, 76, false, 0xC3},
        {1, 77, 76, false, 0xC4}, {1, 396, 436, false, 0x3B}, {1, 397, 436, false, 0},
        {1, 396, 437, false, 0}, {1, 37, 37, true, 0x3B},
        // large
        {2, 46, 46, false, 0xC3}, {2, 45, 46, false, 0}, {2, 99, 99, false, 0xC3},
        {2, 100, 99, false, 0xC4}, {2, 531, 585, false, 0x3B}, {2, 532, 585, false, 0},
        {2, 531, 586, false, 0}, {2, 531, 585, true, 0xC3},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SquareAtPoint(Skin(r.size), r.x, r.y, r.flipped), r.square)
            << "size " << r.size << " at " << r.x << "," << r.y << (r.flipped ? " flipped" : "");
}

// A geometry nobody has filled in must answer 0, even for a point that would hit 0xC3 on the small
// skin.
TEST(BoardGeometry, NoCellNoSquare)
{
    EXPECT_EQ(SquareAtPoint(BoardGeometry{}, 40, 40, false), 0);
}

TEST(BoardGeometry, EveryPointRoundTripsThroughItsPieceBoxCentre)
{
    for (int size = 0; size < 3; ++size)
        for (bool flipped : {false, true})
            for (int rank = 3; rank <= 12; ++rank)
                for (int file = 3; file <= 11; ++file) {
                    // A square code holds the rank in the high four bits and the file in the low
                    // four. Ranks run from 3 to 12 and files from 3 to 11, so a0 is 0x33 and i9 is
                    // 0xCB; 0 is therefore free to mean no square.
                    const int sq = rank << 4 | file;
                    const BoardRect box = PieceBox(Skin(size), sq, flipped);
                    // The boxes are an even number of pixels wide, so the halving is exact: (30 +
                    // 54) / 2 = 42, the small skin's origin.
                    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
                    ASSERT_EQ(SquareAtPoint(Skin(size), cx, cy, flipped), sq);
                    // The pieces centre on the grid point.
                    const BoardPoint cr = SquareColumnRow(sq, flipped);
                    const BoardSkinRow& s = BoardSkin(size);
                    EXPECT_EQ(cx, s.origin + cr.x * s.cell);
                    EXPECT_EQ(cy, s.origin + cr.y * s.cell);
                }
}

// A box is centred on its grid point. For h2 on the small skin, column 7 gives 42 + 7 * 26 = 224
// and the box runs from 212 to 236; flipped, h2 is column 1, row 2, centred at 68, 94. The piece
// and mark boxes coincide in all these rows, but they come from two functions and are checked
// apart.
TEST(BoardGeometry, PieceAndMarkBoxes)
{
    struct Row { int size; int square; bool flipped; BoardRect piece, mark; };
    const Row rows[] = {
        {0, 0xC3, false, {30, 30, 54, 54}, {30, 30, 54, 54}},
        {0, 0x3B, true, {30, 30, 54, 54}, {30, 30, 54, 54}},
        {0, Sq("h2"), false, {212, 212, 236, 236}, {212, 212, 236, 236}},
        {0, Sq("h2"), true, {56, 82, 80, 106}, {56, 82, 80, 106}},
        {1, Sq("e0"), false, {197, 397, 235, 435}, {197, 397, 235, 435}},
        {2, Sq("i9"), false, {478, 46, 530, 98}, {478, 46, 530, 98}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PieceBox(Skin(r.size), r.square, r.flipped), r.piece) << r.size << " " << r.square;
        EXPECT_EQ(MarkBox(Skin(r.size), r.square, r.flipped), r.mark) << r.size << " " << r.square;
    }
}

TEST(BoardGeometry, SelectionBracketWidthsAndStrokes)
{
    struct Row { int size; int width, length, pen; };
    // In these rows the stroke length is a quarter of the box width rounded down, for instance 38
    // / 4 = 9.
    const Row rows[] = {{0, 24, 6, 2}, {1, 38, 9, 3}, {2, 52, 13, 4}};
    for (const Row& r : rows) {
        const BoardRect box = MarkBox(Skin(r.size), 0xC3, false);
        EXPECT_EQ(box.Width(), r.width);
        const SelectionMarkStyle st = SelectionMarkStyleFor(box);
        EXPECT_EQ(st.length, r.length);
        EXPECT_EQ(st.penWidth, r.pen);
    }
    // Each stroke is three points with the box corner in the middle, ordered top left, top right,
    // bottom left, bottom right. With length 6 the arms end at 30 + 6 = 36 and 54 - 6 = 48.
    const auto strokes = SelectionMarkStrokes({30, 30, 54, 54});
    EXPECT_EQ(strokes[0][0], (BoardPoint{36, 30}));
    EXPECT_EQ(strokes[0][1], (BoardPoint{30, 30}));
    EXPECT_EQ(strokes[0][2], (BoardPoint{30, 36}));
    EXPECT_EQ(strokes[1][1], (BoardPoint{54, 30}));
    EXPECT_EQ(strokes[1][2], (BoardPoint{54, 36}));
    EXPECT_EQ(strokes[2][2], (BoardPoint{30, 48}));
    EXPECT_EQ(strokes[3][0], (BoardPoint{48, 54}));
    EXPECT_EQ(strokes[3][1], (BoardPoint{54, 54}));
}

TEST(BoardGeometry, LampsAndWhichAreLit)
{
    // The near lamps sit 6 pixels in; the far ones start 22 pixels before the edge: 292 - 22 = 270
    // and 318 - 22 = 296.
    const auto lamps = LampPositions(292, 318);
    EXPECT_EQ(lamps[0], (BoardPoint{6, 6}));
    EXPECT_EQ(lamps[1], (BoardPoint{270, 6}));
    EXPECT_EQ(lamps[2], (BoardPoint{6, 296}));
    EXPECT_EQ(lamps[3], (BoardPoint{270, 296}));
    EXPECT_FALSE(TopLampsLit(0, false)); // red to move, red at the bottom: bottom lamps lit
    // The top lamps are lit when the side to move sits at the top, so flipping the board swaps the
    // answer for both sides.
    EXPECT_TRUE(TopLampsLit(1, false));
    EXPECT_TRUE(TopLampsLit(0, true));
    EXPECT_FALSE(TopLampsLit(1, true));
}

// Corners run from the two tail points along one edge to the head, with the tip at index 4, and
// back. For h2e2 the tip is 147, 225, one pixel past the grid point of e2; with arrow width 5 the
// shaft spans y 220 to 230, the head 215 to 235, and the head starts 10 pixels before the tip.
TEST(BoardGeometry, ArrowPolygons)
{
    CBoardState b = Start();
    struct Row { const char* move; bool flipped; int size; ArrowPolygon poly; bool red; };
    const Row rows[] = {
        // straight: red cannon h2e2 (anchor 43)
        {"h2e2", false, 0, {{{225, 220}, {225, 230}, {157, 230}, {157, 235}, {147, 225}, {157, 215}, {157, 220}}}, true},
        // diagonal advisor move: the tip moves one pixel down and one right
        {"d0e1", false, 0, {{{124, 280}, {118, 274}, {137, 255}, {134, 252}, {148, 252}, {146, 264}, {143, 261}}}, true},
        // knight: no tip correction
        {"b0c2", false, 0, {{{73, 279}, {65, 275}, {86, 231}, {82, 229}, {95, 225}, {98, 237}, {94, 235}}}, true},
        // black cannon seen from black's side
        {"h7e7", true, 0, {{{69, 230}, {69, 220}, {137, 220}, {137, 215}, {147, 225}, {137, 235}, {137, 230}}}, false},
        // large skin, straight up: red pawn e3e4 (anchor 73, t = 7)
        {"e3e4", false, 2, {{{296, 397}, {282, 397}, {282, 357}, {275, 357}, {289, 343}, {303, 357}, {296, 357}}}, true},
    };
    for (const Row& r : rows) {
        const auto poly = MoveArrowPolygon(Skin(r.size), BoardSkin(r.size).arrowWidth, b, IccsToMove(r.move), r.flipped);
        // Must stop here on failure, since reading an empty optional below would be undefined
        // behaviour.
        ASSERT_TRUE(poly.has_value()) << r.move;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ((*poly)[i], r.poly[i]) << r.move << " corner " << i << ": " << (*poly)[i].x << "," << (*poly)[i].y;
        EXPECT_EQ(MoveArrowIsRed(b, IccsToMove(r.move)), r.red) << r.move;
    }
}

TEST(BoardGeometry, NoArrowForAZeroLengthOrEmptyMove)
{
    CBoardState b = Start();
    // Source and target are the same point, so there is no direction to draw in; move code 0 in
    // the next check means no move at all.
    EXPECT_FALSE(MoveArrowPolygon(Skin(0), 5, b, IccsToMove("a0a0"), false).has_value());
    EXPECT_FALSE(MoveArrowPolygon(Skin(1), 6, b, 0, true).has_value());
    // From an empty square the arrow is black.
    EXPECT_FALSE(MoveArrowIsRed(b, IccsToMove("e4e5")));
}

TEST(BoardGeometry, PonderedReplyStillOnTheBoardComesFirst)
{
    CBoardState b = Start();
    const MoveCode pv0 = IccsToMove("h2e2"), pv1 = IccsToMove("h9g7"), reply = IccsToMove("b9c7");
    // A reply of 0 means there is none. A usable reply goes first and pushes the report's second
    // move out. The e5e4 case below fails that test because e5 is empty in the starting position.
    EXPECT_EQ(ChooseArrowMoves(b, pv0, pv1, 0), (std::array<MoveCode, 2>{pv0, pv1}));
    EXPECT_EQ(ChooseArrowMoves(b, pv0, pv1, reply), (std::array<MoveCode, 2>{reply, pv0}));
    // The pondered reply's piece is gone: the report's own two moves.
    EXPECT_EQ(ChooseArrowMoves(b, pv0, pv1, IccsToMove("e5e4")), (std::array<MoveCode, 2>{pv0, pv1}));
}

TEST(BoardGeometry, ClocksAndBarsBelowTheBoard)
{
    // The pair of clocks is centred under the board: 26 + 112 + 16 + 112 + 26 = 292. They start 10
    // pixels below the board, at 328, and the 3-pixel bars follow one pixel under them.
    const BoardViewLayout l = BoardViewLayoutFor(292, 318);
    EXPECT_EQ(l.redClock, (BoardRect{26, 328, 138, 349}));
    EXPECT_EQ(l.blackClock, (BoardRect{154, 328, 266, 349}));
    EXPECT_EQ(l.redBar, (BoardRect{26, 350, 138, 353}));
    EXPECT_EQ(l.blackBar, (BoardRect{154, 350, 266, 353}));
    EXPECT_EQ(l.redClock.Width(), 112);
    EXPECT_EQ(l.redBar.Height(), 3);
}

// Red's piece codes are 16 to 31 and black's 32 to 47, with seven images a side, so black starts
// at index 7. The codes just outside, 15 and 48, must give -1 and not a neighbouring image.
TEST(BoardGeometry, PieceImageIndexFollowsTheLetterOrder)
{
    EXPECT_EQ(PieceImageIndex(16), 0);  // red king
    EXPECT_EQ(PieceImageIndex(26), 5);  // red cannon
    EXPECT_EQ(PieceImageIndex(32), 7);  // black king
    EXPECT_EQ(PieceImageIndex(47), 13); // black pawn
    EXPECT_EQ(PieceImageIndex(15), -1);
    EXPECT_EQ(PieceImageIndex(48), -1);
}

} // namespace
