#include "game_header.h"
#include "notation.h"
#include "notation_test_util.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string kStart = StartFen;

std::string FenTag(const std::string& fen) { return "[Fen \"" + fen + "\"]\r\n"; }

struct Parsed {
    bool ok;
    CGameHeader header;
};

Parsed Parse(const std::string& text, const PgnReadOptions& opt = {})
{
    Parsed p;
    p.ok = ParsePgnText(p.header, text.c_str(), text.size() + 1, opt);
    return p;
}

std::string GameOf(const std::string& text, const PgnReadOptions& opt = {}) { return Parse(text, opt).header.gameText; }

TEST(PgnRead, ChineseMovesInGbkAndBig5)
{
    for (const std::string& moves : {Gbk("1. 炮二平五 马8进7 2. 马二进三 1-0"), Big5("1. 炮二平五 馬8進7 2. 馬二進三 1-0"),
                                     Gbk("1. 炮二平五 马８进７\r\n2. 马二进三!"), Big5("1.包二平五 馬８進７ 2.傌二進三 *")}) {
        const Parsed p = Parse(FenTag(kStart + " - - 0 1") + "\r\n" + moves);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.header.gameText, kStart + " moves h2e2 h9g7 h0g2");
    }
}

TEST(PgnRead, CoordinateMovesAndResults)
{
    struct Case {
        std::string moves;
        std::string want;
    } cases[] = {
        // A game without a result keeps its last move.
        {"h2-e2 h9-g7", "h2e2 h9g7"},
        {"1. h2-e2 h9-g7 1-0", "h2e2 h9g7"},
        {"1. H2-E2 H9-G7 2. h0-g2 1/2-1/2", "h2e2 h9g7 h0g2"},
        {"h2-e2 0-1", "h2e2"},
        {"h2-e2", "h2e2"},
        {"1-0", ""},
        {"", ""},
        {"   \r\n\t ", ""},
        {"h2-e2 h9-g7 *", "h2e2 h9g7 *"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(FenTag(kStart) + c.moves);
        EXPECT_TRUE(p.ok) << c.moves;
        EXPECT_EQ(p.header.gameText, kStart + " moves " + c.want) << c.moves;
    }
}

TEST(PgnRead, TagNamesAndValues)
{
    for (const char* name : {"Fen", "FEN", "fen", "fent", "Fent", "FENT"}) {
        const Parsed p = Parse(std::string("[") + name + " \"" + kStart + "\"]");
        EXPECT_TRUE(p.ok) << name;
        EXPECT_EQ(p.header.gameText, kStart + " moves ") << name;
    }
    Parsed none = Parse("[Event \"e\"] 1. h2-e2");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.header.gameText, "");
    EXPECT_EQ(none.header.Event, "e"); // tags read before the end stay

    const Parsed bad = Parse("[Fen \"rnbakabnr/9 w\"] 1. h2-e2");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.header.gameText, "rnbakabnr/9 w");
    EXPECT_FALSE(Parse("[Fen \"\"]").ok);

    CGameHeader h;
    h.Site = "old site";
    h.Red = "old red";
    h.Event = "old event";
    const std::string text = "[Site \"new\"][Red \"\"][Event x][Date \"2006.05.01\"][Round \"3\"][Black \"b\"]"
                             "[RedTitle \"rt\"][BlackTitle \"bt\"][Result \"0-1\"][TimeControl \"30-3\"]"
                             "[Unknown \"u\"][Event\"e\"]" + FenTag(kStart);
    ASSERT_TRUE(ParsePgnText(h, text.c_str(), text.size()));
    EXPECT_EQ(h.Site, "old site");
    EXPECT_EQ(h.Red, "");
    EXPECT_EQ(h.Event, "old event"); // neither "[Event x]" nor a name without a blank is read
    EXPECT_EQ(h.Date, "2006.05.01");
    EXPECT_EQ(h.Round, "3");
    EXPECT_EQ(h.Black, "b");
    EXPECT_EQ(h.RedTitle, "rt");
    EXPECT_EQ(h.BlackTitle, "bt");
    EXPECT_EQ(h.Result, "0-1");
    EXPECT_EQ(h.TimeControl, "30-3");
}

TEST(PgnRead, CommentsVariationsAndQuotes)
{
    struct Case {
        std::string text;
        std::string wantMoves;
        std::string wantEvent;
    } cases[] = {
        {"1. h2-e2 {[Event \"in comment\"] h9-g7} h9-g7", "h2e2 h9g7", "-"},
        {"1. h2-e2 \"h9-g7\" h0-g2", "h2e2 h0g2", "-"},
        {"1. h2-e2 {unterminated h9-g7", "h2e2", "-"},
        {"1. h2-e2 [Event \"late\"] h9-g7", "h2e2 h9g7", "late"},
        // Variations nest, and hold comments with any brackets in them.
        {"1. h2-e2 (a (b) h9-g7) h0-g2", "h2e2 h0g2", "-"},
        {"1. h2-e2 (1... b9-c7 {see (a)} 2. c3-c4) h9-g7", "h2e2 h9g7", "-"},
        {"1. h2-e2 (b9-c7 (c3-c4 {)} g6-g5) {(} i9-h9) h9-g7 (b0-c2 [x]) h0-g2", "h2e2 h9g7 h0g2", "-"},
        {"1. h2-e2 {a (b} h9-g7", "h2e2 h9g7", "-"},
        {"1. h2-e2 ) h9-g7 (unterminated (variation) h0-g2", "h2e2 h9g7", "-"},
        // A tag value runs to its closing quote, brackets and all.
        {"[Event \"Cup [final]\"] h2-e2", "h2e2", "Cup [final]"},
        {"[Event \"a]h2-e2\"] h9-g7 \" h0-g2", "h9g7", "a]h2-e2"},
        {"[Event \"{x} (y) [z\"] h2-e2", "h2e2", "{x} (y) [z"},
        // A line end inside a value drops that tag only.
        {"[Event \"stray]\r\n[Round \"2\"] h2-e2", "h2e2", "-"},
    };
    for (const Case& c : cases) {
        CGameHeader h;
        h.Event = "-";
        const std::string text = FenTag(kStart) + c.text;
        ASSERT_TRUE(ParsePgnText(h, text.c_str(), text.size())) << c.text;
        EXPECT_EQ(h.gameText, kStart + " moves " + c.wantMoves) << c.text;
        EXPECT_EQ(h.Event, c.wantEvent) << c.text;
    }
}

// Double-byte characters whose trail byte is a bracket or a brace (Big5 包 is A5 5D).
TEST(PgnRead, TrailBytesAreNotSyntax)
{
    const std::string bao = Big5("包");
    ASSERT_EQ(bao, "\xA5\x5D");
    const std::string text = "[Red \"" + bao + Big5("馬") + "\"]\r\n[Black \"" + Big5("許銀川") + "\"]\r\n" +
                             FenTag(kStart) + "\r\n1. " + Big5("包二平五") + " {" + bao + "} " + Big5("馬８進７") +
                             " (" + bao + ") " + Big5("馬二進三");
    const Parsed p = Parse(text);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.Red, bao + Big5("馬"));
    EXPECT_EQ(p.header.Black, Big5("許銀川"));
    EXPECT_EQ(p.header.gameText, kStart + " moves h2e2 h9g7 h0g2");

    // GBK with a '[' / '{' trail byte in a name.
    const std::string gbk = "\x81[\x81{";
    const Parsed g = Parse("[Red \"" + gbk + "\"]" + FenTag(kStart) + "h2-e2");
    EXPECT_EQ(g.header.Red, gbk);
    EXPECT_EQ(g.header.gameText, kStart + " moves h2e2");

    // Well-formed UTF-8 is converted first: its last byte before a brace stays apart.
    const std::string utf8 = "[Event \"\xE5\xA5\xBD\"]" + FenTag(kStart) + "h2-e2 {\xE5\xA5\xBD} h9-g7 {\xE7\x82\xAE}";
    const Parsed u = Parse(utf8);
    EXPECT_EQ(u.header.Event, Gbk("好"));
    EXPECT_EQ(u.header.gameText, kStart + " moves h2e2 h9g7");
}

// The side letter "B" means black to the board reader; the Chinese moves are read for black too.
TEST(PgnRead, SideLetterOfTheFenTag)
{
    const std::string board = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C4C2/9/RNBAKABNR";
    for (const char* side : {"b", "B"}) {
        const Parsed p = Parse(FenTag(board + " " + side + " - - 0 1") + Gbk("1. ... 炮8平5 2. 马二进三"));
        ASSERT_TRUE(p.ok) << side;
        EXPECT_EQ(p.header.gameText, board + " " + side + " moves h7e7 h0g2") << side;
    }
    for (const char* side : {"w", "W", "r", "R"}) {
        const Parsed p = Parse(FenTag(board + " " + side) + Gbk("马二进三"));
        EXPECT_EQ(p.header.gameText, board + " " + side + " moves h0g2") << side;
    }
    // The cut keeps the side letter the board reader took, and drops a "fen " prefix.
    EXPECT_EQ(GameOf(FenTag(board + "  w - - 0 1") + "h0-g2"), board + "  w moves h0g2");
    EXPECT_EQ(GameOf(FenTag("fen " + kStart + " - - 0 1") + "h2-e2"), kStart + " moves h2e2");
}

TEST(PgnRead, OverlongTagsAreCut)
{
    const std::string big(300000, 'x');
    CGameHeader h;
    std::string text = "[Event \"" + big + "\"][Red \"" + std::string(1022, 'r') + Gbk("炮") + "\"]" +
                       "[" + big + " \"v\"]" + FenTag(kStart) + "h2-e2";
    ASSERT_TRUE(ParsePgnText(h, text.c_str(), text.size()));
    EXPECT_EQ(h.Event, std::string(kPgnTagTextLimit, 'x'));
    EXPECT_EQ(h.Red, std::string(1022, 'r')); // a glyph is never split
    EXPECT_EQ(h.gameText, kStart + " moves h2e2");

    // A very long move text is read without harm; a long Chinese token ends the moves.
    const std::string moves = Gbk("炮二平五 ") + std::string(5000, 'z') + Gbk(" 马8进7");
    EXPECT_EQ(GameOf(FenTag(kStart) + moves), kStart + " moves h2e2");
}

TEST(PgnRead, BookBuilderOptions)
{
    const PgnReadOptions builder = PgnReadOptions::BookBuilder();
    // The builder's header: no names, today's date, a game from the start position.
    CGameHeader noTags;
    ResetGameHeader(noTags, BuilderGameHeaderDefaults());
    const std::string text = Gbk("1. 炮二平五 马8进7 1-0");
    EXPECT_TRUE(ParsePgnText(noTags, text.c_str(), text.size(), builder));
    EXPECT_EQ(noTags.gameText, kStart + " moves h2e2 h9g7");
    EXPECT_EQ(noTags.Red, "");
    EXPECT_EQ(noTags.Black, "");
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
    EXPECT_EQ(noTags.Date, today);

    const Parsed whole = Parse(FenTag(kStart + " - - 0 1") + "h2-e2", builder);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.header.gameText, kStart + " - - 0 1 moves h2e2");

    const Parsed noKings = Parse(FenTag("9/9/9/9/9/9/9/9/9/RNBA5 w") + "a0-a9", builder);
    EXPECT_TRUE(noKings.ok);
    EXPECT_EQ(noKings.header.gameText, "9/9/9/9/9/9/9/9/9/RNBA5 w moves a0a9");

    EXPECT_TRUE(Parse("", builder).ok);
    EXPECT_FALSE(Parse("").ok);

    // Move texts of 10240 bytes or more give no moves to the builder.
    std::string longMoves;
    while (longMoves.size() < 10240) longMoves += Gbk("炮二平五 ");
    EXPECT_EQ(GameOf(longMoves, builder), kStart + " moves ");
    EXPECT_EQ(GameOf(FenTag(kStart) + longMoves), kStart + " moves h2e2 b7e7");
}

// A bracket or a quote in a name must not cost the game when it is read again.
TEST(PgnRead, WrittenValuesStayReadable)
{
    CGameHeader h;
    h.Red = "Player[1]";
    h.Black = "the \"cat\"";
    h.Event = Big5("包") + "]" + Gbk("炮");
    h.Site = "two\r\nlines";
    const std::string text = FormatPgnHeader(h, StartFen) + "\r\n" + Gbk("1. 炮二平五 马8进7");
    CGameHeader back;
    ASSERT_TRUE(ParsePgnText(back, text.c_str(), text.size()));
    EXPECT_EQ(back.Red, "Player[1]");
    EXPECT_EQ(back.Black, "the 'cat'");
    EXPECT_EQ(back.Event, Big5("包") + "]" + Gbk("炮"));
    EXPECT_EQ(back.Site, "");  // the reader takes no Site tag; the value stayed one line
    EXPECT_EQ(back.gameText, kStart + " moves h2e2 h9g7");
    EXPECT_NE(text.find("[Site \"two  lines\"]"), std::string::npos);
}

// Found in real files: a ")" in a comment in a variation ended the variation
// and its rest became main-line moves.
TEST(PgnRead, CommentInAVariationKeepsTheVariationOpen)
{
    const Parsed p = Parse(FenTag(kStart + " w") +
                           Gbk("1. 炮二平五 马8进7 (1... 马2进3 {see (a)} 2. 兵七进一) 2. 马二进三 *"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.gameText, kStart + " moves h2e2 h9g7 h0g2");
}

// Found in real files: a "]" in a tag value before the FEN tag failed the read.
TEST(PgnRead, BracketInATagValueBeforeTheFen)
{
    const Parsed p = Parse("[Event \"Cup [final]\"]\r\n" + FenTag(kStart) + Gbk("1. 炮二平五 马8进7"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.Event, "Cup [final]");
    EXPECT_EQ(p.header.gameText, kStart + " moves h2e2 h9g7");
}

// Most programs write UTF-8: its tag values are read in the selected
// notation's code page (Big5 through the installed mapping, "?" for what the
// code page lacks) and its moves in either script; comments do not matter.
std::string MapTestCharacters(const std::string& utf8)
{
    std::string s = utf8;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"国", "國"}, {"赛", "賽"}})
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    return s;
}

TEST(PgnRead, Utf8TextIsReadInTheNotationsCodePage)
{
    const std::string fen = FenTag(kStart);
    const std::string bom = "\xEF\xBB\xBF";
    const std::string simplified = "1. 炮二平五 马8进7 2. 马二进三 1-0";
    const std::string traditional = "1. 炮二平五 馬8進7 2. 馬二進三 1-0";
    const std::string emoji = "\xF0\x9F\x98\x80"; // in neither code page
    struct Case {
        int tables; // SelectNotationTables
        bool mapping; // SetPgnBig5Mapping(MapTestCharacters)
        std::string text;
        std::string event; // expected Event in the notation's code page
    } cases[] = {
        {0, false, "[Event \"全国赛\"]" + fen + simplified, Gbk("全国赛")},
        {0, false, bom + "[Event \"全国赛\"]\r\n" + fen + simplified, Gbk("全国赛")},
        {0, false, "[Event \"全國賽\"]" + fen + traditional, Gbk("全國賽")},
        {1, false, "[Event \"全國賽\"]" + fen + traditional, Big5("全國賽")},
        {0, false, "[Event \"" + emoji + "赛\"]" + fen + simplified + " {" + emoji + "}", "?" + Gbk("赛")},
        // Simplified moves in the Traditional tables; the names as the mapping gives them.
        {1, false, "[Event \"全国赛\"]" + fen + simplified, Big5("全") + "??"},
        {1, true, "[Event \"全国赛\"]" + fen + simplified, Big5("全國賽")},
        {0, true, "[Event \"全国赛\"]" + fen + simplified, Gbk("全国赛")},
    };
    for (const Case& c : cases) {
        SelectNotationTables(c.tables);
        SetPgnBig5Mapping(c.mapping ? MapTestCharacters : nullptr);
        CGameHeader h;
        h.Event = "-";
        const bool ok = ParsePgnText(h, c.text.c_str(), c.text.size());
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(h.Event, c.event);
        EXPECT_EQ(h.gameText, kStart + " moves h2e2 h9g7 h0g2");
    }
    SetPgnBig5Mapping(nullptr);
    SelectNotationTables(0);
    // The book builder's reading is the same.
    const std::string text = fen + simplified + " {" + emoji + "}";
    EXPECT_EQ(GameOf(text, PgnReadOptions::BookBuilder()), kStart + " moves h2e2 h9g7 h0g2");
}

// A game reads whole whatever script, code page and glyph variants it was
// written in, under either set of tables: the texts the program writes (GBK,
// Big5), the same in UTF-8, traditional UTF-8 with the red pieces 俥 and 砲,
// ASCII digits, and moves with annotations.
TEST(PgnRead, EveryScriptReadsWholeUnderEitherTables)
{
    std::mt19937 rng(34);
    auto board = std::make_unique<CBoardState>();
    auto start = BoardAt(StartFen);
    auto utf8 = [](const std::string& bytes, const char* from) {
        iconv_t cd = iconv_open("UTF-8", from);
        std::string out(bytes.size() * 3 + 8, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size(), outLeft = out.size();
        char* o = out.data();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        out.resize(out.size() - outLeft);
        return out;
    };
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    for (int game = 0; game < 6; ++game) {
        const int plies = 40 + static_cast<int>(rng() % 40);
        const std::vector<MoveCode> moves = RandomGame(rng, plies, *board);
        std::string want = kStart + " moves";
        for (MoveCode m : moves) want += " " + MoveToIccs(m);
        std::vector<std::string> gbk, big5;
        SelectNotationTables(0);
        MoveListToText(*start, moves.data(), plies, &gbk, true);
        SelectNotationTables(1);
        MoveListToText(*start, moves.data(), plies, &big5, true);
        auto line = [&](const std::vector<std::string>& texts, auto&& each) {
            std::string out;
            for (int i = 0; i < plies; ++i)
                out += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string(" ")) +
                       each(texts[static_cast<std::size_t>(i)], i) + (i % 2 ? "\r\n" : "");
            return out;
        };
        auto same = [](const std::string& t, int) { return t; };
        const std::pair<const char*, std::string> texts[] = {
            {"GBK", line(gbk, same)},
            {"Big5", line(big5, same)},
            {"UTF-8 simplified", line(gbk, [&](const std::string& t, int) { return utf8(t, "GBK"); })},
            {"UTF-8 traditional", line(big5, [&](const std::string& t, int) { return utf8(t, "BIG5"); })},
            {"UTF-8 俥 砲", line(big5, [&](const std::string& t, int i) {
                 const std::string u = replaceAll(utf8(t, "BIG5"), "炮", "砲");
                 return i % 2 ? u : replaceAll(u, "車", "俥");
             })},
            {"Big5 砲", line(big5, [&](const std::string& t, int) { return replaceAll(t, Big5("炮"), Big5("砲")); })},
            {"GBK 俥 ASCII digits", line(gbk, [&](const std::string& t, int) {
                 std::string u = replaceAll(t, Gbk("车"), Gbk("俥"));
                 const char* wide[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
                 for (int d = 0; d < 9; ++d) u = replaceAll(u, Gbk(wide[d]), std::string(1, static_cast<char>('1' + d)));
                 return u;
             })},
            {"annotations", line(gbk, [&](const std::string& t, int i) {
                 return t + (i % 3 == 0 ? "?" : i % 3 == 1 ? "!?" : "?!");
             })},
        };
        for (const auto& [name, moveText] : texts) {
            for (int set : {0, 1}) {
                SelectNotationTables(set);
                SCOPED_TRACE(std::string(name) + ", tables " + std::to_string(set) + ", game " + std::to_string(game));
                const Parsed p = Parse(FenTag(kStart) + "[Result \"1-0\"]\r\n" + moveText + " 1-0");
                ASSERT_TRUE(p.ok);
                EXPECT_EQ(p.header.gameText, want);
            }
        }
    }
    SelectNotationTables(0);
}

// Game files without a FEN tag start from the start position; the clipboard's
// reading still wants one, and a text with neither tags nor moves is no game.
TEST(PgnRead, GameFilesWithoutAFenTag)
{
    const PgnReadOptions file = PgnReadOptions::GameFile();
    struct Case {
        std::string text;
        bool ok;
        std::string game;
    } cases[] = {
        {"[Event \"e\"]\r\n" + Gbk("1. 炮二平五 马8进7 *"), true, kStart + " moves h2e2 h9g7"},
        {"1. h2-e2 h9-g7 1-0", true, kStart + " moves h2e2 h9g7"},
        {"[Event \"e\"][Result \"*\"]", true, kStart + " moves "},
        {"", false, ""},
        {"just some text", false, ""},
        {"[Fen \"\"] h2-e2", false, ""},  // a FEN tag that names no position
        {FenTag("4k4/9/9/9/9/9/9/9/9/4K4 b") + "e9-e8", true, "4k4/9/9/9/9/9/9/9/9/4K4 b moves e9e8"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.text, file);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.header.gameText, c.game) << c.text;
    }
    EXPECT_FALSE(Parse("1. h2-e2 h9-g7").ok); // the clipboard's reading
}

class PgnFile : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("kov_pgn_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& content)
    {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
};

TEST_F(PgnFile, SizeLimit)
{
    std::string game = FenTag(kStart) + Gbk("1. 炮二平五 马8进7") + "\r\n{";
    std::string atLimit = game;
    atLimit.resize(kMaxPgnFileSize - 1, 'c');
    atLimit += '}';
    ASSERT_EQ(atLimit.size(), 262144u);
    CGameHeader h;
    EXPECT_TRUE(ReadPgnFile(h, Write("limit.pgn", atLimit)));
    EXPECT_EQ(h.gameText, kStart + " moves h2e2 h9g7");

    CGameHeader big;
    big.gameText = "unchanged";
    big.Event = "unchanged";
    EXPECT_FALSE(ReadPgnFile(big, Write("over.pgn", atLimit + " ")));
    EXPECT_EQ(big.gameText, "unchanged");
    EXPECT_FALSE(ReadPgnFile(big, (dir / "missing.pgn").string()));
    EXPECT_FALSE(ReadPgnFile(big, dir.string()));
    EXPECT_EQ(big.gameText, "unchanged");
    EXPECT_EQ(big.Event, "unchanged");

    CGameHeader empty;
    EXPECT_FALSE(ReadPgnFile(empty, Write("empty.pgn", "")));
    // File Open's reading: no FEN tag, a game from the start position.
    CGameHeader noFen;
    EXPECT_TRUE(ReadPgnFile(noFen, Write("nofen.pgn", "[Event \"e\"]\r\n1. h2-e2 *")));
    EXPECT_EQ(noFen.gameText, kStart + " moves h2e2 *");
    EXPECT_TRUE(ReadPgnFile(empty, Write("empty2.pgn", ""), PgnReadOptions::BookBuilder()));
    EXPECT_EQ(empty.gameText, kStart + " moves ");
}

// A game written as the program saves it (tag block, move lines with their
// analysis comments) reads back with its header and moves, in GBK and Big5.
TEST_F(PgnFile, SavedGamesReadBack)
{
    std::mt19937 rng(99);
    auto board = std::make_unique<CBoardState>();
    auto start = BoardAt(StartFen);
    for (int set : {0, 1}) {
        SelectNotationTables(set);
        for (int game = 0; game < 20; ++game) {
            const int plies = 100 + static_cast<int>(rng() % 201);
            const std::vector<MoveCode> moves = RandomGame(rng, plies, *board);
            CGameHeader h;
            h.Event = set ? Big5("全國象棋個人賽") : Gbk("全国象棋个人赛");
            h.Site = "site";
            h.Date = "2009-02-03";
            h.Round = "7";
            h.Red = set ? Big5("包子") : Gbk("胡荣华");
            h.Black = set ? Big5("許銀川") : Gbk("许银川");
            h.Result = "1/2-1/2";
            h.TimeControl = "30-3";
            std::string text = FormatPgnHeader(h, StartFen) + "[RedComputer \"Velmora\"]\r\n\r\n\r\n";
            std::vector<std::string> texts;
            MoveListToText(*start, moves.data(), plies, &texts, true);
            for (int i = 0; i < plies; ++i)
                text += (i % 2 == 0 ? std::to_string(i / 2 + 1) + "." : std::string()) + " " + texts[i] +
                        " {0\t0\t0\t \t?\t?}\r\n";
            const std::string path = Write("game.pgn", text + h.Result);
            CGameHeader back;
            back.Site = "kept";
            ASSERT_TRUE(ReadPgnFile(back, path));
            std::string want = kStart + " moves";
            for (MoveCode m : moves) want += " " + MoveToIccs(m);
            ASSERT_EQ(back.gameText, want) << "set " << set << " game " << game;
            EXPECT_EQ(back.Event, h.Event);
            EXPECT_EQ(back.Site, "kept");
            EXPECT_EQ(back.Date, h.Date);
            EXPECT_EQ(back.Round, h.Round);
            EXPECT_EQ(back.Red, h.Red);
            EXPECT_EQ(back.RedTitle, h.RedTitle);
            EXPECT_EQ(back.Black, h.Black);
            EXPECT_EQ(back.BlackTitle, h.BlackTitle);
            EXPECT_EQ(back.Result, h.Result);
            EXPECT_EQ(back.TimeControl, h.TimeControl);
            // The game text loads as the whole game.
            auto loaded = std::make_unique<CBoardState>();
            BoardFromFenMoves(*loaded, ("fen " + back.gameText).c_str());
            EXPECT_EQ(loaded->moveCount, plies);
            EXPECT_EQ(loaded->key, board->key);
        }
    }
    SelectNotationTables(0);
}

} // namespace
