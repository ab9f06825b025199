#include "board.h"
#include "game_header.h"
#include "mxq_file.h"
#include "game_file_writers.h"

#include "game_files_test_util.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gamefiles_test;

namespace {

Bytes Mxq(const std::vector<std::string>& strings) { return BuildMxq(strings); }

CMxqGameInfo Parse(const Bytes& b, const MxqOptions& opt = {}, bool* ok = nullptr)
{
    CMxqGameInfo info;
    const bool r = ParseMxqData(info, b.data(), b.size(), opt);
    if (ok) *ok = r;
    return info;
}

// The ten header strings that come before the move section in a real file.
std::vector<std::string> HeaderStrings(const std::string& players = "A-胜-B")
{
    return {"s", "d", Gbk(players), "1500", "1600", "20", "1", "3", "", "", "time"};
}

std::vector<std::string> WithMoves(std::vector<std::string> strings, const std::vector<std::string>& moves)
{
    strings.push_back("Moves");
    strings.insert(strings.end(), moves.begin(), moves.end());
    strings.push_back("Ends");
    return strings;
}

const std::string kStartMoves = std::string(StartFen) + " moves";

TEST(MxqFile, ReadsEveryFieldOfAGameFile)
{
    ScratchDir dir;
    const std::string path = dir.File("game.mxq");
    WriteBytes(path, Mxq(WithMoves(HeaderStrings(), {"7C-4C", "7J-6H"})));

    CMxqGameInfo info;
    ASSERT_TRUE(ReadMxqFile(info, path));
    EXPECT_EQ(info.Site, "s");
    EXPECT_EQ(info.Date, "d");
    EXPECT_EQ(info.Red, "A");
    EXPECT_EQ(info.Black, "B");
    EXPECT_EQ(info.Result, "1-0");
    EXPECT_EQ(info.RedRating, Gbk("等级分1500"));
    EXPECT_EQ(info.BlackRating, Gbk("等级分1600"));
    EXPECT_EQ(info.TimeControl, Gbk("20分钟 步时1分钟 读秒3"));
    EXPECT_EQ(info.reason, Gbk("(原因：time)"));
    EXPECT_EQ(info.gameText, kStartMoves + " h2e2 h9g7");
    EXPECT_EQ(info.gameText, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w moves h2e2 h9g7");
    EXPECT_TRUE(info.Event.empty());
    EXPECT_TRUE(info.Round.empty());
    EXPECT_TRUE(info.spare.empty());

    // The game text plays as a game.
    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, ("fen " + info.gameText).c_str());
    EXPECT_EQ(b->moveCount, 2);

    // What File Open keeps of it.
    CGameHeader h;
    h.Event = "kept";
    CopyMxqToHeader(info, h);
    EXPECT_EQ(h.Event, "kept");
    EXPECT_EQ(h.Red, "A");
    EXPECT_EQ(h.Black, "B");
    EXPECT_EQ(h.RedTitle, Gbk("等级分1500"));
    EXPECT_EQ(h.BlackTitle, Gbk("等级分1600"));
    EXPECT_EQ(h.Result, Gbk("1-0(原因：time)"));
    EXPECT_EQ(h.TimeControl, info.TimeControl);
    EXPECT_EQ(h.Site, "s");
    EXPECT_EQ(h.Date, "d");
    EXPECT_EQ(h.gameText, info.gameText);
}

struct PlayersCase {
    const char* text; // UTF-8
    const char* result;
    const char* red;
    const char* black;
};

class MxqPlayers : public ::testing::TestWithParam<PlayersCase> {};

TEST_P(MxqPlayers, ResultAndNamesFromTheThirdString)
{
    const PlayersCase& c = GetParam();
    const CMxqGameInfo info = Parse(Mxq({"s", "d", Gbk(c.text)}));
    EXPECT_EQ(info.Result, c.result);
    EXPECT_EQ(info.Red, Gbk(c.red));
    EXPECT_EQ(info.Black, Gbk(c.black));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MxqPlayers,
    ::testing::Values(PlayersCase{"甲-胜-乙", "1-0", "甲", "乙"}, PlayersCase{"甲-和-乙", "1/2-1/2", "甲", "乙"},
                      PlayersCase{"甲-负-乙", "0-1", "甲", "乙"}, PlayersCase{"-和-", "1/2-1/2", "", ""},
                      PlayersCase{"甲-乙", "*", "", ""}, PlayersCase{"甲 乙", "*", "", ""},
                      PlayersCase{"甲-x-乙-丙", "*", "甲", "乙-丙"}, PlayersCase{"", "*", "", ""}));

TEST(MxqFile, LowercaseMovesReadLikeUppercase)
{
    EXPECT_EQ(Parse(Mxq(WithMoves(HeaderStrings(), {"7c-4c", "7j-6H"}))).gameText, kStartMoves + " h2e2 h9g7");
}

TEST(MxqFile, StringsAreLengthPrefixedAndEndAtAZeroByte)
{
    // A 200-byte string is read whole.
    const std::string longSite(200, 'x');
    EXPECT_EQ(Parse(Mxq({longSite, "d"})).Site, longSite);
    EXPECT_EQ(Parse(Mxq({longSite, "d"})).Date, "d");

    // A zero byte ends the text; the string still takes its whole length.
    EXPECT_EQ(Parse(Mxq({std::string("ab\0cd", 5), "d"})).Site, "ab");
    EXPECT_EQ(Parse(Mxq({std::string("ab\0cd", 5), "d"})).Date, "d");

    // Empty strings count as strings.
    const CMxqGameInfo empties = Parse(Mxq({"", "", "", "", "", "", "", "", "", "", "why"}));
    EXPECT_EQ(empties.reason, Gbk("(原因：why)"));
    EXPECT_EQ(empties.TimeControl, Gbk("分钟 步时分钟 读秒"));

    // A length that runs past the end takes the bytes that remain and ends the reading.
    Bytes cut = Mxq({"s"});
    cut.push_back(50);
    cut.push_back('d');
    cut.push_back('t');
    bool ok = false;
    const CMxqGameInfo truncated = Parse(cut, {}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(truncated.Site, "s");
    EXPECT_EQ(truncated.Date, "dt");
    EXPECT_TRUE(truncated.Result.empty());

    // A length byte as the last byte of the file gives an empty string.
    EXPECT_EQ(Parse(Bytes{1, 's', 9}).Date, "");
}

TEST(MxqFile, EmptyFileGivesTrueWithEveryFieldEmpty)
{
    ScratchDir dir;
    WriteBytes(dir.File("empty.mxq"), {});
    CMxqGameInfo info;
    ASSERT_TRUE(ReadMxqFile(info, dir.File("empty.mxq")));
    for (const std::string* s : {&info.Event, &info.Site, &info.Date, &info.Round, &info.Red, &info.RedRating,
                                 &info.Black, &info.BlackRating, &info.Result, &info.TimeControl, &info.spare,
                                 &info.gameText, &info.reason})
        EXPECT_TRUE(s->empty());
}

TEST(MxqFile, SizeLimitAndOpenFailure)
{
    ScratchDir dir;
    // 1024 strings of 255 bytes and one of 255 more: 262144 bytes.
    Bytes b;
    while (b.size() + 256 <= kMxqMaxFileBytes) {
        b.push_back(255);
        b.insert(b.end(), 255, 'x');
    }
    ASSERT_EQ(b.size(), kMxqMaxFileBytes);
    WriteBytes(dir.File("max.mxq"), b);
    CMxqGameInfo info;
    EXPECT_TRUE(ReadMxqFile(info, dir.File("max.mxq")));
    EXPECT_EQ(info.Site, std::string(255, 'x'));

    b.push_back(0);
    WriteBytes(dir.File("over.mxq"), b);
    CMxqGameInfo over;
    EXPECT_FALSE(ReadMxqFile(over, dir.File("over.mxq")));
    EXPECT_TRUE(over.Site.empty());

    CMxqGameInfo missing;
    EXPECT_FALSE(ReadMxqFile(missing, dir.File("missing.mxq")));
    EXPECT_FALSE(ReadMxqFile(missing, dir.Path().string())); // a folder
}

TEST(MxqFile, MoveSectionRules)
{
    // Without "Moves" there is no game text; "moves" is not the marker.
    EXPECT_TRUE(Parse(Mxq({"s", "d", "moves", "7C-4C"})).gameText.empty());
    // Shorter strings are skipped; the section ends at "Ends".
    EXPECT_EQ(Parse(Mxq(WithMoves(HeaderStrings(), {"7C-4C", "xx", "", "7J-6H", "Ends", "1A-2C"}))).gameText,
              kStartMoves + " h2e2 h9g7");
    // The third character is not read.
    EXPECT_EQ(Parse(Mxq(WithMoves({}, {"7C44C"}))).gameText, kStartMoves + " h2e2");
    // A move string can stand among the header strings' numbers.
    EXPECT_EQ(Parse(Mxq({"Moves", "7C-4C"})).gameText, kStartMoves + " h2e2");
    EXPECT_EQ(Parse(Mxq({"Moves", "7C-4C"})).Site, "Moves");
}

TEST(MxqFile, MovesOffTheBoardNeverPlay)
{
    for (const char* bad : {"9C-4C", "7K-4C", "7C-4@", "/C-4C", "7C-\xC8" "C"}) {
        const CMxqGameInfo info = Parse(Mxq(WithMoves({}, {"7C-4C", bad, "7J-6H"})));
        auto b = std::make_unique<CBoardState>();
        BoardFromFenMoves(*b, ("fen " + info.gameText).c_str());
        EXPECT_EQ(b->moveCount, 1) << bad << ": " << info.gameText;
        EXPECT_EQ(info.gameText.substr(0, kStartMoves.size() + 6), kStartMoves + " h2e2 ") << bad;
    }
}

TEST(MxqFile, BookBuilderRejectsLongStrings)
{
    const MxqOptions builder = MxqOptions::BookBuilder();
    for (std::size_t n : {127u, 128u, 130u, 255u}) {
        std::vector<std::string> strings = WithMoves(HeaderStrings(), {"7C-4C"});
        strings.push_back(std::string(n, 'z')); // anywhere in the file, also after the moves
        bool ok = false;
        const CMxqGameInfo info = Parse(Mxq(strings), builder, &ok);
        EXPECT_EQ(ok, n < 128) << n;
        bool mainOk = false;
        Parse(Mxq(strings), {}, &mainOk);
        EXPECT_TRUE(mainOk) << n;
        if (n < 128) {
            EXPECT_EQ(info.gameText, kStartMoves + " h2e2");
        }
    }
    // A length byte of 128 that runs past the end is refused too.
    bool ok = true;
    Parse(Bytes{1, 's', 128, 'x'}, builder, &ok);
    EXPECT_FALSE(ok);
}

TEST(MxqFile, BookBuilderEndsTheMoveSectionAtAMalformedMove)
{
    const MxqOptions builder = MxqOptions::BookBuilder();
    const auto moves = [](const std::vector<std::string>& m) { return Mxq(WithMoves(HeaderStrings(), m)); };
    bool ok = false;
    EXPECT_EQ(Parse(moves({"7C-4C", "7J-6H", "xx", "1A-2C"}), builder, &ok).gameText, kStartMoves + " h2e2 h9g7");
    EXPECT_TRUE(ok);
    // The main reader skips the short string and reads on.
    EXPECT_EQ(Parse(moves({"7C-4C", "7J-6H", "xx", "1A-2C"})).gameText, kStartMoves + " h2e2 h9g7 b0c2");
    // First or fourth character not a digit; fewer than four characters.
    EXPECT_EQ(Parse(moves({"7C-4C", "AC-4C", "7J-6H"}), builder).gameText, kStartMoves + " h2e2");
    EXPECT_EQ(Parse(moves({"7C-4C", "7C-XC", "7J-6H"}), builder).gameText, kStartMoves + " h2e2");
    EXPECT_EQ(Parse(moves({"7C-4C", "7C-", "7J-6H"}), builder).gameText, kStartMoves + " h2e2");
    // Four characters pass the test but are no move: skipped.
    EXPECT_EQ(Parse(moves({"7C-4", "7C-4C"}), builder).gameText, kStartMoves + " h2e2");
    // The lowercase letters still read.
    EXPECT_EQ(Parse(moves({"7c-4c"}), builder).gameText, kStartMoves + " h2e2");
}

} // namespace
