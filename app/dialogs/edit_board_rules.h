// The position-setup dialog's hand and clicks, without any window: which
// square or palette letter lies under a point, what a left or right click
// does to the position being edited and to the piece in the user's hand, and
// the FEN handed back on OK. CEditBoardDlg (edit_board_dlg.h) calls these
// with its members; the tests drive them with click sequences.
//
// The hand holds a letter index 0..13 of "KABNRCPkabnrcp", or -1 when empty.
// The palette stands right of the board image: red's letters K A B N R C P in
// one column, black's in the next, from two cells below the board's first
// row downwards.
#pragma once

#include "board.h"
#include "board_geometry.h"

#include <string>

// The positions of the buttons "開始" and "清空".
extern const char kEditStartFen[];
extern const char kEditClearFen[];

constexpr int kEditNoLetter = -1;
constexpr int kEditPaletteRows = 7;
// Gap between the board image and the palette, in pixels.
constexpr int kEditPaletteGap = 10;

// Most pieces of a letter the dialog puts on the board (0 for a bad index).
int EditLetterLimit(int letter);
// K, A, B stay on red's half (square below 0x80), k, a, b on black's; every
// other letter may go anywhere.
bool EditLetterAllowedOn(int letter, int square);

// Pixels right of the board image that the palette takes: the gap and two cells.
int EditPaletteWidth(const BoardGeometry& g);
// Top-left of a palette letter's picture (red in the first column, black in
// the second, one cell apart) for a board image boardWidth pixels wide.
BoardPoint EditPaletteCell(const BoardGeometry& g, int boardWidth, int letter);
// The palette letter under a point, kEditNoLetter when there is none. The
// rows and columns are whole cells counted by floor division, so a point
// just above the first row or left of the first column takes nothing.
int EditPaletteLetterAt(const BoardGeometry& g, int boardWidth, int x, int y);
// The board square under a point (the dialog never turns the board); 0 off
// the board or without a skin.
int EditBoardSquareAt(const BoardGeometry& g, int x, int y);

// Rebuilds the position from its own FEN: the pieces are numbered afresh
// inside their letters, the letters recounted and the keys recomputed. A
// position without a king reads back complete apart from that king.
void NormalizeEditBoard(CBoardState& board);
// Loads a FEN into the position (a text that does not read leaves what it
// read, normalized); true when red is to move.
bool LoadEditBoard(CBoardState& board, const std::string& fen);

// What a click did.
enum class EditClick {
    None,        // nothing changed
    PickedUp,    // a piece went from the board into the hand
    Placed,      // the held letter went onto the board
    Refused,     // a K/A/B (k/a/b) on the other half: ignored, nothing to redraw
    TookLetter,  // a palette letter went into the hand
    HandEmptied, // right click with a letter in the hand
    Removed,     // right click took a piece off the board
};

// A left click at a point of the dialog's client area.
EditClick EditBoardLeftClick(CBoardState& board, int& heldLetter, const BoardGeometry& g, int boardWidth, int x, int y);
// A right click: empties the hand, or else takes the piece under the point away.
EditClick EditBoardRightClick(CBoardState& board, int& heldLetter, const BoardGeometry& g, int x, int y);

// The FEN of the position with "r" or "b" as its side letter.
std::string EditBoardResultFen(const CBoardState& board, bool redFirst);
// Whether a game can start from the FEN: it reads and has both kings.
bool EditFenPlayable(const std::string& fen);
