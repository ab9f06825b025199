#include "codepage.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <mutex>

int CodePageFromLocale(const std::string& locale)
{
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c == '-') c = '_';
    }
    if (name == "zh_cn" || name == "zh_sg") return CP_GBK;
    if (name == "zh_tw" || name == "zh_hk" || name == "zh_mo") return CP_BIG5;
    return CP_DEFAULT;
}

int SystemAnsiCodePage()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return CodePageFromLocale(v);
    }
    return CP_DEFAULT;
}

const char* CodePageName(int cp)
{
    switch (cp) {
    case CP_BIG5: return "CP950";
    case CP_UTF8: return "UTF-8";
    default: return "CP936";
    }
}

std::string ConvertCodePage(const std::string& text, int fromCp, int toCp)
{
    if (text.empty()) return text;
    const char* from = CodePageName(fromCp);
    const char* to = CodePageName(toCp);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    out.reserve(text.size() * 2 + 8);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ) {
            // Either a byte the source does not know, or a character the target
            // lacks: find out which by converting the one character to UTF-8.
            out += '?';
            size_t skip = 1;
            iconv_t probe = iconv_open("UTF-8", from);
            if (probe != reinterpret_cast<iconv_t>(-1)) {
                for (size_t len = 1; len <= 4 && len <= inLeft; ++len) {
                    char* pi = in;
                    size_t pl = len;
                    char pb[16];
                    char* po = pb;
                    size_t pol = sizeof pb;
                    iconv(probe, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(probe, &pi, &pl, &po, &pol) != static_cast<size_t>(-1) && pl == 0) {
                        skip = len;
                        break;
                    }
                }
                iconv_close(probe);
            }
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        // EINVAL: an incomplete character at the end.
        out += '?';
        break;
    }
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    iconv_close(cd);
    return out;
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
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

std::string GbkToBig5(const std::string& gbk)
{
    if (gbk.empty()) return gbk;
    return ToCodePage(ToTraditionalChinese(FromCodePage(gbk, CP_GBK)), CP_BIG5);
}
