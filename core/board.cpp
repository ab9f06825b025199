/*
 * Keeps a board record in step with itself while positions are read, written, played forward and
 * taken back. Reading a FEN fills the squares and letter counts first; the piece slots are then
 * derived from the squares, and the two hash keys from the slots. Making a move updates all of
 * these in place and pushes the old keys onto the history, so moves must be undone in reverse
 * order. The game loader joins the parts: it sets up the FEN, then plays each move text that
 * matches a generated move.
 */
#include "board.h"

#include "movegen.h"

#include <cstring>
#include <string>

const char StartFen[] = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w";
// The position of a letter here is its index in the base, capacity, letter count and Zobrist
// tables, so their orders must change together.
const char PieceLetters[] = "KABNRCPkabnrcp";

// First number of each letter, counted from 16. Upper-case pieces take 16 to 31 and lower-case
// ones 32 to 47.
const int PieceBaseTable[14] = {0, 1, 3, 5, 7, 9, 11, 16, 17, 19, 21, 23, 25, 27};

// Turns a piece number back into its letter index. Numbers below 16 are no piece and give 14, one
// past the last letter.
const int PieceTypeTable[48] = {
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6,
    7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 13, 13, 13,
};

namespace {
// How many numbers each letter owns.
constexpr int kLetterCapacity[14] = {1, 2, 2, 2, 2, 2, 5, 1, 2, 2, 2, 2, 2, 5};
} // namespace

void BoardClear(CBoardState& b) { std::memset(&b, 0, sizeof b); }

char PieceLetter(int piece)
{
    if (piece < 16 || piece > 47) return '\0';
    return PieceLetters[PieceTypeTable[piece]];
}

int PieceLetterIndex(char c)
{
    // strchr also finds the terminator, so without this test the end of a text would count as
    // letter 14.
    if (c == '\0') return -1;
    const char* p = std::strchr(PieceLetters, c);
    return p ? static_cast<int>(p - PieceLetters) : -1;
}

std::uint64_t PieceSquareKey(int piece, int square)
{
    return ZobristTable[PieceTypeTable[piece]][square & 0xFF];
}

// Only side 0 adds a value, so with side 1 to move key equals keyNoSide.
std::uint64_t SideKey(int side) { return side == 0 ? SideKeyValue : 0; }

bool TokenEquals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Fills b from a FEN whose side letter is required. Malformed text returns false through fail;
// when only a required king is missing the result is false too, but the board stays complete with
// its keys.
bool BoardFromFen(CBoardState& b, const char* text, const FenOptions& opt)
{
    BoardClear(b);
    if (!text) return false;
    const char* p = text;
    if (std::strncmp(p, "fen ", 4) == 0) p += 4;

    auto fail = [&]() {
        // Squares and letter counts read so far stay; no piece slots, zero keys.
        std::memset(b.pieceSquare, 0, sizeof b.pieceSquare);
        b.side = 0;
        b.key = b.keyNoSide = 0;
        return false;
    };

    bool boardDone = (*p == ' '); // a board part that begins with a blank is empty
    // Rank 9 is row 12 and file a is column 3, so the first letter of StartFen lands on 12 << 4 |
    // 3 = 0xC3.
    for (int y = 12; y >= 3 && !boardDone; --y) {
        int x = 3;
        while (x <= 11) {
            const char c = *p;
            // Only the bottom row can really stop short, leaving its other squares empty; higher
            // rows then fail for want of a '/'.
            if (c == ' ' ) break; // a row may end early at a blank
            if (c >= '1' && c <= '9') {
                x += c - '0';
                // Column 12 means the row is exactly full: 9 from column 3 is accepted, 2 from
                // column 11 is not.
                if (x > 12) return fail();
                ++p;
                continue;
            }
            const int letter = PieceLetterIndex(c);
            if (letter < 0) return fail(); // '0', '/', other letters, end of text
            if (x > 11) return fail();
            if (b.letterCount[letter] >= kLetterCapacity[letter]) return fail(); // too many of one letter
            // The second 'n' has letter index 10, so it becomes piece 16 + 21 + 1 = 38. The
            // capacity test above keeps a letter from running into the next one's numbers.
            b.squares[y << 4 | x] = 16 + PieceBaseTable[letter] + b.letterCount[letter];
            ++b.letterCount[letter];
            ++x;
            ++p;
        }
        if (y > 3) {
            if (*p != '/') return fail();
            ++p;
            // A blank right after a '/' leaves all remaining rows empty.
            if (*p == ' ') boardDone = true;
        } else {
            if (*p != ' ') return fail();
        }
    }
    // p is at the blank that ends the board part.
    if (*p != ' ') return fail();
    bool sideFound = false;
    // The first b, r or w in either case decides the side; other characters before it are skipped.
    for (++p; *p; ++p) {
        if (*p == 'b' || *p == 'B') { b.side = 1; sideFound = true; break; }
        if (*p == 'r' || *p == 'R' || *p == 'w' || *p == 'W') { b.side = 0; sideFound = true; break; }
    }
    if (!sideFound) return fail();
    // This has to wait until the side is known, since key includes it.
    BoardRebuildPieces(b);
    if (!opt.requireKings) return true;
    // Pieces 16 and 32 are K and k. Square 0 lies off the board, so 0 in a slot means the piece is
    // absent.
    return b.pieceSquare[16] != 0 && b.pieceSquare[32] != 0;
}

bool BoardToFen(const CBoardState& b, char* out)
{
    char* o = out;
    for (int y = 12; y >= 3; --y) {
        int empty = 0;
        for (int x = 3; x <= 11; ++x) {
            const int piece = b.squares[y << 4 | x];
            const char letter = PieceLetter(piece);
            if (letter == '\0') {
                ++empty;
                continue;
            }
            // A run of empty squares is written only when a letter or the row's end closes it.
            if (empty) { *o++ = static_cast<char>('0' + empty); empty = 0; }
            *o++ = letter;
        }
        if (empty) *o++ = static_cast<char>('0' + empty);
        if (y > 3) *o++ = '/';
    }
    *o++ = ' ';
    *o++ = b.side == 0 ? 'w' : 'b';
    *o = '\0';
    return true;
}

std::string BoardToFen(const CBoardState& b)
{
    // The longest text is 90 letters, 9 slashes, a blank, the side and the terminator: 102 bytes.
    char buf[128];
    BoardToFen(b, buf);
    return buf;
}

// Needs room for five bytes. Move 0 is written as "0000" and returns false.
bool MoveToIccs(MoveCode m, char* out)
{
    if (m == 0) {
        std::memcpy(out, "0000", 5);
        return false;
    }
    const int src = MoveSrc(m), dst = MoveDst(m);
    out[0] = static_cast<char>('a' + (src & 15) - 3);
    out[1] = static_cast<char>('0' + (src >> 4) - 3);
    out[2] = static_cast<char>('a' + (dst & 15) - 3);
    out[3] = static_cast<char>('0' + (dst >> 4) - 3);
    out[4] = '\0';
    return true;
}

std::string MoveToIccs(MoveCode m)
{
    char buf[5];
    MoveToIccs(m, buf);
    return buf;
}

// Returns 0 for null, short or off-board text and ignores whatever follows the fourth character.
// In h2e2 the squares are 0x5A and 0x57.
MoveCode IccsToMove(const char* t)
{
    if (!t) return 0;
    for (int i = 0; i < 4; ++i)
        if (t[i] == '\0') return 0;
    auto isFile = [](char c) { return c >= 'a' && c <= 'i'; };
    auto isRank = [](char c) { return c >= '0' && c <= '9'; };
    if (!isFile(t[0]) || !isRank(t[1]) || !isFile(t[2]) || !isRank(t[3])) return 0;
    const int src = (t[1] - '0' + 3) << 4 | (t[0] - 'a' + 3);
    const int dst = (t[3] - '0' + 3) << 4 | (t[2] - 'a' + 3);
    return MakeMoveCode(src, dst);
}

// Same arithmetic as IccsToMove with its offsets gathered into one: 16 * '0' + 'a' - 0x33 = 814,
// so h2 gives 800 + 104 - 814 = 0x5A. The caller must pass four readable characters; others than
// a-i and 0-9 still yield some square.
MoveCode IccsToMoveUnchecked(const char* t)
{
    const auto c = [&](int i) { return static_cast<int>(static_cast<unsigned char>(t[i])); };
    const int src = (c(1) * 16 + c(0) - 814) & 0xFF;
    const int dst = (c(3) * 16 + c(2) - 814) & 0xFF;
    return MakeMoveCode(src, dst);
}

void BoardRemovePiece(CBoardState& b, int sq, int piece, bool updateKeys)
{
    const int t = PieceTypeTable[piece];
    b.squares[sq] = 0;
    b.pieceSquare[piece] = 0;
    --b.letterCount[t];
    if (updateKeys) {
        b.key ^= ZobristTable[t][sq];
        b.keyNoSide ^= ZobristTable[t][sq];
    }
}

// Overwrites the target square without clearing the slot, count or key of a piece standing there,
// so a captured piece must be removed first.
void BoardMovePiece(CBoardState& b, int from, int to, int piece, bool updateKeys)
{
    const int t = PieceTypeTable[piece];
    b.squares[from] = 0;
    b.squares[to] = piece;
    b.pieceSquare[piece] = to;
    if (updateKeys) {
        const std::uint64_t k = ZobristTable[t][from] ^ ZobristTable[t][to];
        b.key ^= k;
        b.keyNoSide ^= k;
    }
}

void BoardPutPiece(CBoardState& b, int sq, int piece, bool updateKeys)
{
    const int t = PieceTypeTable[piece];
    b.squares[sq] = piece;
    b.pieceSquare[piece] = sq;
    ++b.letterCount[t];
    if (updateKeys) {
        b.key ^= ZobristTable[t][sq];
        b.keyNoSide ^= ZobristTable[t][sq];
    }
}

// Plays m without testing whether it is legal. When it returns false, nothing on the board has
// changed.
bool BoardMakeMove(CBoardState& b, MoveCode m)
{
    const int src = MoveSrc(m), dst = MoveDst(m);
    const int piece = b.squares[src];
    // A move from an empty square would index a key row that does not exist,
    // and a move past the last history entry would write outside the record.
    if (piece < 16 || piece > 47 || b.moveCount < 0 || b.moveCount >= kMaxHistory) return false;

    BoardMoveRecord& h = b.history[b.moveCount];
    h.captured = 0;
    h.savedLastCaptureSquare = b.lastCaptureSquare;
    h.savedKey = b.key;
    h.savedKeyNoSide = b.keyNoSide;
    h.src = src;
    h.dst = dst;

    b.side ^= 1;
    // One XOR serves both directions, because the value is in key exactly when side 0 is to move.
    b.key ^= SideKeyValue;
    b.lastCaptureSquare = 0;
    ++b.moveCount;

    const int captured = b.squares[dst];
    if (captured != 0) {
        h.captured = 1;
        h.captureSquare = dst;
        h.capturedPiece = captured;
        // The captured piece goes first; removed after the move, it would wipe the mover off the
        // square.
        BoardRemovePiece(b, dst, captured, true);
        b.lastCaptureSquare = dst;
    }
    BoardMovePiece(b, src, dst, piece, true);
    return true;
}

// m must be the last move made: the squares come from m, but the capture and the saved values come
// from the newest history entry.
bool BoardUndoMove(CBoardState& b, MoveCode m)
{
    if (b.moveCount < 1 || b.moveCount > kMaxHistory) return false;
    const int src = MoveSrc(m), dst = MoveDst(m);
    const int piece = b.squares[dst];
    if (piece < 16 || piece > 47) return false;
    --b.moveCount;
    const BoardMoveRecord& h = b.history[b.moveCount];
    // The mover has to leave before the captured piece returns, since this call empties dst. Keys
    // are not updated here because the saved ones are restored below.
    BoardMovePiece(b, dst, src, piece, false);
    if (h.captured) BoardPutPiece(b, h.captureSquare, h.capturedPiece, false);
    b.side ^= 1;
    b.lastCaptureSquare = h.savedLastCaptureSquare;
    b.key = h.savedKey;
    b.keyNoSide = h.savedKeyNoSide;
    return true;
}

// Passes the turn without a history entry, so BoardUndoMove cannot take it back. keyNoSide needs
// no change.
void BoardSwitchSide(CBoardState& b)
{
    b.key ^= SideKey(b.side);
    b.side = 1 - b.side;
    b.key ^= SideKey(b.side);
}

// Works from pieceSquare rather than the squares, so the slots must be current.
void BoardComputeKeys(CBoardState& b)
{
    std::uint64_t k = 0;
    for (int p = 16; p < 48; ++p)
        if (b.pieceSquare[p] > 0) k ^= PieceSquareKey(p, b.pieceSquare[p]);
    b.keyNoSide = k;
    b.key = k ^ SideKey(b.side);
}

// Writes slots only for pieces it finds, so slots of absent pieces must already be zero. Letter
// counts are left alone.
void BoardRebuildPieces(CBoardState& b)
{
    for (int y = 12; y >= 3; --y)
        for (int x = 3; x <= 11; ++x) {
            const int sq = y << 4 | x;
            const int piece = b.squares[sq];
            if (piece > 0 && piece < 48) b.pieceSquare[piece] = sq;
        }
    BoardComputeKeys(b);
}

// Without "fen " in the text, the moves continue from the position already in b. Reading stops
// silently at the first move that does not fit, and the moves before it stay played.
void BoardFromFenMoves(CBoardState& b, const char* text, const GameTextOptions& opt)
{
    if (!text) return;
    std::string work(text);
    if (opt.maxText > 0 && work.size() >= opt.maxText) work.resize(opt.maxText - 1);

    const std::size_t fenPos = work.find("fen ");
    const std::size_t movesPos = work.find("moves ");
    if (fenPos != std::string::npos) {
        std::string fen = work.substr(fenPos + 4);
        // The FEN ends where "moves " begins. If "moves " comes first, the FEN is taken as empty,
        // which clears the board.
        if (movesPos != std::string::npos && movesPos >= fenPos + 4)
            fen = work.substr(fenPos + 4, movesPos - (fenPos + 4));
        else if (movesPos != std::string::npos)
            fen.clear();
        FenOptions fo;
        fo.requireKings = opt.requireKings;
        (void)BoardFromFen(b, fen.c_str(), fo);
    }
    if (movesPos == std::string::npos) return;

    const char* p = work.c_str() + movesPos + 6;
    CMoveList list;
    char iccs[5];
    // Every kept record stays at or below kMaxGamePlies, so one trial move
    // always fits: a record that is already there takes no further move.
    const int plyCap = opt.plyLimit ? kMaxGamePlies : kMaxHistory;
    while (*p && b.moveCount < plyCap) {
        // A move text is four characters followed by a blank or the end.
        if (std::strlen(p) < 4) return;
        if (p[4] != '\0' && p[4] != ' ') return;
        if (opt.pseudoLegal)
            GeneratePseudoMoves(list, b);
        else
            GenerateLegalMoves(list, b);
        MoveCode found = 0;
        for (int i = 0; i < list.count; ++i) {
            MoveToIccs(list.moves[i], iccs);
            // Comparing against the text of generated moves checks spelling and legality in one
            // step.
            if (std::memcmp(iccs, p, 4) == 0) {
                found = list.moves[i];
                break;
            }
        }
        if (!found) return;
        if (!BoardMakeMove(b, found)) return;
        p += 4;
        while (*p == ' ') ++p;
    }
}
