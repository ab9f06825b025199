// Move notation: Chinese move texts (four double-byte glyphs such as 炮二平五
// in GBK or Big5 bytes), the four-character WXF-style code ("C2.5") between
// them and the moves, the long form ("Ch2-e2"), and whole lines of moves in
// the language's notation.
#pragma once

#include "board.h"
#include "compact_position.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Four single-byte characters b0..b3 packed with b0 in the low byte.
using WxfCode = std::uint32_t;
constexpr WxfCode kNoWxfCode = 0x20202020; // four blanks: no move

WxfCode MakeWxfCode(const char* fourChars); // reads exactly four bytes
std::string WxfToString(WxfCode code);      // the four characters

// The glyph set the writers use: 0 GBK (the default), 1 Big5. Readers accept
// both sets whatever the choice. Set once at start.
void SelectNotationTables(int flag);
int SelectedNotationTables();

// Refills the start of the Big5 tables from the language's strings, in the
// order of their ids 22471..22476: numerals, directions, red pieces, black
// pieces, position words, full-width digits (raw Big5 bytes, no terminator).
// At most 9, 3, 7, 7, 8 and 9 whole glyphs are taken; the rest of each table
// keeps its glyphs. ResetBig5Tables restores the built-in glyphs.
void RefillBig5Tables(const std::string& numerals, const std::string& directions, const std::string& redPieces,
                      const std::string& blackPieces, const std::string& positionWords,
                      const std::string& fullWidthDigits);
void ResetBig5Tables();

// The language code page chosen at start (936, 950 or 0): MoveListToText
// writes Chinese on 936 and 950, coordinates otherwise. Default 936.
void SetNotationCodePage(int codePage);
int NotationCodePage();

// Glyphs 1 and 2 in one value (glyph 1 in the low half, each glyph's bytes in
// text order from the low byte up), glyphs 3 and 4 likewise: the first and
// the last four bytes of an 8-byte move text read as little-endian integers.
WxfCode ChineseToWxf(std::uint32_t glyphs12, std::uint32_t glyphs34);
WxfCode ChineseToWxf(const char* eightBytes);
// Four glyphs (8 bytes) of the selected set; unknown parts are ideographic spaces.
std::string WxfToChinese(WxfCode code, int side);

// The move of the side to move that the code names; 0 when no piece fits.
CompactMove WxfToMove(WxfCode code, const CCompactPosition& pos);
// The code of a move for the side to move; kNoWxfCode when the source is empty.
WxfCode MoveToWxf(CompactMove move, const CCompactPosition& pos);
// "Ch2-e2" / "Rh0xh9"; empty when the move has no piece or leaves the board.
std::string MoveToLongNotation(CompactMove move, const CCompactPosition& pos);

// The moves played in turn from board, separated by single blanks: Chinese
// (selected set) when forceChinese is set or the code page is 936 or 950,
// else coordinates "H2-E2". When texts is given, each move's text is appended
// to it as one element.
std::string MoveListToText(const CBoardState& board, const std::uint32_t* moves, int count,
                           std::vector<std::string>* texts = nullptr, bool forceChinese = false);
std::string MoveListToText(const CBoardState& board, const MoveCode* moves, int count,
                           std::vector<std::string>* texts = nullptr, bool forceChinese = false);

struct ChineseMovesOptions {
    // 0: any length; else a text of maxText bytes or more gives no moves (book builder: 10240).
    std::size_t maxText = 0;
};

// ICCS moves (lowercase, single blanks) of a line of Chinese move texts
// separated by blanks, played from fen (bare FEN; only a lowercase 'b' side
// letter means black). Stops at the first text it cannot convert and returns
// what it converted; the moves are not checked against the rules.
std::string ChineseMovesToIccs(const char* fen, const char* text, const ChineseMovesOptions& opt = {});
