// The clipboard carries the program's 8-bit text (GBK, or Big5 move
// notation on Traditional Chinese systems); on the desktop it is UTF-8 text,
// converted on the way in and out.
#pragma once

#include <cstddef>
#include <string>

// Puts bytes of code page cp (936 or 950) on the clipboard as text.
void SetClipboardBytes(const std::string& bytes, int cp = 936);
// The clipboard's text in code page cp, up to a zero byte: UTF-8 text
// converted, other bytes as they are (they are the program's own 8-bit
// text, read as a game file's bytes are); empty when it holds no text, or
// when the text is longer than maxBytes (0: no bound) in that code page.
// GBK or Big5 offered as "text/plain;charset=utf-8" or "text/plain" stays
// the program's text; on X11, Qt reads UTF8_STRING as UTF-8 (bytes that are
// not become U+FFFD) and STRING as Latin-1 (see Latin1TextBytes).
std::string GetClipboardBytes(int cp = 936, std::size_t maxBytes = 0);
bool ClipboardHasText();
// The bytes of UTF-8 text whose characters are all Latin-1 (U+0000 to
// U+00FF), some beyond ASCII: the bytes a program offered as Latin-1 (X11's
// STRING), which may be the program's 8-bit text called so. False for other
// text.
bool Latin1TextBytes(const std::string& utf8, std::string& bytes);
// Whether clipboard text (as GetClipboardBytes gives it) holds characters
// that could not be read: in UTF-8 text the replacement character a
// decoder leaves for bytes it could not read; in other text, bytes that are
// neither GBK nor Big5.
bool HasUnreadableText(const std::string& bytes);
