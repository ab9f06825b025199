/*
 * Turns mouse clicks into changes to a position and to the letter in the user's hand. A click is
 * matched to a board square first; a left click that misses the board is then tried against the
 * palette. Pieces hold numbered slots, grouped by letter, and a placed piece takes the slot after
 * those already counted. Taking a piece off therefore rebuilds the position through its FEN, which
 * closes the gap it left in the numbering.
 */
#include "edit_board_rules.h"

#include <memory>

const char kEditStartFen[] = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR r";
const char kEditClearFen[] = "3k5/9/9/9/9/9/9/9/9/4K4 r";

namespace {

// In the order KABNRCPkabnrcp. Each side adds up to 16, and the two together match the 32 piece
// numbers 16 to 47.
constexpr int kLetterLimits[14] = {1, 2, 2, 2, 2, 2, 5, 1, 2, 2, 2, 2, 2, 5};

// Rounds down where plain division rounds towards zero: with b = 40, a = -1 gives -1 instead of 0,
// and a = -41 gives -2. Needs b above 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool IsLetter(int letter) { return letter >= 0 && letter < 14; }

int CountOnBoard(const CBoardState& board, int letter)
{
    // A letter's pieces carry the numbers 16 + base upwards, one per piece
    // the letter may have.
    int n = 0;
    for (int i = 0; i < kLetterLimits[letter]; ++i)
        if (board.pieceSquare[16 + PieceBaseTable[letter] + i] != 0) ++n;
    return n;
}

void TakeOff(CBoardState& board, int square)
{
    const int piece = board.squares[square];
    if (piece == 0) return;
    board.squares[square] = 0;
    if (piece >= 16 && piece < 48) board.pieceSquare[piece] = 0;
    NormalizeEditBoard(board);
}

} // namespace

int EditLetterLimit(int letter) { return IsLetter(letter) ? kLetterLimits[letter] : 0; }

bool EditLetterAllowedOn(int letter, int square)
{
    // The letter a has index 8 and remainder 1, so it needs a square from 0x80 up.
    const int kind = letter % 7;
    if (kind > 2) return true; // knights, rooks, cannons, pawns go anywhere
    return letter < 7 ? square < 0x80 : square >= 0x80;
}

int EditPaletteWidth(const BoardGeometry& g) { return kEditPaletteGap + 2 * g.cell; }

BoardPoint EditPaletteCell(const BoardGeometry& g, int boardWidth, int letter)
{
    const int top = BoardOffset(g) + 2 * g.cell;
    // The black column starts one whole cell right of the red one, where its
    // click zone starts.
    const int column = letter < 7 ? 0 : 1;
    return {boardWidth + kEditPaletteGap + column * g.cell, top + (letter % 7) * g.cell};
}

int EditPaletteLetterAt(const BoardGeometry& g, int boardWidth, int x, int y)
{
    if (g.cell <= 0) return kEditNoLetter;
    const int column = FloorDiv(x - (boardWidth + kEditPaletteGap), g.cell);
    const int row = FloorDiv(y - (BoardOffset(g) + 2 * g.cell), g.cell);
    if (column < 0 || column > 1 || row < 0 || row >= kEditPaletteRows) return kEditNoLetter;
    return row + column * 7;
}

int EditBoardSquareAt(const BoardGeometry& g, int x, int y) { return SquareAtPoint(g, x, y, false); }

void NormalizeEditBoard(CBoardState& board)
{
    char fen[1024];
    // The text must be complete before the board is overwritten by reading it back.
    BoardToFen(board, fen);
    // The result is false for a position without a king; what it read stays.
    (void)BoardFromFen(board, fen);
}

bool LoadEditBoard(CBoardState& board, const std::string& fen)
{
    (void)BoardFromFen(board, fen.c_str());
    // A text that stopped reading half-way leaves squares without piece
    // slots: the rebuild makes the two agree again.
    NormalizeEditBoard(board);
    return board.side == 0;
}

EditClick EditBoardLeftClick(CBoardState& board, int& heldLetter, const BoardGeometry& g, int boardWidth, int x, int y)
{
    if (g.cell <= 0) return EditClick::None;
    const int square = EditBoardSquareAt(g, x, y);
    if (square == 0) {
        const int letter = EditPaletteLetterAt(g, boardWidth, x, y);
        if (letter == kEditNoLetter) return EditClick::None;
        // A piece picked up from the board and still held is simply dropped.
        heldLetter = letter;
        return EditClick::TookLetter;
    }
    const int piece = board.squares[square];
    if (piece != 0 && heldLetter == kEditNoLetter) {
        const int letter = piece >= 16 && piece < 48 ? PieceTypeTable[piece] : kEditNoLetter;
        TakeOff(board, square);
        heldLetter = IsLetter(letter) ? letter : kEditNoLetter;
        return EditClick::PickedUp;
    }
    // Tested before anything is taken off, so a letter at its limit does nothing even over its own
    // kind: with five P on the board, clicking one while holding P returns None and P stays in the
    // hand.
    if (!IsLetter(heldLetter) || CountOnBoard(board, heldLetter) >= EditLetterLimit(heldLetter)) return EditClick::None;
    if (!EditLetterAllowedOn(heldLetter, square)) return EditClick::Refused;
    // Must come before the count, since it may free a slot of the same letter: holding N over the
    // only N, the count drops from 1 to 0 and the new piece gets number 16 + base.
    TakeOff(board, square);
    const int count = CountOnBoard(board, heldLetter);
    const int newPiece = 16 + PieceBaseTable[heldLetter] + count;
    board.squares[square] = newPiece;
    board.pieceSquare[newPiece] = square;
    board.letterCount[heldLetter] = count + 1;
    heldLetter = kEditNoLetter;
    return EditClick::Placed;
}

EditClick EditBoardRightClick(CBoardState& board, int& heldLetter, const BoardGeometry& g, int x, int y)
{
    if (g.cell <= 0) return EditClick::None;
    // With a letter in the hand the point is not looked at, so a piece under the cursor stays.
    if (heldLetter != kEditNoLetter) {
        heldLetter = kEditNoLetter;
        return EditClick::HandEmptied;
    }
    const int square = EditBoardSquareAt(g, x, y);
    if (square == 0 || board.squares[square] == 0) return EditClick::None;
    TakeOff(board, square);
    return EditClick::Removed;
}

std::string EditBoardResultFen(const CBoardState& board, bool redFirst)
{
    std::string fen = BoardToFen(board);
    // The last character is the side letter; redFirst replaces it whatever board.side says, and
    // the board itself is not changed.
    if (!fen.empty()) fen.back() = redFirst ? 'r' : 'b';
    return fen;
}

bool EditFenPlayable(const std::string& fen)
{
    auto scratch = std::make_unique<CBoardState>();
    return BoardFromFen(*scratch, fen.c_str());
}
