// Code pages of the program's 8-bit texts: GBK (936) and, for the move
// notation on Traditional Chinese systems, Big5 (950); UTF-8 is what other
// programs and the screen use. The conversions go through the C library's
// iconv, so the core needs nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum : int {
    CP_DEFAULT = 0,   // not a Chinese system
    CP_GBK = 936,
    CP_BIG5 = 950,
    CP_UTF8 = 65001,
};

// iconv's name for a code page ("CP936", "CP950", "UTF-8"); 0 means GBK,
// the program's own 8-bit text.
const char* CodePageName(int cp);

// Converts bytes between code pages. Characters the target lacks become "?";
// bytes that are not valid in the source become "?" too (one per bad byte).
std::string ConvertCodePage(const std::string& text, int fromCp, int toCp);

// The same conversion that gives up instead: false (out unspecified) when a
// character is missing from the target or a byte is not valid in the source.
bool ConvertCodePageExactly(const std::string& text, int fromCp, int toCp, std::string& out);

// True when the bytes are well-formed UTF-8 (plain ASCII and the empty text
// too).
bool IsUtf8Text(std::string_view text);

// The first bytes of a GBK text, at most maxBytes of them, never ending
// inside a double-byte character (a lead byte 0x81..0xFE takes the next byte
// with it).
std::string CutGbkText(const std::string& text, std::size_t maxBytes);
