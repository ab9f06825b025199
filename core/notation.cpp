/*
 * Converts Chinese chess moves between compact moves, four-character WXF codes, GBK or Big5 glyph
 * text and ICCS text. WXF is the hub: glyph text goes through ChineseToWxf and then WxfToMove to
 * become a move, while MoveToWxf and then WxfToChinese give the text back. A code has meaning only
 * together with a position, because its file digits and front or rear marks are read from the view
 * of pos.side. The list converters therefore play each move on a working position before they
 * touch the next one. The Big5 table, the selected table and the code page are file-wide state
 * shared by the conversions.
 */
#include "notation.h"

#include "movegen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A glyph as lead << 8 | trail.
using Glyph = std::uint16_t;

constexpr Glyph kGbkBlank = 0xA1A1;  // ideographic space
constexpr Glyph kBig5Blank = 0xA140;

// The five tables of one character set. Digits 0..9 are red's numerals, 10..19
// black's full-width digits; pieces 0..7 red, 8..15 black, by kind.
struct GlyphTables {
    // Slots 9 and 19 hold the blank, so digit index 9 stands for "no digit" on both sides.
    Glyph digits[20];
    // Slots 7 and 15 hold the blank, in step with kind 7. Adding 8 * side to a kind reaches the
    // black row.
    Glyph pieces[16];
    // Forward, level, back, then the blank that BlankOf hands out.
    Glyph directions[4];
    // Slots 0..4 belong to the marks 'a'..'e', 5..7 to front, middle and rear; index 8 means that
    // the glyph is no position word.
    Glyph positions[10];
};

constexpr GlyphTables kGbkTables = {
    {0xD2BB, 0xB6FE, 0xC8FD, 0xCBC4, 0xCEE5, 0xC1F9, 0xC6DF, 0xB0CB, 0xBEC5, kGbkBlank,   // 一..九
     0xA3B1, 0xA3B2, 0xA3B3, 0xA3B4, 0xA3B5, 0xA3B6, 0xA3B7, 0xA3B8, 0xA3B9, kGbkBlank},  // １..９
    {0xCBA7, 0xCACB, 0xCFE0, 0xC2ED, 0xB3B5, 0xC5DA, 0xB1F8, kGbkBlank,   // 帅仕相马车炮兵
     0xBDAB, 0xCABF, 0xCFF3, 0xC2ED, 0xB3B5, 0xC5DA, 0xD7E4, kGbkBlank},  // 将士象马车炮卒
    {0xBDF8, 0xC6BD, 0xCDCB, kGbkBlank},                                  // 进平退
    {0xD2BB, 0xB6FE, 0xC8FD, 0xCBC4, 0xCEE5, 0xC7B0, 0xD6D0, 0xBAF3, kGbkBlank, kGbkBlank}, // 一..五前中后
};

constexpr GlyphTables kBig5BuiltIn = {
    {0xA440, 0xA447, 0xA454, 0xA57C, 0xA4AD, 0xA4BB, 0xA443, 0xA44B, 0xA445, kBig5Blank,
     0xA2B0, 0xA2B1, 0xA2B2, 0xA2B3, 0xA2B4, 0xA2B5, 0xA2B6, 0xA2B7, 0xA2B8, kBig5Blank},
    {0xABD3, 0xA54B, 0xACDB, 0xB0A8, 0xA8AE, 0xACB6, 0xA74C, kBig5Blank,   // 帥仕相馬車炮兵
     0xB14E, 0xA468, 0xB648, 0xB0A8, 0xA8AE, 0xACB6, 0xA8F2, kBig5Blank},  // 將士象馬車炮卒
    {0xB669, 0xA5AD, 0xB068, kBig5Blank},                                  // 進平退
    {0xA440, 0xA447, 0xA454, 0xA57C, 0xA4AD, 0xAB65, 0xA4A4, 0xABE1, kBig5Blank, kBig5Blank}, // 一..五前中後
};

// A working copy that RefillBig5Tables may overwrite; kBig5BuiltIn stays untouched so that
// ResetBig5Tables can restore it.
GlyphTables g_big5 = kBig5BuiltIn;
// Affects writing only. Reading tries the GBK and the Big5 tables together, whatever is selected.
int g_selected = 0;
// In this file it only decides between Chinese and ICCS text in move lists; the glyph set comes
// from g_selected, so setting 950 here does not by itself produce Big5.
int g_codePage = 936;

const GlyphTables& Selected() { return g_selected == 1 ? g_big5 : kGbkTables; }
Glyph BlankOf(const GlyphTables& t) { return t.directions[3]; }

bool IsBlank(Glyph g) { return g == kGbkBlank || g == kBig5Blank; }

// Index of g among the first n entries of a GBK and a Big5 table; -1 when absent.
int IndexIn(Glyph g, const Glyph* gbk, const Glyph* big5, int n)
{
    // The tables are padded with blanks, so without this test a blank glyph would be found in a
    // padding slot and pass for an entry.
    if (IsBlank(g)) return -1;
    // Both tables use the same slot order, so one index serves either character set. If a value
    // occurs twice, the lowest index wins.
    for (int i = 0; i < n; ++i)
        if (gbk[i] == g || big5[i] == g) return i;
    return -1;
}

int PositionIndex(Glyph g)
{
    if (g == 0xE1E1 || g == 0xA65A) return 7; // 後 (GBK), 后 (Big5)
    const int i = IndexIn(g, kGbkTables.positions, g_big5.positions, 8);
    return i < 0 ? 8 : i;
}

int PieceKindOfGlyph(Glyph g)
{
    // Variant glyphs that the tables do not hold. They are tried first, so they keep their kind
    // even after the Big5 table is refilled.
    switch (g) {
    case 0x8E9B: case 0x8CA2: return 0;                 // 帥 將 (GBK)
    case 0xF152: case 0x82D8: case 0xD858: return 3;    // 馬 傌 (GBK), 傌 (Big5)
    case 0xDC87: case 0xB38C: case 0x8265: case 0xDACF: return 4; // 車 硨 俥 (GBK), 硨 (Big5)
    case 0xB0FC: case 0xA55D: return 5;                 // 包 (GBK, Big5)
    case 0xB368: case 0xAFA5: return 5;                 // 砲 (GBK, Big5)
    default: break;
    }
    const int i = IndexIn(g, kGbkTables.pieces, g_big5.pieces, 16);
    // The low three bits fold black's row onto red's: slot 11, black's horse, gives 11 & 7 = 3,
    // the same kind as slot 3.
    return i < 0 ? 7 : (i & 7) == 7 ? 7 : i & 7;
}

int DirectionIndex(Glyph g)
{
    if (g == 0xDF4D) return 0; // 進 (GBK)
    const int i = IndexIn(g, kGbkTables.directions, g_big5.directions, 3);
    return i < 0 ? 3 : i;
}

int DigitIndex(Glyph g)
{
    const int i = IndexIn(g, kGbkTables.digits, g_big5.digits, 20);
    if (i < 0) return 9;
    // Folds black's full-width digits onto red's numerals: slot 14 and slot 4 both give 4, which
    // is the digit 5.
    return i % 10 == 9 ? 9 : i % 10;
}

unsigned char Byte(WxfCode code, int i) { return static_cast<unsigned char>(code >> (8 * i)); }

WxfCode Pack(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
{
    // The first character sits in the lowest byte, and Byte() relies on the same order. Codes are
    // compared as whole integers, so both must change together.
    return static_cast<WxfCode>(b0) | static_cast<WxfCode>(b1) << 8 | static_cast<WxfCode>(b2) << 16 |
           static_cast<WxfCode>(b3) << 24;
}

// Kind of a kind character: '1'..'7' K..P, letters by LetterToPieceType, else 7.
int KindOfChar(unsigned char c)
{
    if (c >= '1' && c <= '7') return c - '1';
    if (c >= 'a' && c <= 'z') return LetterToPieceType(static_cast<char>(c - 32));
    if (c >= 'A' && c <= 'Z') return LetterToPieceType(static_cast<char>(c));
    return 7;
}

// Position mark: 'a'..'e' 0..4, '+' 5, '.' or '=' 6, '-' 7, else 8.
int MarkIndex(unsigned char c)
{
    if (c >= 'a' && c <= 'e') return c - 'a';
    switch (c) {
    case '+': return 5;
    case '.': case '=': return 6;
    case '-': return 7;
    default: return 8;
    }
}

// A square as the mover sees it. File 0 is the mover's right-hand file and is written as digit 1;
// rank 0 is the far edge and rank 9 the mover's own back rank, so moving forward lowers the rank.
struct Rel {
    int file;
    int rank;
};

Rel Relative(int sq, int side)
{
    // Half a turn of the board: rows 3..12 mirror around 15 and columns 3..11 around 14, and 15 *
    // 16 + 14 = 254. Black's 0x54 becomes 0xAA, which gives file 1, rank 7, just as red's own 0xAA
    // does.
    if (side == 1) sq = 254 - sq;
    return {11 - (sq & 15), (sq >> 4) - 3};
}

// Exact inverse of Relative for the same side. The caller checks the ranges first, since a file
// above 8 or a rank above 9 would give a square off the board.
int FromRelative(Rel r, int side)
{
    const int sq = (r.rank + 3) << 4 | (11 - r.file);
    return side == 1 ? 254 - sq : sq;
}

// Red is 0 and black 1; an empty square's 0 gives -1, which matches neither side.
int ColourOf(int piece) { return piece >= 16 && piece < 32 ? 0 : piece >= 32 && piece < 48 ? 1 : -1; }

bool OnBoard(int sq)
{
    const int row = sq >> 4, x = sq & 15;
    return row >= 3 && row <= 12 && x >= 3 && x <= 11;
}

// Pieces of a kind and side standing on files that hold two or more of them,
// sorted by relative file, then relative rank (the mover's right-hand file
// first, the front piece first).
int SharedFileList(const CCompactPosition& pos, int kind, int side, int* out)
{
    int count[9] = {};
    int pieces[16];
    int n = 0;
    const int base = 16 + 16 * side;
    for (int p = base; p < base + 16; ++p) {
        const int sq = pos.pieceSquare[p];
        // Captured pieces have square 0. The board test also keeps the relative file within 0..8,
        // the bounds of count.
        if (sq == 0 || PieceKindTable[p] != kind || !OnBoard(sq)) continue;
        pieces[n++] = p;
        ++count[Relative(sq, side).file];
    }
    int m = 0;
    // A lone piece on its file is dropped here, as its file digit already identifies it. What
    // remains may span two files: with pawns doubled on files 3 and 7, the list holds the two of
    // file 3 first, then the two of file 7.
    for (int i = 0; i < n; ++i)
        if (count[Relative(pos.pieceSquare[pieces[i]], side).file] >= 2) out[m++] = pieces[i];
    // This order is the meaning of the marks. MoveToWxf turns a list index into a mark and
    // WxfToMove turns the mark back into an index, so a change here alters both directions.
    std::sort(out, out + m, [&](int a, int b) {
        const Rel ra = Relative(pos.pieceSquare[a], side), rb = Relative(pos.pieceSquare[b], side);
        return ra.file != rb.file ? ra.file < rb.file : ra.rank < rb.rank;
    });
    return m;
}

// The 24 advisor and bishop codes with their red moves in ICCS.
struct FixedCode {
    const char* code;
    const char* move;
};
// Advisors and bishops have so few squares that file and direction fix the source square: of two
// advisors on file 4, "A4-5" can only mean the one on f2 and "A4+5" the one on f0. That is why
// these kinds need no front or rear mark.
constexpr FixedCode kFixedCodes[24] = {
    {"A4-5", "f2e1"}, {"A4+5", "f0e1"}, {"A5-4", "e1f0"}, {"A5+4", "e1f2"}, {"A5-6", "e1d0"}, {"A5+6", "e1d2"},
    {"A6-5", "d2e1"}, {"A6+5", "d0e1"}, {"B1-3", "i2g0"}, {"B1+3", "i2g4"}, {"B3-1", "g4i2"}, {"B3+1", "g0i2"},
    {"B3-5", "g4e2"}, {"B3+5", "g0e2"}, {"B5-3", "e2g0"}, {"B5+3", "e2g4"}, {"B5-7", "e2c0"}, {"B5+7", "e2c4"},
    {"B7-5", "c4e2"}, {"B7+5", "c0e2"}, {"B7-9", "c4a2"}, {"B7+9", "c0a2"}, {"B9-7", "a2c0"}, {"B9+7", "a2c4"},
};

// Compact square of an ICCS square for red, turned half a turn for black.
int FixedSquare(const char* iccs, int side)
{
    // ICCS rank 0 is row 12 and file a is column 3, so "f2" is 0xA8 for red; for black it turns
    // into 254 - 168 = 0x56, which is d7.
    const int sq = (12 - (iccs[1] - '0')) << 4 | (iccs[0] - 'a' + 3);
    return side == 1 ? 254 - sq : sq;
}

void AppendGlyph(std::string& out, Glyph g)
{
    out += static_cast<char>(g >> 8);
    out += static_cast<char>(g & 0xFF);
}

} // namespace

// Reads exactly four characters, so s must have at least that many; a terminator is not needed.
WxfCode MakeWxfCode(const char* s)
{
    return Pack(static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]), static_cast<unsigned char>(s[2]),
                static_cast<unsigned char>(s[3]));
}

std::string WxfToString(WxfCode code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(Byte(code, i));
    return s;
}

void SelectNotationTables(int flag) { g_selected = flag == 1 ? 1 : 0; }
int SelectedNotationTables() { return g_selected; }

// Each text replaces the start of its table. A shorter text leaves the later entries as they were,
// and the limits stop before the blank slots, so BlankOf and the "absent" indexes keep working
// after a refill.
void RefillBig5Tables(const std::string& numerals, const std::string& directions, const std::string& redPieces,
                      const std::string& blackPieces, const std::string& positionWords,
                      const std::string& fullWidthDigits)
{
    auto copy = [](const std::string& s, Glyph* table, int maxGlyphs) {
        // Whole glyphs only: a half glyph at the end of the text is left off.
        const int n = std::min<int>(maxGlyphs, static_cast<int>(s.size() / 2));
        for (int i = 0; i < n; ++i)
            table[i] = static_cast<Glyph>(static_cast<unsigned char>(s[2 * i]) << 8 |
                                          static_cast<unsigned char>(s[2 * i + 1]));
    };
    copy(numerals, g_big5.digits, 9);
    copy(fullWidthDigits, g_big5.digits + 10, 9);
    copy(redPieces, g_big5.pieces, 7);
    copy(blackPieces, g_big5.pieces + 8, 7);
    copy(directions, g_big5.directions, 3);
    copy(positionWords, g_big5.positions, 8);
}

void ResetBig5Tables() { g_big5 = kBig5BuiltIn; }

void SetNotationCodePage(int codePage) { g_codePage = codePage; }
int NotationCodePage() { return g_codePage; }

// Each argument holds two glyphs as four text bytes loaded low byte first, so the first glyph is
// in the low half and its lead byte is the lowest. glyphAt swaps the bytes into the lead << 8 |
// trail form of the tables.
WxfCode ChineseToWxf(std::uint32_t glyphs12, std::uint32_t glyphs34)
{
    auto glyphAt = [](std::uint32_t v, int half) {
        const std::uint32_t h = v >> (16 * half);
        return static_cast<Glyph>((h & 0xFF) << 8 | ((h >> 8) & 0xFF));
    };
    const Glyph g1 = glyphAt(glyphs12, 0), g2 = glyphAt(glyphs12, 1);
    const Glyph g3 = glyphAt(glyphs34, 0), g4 = glyphAt(glyphs34, 1);
    const int p = PositionIndex(g1);
    // Chinese text puts a position word before the piece, as in 前炮, whereas the code puts the
    // piece first: "C+". With p == 8 the first glyph is the piece itself and the second its file
    // digit.
    const int kind = PieceKindOfGlyph(p == 8 ? g1 : g2);
    const unsigned char b0 = static_cast<unsigned char>(PieceKindLetters[kind]);
    const unsigned char b1 = p == 8 ? static_cast<unsigned char>('1' + DigitIndex(g2))
                                    : static_cast<unsigned char>("abcde+.-"[p]);
    const unsigned char b2 = static_cast<unsigned char>("+.- "[DirectionIndex(g3)]);
    // An unknown digit gives index 9 and so the character ':'. WxfToMove finds no file or target
    // for it, which makes the move fail there and not here.
    const unsigned char b3 = static_cast<unsigned char>('1' + DigitIndex(g4));
    return Pack(b0, b1, b2, b3);
}

// Reads exactly eight bytes, whether or not a terminator follows.
WxfCode ChineseToWxf(const char* s)
{
    std::uint32_t v[2] = {};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 4; ++i)
            v[half] |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[4 * half + i])) << (8 * i);
    return ChineseToWxf(v[0], v[1]);
}

std::string WxfToChinese(WxfCode code, int side)
{
    const GlyphTables& t = Selected();
    const Glyph blank = BlankOf(t);
    side = side == 1 ? 1 : 0;
    const unsigned char b0 = Byte(code, 0), b1 = Byte(code, 1), b2 = Byte(code, 2), b3 = Byte(code, 3);
    // A character that names no piece has kind 7 and lands on the blank slot, so the text keeps
    // its four glyphs.
    auto piece = [&](unsigned char c) { return t.pieces[KindOfChar(c) + 8 * side]; };
    auto digit = [&](unsigned char c) { return c >= '1' && c <= '9' ? t.digits[c - '1' + 10 * side] : blank; };
    Glyph g1, g2;
    // Also accepts codes with the mark in front, such as "+C"; both orders give the same two
    // glyphs.
    if (b0 == '+' || b0 == '.' || b0 == '=' || b0 == '-') {
        g1 = t.positions[b0 == '+' ? 5 : b0 == '-' ? 7 : 6];
        g2 = piece(b1);
    } else {
        const int p = MarkIndex(b1);
        if (p == 8) {
            g1 = piece(b0);
            g2 = digit(b1);
        } else {
            g1 = t.positions[p];
            g2 = piece(b0);
        }
    }
    const Glyph g3 = b2 == '+' ? t.directions[0] : (b2 == '.' || b2 == '=') ? t.directions[1]
                                                  : b2 == '-'                 ? t.directions[2]
                                                                              : blank;
    const Glyph g4 = digit(b3);
    std::string out;
    out.reserve(8);
    for (Glyph g : {g1, g2, g3, g4}) AppendGlyph(out, g);
    return out;
}

// Here pos must be the position before the move, with the mover as pos.side. Red's h2e2 with a
// cannon goes from file 1 to file 4 on one rank and gives "C2.5"; the knight move h0g2 gives
// "N2+3".
WxfCode MoveToWxf(CompactMove move, const CCompactPosition& pos)
{
    const int s = CompactSrc(move), d = CompactDst(move);
    if (s == 0 || d == 0 || pos.squares[s] == 0) return kNoWxfCode;
    const int piece = pos.squares[s];
    const int k = PieceKindTable[piece];
    if (k > 6) return kNoWxfCode;
    const int side = pos.side == 1 ? 1 : 0;
    const Rel rs = Relative(s, side), rd = Relative(d, side);
    const unsigned char b0 = static_cast<unsigned char>(PieceKindLetters[k]);
    unsigned char b1 = static_cast<unsigned char>('1' + rs.file);
    // Only knights, rooks, cannons and pawns get marks; the king is alone and advisors and bishops
    // are settled by direction.
    if (k >= 3) {
        int list[16];
        const int n = SharedFileList(pos, k, side, list);
        const int i = static_cast<int>(std::find(list, list + n, piece) - list);
        if (i < n) {
            // Two sharing pieces are front and rear, three are front, middle and rear, and from
            // four on letters count through the list, so the third of five pawns is 'c'.
            if (n == 2) b1 = i == 0 ? '+' : '-';
            else if (n == 3) b1 = static_cast<unsigned char>("+.-"[i]);
            else b1 = static_cast<unsigned char>('a' + i);
        }
    }
    unsigned char b2, b3;
    // These kinds change file on each move, so the last character is the target file. For the
    // others, a forward or backward move gives the number of ranks travelled instead.
    if (k >= 1 && k <= 3) {
        b2 = rd.rank <= rs.rank ? '+' : '-';
        b3 = static_cast<unsigned char>('1' + rd.file);
    } else if (rd.rank == rs.rank) {
        b2 = '.';
        b3 = static_cast<unsigned char>('1' + rd.file);
    } else {
        b2 = rd.rank < rs.rank ? '+' : '-';
        b3 = static_cast<unsigned char>('0' + std::abs(rd.rank - rs.rank));
    }
    return Pack(b0, b1, b2, b3);
}

// Returns 0 when the code names no piece in pos or the target is off the board. A nonzero result
// has not been tested against the movement rules.
CompactMove WxfToMove(WxfCode code, const CCompactPosition& pos)
{
    const int side = pos.side == 1 ? 1 : 0;
    unsigned char b0 = Byte(code, 0);
    const unsigned char b1 = Byte(code, 1), b2 = Byte(code, 2), b3 = Byte(code, 3);
    // Alternative spellings are brought to 'A' and 'B' first, because the table lookup compares
    // the whole code.
    if (b0 == '2' || b0 == 'a') b0 = 'A';
    if (b0 == '3' || b0 == 'E' || b0 == 'b' || b0 == 'e') b0 = 'B';

    if (b0 == 'A' || b0 == 'B') {
        const WxfCode normal = Pack(b0, b1, b2, b3);
        for (const FixedCode& f : kFixedCodes) {
            if (MakeWxfCode(f.code) != normal) continue;
            const int src = FixedSquare(f.move, side), dst = FixedSquare(f.move + 2, side);
            // The code names an advisor or a bishop: another piece on its square does not answer it.
            const int piece = pos.squares[src];
            if (ColourOf(piece) != side || PieceKindTable[piece] != (b0 == 'A' ? 1 : 2)) return 0;
            return MakeCompactMove(src, dst);
        }
        return 0;
    }

    int kind, p;
    if (b0 == '+' || b0 == '.' || b0 == '=' || b0 == '-') {
        kind = KindOfChar(b1);
        p = b0 == '+' ? 5 : b0 == '-' ? 7 : 6;
    } else {
        kind = KindOfChar(b0);
        p = MarkIndex(b1);
    }

    int src = 0;
    if (p == 8) {
        if (kind == 0) {
            // Each side's first piece number is its king, so the code's file digit is not
            // consulted.
            src = pos.pieceSquare[16 + 16 * side];
        } else if (kind >= 3 && kind <= 6) {
            const int base = 16 + 16 * side;
            for (int q = base; q < base + 16; ++q) {
                const int sq = pos.pieceSquare[q];
                // If two such pieces stand on the file, a plain digit cannot tell them apart and
                // the lower piece number is taken.
                if (sq && PieceKindTable[q] == kind && OnBoard(sq) && Relative(sq, side).file == b1 - '1') {
                    src = sq;
                    break;
                }
            }
        }
    } else if (kind >= 3 && kind <= 6) {
        int list[16];
        const int n = SharedFileList(pos, kind, side, list);
        // The rear piece has index 1 in a list of two but index 2 in a list of three, hence the
        // special case. Letters are indexes already, and '+' and '.' become 0 and 1.
        const int idx = (n == 2 && p == 7) ? 1 : p < 5 ? p : p - 5;
        if (idx < n) src = pos.pieceSquare[list[idx]];
    }
    if (src == 0 || !OnBoard(src)) return 0;

    const Rel r = Relative(src, side);
    // 9 marks a bad digit: as a target file it exceeds 8, and as a distance it means ten ranks, so
    // the range check below rejects it.
    const int n = (b3 >= '1' && b3 <= '9') ? b3 - '1' : 9;
    Rel to = r;
    if (kind == 3) {
        to.file = n;
        const int df = std::abs(n - r.file);
        // A knight moves two ranks when it shifts one file and one rank when it shifts two, so the
        // rank change is 3 - df. For "N2+3" from file 1, rank 9: df = 1 and the new rank is 9 + 1
        // - 3 = 7.
        if (b2 == '+') to.rank = r.rank + df - 3;
        else if (b2 == '-') to.rank = r.rank - df + 3;
    } else if (b2 == '+') {
        to.rank = r.rank - n - 1;
    } else if (b2 == '.' || b2 == '=') {
        to.file = n;
    } else if (b2 == '-') {
        to.rank = r.rank + n + 1;
    }
    if (to.file < 0 || to.file > 8 || to.rank < 0 || to.rank > 9) return 0;
    return MakeCompactMove(FromRelative(r, side), FromRelative(to, side));
}

std::string MoveToLongNotation(CompactMove move, const CCompactPosition& pos)
{
    const int s = CompactSrc(move), d = CompactDst(move);
    // Move 0, which WxfToMove returns on failure, also ends here, so callers can take an empty
    // string as "no move".
    if (s == 0 || d == 0 || pos.squares[s] == 0 || !OnBoard(s) || !OnBoard(d)) return {};
    const int k = PieceKindTable[pos.squares[s]];
    std::string out(6, ' ');
    out[0] = PieceKindLetters[k];
    out[1] = static_cast<char>('a' + (s & 15) - 3);
    out[2] = static_cast<char>('0' + 12 - (s >> 4));
    out[3] = pos.squares[d] ? 'x' : '-';
    out[4] = static_cast<char>('a' + (d & 15) - 3);
    out[5] = static_cast<char>('0' + 12 - (d >> 4));
    return out;
}

namespace {

template <typename T>
std::string MoveListToTextImpl(const CBoardState& board, const T* moves, int count, std::vector<std::string>* texts,
                               bool forceChinese)
{
    std::string result;
    if (count <= 0 || !moves) return result;
    // Without a Chinese code page the position is not needed, so it is neither loaded nor played
    // forward.
    const bool chinese = forceChinese || g_codePage == 936 || g_codePage == 950;
    CCompactPosition pos;
    if (chinese) LoadFenCompact(pos, BoardToFen(board).c_str());
    result.reserve(static_cast<std::size_t>(count) * 9);
    for (int i = 0; i < count; ++i) {
        // Only the low 16 bits of an entry are the move; higher bits in the 32-bit lists are
        // ignored.
        const MoveCode m = static_cast<MoveCode>(moves[i] & 0xFFFF);
        std::string text;
        if (chinese) {
            const CompactMove cm = MoveCodeToCompact(m);
            // The text must be made before the move is played, as marks, file digits and glyph
            // colour all depend on the position in front of the move.
            text = WxfToChinese(MoveToWxf(cm, pos), pos.side);
            PlayMoveOnPosition(pos, cm);
        } else {
            text = MoveToIccs(m);
            for (char& c : text)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // Turns "H2E2" into "H2-E2".
            text.insert(2, 1, '-');
        }
        if (!result.empty()) result += ' ';
        result += text;
        // Texts are appended to what the vector already holds. The move comes last because result
        // still needed the string above.
        if (texts) texts->push_back(std::move(text));
    }
    return result;
}

} // namespace

std::string MoveListToText(const CBoardState& board, const std::uint32_t* moves, int count,
                           std::vector<std::string>* texts, bool forceChinese)
{
    return MoveListToTextImpl(board, moves, count, texts, forceChinese);
}

std::string MoveListToText(const CBoardState& board, const MoveCode* moves, int count, std::vector<std::string>* texts,
                           bool forceChinese)
{
    return MoveListToTextImpl(board, moves, count, texts, forceChinese);
}

// Converts move after move and stops at the first token that cannot be read, returning the moves
// up to there. A null text, or one of maxText bytes or more, gives an empty result; maxText 0
// means no limit.
std::string ChineseMovesToIccs(const char* fen, const char* text, const ChineseMovesOptions& opt)
{
    std::string result;
    if (!text) return result;
    const std::size_t len = std::strlen(text);
    if (opt.maxText > 0 && len >= opt.maxText) return result;

    // ASCII digits read as full-width ones, so that "炮2平5" reads like 炮２平５.
    std::string work;
    work.reserve(len + len / 2 + 1);
    for (std::size_t i = 0; i < len; ++i) {
        const char c = text[i];
        // Trail bytes of GBK and Big5 start at 0x40, above the ASCII digits, so this bytewise
        // replacement cannot split a glyph.
        if (c >= '1' && c <= '9') {
            work += '\xA3';
            work += static_cast<char>(0xB1 + (c - '1'));
        } else {
            work += c;
        }
    }
    while (!work.empty() && (work.back() == ' ' || work.back() == '\t' || work.back() == '\r' ||
                             work.back() == '\n' || work.back() == '\v' || work.back() == '\f'))
        work.pop_back();
    // The closing space lets the last move end in the same branch as the others.
    work += ' ';

    CCompactPosition pos;
    LoadFenCompact(pos, fen ? fen : "");
    std::size_t tokenStart = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (work[i] != ' ') {
            if (i + 1 - tokenStart >= 1024) break; // a token reaching 1024 bytes ends the line
            continue;
        }
        // Two spaces in a row make an empty token and so end the reading too. Past this test the
        // token has the eight bytes that ChineseToWxf reads.
        if (i - tokenStart != 8) break; // four glyphs, or the line ends here
        const CompactMove move = WxfToMove(ChineseToWxf(work.data() + tokenStart), pos);
        const std::string lng = MoveToLongNotation(move, pos);
        if (lng.size() != 6) break;
        if (!result.empty()) result += ' ';
        // Picks the squares out of a form like "Ch2-e2", leaving out the piece letter and the '-'
        // or 'x', to give "h2e2".
        result += lng[1];
        result += lng[2];
        result += lng[4];
        result += lng[5];
        // The next token's marks and side refer to the position after this move.
        PlayMoveOnPosition(pos, move);
        tokenStart = i + 1;
    }
    return result;
}
