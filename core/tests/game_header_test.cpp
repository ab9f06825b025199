/*
 * Checks how a game header is filled with defaults and printed as PGN tag lines. The player names,
 * titles and date come from an IGameHeaderDefaults, either passed to ResetGameHeader or installed
 * for the whole process and used by the CGameHeader constructor. FakeDefaults replaces the profile
 * and the clock, so names and dates can be compared exactly.
 */
#include "board.h"
#include "game_header.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

// A profile with optional SAVEINFO keys and a fixed clock.
class FakeDefaults : public IGameHeaderDefaults {
public:
    std::map<std::string, std::string> keys;
    std::time_t now = 0;
    std::string ProfileName(const char* key, const char* def) const override
    {
        // A key that is present but empty returns the empty string, not def. The name tests depend
        // on this difference.
        auto it = keys.find(key);
        return it == keys.end() ? def : it->second;
    }
    std::time_t Now() const override { return now; }
};

std::time_t LocalTime(int y, int m, int d)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Noon is half a day from either midnight, so a daylight-saving shift cannot move the date.
    // The -1 lets mktime work out whether such a shift applies.
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The titles are spelled as GBK bytes, so they do not depend on the encoding of the source file.
const std::string kRedTitle = "\xBC\x74\xB7\xBD";   // 紅方
const std::string kBlackTitle = "\xBA\xDA\xB7\xBD"; // 黑方

TEST(GameHeaderReset, NamesFollowTheProfileKeys)
{
    struct Case {
        // A missing key and an empty one give different names: without a value the name falls back
        // to "RED" or "BLACK", while an empty value takes the side's title.
        std::optional<std::string> red, black;
        std::string wantRed, wantBlack;
    } cases[] = {
        {"x", "y", "x", "y"},
        {"", "", kRedTitle, kBlackTitle},
        {std::nullopt, std::nullopt, "RED", "BLACK"},
        {"\xD5\xC5\xC8\xFD", std::nullopt, "\xD5\xC5\xC8\xFD", "BLACK"},
    };
    for (const Case& c : cases) {
        FakeDefaults d;
        if (c.red) d.keys["RED"] = *c.red;
        if (c.black) d.keys["BLACK"] = *c.black;
        d.now = LocalTime(2009, 2, 3);
        CGameHeader h;
        // Old values are put in first, to show that the reset empties these five fields but leaves
        // spare and gameText alone.
        h.Event = h.Site = h.Round = h.Result = h.TimeControl = "old";
        h.spare = "spare";
        h.gameText = "text";
        ResetGameHeader(h, d);
        EXPECT_EQ(h.Red, c.wantRed);
        EXPECT_EQ(h.Black, c.wantBlack);
        EXPECT_EQ(h.RedTitle, kRedTitle);
        EXPECT_EQ(h.BlackTitle, kBlackTitle);
        EXPECT_EQ(h.Date, "2009-02-03");
        EXPECT_EQ(h.Event, "");
        EXPECT_EQ(h.Site, "");
        EXPECT_EQ(h.Round, "");
        EXPECT_EQ(h.Result, "");
        EXPECT_EQ(h.TimeControl, "");
        EXPECT_EQ(h.spare, "spare");
        EXPECT_EQ(h.gameText, "text");
    }
}

TEST(GameHeaderReset, ConstructorUsesTheProcessProvider)
{
    auto d = std::make_shared<FakeDefaults>();
    d->keys["RED"] = "r";
    d->keys["BLACK"] = "b";
    d->now = LocalTime(2020, 12, 31);
    SetGameHeaderDefaults(d);
    CGameHeader h;
    // The provider is shared by the whole process, so it is taken out again before the next header
    // is built; that one must show the built-in names.
    SetGameHeaderDefaults(nullptr);
    EXPECT_EQ(h.Red, "r");
    EXPECT_EQ(h.Black, "b");
    EXPECT_EQ(h.Date, "2020-12-31");
    EXPECT_EQ(h.gameText, "");
    EXPECT_EQ(h.spare, "");

    CGameHeader plain;
    EXPECT_EQ(plain.Red, "RED");
    EXPECT_EQ(plain.Black, "BLACK");
    // The real clock is in use here, so only the length of a YYYY-MM-DD date can be checked.
    EXPECT_EQ(plain.Date.size(), 10u);

    BuilderGameHeaderDefaults builder;
    // The same header is reset again, so the builder's defaults must overwrite the names and
    // titles it already holds with empty ones.
    ResetGameHeader(plain, builder);
    EXPECT_EQ(plain.Red, "");
    EXPECT_EQ(plain.Black, "");
    EXPECT_EQ(plain.RedTitle, "");
    EXPECT_EQ(plain.BlackTitle, "");
    EXPECT_EQ(plain.Date.size(), 10u);

    SetHeaderText(plain, StartFen);
    EXPECT_EQ(plain.gameText, StartFen);
}

TEST(GameHeaderFormat, ElevenTagLinesInOrder)
{
    FakeDefaults d;
    d.now = LocalTime(2006, 5, 1);
    CGameHeader h;
    ResetGameHeader(h, d);
    // Set after the reset, which would have emptied it.
    h.Result = "*";
    const std::string text = FormatPgnHeader(h, StartFen);
    // Tags without a value are still printed, with empty quotes, and each line, the last included,
    // ends in CR LF.
    const std::string want = std::string("[Fen \"") + StartFen + "\"]\r\n"
                             "[Event \"\"]\r\n"
                             "[Site \"\"]\r\n"
                             "[Date \"2006-05-01\"]\r\n"
                             "[Round \"\"]\r\n"
                             "[Red \"RED\"]\r\n"
                             "[RedTitle \"" + kRedTitle + "\"]\r\n"
                             "[Black \"BLACK\"]\r\n"
                             "[BlackTitle \"" + kBlackTitle + "\"]\r\n"
                             "[Result \"*\"]\r\n"
                             "[TimeControl \"\"]\r\n";
    EXPECT_EQ(text, want);
}

} // namespace
