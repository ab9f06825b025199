// Code pages: the program's 8-bit texts are GBK (936) or, for the move
// notation on Traditional Chinese systems, Big5 (950). Qt shows UTF-8/UTF-16.
// The byte conversions are the core's (code_page.h); here are the locale's
// code page and the conversions to and from Qt text.
#pragma once

#include "code_page.h" // the code pages and the byte conversions

#include <QByteArray>
#include <QString>

#include <string>

// The code page a locale name stands for: zh_CN and zh_SG 936; zh_TW, zh_HK
// and zh_MO 950; anything else 0. Encoding and modifier parts are ignored.
int CodePageFromLocale(const std::string& locale);

// The code page of the user's locale: the locale in LC_ALL, else LC_CTYPE,
// else LANG (the first that is set and not empty), by CodePageFromLocale.
int LocaleCodePage();

// 8-bit program text <-> Qt text.
QString FromCodePage(const std::string& bytes, int cp = CP_GBK);
QString FromCodePage(const QByteArray& bytes, int cp = CP_GBK);
std::string ToCodePage(const QString& text, int cp = CP_GBK);

// Simplified Chinese characters mapped to their traditional forms (ICU's
// "Simplified-Traditional" transliteration); other characters are kept.
QString ToTraditionalChinese(const QString& text);

// A GBK text as Big5 (code page 950) for display on a Traditional Chinese
// system: its simplified characters made traditional first, then every
// character that Big5 still lacks shown as "?".
std::string GbkToBig5(const std::string& gbk);

// GBK <-> Big5 for the same characters (simplified forms that Big5 lacks
// come out as "?").
inline std::string GbkToBig5Bytes(const std::string& s) { return ConvertCodePage(s, CP_GBK, CP_BIG5); }
inline std::string Big5ToGbkBytes(const std::string& s) { return ConvertCodePage(s, CP_BIG5, CP_GBK); }
