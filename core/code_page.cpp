#include "code_page.h"

#include <cerrno>
#include <iconv.h>

#include <memory>

namespace {

// An open conversion, closed with its scope.
class CIconv {
public:
    CIconv(int fromCp, int toCp) : m_cd(iconv_open(CodePageName(toCp), CodePageName(fromCp))) {}
    ~CIconv()
    {
        if (Ok()) iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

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
    // The input goes in steps of a few hundred bytes: at a character the
    // target lacks, iconv may work through all the input it was given again,
    // which over a long text full of such characters takes seconds.
    constexpr size_t kStep = 256;
    std::unique_ptr<CIconv> probe;
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t step = inLeft < kStep ? inLeft : kStep;
        size_t stepLeft = step;
        size_t r = iconv(cd, &in, &stepLeft, &o, &oLeft);
        inLeft -= step - stepLeft;
        out.append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A character cut at the end of a step: the next step starts with it.
        if (errno == EINVAL && stepLeft < inLeft) continue;
        if (errno == EILSEQ) {
            // Either a byte the source does not know, or a character the target
            // lacks: find out which by converting the one character to UTF-8.
            // The probe is opened once, at the first such character.
            out += '?';
            size_t skip = 1;
            if (!probe) probe = std::make_unique<CIconv>(fromCp, CP_UTF8);
            if (probe->Ok()) {
                for (size_t len = 1; len <= 4 && len <= inLeft; ++len) {
                    char* pi = in;
                    size_t pl = len;
                    char pb[16];
                    char* po = pb;
                    size_t pol = sizeof pb;
                    iconv(probe->Get(), nullptr, nullptr, nullptr, nullptr);
                    if (iconv(probe->Get(), &pi, &pl, &po, &pol) != static_cast<size_t>(-1) && pl == 0) {
                        skip = len;
                        break;
                    }
                }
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

bool ConvertCodePageExactly(const std::string& text, int fromCp, int toCp, std::string& out)
{
    out.clear();
    if (text.empty()) return true;
    CIconv cd(fromCp, toCp);
    if (!cd.Ok()) return false;
    out.reserve(text.size() * 2 + 8);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[1024];
    for (;;) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        // A last call without input flushes the conversion's state.
        const size_t r = inLeft > 0 ? iconv(cd.Get(), &in, &inLeft, &o, &oLeft)
                                    : iconv(cd.Get(), nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            return false; // EILSEQ: missing or invalid; EINVAL: cut at the end
        }
        // iconv counts characters it replaced on its own as irreversible.
        if (r > 0) return false;
        if (inLeft == 0 && o == buf) return true;
    }
}

std::string CutGbkText(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    std::size_t keep = 0;
    while (keep < text.size()) {
        const auto c = static_cast<unsigned char>(text[keep]);
        const std::size_t width = (c >= 0x81 && c <= 0xFE && keep + 1 < text.size()) ? 2 : 1;
        if (keep + width > maxBytes) break;
        keep += width;
    }
    return text.substr(0, keep);
}

bool IsUtf8Text(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c >= 0xE0 && c <= 0xEF) more = 2;
        else if (c >= 0xF0 && c <= 0xF4) more = 3;
        else return false;
        if (i + static_cast<std::size_t>(more) >= n) return false;
        for (int k = 1; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}
