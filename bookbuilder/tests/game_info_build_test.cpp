// The game-information build: which games go in, their titles and results,
// the progress it reports, its limits, and the file the main program reads.
#include "game_info_build.h"

#include "book_info.h"
#include "builder_test_util.h"
#include "file_replace.h"
#include "game_folder_generator.h"
#include "mirror.h"
#include "movegen.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

using namespace buildertest;

namespace {

// Knights out and back: a legal game of any length without a capture.
std::string ShuffleMoves(int plies)
{
    // The four plies bring both knights home, so the position repeats every four plies. Even plies
    // get a move number: ShuffleMoves(3) gives "1. H0-G2 H9-G7 2. G2-H0 ". No result follows the
    // moves, so a caller who wants one puts a Result tag in front.
    static const char* cycle[] = {"H0-G2", "H9-G7", "G2-H0", "G7-H9"};
    std::string text;
    for (int i = 0; i < plies; ++i) text += std::string(i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + cycle[i % 4] + " ";
    return text;
}

// Keeps what the build reports, and can ask it to stop at a chosen poll.
class CStatusRecorder : public IBuildObserver {
public:
    void OnStatusText(const std::string& t) override { status.push_back(t); }
    void OnProgressRange(int m) override { range = m; }
    // With cancelAt at -1 the test stops before counting, so polls stays 0 and the build runs on.
    // With cancelAt at 5, five polls answer no, and the sixth and later ones yes.
    bool CancelRequested() override { return cancelAt >= 0 && ++polls > cancelAt; }
    std::vector<std::string> status;
    // Stays -1 until the build reports a range, so a missing report differs from a range of 0.
    int range = -1;
    int cancelAt = -1;
    int polls = 0;
};

// Each test gets a fresh pair of folders. The book and the log go to a folder apart from the
// games, so the walk does not meet the build's own output.
class GameInfoBuild : public ::testing::Test {
protected:
    // The length counts rounds, not plies: 30 keeps games of more than 60 plies, and the default 0
    // keeps short ones too.
    GameInfoBookSettings Settings(unsigned minGameLength = 0)
    {
        GameInfoBookSettings s;
        s.gameFolder = m_games.Path();
        s.outputPath = m_out.File("bookinfo.bin");
        s.logPath = m_out.File("tomewright.log");
        s.minGameLength = minGameLength;
        return s;
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed load
    // therefore does not stop the calling test, which goes on with whatever f holds.
    BookInfoFile Load()
    {
        BookInfoFile f;
        EXPECT_TRUE(f.Load(m_out.File("bookinfo.bin")));
        EXPECT_TRUE(f.Consistent());
        return f;
    }

    ScratchDir m_games{"games"};
    ScratchDir m_out{"out"};
};

TEST_F(GameInfoBuild, TheFixtureFolder)
{
    WriteBuilderFixture(m_games.Path());
    CStatusRecorder rec;
    const BuildOutcome r = BuildGameInfoBook(Settings(), rec);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done) << r.error;
    EXPECT_EQ(r.files, 7u);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(fs::path(r.problems[0].path).filename(), "bad.xqf");
    // 2999 must read as 2 seconds: the time is cut to whole seconds, not rounded.
    EXPECT_EQ(CompletionMessage(r, GameInfoDoneText(2999)),
              "制作开局信息库完成，用时2秒。\n有1个文件无法读取，已跳过，详见" + m_out.File("tomewright.log"));
    // Games kept, then the current file's index counted from 0, then all files. The seventh file
    // has index 6, and six games are kept since bad.xqf gave none.
    EXPECT_EQ(rec.status.back(), "6/6/7");
    EXPECT_EQ(rec.range, 7);

    // Six games: the repeated d.pgn stays, bad.xqf is skipped.
    const BookInfoFile f = Load();
    struct Want {
        const char* title;
        std::uint8_t result;
        std::size_t plies;
    } want[] = {
        {"甲 vs 乙(2006.05.01 比赛 )", kBookInfoRedWon, 10},      // a.pgn
        {"特殊对局-b", kBookInfoBlackWon, 6},                       // b.xqf
        {"丙 vs 丁(2007.01.02)", kBookInfoDraw, 4},                 // c.mxq
        {"甲 vs 乙(2006.05.01 比赛 )", kBookInfoRedWon, 10},      // d.pgn
        {"特殊对局-setup", kBookInfoNoResult, 4},                   // setup.pgn (its result is only in the moves)
        {"特殊对局-E", kBookInfoRedWon, 4},                         // sub/E.PGN
    };
    ASSERT_EQ(f.Games().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(f.Games()[i].title, Gbk(want[i].title)) << i;
        EXPECT_EQ(f.Games()[i].result, want[i].result) << i;
        EXPECT_EQ(f.Games()[i].moves.size(), want[i].plies) << i;
    }
    EXPECT_EQ(f.Games()[0].moves[1], M("h9g7"));

    // The main program's search: through the position after h2e2 h9g7 and
    // through its mirror, the same four games, each checked by replaying it.
    const auto found = [&](const std::vector<const char*>& moves) {
        auto pos = std::make_unique<CBoardState>();
        BoardFromFen(*pos, StartFen);
        for (const char* m : moves) EXPECT_TRUE(BoardMakeMove(*pos, M(m)));
        auto mirror = std::make_unique<CBoardState>();
        BoardFromFen(*mirror, MirrorFen(BoardToFen(*pos)).c_str());
        std::set<int> games;
        // The search takes only the low 16 bits of each key, so unrelated positions can share a
        // value and its hits are mere candidates. The replay below compares the full keys.
        for (int n : f.FindGames(static_cast<std::uint16_t>(pos->key), static_cast<std::uint16_t>(mirror->key))) {
            auto replay = std::make_unique<CBoardState>();
            BoardFromFen(*replay, StartFen);
            for (MoveCode m : f.Games()[static_cast<std::size_t>(n)].moves) {
                // Compared before each move is made, so the start position counts, but a position
                // reached only by a game's last move does not.
                if (replay->key == pos->key || replay->key == mirror->key) {
                    games.insert(n);
                    break;
                }
                if (!BoardMakeMove(*replay, m)) break;
            }
        }
        return games;
    };
    // The game from setup.pgn starts elsewhere and sub/E.PGN answers h2e2 with b9c7, so games 4
    // and 5 stay out.
    EXPECT_EQ(found({"h2e2", "h9g7"}), (std::set<int>{0, 1, 2, 3}));
    // The same search from the other side: here the position played is the mirror, and its mirror
    // is the one in the games.
    EXPECT_EQ(found({"b2e2", "b9c7"}), (std::set<int>{0, 1, 2, 3}));
}

TEST_F(GameInfoBuild, ResultsTitlesAndLengths)
{
    struct Case {
        const char* file;
        std::string text;
        std::uint8_t result;
    } cases[] = {
        {"a1.pgn", "[Result \"1-0\"]" + ShuffleMoves(61), kBookInfoRedWon},
        {"a2.pgn", "[Result \"1/2-1/2\"]" + ShuffleMoves(61), kBookInfoDraw},
        {"a3.pgn", "[Result \"0-1\"]" + ShuffleMoves(61), kBookInfoBlackWon},
        {"a4.pgn", "[Result \"*\"]" + ShuffleMoves(61), kBookInfoNoResult},
        {"a5.pgn", "[Result \"1-0\"]" + ShuffleMoves(60), 0},  // 60 plies: not more than 2 x 30
        {"对局1.pgn", ShuffleMoves(62), kBookInfoNoResult},
    };
    for (const Case& c : cases) WriteAll(m_games.File(c.file), c.text);
    IBuildObserver quiet;
    ASSERT_EQ(BuildGameInfoBook(Settings(30), quiet).status, BuildOutcome::Status::Done);
    const BookInfoFile f = Load();
    ASSERT_EQ(f.Games().size(), 5u);
    // The first four cases sort first by name, so game and case share an index. The dropped a5.pgn
    // then shifts the last case from index 5 to game 4.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Games()[i].result, cases[i].result) << cases[i].file;
        EXPECT_EQ(f.Games()[i].moves.size(), 61u);
        EXPECT_EQ(f.Games()[i].title, Gbk("特殊对局-a") + std::to_string(i + 1));
    }
    EXPECT_EQ(f.Games()[4].title, Gbk("特殊对局-对局1"));
    // Only the last extension goes, and the dot in the folder name must not be taken for one, as
    // the next check shows.
    EXPECT_EQ(FallbackGameTitle("/x.y/名字.长.xqf"), Gbk("特殊对局-名字.长"));
    EXPECT_EQ(FallbackGameTitle("/x.y/noext"), Gbk("特殊对局-noext"));
    // A UTF-8 name with a character GBK lacks; a name that is no UTF-8 is
    // taken byte for byte.
    EXPECT_EQ(FallbackGameTitle("/g/\xF0\x9F\x98\x80.pgn"), Gbk("特殊对局-?"));
    // The literal is split because a hex escape takes all the hex digits that follow, and "a" is
    // one.
    EXPECT_EQ(FallbackGameTitle("/g/\xFF" "a.pgn"), Gbk("特殊对局-") + "\xFF" "a");

    // A length whose double passes 32 bits keeps nothing.
    ASSERT_EQ(BuildGameInfoBook(Settings(0x80000000u), quiet).status, BuildOutcome::Status::Done);
    EXPECT_EQ(Load().Games().size(), 0u);
}

// A collection named in GBK, as Chinese collections come: a game without
// title tags takes its file name's GBK bytes as they are, folders named in
// GBK are searched, and the log shows such names decoded.
TEST_F(GameInfoBuild, GbkFileNamesGiveTitlesAndReadableLogLines)
{
    const std::string name = "特殊对局-5、第二轮 吕钦　红先胜 徐天红 2001.1";
    const std::string gbkName = Gbk("5、第二轮 吕钦　红先胜 徐天红 2001.1");
    // Guards the test itself: if these bytes also formed valid UTF-8, the name would not exercise
    // the GBK path.
    ASSERT_FALSE(IsUtf8Text(gbkName));
    const std::string gbkFolder = Gbk("吕钦专集");
    WriteAll(m_games.File(gbkName + ".pgn"), ShuffleMoves(20));
    WriteAll(m_games.File(gbkFolder + "/" + gbkName + ".PGN"), "[Result \"0-1\"]" + ShuffleMoves(22));
    WriteAll(m_games.File(gbkFolder + "/" + Gbk("坏局") + ".xqf"), "not a game");
    WriteAll(m_games.File("中炮.pgn"), ShuffleMoves(24));

    IBuildObserver quiet;
    const BuildOutcome r = BuildGameInfoBook(Settings(), quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done) << r.error;
    // Two games share a title, so a set would lose one. The ply counts 20, 22 and 24 tell the
    // files apart, and the comparison does not depend on the walk's order.
    std::multiset<std::pair<std::string, std::size_t>> titles;
    const BookInfoFile f = Load();
    for (const auto& g : f.Games()) titles.insert({g.title, g.moves.size()});
    EXPECT_EQ(titles, (std::multiset<std::pair<std::string, std::size_t>>{
                          {Gbk(name), 20}, {Gbk(name), 22}, {Gbk("特殊对局-中炮"), 24}}));

    ASSERT_EQ(r.problems.size(), 1u);
    const std::string log = ReadAll(m_out.File("tomewright.log"));
    EXPECT_TRUE(IsUtf8Text(log)) << log;
    // The newline before and the tab after pin the whole path field, so both the folder and the
    // file name must be decoded.
    EXPECT_NE(log.find("\n" + m_games.Path() + "/吕钦专集/坏局.xqf\t"), std::string::npos) << log;
}

TEST_F(GameInfoBuild, StatusCountsKeptGamesAndFiles)
{
    for (int i = 0; i < 250; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "g%03d.pgn", i);
        // In each 25 files the first 12 have 70 plies and pass the limit of 60: ten groups give
        // 120 games. File 0 is kept, hence "1/0/250"; file 249 is dropped, yet still reports.
        WriteAll(m_games.File(name), ShuffleMoves(i % 25 < 12 ? 70 : 20));
    }
    CStatusRecorder rec;
    ASSERT_EQ(BuildGameInfoBook(Settings(30), rec).status, BuildOutcome::Status::Done);
    ASSERT_EQ(rec.status.size(), 250u);
    EXPECT_EQ(rec.status.front(), "1/0/250");
    EXPECT_EQ(rec.status.back(), "120/249/250");
    EXPECT_EQ(Load().Games().size(), 120u);
}

TEST_F(GameInfoBuild, EmptyFolderMissingFolderCancelAndFailedWrite)
{
    IBuildObserver quiet;
    ASSERT_EQ(BuildGameInfoBook(Settings(), quiet).status, BuildOutcome::Status::Done);
    // The length 12 is passed because the text holds zero bytes; without it the string would end
    // at the first one and be empty.
    EXPECT_EQ(ReadAll(m_out.File("bookinfo.bin")), std::string("\0\0\0\0\0\0\0\0\x0C\0\0\0", 12));

    const std::string old = ReadAll(KOV_SOURCE_DIR "/README.md");
    WriteAll(m_out.File("bookinfo.bin"), old);
    GameInfoBookSettings s = Settings();
    s.gameFolder = m_games.File("missing");
    const BuildOutcome missing = BuildGameInfoBook(s, quiet);
    EXPECT_EQ(missing.status, BuildOutcome::Status::Failed);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(missing.error.rfind("无法读取棋谱目录", 0), 0u);

    GenerateGames(m_games.Path(), 40, 3);
    // Stopping at 41 needs a 42nd poll, so the build must go on polling beyond one poll for each
    // of the 40 games.
    for (int at : {0, 1, 5, 20, 40, 41}) {
        CStatusRecorder rec;
        rec.cancelAt = at;
        EXPECT_EQ(BuildGameInfoBook(Settings(), rec).status, BuildOutcome::Status::Cancelled) << at;
    }
    EXPECT_EQ(ReadAll(m_out.File("bookinfo.bin")), old);

    s = Settings();
    s.logPath.clear();
    // The games generated above must make a book of more than 2000 bytes; with fewer games or a
    // higher limit the write would succeed and the case would test nothing.
    const BuildOutcome failed = WithFileSizeLimit(2000, [&] { return BuildGameInfoBook(s, quiet); });
    EXPECT_EQ(failed.status, BuildOutcome::Status::Failed);
    EXPECT_EQ(failed.error.rfind("无法写入" + s.outputPath + "：", 0), 0u) << failed.error;
    EXPECT_EQ(ReadAll(m_out.File("bookinfo.bin")), old);
    EXPECT_EQ(TempFilesIn(m_out.Path()), 0);
}

TEST_F(GameInfoBuild, StopsAt65536Games)
{
    const std::string text = "1. h2-e2 h9-g7";
    // Three more than the 65536 games a book takes, which is the count the notice must name.
    const int files = 65537 + 2;
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d/%05d.pgn", i / 1000, i);
        // An ofstream creates no folders, so each is made at its first file, once per thousand.
        // The zero-padded names keep name order and number order the same.
        if (i % 1000 == 0) fs::create_directories(m_games.File(name).substr(0, m_games.File(name).rfind('/')));
        // The temporary stream closes at the end of the statement, so the loop does not pile up
        // open files.
        std::ofstream(m_games.File(name), std::ios::binary) << text;
    }
    IBuildObserver quiet;
    const BuildOutcome r = BuildGameInfoBook(Settings(), quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    EXPECT_EQ(r.games, 65536u);
    EXPECT_EQ(r.notice, "对局信息库最多收录65536局，其余3个文件未读取。");
    EXPECT_NE(CompletionMessage(r, GameInfoDoneText(0)).find(r.notice), std::string::npos);
    const BookInfoFile f = Load();
    EXPECT_EQ(f.Games().size(), 65536u);
    // Games are numbered from 0, so the last is 65535, also the largest value 16 bits hold.
    EXPECT_EQ(f.Index().back().game, 65535);
}

TEST_F(GameInfoBuild, AGeneratedFolderReadsBackConsistently)
{
    std::vector<GeneratedGame> games;
    GenerateGames(m_games.Path(), 300, 17, 10, 3, &games);
    IBuildObserver quiet;
    const BuildOutcome r = BuildGameInfoBook(Settings(30), quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    EXPECT_EQ(r.problems.size(), 3u);
    const BookInfoFile f = Load();
    // Every game that is long enough, in the walk's order, with its moves.
    std::map<std::string, const GeneratedGame*> byPath;
    // The map points into games, which must not grow from here on. Sorting by whole path matches
    // the walk only while no folder sorts before a file beside it, since the walk lists a folder's
    // files first.
    for (const GeneratedGame& g : games) byPath[g.path] = &g;
    std::size_t n = 0;
    std::size_t entries = 0;
    for (const auto& [path, g] : byPath) {
        (void)path;
        // 60 is twice the 30 given to Settings; change both together.
        if (g->format == GeneratedFormat::Broken || g->moves.size() <= 60) continue;
        // Stops the test before the next line could index past the end when the book holds too few
        // games.
        ASSERT_LT(n, f.Games().size());
        EXPECT_EQ(f.Games()[n].moves, g->moves) << g->path;
        entries += g->moves.size();
        ++n;
    }
    EXPECT_EQ(n, f.Games().size());
    // The index holds one entry per ply of each kept game, so its size is the sum of their
    // lengths.
    EXPECT_EQ(f.Index().size(), entries);
}

} // namespace
