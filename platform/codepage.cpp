/*
 * Picks a code page from the user's locale and converts 8-bit text to and from Qt text, with UTF-8
 * as the step between ConvertCodePage and QString. Traditional Chinese output goes from GBK to Qt
 * text, through ICU's transliterator, and then to Big5. The transliterator is the only state kept
 * between calls, and a mutex guards it.
 */
#include "codepage.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <mutex>

int CodePageFromLocale(const std::string& locale)
{
    // "zh_TW.UTF-8" is cut to "zh_TW" and lowered to "zh_tw", which gives Big5; "zh-CN" matches as
    // well, since "-" becomes "_".
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c == '-') c = '_';
    }
    if (name == "zh_cn" || name == "zh_sg") return CP_GBK;
    if (name == "zh_tw" || name == "zh_hk" || name == "zh_mo") return CP_BIG5;
    return CP_DEFAULT;
}

int LocaleCodePage()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable with a value decides, even when it names no Chinese locale: LC_ALL=C
        // hides LANG=zh_CN.
        if (v && *v) return CodePageFromLocale(v);
    }
    return CP_DEFAULT;
}

QString FromCodePage(const std::string& bytes, int cp)
{
    if (cp == CP_UTF8) return QString::fromStdString(bytes);
    return QString::fromStdString(ConvertCodePage(bytes, cp, CP_UTF8));
}

QString FromCodePage(const QByteArray& bytes, int cp) { return FromCodePage(bytes.toStdString(), cp); }

std::string ToCodePage(const QString& text, int cp)
{
    std::string utf8 = text.toStdString();
    if (cp == CP_UTF8) return utf8;
    return ConvertCodePage(utf8, CP_UTF8, cp);
}

QString ToTraditionalChinese(const QString& text)
{
    if (text.isEmpty()) return text;
    // One transliterator for the process; it is not safe for two threads at
    // once, so calls take turns.
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> simplifiedToTraditional;
    static bool tried = false;
    std::lock_guard<std::mutex> guard(lock);
    // Creation is tried once. If ICU lacks the transliterator, each call returns its text
    // unchanged.
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        simplifiedToTraditional.reset(
            icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) simplifiedToTraditional.reset();
    }
    if (!simplifiedToTraditional) return text;
    icu::UnicodeString s(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    simplifiedToTraditional->transliterate(s);
    // The length is taken from the result, since a transliteration may change it.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

std::string GbkToBig5(const std::string& gbk)
{
    if (gbk.empty()) return gbk;
    return ToCodePage(ToTraditionalChinese(FromCodePage(gbk, CP_GBK)), CP_BIG5);
}
