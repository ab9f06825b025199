// The folder walk and the conversion of game files into lines.
#include "game_scan.h"
#include "xqf_file.h"

#include "builder_test_util.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace buildertest;

namespace {

std::vector<std::string> Collect(const std::string& folder, std::vector<ScanProblem>* problems = nullptr,
                                 int* counter = nullptr)
{
    ScanContext ctx;
    ctx.problems = problems;
    std::vector<std::string> files;
    CollectGameFiles(folder, ctx, files);
    if (counter) *counter = ctx.counter;
    return files;
}

std::string Relative(const std::string& path, const std::string& folder) { return path.substr(folder.size() + 1); }

TEST(GameScan, CollectsGameFilesDepthFirstFilesBeforeFolders)
{
    ScratchDir dir;
    const std::string root = dir.Path();
    WriteAll(root + "/A.PGN", "1. h2-e2 *");
    WriteAll(root + "/b.txt", "not a game");
    WriteAll(root + "/noext", "x");
    WriteAll(root + "/sub/c.xqf", BuildXqf(XqfContent{}));
    WriteAll(root + "/Z.Mxq", BuildMxq({"Moves", "7C-4C", "Ends"}));
    WriteAll(root + "/a.pgn", "1. h2-e2 *");
    WriteAll(root + "/sub/deeper/d.pgn", "1. h2-e2 *");
    WriteAll(root + "/sub/b.pgn", "1. h2-e2 *");
    WriteAll(root + "/aa/e.pgn", "1. h2-e2 *");

    int counter = 0;
    std::vector<std::string> rel;
    for (const std::string& p : Collect(root, nullptr, &counter)) rel.push_back(Relative(p, root));
    // Names keep their case; "A.PGN" is the file's real name (a lowered
    // "A.pgn" would name another file, or none).
    const std::vector<std::string> want = {"A.PGN", "Z.Mxq", "a.pgn", "aa/e.pgn", "sub/b.pgn", "sub/c.xqf",
                                           "sub/deeper/d.pgn"};
    EXPECT_EQ(rel, want);
    EXPECT_EQ(counter, 7);

    // A trailing slash on the folder changes nothing.
    EXPECT_EQ(Collect(root + "/").size(), 7u);

    // The listed path opens the file.
    EXPECT_FALSE(ConvertGameFile(root + "/A.PGN").empty());
}

TEST(GameScan, FifoSymlinkLoopAndUnreadableFilesAreHarmless)
{
    ScratchDir dir;
    const std::string root = dir.Path();
    WriteAll(root + "/good.pgn", "[Result \"1-0\"] 1. h2-e2 h9-g7 1-0");
    ASSERT_EQ(mkfifo((root + "/pipe.pgn").c_str(), 0644), 0);
    fs::create_directories(root + "/sub");
    fs::create_directory_symlink(root, root + "/sub/loop");   // back up the tree
    fs::create_symlink(root + "/good.pgn", root + "/sub/link.pgn"); // a link to a file is read
    fs::create_symlink(root + "/gone.pgn", root + "/dangling.pgn");
    WriteAll(root + "/sub/bad.xqf", std::string("XQ\x0A", 3));

    std::vector<ScanProblem> problems;
    const std::vector<std::string> files = Collect(root, &problems);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(Relative(files[0], root), "good.pgn");
    EXPECT_EQ(Relative(files[1], root), "sub/bad.xqf");
    EXPECT_EQ(Relative(files[2], root), "sub/link.pgn");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(Relative(problems[0].path, root), "dangling.pgn");
    EXPECT_EQ(Relative(problems[1].path, root), "pipe.pgn");
    EXPECT_EQ(problems[1].reason, "不是普通文件");

    // Converting: the broken file is noted with its reason, the rest read.
    ScanContext ctx;
    problems.clear();
    ctx.problems = &problems;
    ctx.minGameLength = 0;
    std::vector<GameLine> lines;
    ConvertGameFolder(root, ctx, lines);
    EXPECT_EQ(ctx.counter, 3);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "h2e2 h9g7 1-0");
    EXPECT_EQ(lines[1].text, "h2e2 h9g7 1-0");
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(Relative(problems[2].path, root), "sub/bad.xqf");
    EXPECT_EQ(problems[2].reason, "不是XQF棋谱");

    // A FIFO handed to the converter directly is refused without waiting for a writer.
    std::string reason;
    EXPECT_EQ(ConvertGameFile(root + "/pipe.pgn", nullptr, &reason), "");
    EXPECT_EQ(reason, "不是普通文件");
}

// What even root cannot read: a file past its reader's size limit.
TEST(GameScan, AFileTooLargeForItsReaderIsNotedAndSkipped)
{
    ScratchDir dir;
    const std::string root = dir.Path();
    WriteAll(root + "/a.pgn", "[Result \"1-0\"] 1. h2-e2 h9-g7 1-0");
    WriteAll(root + "/huge.xqf", std::string(kXqfMaxFileBytes + 1, 'X'));
    std::vector<ScanProblem> problems;
    ScanContext ctx;
    ctx.problems = &problems;
    ctx.minGameLength = 0;
    std::vector<GameLine> lines;
    ConvertGameFolder(root, ctx, lines);
    EXPECT_EQ(ctx.counter, 2);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(Relative(problems[0].path, root), "huge.xqf");
    EXPECT_FALSE(problems[0].reason.empty());
}

TEST(GameScan, UnlistableFoldersAreNotedAndSkipped)
{
    if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    ScratchDir dir;
    const std::string root = dir.Path();
    WriteAll(root + "/a.pgn", "1. h2-e2 *");
    WriteAll(root + "/closed/b.pgn", "1. h2-e2 *");
    WriteAll(root + "/locked.pgn", "1. h2-e2 *");
    fs::permissions(root + "/closed", fs::perms::none);
    fs::permissions(root + "/locked.pgn", fs::perms::none);
    std::vector<ScanProblem> problems;
    ScanContext ctx;
    ctx.problems = &problems;
    ctx.minGameLength = 0;
    std::vector<GameLine> lines;
    ConvertGameFolder(root, ctx, lines);
    fs::permissions(root + "/closed", fs::perms::owner_all);
    EXPECT_EQ(lines.size(), 1u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(Relative(problems[0].path, root), "locked.pgn");
    EXPECT_EQ(problems[0].reason.rfind("无法打开：", 0), 0u) << problems[0].reason;
    EXPECT_EQ(Relative(problems[1].path, root), "closed/");
    std::string why;
    EXPECT_FALSE(GameFolderReadable(root + "/missing", &why));
    EXPECT_FALSE(why.empty());
}

TEST(GameScan, TitleRule)
{
    struct Case {
        const char* red;
        const char* black;
        const char* date;
        const char* event;
        const char* title;
    } cases[] = {
        {"甲", "乙", "2006.05.01", "比赛", "甲 vs 乙(2006.05.01 比赛 )"},
        {"甲", "乙", "2006.05.01", "", "甲 vs 乙(2006.05.01)"},
        {"甲", "乙", "", "比赛", ""},
        {"", "乙", "2006.05.01", "", ""},
        {"甲", "", "2006.05.01", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameTitle(Gbk(c.red), Gbk(c.black), Gbk(c.date), Gbk(c.event)), Gbk(c.title)) << c.title;
}

TEST(GameScan, ConvertsEveryFormat)
{
    ScratchDir dir;
    WriteBuilderFixture(dir.Path());
    struct Case {
        const char* file;
        std::string line;
        std::string title;
    } cases[] = {
        {"a.pgn",
         std::string(StartFen) + " moves h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 g3g4 g6g5 b0c2 h7h3 1-0",
         Gbk("甲 vs 乙(2006.05.01 比赛 )")},
        {"b.xqf", std::string(StartFen) + " moves h2e2 h9g7 h0g2 i9h9 b0c2 b9c7 0-1", ""},
        {"c.mxq", std::string(StartFen) + " moves h2e2 h9g7 h0g2 g6g5 1/2-1/2", Gbk("丙 vs 丁(2007.01.02)")},
        {"setup.pgn", "5k3/9/9/9/9/9/9/9/9/4K4 w - - 0 1 moves e0e1 f9f8 e1e0 f8f9 ", ""},
        {"sub/E.PGN", std::string(StartFen) + " moves h2e2 b9c7 h0g2 a9b9 1-0", ""},
    };
    for (const Case& c : cases) {
        std::string title = "stale";
        EXPECT_EQ(ConvertGameFile(dir.File(c.file), &title), c.line) << c.file;
        EXPECT_EQ(title, c.title) << c.file;
    }
    std::string reason;
    EXPECT_EQ(ConvertGameFile(dir.File("bad.xqf"), nullptr, &reason), "");
    EXPECT_EQ(reason, "不是XQF棋谱");
    EXPECT_EQ(ConvertGameFile(dir.File("missing.pgn"), nullptr, &reason), "");
    EXPECT_EQ(reason.rfind("无法打开：", 0), 0u);
}

TEST(GameScan, MxqRefusedByItsReaderIsReadAsPgn)
{
    ScratchDir dir;
    // A PGN text in which the MXQ reader meets a string length of 128 or
    // more: the comment's first byte says 123, and byte 124 starts a GBK character.
    const std::string pgn = "{" + std::string(123, 'x') + Gbk("注") + "}[Red \"" + Gbk("红") + "\"]\r\n1. h2-e2 h9-g7 0-1\r\n";
    ASSERT_GE(static_cast<unsigned char>(pgn[124]), 128);
    WriteAll(dir.File("pgn.mxq"), pgn);
    EXPECT_EQ(ConvertGameFile(dir.File("pgn.mxq")), std::string(StartFen) + " moves h2e2 h9g7 ");
    // A real MXQ file with one long string is refused whole, then read as PGN
    // (which finds no moves in it).
    std::vector<std::string> strings = {"s", "d", "A-\xCA\xA4-B", std::string(130, 'x'), "Moves", "7C-4C", "Ends"};
    WriteAll(dir.File("long.mxq"), BuildMxq(strings));
    const std::string line = ConvertGameFile(dir.File("long.mxq"));
    EXPECT_EQ(line.rfind(std::string(StartFen) + " moves ", 0), 0u);
    EXPECT_EQ(line.find("h2e2"), std::string::npos);
}

TEST(GameScan, LinesOfTheBookBuild)
{
    const std::string start = std::string(StartFen) + " moves ";
    GameLine line;
    // Ten characters per move pair: at length 30 a line needs 299 characters.
    EXPECT_FALSE(MakeGameLine(start + std::string(298, 'x'), 30, line));
    EXPECT_EQ(line.text.size(), 298u);
    EXPECT_TRUE(MakeGameLine(start + std::string(299, 'x'), 30, line));
    EXPECT_TRUE(line.fromStart);
    // A short game stays at length 0; a set-up game stays whole at any length.
    EXPECT_TRUE(MakeGameLine(start + "h2e2 1-0", 0, line));
    EXPECT_EQ(line.text, "h2e2 1-0");
    const std::string setup = "5k3/9/9/9/9/9/9/9/9/4K4 w moves e0e1 *";
    EXPECT_TRUE(MakeGameLine(setup, 30, line));
    EXPECT_EQ(line.text, setup);
    EXPECT_FALSE(line.fromStart);
    // Lengths whose tenfold passes 32 bits drop every game, as they should.
    EXPECT_FALSE(MakeGameLine(start + std::string(1000, 'x'), 429496730, line));
    EXPECT_FALSE(MakeGameLine(start + std::string(1000, 'x'), 4294967295LL, line));

    // In a folder: the short game goes at length 30 and stays at 0.
    ScratchDir dir;
    WriteBuilderFixture(dir.Path());
    for (std::int64_t length : {0, 30}) {
        ScanContext ctx;
        ctx.minGameLength = length;
        std::vector<GameLine> lines;
        ConvertGameFolder(dir.Path(), ctx, lines);
        EXPECT_EQ(ctx.counter, 7);
        // a, b, c, d, setup, E at 0; only the set-up game at 30.
        EXPECT_EQ(lines.size(), length == 0 ? 6u : 1u);
    }
}

} // namespace
