/*
 * Fills a game header with default names, titles and today's date, and writes it out as PGN tag
 * lines. The defaults come from one process-wide provider, or from the built-in one while none is
 * set; the CGameHeader constructor goes through it too, so a provider has to be set before the
 * headers that should use it are made. FormatPgnHeader only reads the header and cleans the values
 * as it writes them.
 */
#include "game_header.h"

#include <cstdio>
#include <utility>

namespace {

// "紅方" and "黑方" in GBK.
const char kRedTitleGbk[] = "\xBC\x74\xB7\xBD";
const char kBlackTitleGbk[] = "\xBA\xDA\xB7\xBD";

// The pointer is a local static so that it exists on first use, even when a header with static
// storage is constructed before this file's own statics. It is returned by reference because
// SetGameHeaderDefaults assigns through it.
std::shared_ptr<const IGameHeaderDefaults>& CurrentProvider()
{
    static std::shared_ptr<const IGameHeaderDefaults> provider;
    return provider;
}

std::string FormatDate(std::time_t t)
{
    std::tm tm{};
    // A time that cannot be converted gives an empty date, not a failure.
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return std::string(buf, n);
}

} // namespace

// A null def becomes an empty string, since a std::string must not be built from a null pointer.
std::string IGameHeaderDefaults::ProfileName(const char*, const char* def) const { return def ? def : ""; }

std::string IGameHeaderDefaults::TitleString(int id) const
{
    if (id == kRedTitleStringId) return kRedTitleGbk;
    if (id == kBlackTitleStringId) return kBlackTitleGbk;
    return {};
}

std::time_t IGameHeaderDefaults::Now() const { return std::time(nullptr); }

const IGameHeaderDefaults& BuiltInGameHeaderDefaults()
{
    static const IGameHeaderDefaults builtIn;
    return builtIn;
}

void SetGameHeaderDefaults(std::shared_ptr<const IGameHeaderDefaults> provider)
{
    CurrentProvider() = std::move(provider);
}

// The reference returned holds no share of the provider, so it must not be kept across a call of
// SetGameHeaderDefaults.
const IGameHeaderDefaults& GameHeaderDefaults()
{
    const auto& p = CurrentProvider();
    return p ? *p : BuiltInGameHeaderDefaults();
}

CGameHeader::CGameHeader() { ResetGameHeader(*this); }

void ResetGameHeader(CGameHeader& header) { ResetGameHeader(header, GameHeaderDefaults()); }

void ResetGameHeader(CGameHeader& h, const IGameHeaderDefaults& d)
{
    h.Event.clear();
    h.Site.clear();
    h.Round.clear();
    h.Date = FormatDate(d.Now());
    const std::string redTitle = d.TitleString(kRedTitleStringId);
    const std::string blackTitle = d.TitleString(kBlackTitleStringId);
    h.Red = d.ProfileName("RED", "RED");
    // The title steps in only for an empty name, not for a missing key: the built-in provider
    // answers "RED", which stays. When the title is empty as well, the name stays empty.
    if (h.Red.empty()) h.Red = redTitle;
    h.RedTitle = redTitle;
    h.BlackTitle = blackTitle;
    h.Black = d.ProfileName("BLACK", "BLACK");
    if (h.Black.empty()) h.Black = blackTitle;
    h.Result.clear();
    h.TimeControl.clear();
}

void SetHeaderText(CGameHeader& header, const std::string& text) { header.gameText = text; }

namespace {

// A tag value as written: a '"' would cut the value and is written as '\'',
// a line end would drop the tag and is written as a blank. Double-byte
// characters are kept whole.
void AppendTagValue(std::string& out, const std::string& v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < v.size()) {
            const unsigned char t = static_cast<unsigned char>(v[i + 1]);
            // A quote or line end is below 0x40 and so never counts as a second byte. In C5 22 the
            // C5 is copied alone and the 22 is then still turned into '\''.
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                out += v[i];
                out += v[++i];
                continue;
            }
        }
        out += c == '"' ? '\'' : (c == '\r' || c == '\n') ? ' ' : v[i];
    }
}

} // namespace

std::string FormatPgnHeader(const CGameHeader& h, const std::string& fen)
{
    static const char* const kNames[11] = {"Fen",   "Event", "Site",       "Date",   "Round",      "Red",
                                           "RedTitle", "Black", "BlackTitle", "Result", "TimeControl"};
    // Runs parallel to kNames, so a new tag needs an entry at the same index in both arrays and a
    // higher count in the loop.
    const std::string* const values[11] = {&fen,  &h.Event, &h.Site,       &h.Date,   &h.Round,      &h.Red,
                                           &h.RedTitle, &h.Black, &h.BlackTitle, &h.Result, &h.TimeControl};
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out += '[';
        out += kNames[i];
        out += " \"";
        AppendTagValue(out, *values[i]);
        out += "\"]\r\n";
    }
    return out;
}

PgnReadOptions PgnReadOptions::GameFile()
{
    PgnReadOptions o;
    o.startFenDefault = true;
    return o;
}

PgnReadOptions PgnReadOptions::BookBuilder()
{
    PgnReadOptions o;
    o.startFenDefault = true;
    o.keepWholeFen = true;
    o.alwaysSucceed = true;
    o.chineseMaxText = 10240;
    return o;
}
