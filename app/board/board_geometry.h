// Pixel geometry of the board picture, shared by the painter and by every
// window that turns mouse points into squares. Plain functions, no toolkit.
#pragma once

#include "board.h"

#include <array>
#include <optional>

struct BoardPoint {
    int x = 0;
    int y = 0;
    bool operator==(const BoardPoint&) const = default;
};

// left/top inclusive; right/bottom as the drawing code uses them (the far
// edge of a mark box is drawn on).
struct BoardRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const BoardRect&) const = default;
};

// One row of the skin table.
struct BoardSkinRow {
    const char* folder;
    int origin;
    int cell;
    int arrowWidth; // half width of an arrow's shaft on the board view
};
constexpr int kBoardSkinCount = 3;
// size 0 small, 1 medium, 2 large; any other value gives the small row.
const BoardSkinRow& BoardSkin(int size);

// The numbers the geometry depends on.
struct BoardGeometry {
    int origin = 0;
    int cell = 0;
    int pieceSize = 0;
};

// Top-left of the piece box of column 0, row 0.
int BoardOffset(const BoardGeometry& g);
// Grid point of column 0, row 0 as the arrows use it.
int BoardArrowAnchor(const BoardGeometry& g);

// Screen column and row of a square (column 0 at the left, row 0 at the top).
BoardPoint SquareColumnRow(int square, bool flipped);
// The square shown at a column and row; 0 when outside 0..8 x 0..9.
int SquareAtColumnRow(int column, int row, bool flipped);

BoardRect PieceBox(const BoardGeometry& g, int square, bool flipped); // right/bottom exclusive
BoardRect MarkBox(const BoardGeometry& g, int square, bool flipped);  // right = left + cell - 2

// Square under a pixel, 0 when the point lies outside the nine columns and ten
// rows or the geometry has no cell yet. Uses floor division, so a point just
// left of or above the first hit zone is outside rather than in column/row 0.
int SquareAtPoint(const BoardGeometry& g, int x, int y, bool flipped);

// Selection brackets: stroke length and pen width of a mark box.
struct SelectionMarkStyle {
    int length;
    int penWidth;
};
SelectionMarkStyle SelectionMarkStyleFor(const BoardRect& box);
// The four brackets as polylines of three points each: TL, TR, BL, BR.
std::array<std::array<BoardPoint, 3>, 4> SelectionMarkStrokes(const BoardRect& box);

// Top-left corners of the four 16 x 16 side lamps on a board whose coordinate
// overlay is w x h: top-left, top-right, bottom-left, bottom-right.
std::array<BoardPoint, 4> LampPositions(int w, int h);
// Whether the two top lamps are lit (the side playing from the top is to move).
bool TopLampsLit(int sideToMove, bool flipped);

// The arrow of a move: seven corners in drawing order, or nothing when the
// move is 0 or its two points coincide (e.g. an engine line saying "a0a0").
using ArrowPolygon = std::array<BoardPoint, 7>;
std::optional<ArrowPolygon> MoveArrowPolygon(const BoardGeometry& g, int arrowWidth, const CBoardState& board,
                                             MoveCode move, bool flipped);
// true: red arrow (the piece on the source square is red); false: black.
bool MoveArrowIsRed(const CBoardState& board, MoveCode move);

// Which two moves the engine arrows show: the report's first two moves, or,
// when the engine ponders on a reply whose piece is still on the board, that
// reply first and the report's first move second.
std::array<MoveCode, 2> ChooseArrowMoves(const CBoardState& board, MoveCode pv0, MoveCode pv1, MoveCode pondered);

// Board-view layout below the board image (W x H): the clocks and the
// progress bars under them.
struct BoardViewLayout {
    BoardRect redClock;
    BoardRect blackClock;
    BoardRect redBar;
    BoardRect blackBar;
};
BoardViewLayout BoardViewLayoutFor(int boardWidth, int boardHeight);

// Image index (0..13, order "KABNRCPkabnrcp") of a piece number 16..47; -1 otherwise.
int PieceImageIndex(int piece);
