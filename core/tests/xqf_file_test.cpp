#include "board.h"
#include "game_header.h"
#include "xqf_file.h"
#include "game_file_writers.h"

#include "game_files_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

using namespace gamefiles_test;

namespace {

CXqfGame Parse(const Bytes& b, bool* ok = nullptr, const XqfOptions& opt = {})
{
    CXqfGame g;
    const bool r = ParseXqfData(g, b.data(), b.size(), opt);
    if (ok) *ok = r;
    return g;
}

// Position values of some squares.
constexpr int h2 = 72, e2 = 42, h9 = 79, g7 = 67, h7 = 77, e7 = 47, b0 = 10, c2 = 22;

const std::string kStart = StartFen;

XqfContent SampleGame(int version)
{
    XqfContent s;
    s.version = version;
    s.result = 1;
    s.texts = {{208, Gbk("全国赛")}, {272, "2006.05.01"}, {288, Gbk("北京")},
               {304, Gbk("甲")},     {320, Gbk("乙")},     {336, Gbk("快棋")}};
    s.rootComment = Gbk("开局");
    s.moves = {{h2, e2, Gbk("当头炮")}, {h9, g7, ""}, {b0, c2, "c"}};
    return s;
}

TEST(XqfFile, ReadsAPlainGame)
{
    ScratchDir dir;
    WriteBytes(dir.File("game.xqf"), BuildXqf(SampleGame(10)));
    CXqfGame g;
    ASSERT_TRUE(ReadXqfFile(g, dir.File("game.xqf")));
    EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7 b0c2");
    EXPECT_EQ(g.iccsMoves, (std::vector<std::string>{"h2e2", "h9g7", "b0c2"}));
    EXPECT_EQ(g.comments, (std::vector<std::string>{Gbk("开局"), Gbk("当头炮"), "", "c"}));
    EXPECT_EQ(g.Event, Gbk("全国赛"));
    EXPECT_EQ(g.Date, "2006.05.01");
    EXPECT_EQ(g.Site, Gbk("北京"));
    EXPECT_EQ(g.Red, Gbk("甲"));
    EXPECT_EQ(g.Black, Gbk("乙"));
    EXPECT_EQ(g.TimeControl, Gbk("快棋"));
    EXPECT_EQ(g.Result, "1-0");
    EXPECT_TRUE(g.Round.empty() && g.RedTitle.empty() && g.BlackTitle.empty());

    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, ("fen " + g.gameText).c_str());
    EXPECT_EQ(b->moveCount, 3);

    CGameHeader h;
    h.Round = "kept";
    h.RedTitle = "kept";
    CopyXqfToHeader(g, h);
    EXPECT_EQ(h.Round, "kept");
    EXPECT_EQ(h.RedTitle, "kept");
    EXPECT_EQ(h.Event, g.Event);
    EXPECT_EQ(h.Date, g.Date);
    EXPECT_EQ(h.Site, g.Site);
    EXPECT_EQ(h.Red, g.Red);
    EXPECT_EQ(h.Black, g.Black);
    EXPECT_EQ(h.Result, "1-0");
    EXPECT_EQ(h.TimeControl, g.TimeControl);
    EXPECT_EQ(h.gameText, g.gameText);

    // The book builder's reader keeps no move texts.
    CXqfGame lean;
    ASSERT_TRUE(ReadXqfFile(lean, dir.File("game.xqf"), XqfOptions::BookBuilder()));
    EXPECT_TRUE(lean.iccsMoves.empty());
    EXPECT_EQ(lean.gameText, g.gameText);
}

TEST(XqfFile, ResultByte)
{
    const std::pair<std::uint8_t, const char*> cases[] = {{0, "*"}, {1, "1-0"}, {2, "0-1"}, {3, "1/2-1/2"},
                                                          {4, "*"}, {255, "*"}};
    for (const auto& [byte, text] : cases) {
        XqfContent s;
        s.result = byte;
        EXPECT_EQ(Parse(BuildXqf(s)).Result, text) << int{byte};
    }
}

TEST(XqfFile, TextsStayInsideTheirSlots)
{
    XqfContent s;
    // Full slots without a terminating zero: Date runs up to Site's length byte,
    // the time control up to offset 400.
    s.texts = {{272, std::string(15, 'D')}, {288, "site"}, {336, std::string(63, 'T')}, {208, std::string(63, 'E')},
               {304, std::string("ab\0cd", 5)}};
    Bytes b = BuildXqf(s);
    b[288] = 'L'; // the length byte is never read, so no stop there
    std::memset(b.data() + 400, 'X', 16);
    std::memset(b.data() + 305 + 5, 'Z', 11); // after the zero byte of Red
    const CXqfGame g = Parse(b);
    EXPECT_EQ(g.Date, std::string(15, 'D'));
    EXPECT_EQ(g.Site, "site");
    EXPECT_EQ(g.TimeControl, std::string(63, 'T'));
    EXPECT_EQ(g.Event, std::string(63, 'E'));
    EXPECT_EQ(g.Red, "ab");
    EXPECT_EQ(g.Black, "");
}

TEST(XqfFile, RefusedFilesLeaveTheRecordReset)
{
    ScratchDir dir;
    const auto expectRefused = [&](const Bytes& bytes, const char* note) {
        WriteBytes(dir.File("f.xqf"), bytes);
        CXqfGame g;
        g.Event = g.Red = g.Result = g.gameText = "old";
        g.comments = {"old"};
        EXPECT_FALSE(ReadXqfFile(g, dir.File("f.xqf"))) << note;
        EXPECT_TRUE(g.Event.empty() && g.Red.empty() && g.Result.empty() && g.comments.empty()) << note;
        EXPECT_EQ(g.gameText, kStart) << note;
    };
    Bytes header = BuildXqf(SampleGame(10));
    header.resize(kXqfHeaderBytes);

    Bytes short1023 = header;
    short1023.resize(1023);
    expectRefused(short1023, "1023 bytes");
    Bytes notXq = header;
    notXq[1] = 'q';
    expectRefused(notXq, "no magic");
    expectRefused(Bytes{'X'}, "one byte");
    expectRefused(Bytes{}, "empty");
    Bytes huge = header;
    huge.resize(kXqfMaxFileBytes + 1);
    expectRefused(huge, "1048577 bytes");

    CXqfGame g;
    EXPECT_FALSE(ReadXqfFile(g, dir.File("missing.xqf")));
    EXPECT_EQ(g.gameText, kStart);
}

TEST(XqfFile, HeaderOnlyAndLargestFiles)
{
    XqfContent s = SampleGame(10);
    s.pieces[10] = 255; // the red cannon on h2 is gone
    Bytes header = BuildXqf(s);
    header.resize(kXqfHeaderBytes);
    bool ok = false;
    const CXqfGame g = Parse(header, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(g.gameText, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C7/9/RNBAKABNR w moves");
    EXPECT_TRUE(g.comments.empty());
    EXPECT_EQ(g.Red, Gbk("甲"));

    // Encoded with no records: the same.
    XqfContent e = s;
    e.version = 12;
    Bytes encodedHeader = BuildXqf(e);
    encodedHeader.resize(kXqfHeaderBytes);
    EXPECT_EQ(Parse(encodedHeader).gameText, g.gameText);

    // 1048576 bytes: a root comment fills the file.
    XqfContent big;
    big.rootComment = std::string(kXqfMaxFileBytes - kXqfHeaderBytes - 8, 'c');
    const Bytes bigFile = BuildXqf(big);
    ASSERT_EQ(bigFile.size(), kXqfMaxFileBytes);
    ScratchDir dir;
    WriteBytes(dir.File("big.xqf"), bigFile);
    CXqfGame bg;
    ASSERT_TRUE(ReadXqfFile(bg, dir.File("big.xqf")));
    ASSERT_EQ(bg.comments.size(), 1u);
    EXPECT_EQ(bg.comments[0].size(), big.rootComment.size());
}

TEST(XqfFile, PieceBytesOffTheBoard)
{
    for (int v : {90, 137, 200, 254, 255}) {
        XqfContent s;
        s.pieces[0] = static_cast<std::uint8_t>(v); // red rook of a0
        EXPECT_EQ(Parse(BuildXqf(s)).gameText,
                  "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/1NBAKABNR w moves")
            << v;
    }
}

TEST(XqfFile, BoardFromPieces)
{
    auto b = std::make_unique<CBoardState>();
    std::uint8_t header[48] = {};
    std::memcpy(header + 16, kXqfOpening.data(), 32);
    EXPECT_TRUE(XqfBoardFromPieces(*b, header));
    EXPECT_EQ(BoardToFen(*b), kStart);
    CBoardState start;
    BoardFromFen(start, StartFen);
    EXPECT_EQ(b->key, start.key);

    // A later slot on a taken square replaces the piece there.
    header[16 + 16] = 0; // black rook onto a0
    EXPECT_TRUE(XqfBoardFromPieces(*b, header));
    EXPECT_EQ(BoardToFen(*b), "1nbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/rNBAKABNR w");

    // Without a king the position is refused unless the caller allows it.
    header[16 + 20] = 255;
    EXPECT_FALSE(XqfBoardFromPieces(*b, header));
    EXPECT_TRUE(XqfBoardFromPieces(*b, header, false));
    EXPECT_EQ(BoardToFen(*b), "1nba1abnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/rNBAKABNR w");
}

TEST(XqfFile, BlackMovingFirstSetsTheSide)
{
    XqfContent s;
    s.moves = {{h7, e7, ""}, {h2, e2, ""}};
    const CXqfGame g = Parse(BuildXqf(s));
    EXPECT_EQ(g.gameText, kStart.substr(0, kStart.size() - 1) + "b moves h7e7 h2e2");
    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, ("fen " + g.gameText).c_str());
    EXPECT_EQ(b->moveCount, 2);

    // A first move from an empty or off-board square leaves red to move.
    s.moves = {{44, 45, ""}};
    EXPECT_EQ(Parse(BuildXqf(s)).gameText.substr(0, kStart.size()), kStart);
    s.moves = {{200, 45, ""}};
    EXPECT_EQ(Parse(BuildXqf(s)).gameText.substr(0, kStart.size()), kStart);
}

TEST(XqfFile, MovesOffTheBoardNeverPlay)
{
    XqfContent s;
    s.moves = {{h2, e2, ""}, {h9, 90, ""}, {b0, c2, ""}};
    const CXqfGame g = Parse(BuildXqf(s));
    ASSERT_EQ(g.iccsMoves.size(), 3u);
    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, ("fen " + g.gameText).c_str());
    EXPECT_EQ(b->moveCount, 1);
}

TEST(XqfFile, BrokenRecordsEndTheReading)
{
    for (int version : {10, 11, 12}) {
        SCOPED_TRACE(version);
        XqfContent s = SampleGame(version);
        const Bytes whole = BuildXqf(s);

        // The last record cut short: the moves before it stay.
        Bytes cut = whole;
        cut.resize(cut.size() - 1 - 2); // "c" and two bytes of the last record (or its length)
        bool ok = false;
        CXqfGame g = Parse(cut, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7");
        EXPECT_EQ(g.comments.size(), 3u);

        // A comment that runs past the end of the file: its record's move is read, then the reading ends.
        Bytes cutComment = whole;
        cutComment.pop_back();
        g = Parse(cutComment);
        EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7 b0c2");
        EXPECT_EQ(g.comments, (std::vector<std::string>{Gbk("开局"), Gbk("当头炮"), ""}));

        // Negative and zero lengths are no comment, and the reading goes on.
        s.moves[1].commentLength = -5;
        s.moves[0].commentLength = 0;
        s.moves[0].comment.clear();
        g = Parse(BuildXqf(s));
        EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7 b0c2");
        EXPECT_EQ(g.comments, (std::vector<std::string>{Gbk("开局"), "", "", "c"}));

        // A huge length is refused without reading anything past the end.
        s.moves[1].commentLength = 0x7FFFFFFF - 1025;
        g = Parse(BuildXqf(s));
        EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7");
    }
}

// Variations follow the main line in the file. Their first move may well be
// legal where the main line ends, so the main line ends by the flags.
TEST(XqfFile, MainLineEndsAtTheFirstRecordWithoutANextMove)
{
    // A version 10 file as found: the standard start, then the root (has a
    // next move), h2e2 (a next move and a variation), h9g7 (the main line's
    // last move) and g3g4, the variation of ply 1.
    Bytes f(kXqfHeaderBytes, 0);
    f[0] = 'X';
    f[1] = 'Q';
    f[2] = 10;
    std::memcpy(f.data() + 16, kXqfOpening.data(), 32);
    const std::uint8_t records[4][4] = {
        {0x18, 0x20, 0xF0, 0x00}, {0x60, 0x4A, 0xFF, 0x00}, {0x67, 0x63, 0x00, 0x00}, {0x57, 0x60, 0x00, 0x00}};
    for (const auto& r : records) {
        f.insert(f.end(), r, r + 4);
        f.insert(f.end(), 4, 0); // no comment
    }
    CXqfGame g = Parse(f);
    EXPECT_EQ(g.gameText, kStart + " moves h2e2 h9g7");
    EXPECT_EQ(g.iccsMoves, (std::vector<std::string>{"h2e2", "h9g7"}));
    EXPECT_EQ(g.comments.size(), 3u);

    // The same rule in both forms, whichever bits of the flags are set.
    const int g3 = 63, g4 = 64;
    struct Case {
        int version;
        int rootFlags, firstFlags, secondFlags; // -1: a next move unless last
        const char* want;
    } cases[] = {
        {10, 0x10, 0x1F, 0x00, "h2e2 h9g7"},
        {10, 0xF0, 0x80, 0x0F, "h2e2 h9g7"}, // 0x0F: a variation, no next move
        {10, 0x00, -1, -1, ""},               // the root has no next move: no moves
        {10, -1, 0x0F, -1, "h2e2"},
        {12, -1, 0xC0, 0x00, "h2e2 h9g7"},
        {12, -1, 0x40, -1, "h2e2"},           // 0x40 alone: a variation, no next move
        {12, 0x40, -1, -1, ""},
        {11, -1, 0x80, 0x80, "h2e2 h9g7 g3g4"}, // every record on the main line
    };
    for (const Case& c : cases) {
        XqfContent s;
        s.version = c.version;
        s.rootFlags = c.rootFlags;
        s.rootComment = "root";
        s.moves = {{h2, e2, "a", -1000, c.firstFlags}, {h9, g7, "", -1000, c.secondFlags}, {g3, g4, "v"}};
        g = Parse(BuildXqf(s));
        SCOPED_TRACE(std::to_string(c.version) + " " + c.want);
        EXPECT_EQ(g.gameText, kStart + " moves" + (*c.want ? " " : "") + c.want);
        EXPECT_EQ(g.comments.front(), "root");
    }
}

TEST(XqfFile, HandComputedKeys)
{
    // h3 = 0xFF, h8..h11 = 0, h12..h15 = 1 2 1 3:
    // K1 = 2 * (54 * 2 * 2 - 35) = 362 = 106 (mod 256)
    // K2 = 106 * (54 * 1 * 1 - 35) = 2014 = 222
    // K3 = 222 * (54 * 3 * 3 - 35) = 222 * 451 = 222 * 195 (mod 256) = 43290 = 26
    // K4 = (1 * 256 + 2) % 32000 + 767 = 1025
    // F = 1 2 1 3; T[j] = F[j % 4] AND "[(C) Copyright Mr. Dong Shiwei.]"[j]:
    //   '[' 0x5B & 1 = 1, '(' 0x28 & 2 = 0, 'C' 0x43 & 1 = 1, ')' 0x29 & 3 = 1,
    //   ' ' 0x20 & 1 = 0, 'C' 0x43 & 2 = 2, 'o' 0x6F & 1 = 1, 'p' 0x70 & 3 = 0
    std::uint8_t h[16] = {'X', 'Q', 11, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 3};
    const XqfKeys k = XqfComputeKeys(h);
    EXPECT_EQ(k.k1, 106);
    EXPECT_EQ(k.k2, 222);
    EXPECT_EQ(k.k3, 26);
    EXPECT_EQ(k.k4, 1025);
    const std::uint8_t firstEight[8] = {1, 0, 1, 1, 0, 2, 1, 0};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(k.table[j], firstEight[j]) << j;
    EXPECT_EQ(std::string(kXqfKeyString), "[(C) Copyright Mr. Dong Shiwei.]");
    EXPECT_EQ(std::strlen(kXqfKeyString), 32u);

    // A version 11 file made by hand with these keys: every piece off the board
    // (255 + 106 = 105 stored, 105 - 106 = 255 read) but the kings, e0 = 40 and
    // e9 = 49, stored as 40 + 106 = 146 and 49 + 106 = 155 in their own slots.
    Bytes f(kXqfHeaderBytes, 0);
    std::memcpy(f.data(), h, 16);
    for (int i = 0; i < 32; ++i) f[16 + i] = 105;
    f[16 + 4] = 146;
    f[16 + 20] = 155;
    // Root record 0 0 0x80 0 (a next move) stored as T[0..3] added; the move
    // e0e1 (40 -> 41): 40 + 24 + K2 = 286 = 30, + T[4] 0 = 30; 41 + 32 + K3 = 99,
    // + T[5] 2 = 101; flags 0 + T[6] 1 = 1 (no next move, no comment); 0 + T[7] 0 = 0.
    const std::uint8_t records[8] = {1, 0, 0x81, 1, 30, 101, 1, 0};
    f.insert(f.end(), records, records + 8);
    EXPECT_EQ(Parse(f).gameText, "4k4/9/9/9/9/9/9/9/9/4K4 w moves e0e1");

    // Version 12 rotates the slots: t[(i + K1 + 1) mod 32] = h[16 + i] - K1,
    // and 107 = 11 (mod 32), so the kings' slots 4 and 20 come from 25 and 9.
    f[2] = 12;
    for (int i = 0; i < 32; ++i) f[16 + i] = 105;
    f[16 + 25] = 146;
    f[16 + 9] = 155;
    EXPECT_EQ(Parse(f).gameText, "4k4/9/9/9/9/9/9/9/9/4K4 w moves e0e1");
}

TEST(XqfFile, EncodedVersionsReadLikePlainOnes)
{
    const CXqfGame plain = Parse(BuildXqf(SampleGame(10)));
    for (int version : {11, 12, 18}) {
        for (const std::array<std::uint8_t, 4>& keyBytes :
             {std::array<std::uint8_t, 4>{1, 2, 1, 3}, std::array<std::uint8_t, 4>{0xC7, 0x5D, 0x91, 0xEE},
              std::array<std::uint8_t, 4>{0, 0, 0, 0}}) {
            XqfContent s = SampleGame(version);
            s.keyBytes = keyBytes;
            s.keyMask = 0x5A;
            s.keyOr = {0x81, 0x10, 0x00, 0x42};
            bool ok = false;
            const CXqfGame g = Parse(BuildXqf(s), &ok);
            SCOPED_TRACE(version);
            EXPECT_TRUE(ok);
            EXPECT_EQ(g.gameText, plain.gameText);
            EXPECT_EQ(g.comments, plain.comments);
            EXPECT_EQ(g.iccsMoves, plain.iccsMoves);
            EXPECT_EQ(g.Red, plain.Red); // header texts are never encoded
        }
    }
}

TEST(XqfFile, VersionDecidesTheForm)
{
    // Version 10 is plain even with key bytes present.
    XqfContent plain = SampleGame(10);
    Bytes p = BuildXqf(plain);
    p[3] = 0xFF;
    p[13] = 0x37;
    EXPECT_EQ(Parse(p).gameText, kStart + " moves h2e2 h9g7 b0c2");
    // The version byte is signed: 0x80 and above read plain.
    p[2] = 0x80;
    EXPECT_EQ(Parse(p).gameText, kStart + " moves h2e2 h9g7 b0c2");
    p[2] = 0xFF;
    EXPECT_EQ(Parse(p).gameText, kStart + " moves h2e2 h9g7 b0c2");

    // Version 11 does not rotate the slots and 12 does: a version 12 file read
    // as 11 gives another position, from the same key bytes.
    Bytes v12 = BuildXqf(SampleGame(12));
    EXPECT_EQ(Parse(v12).gameText, kStart + " moves h2e2 h9g7 b0c2");
    v12[2] = 11;
    EXPECT_NE(Parse(v12).gameText.substr(0, kStart.size()), kStart);
}

} // namespace
