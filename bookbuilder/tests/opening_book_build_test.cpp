// The opening-book build: entries per game, duplicates, filters, the summed
// records and the written file, and whole builds of a folder.
#include "opening_book_build.h"

#include "book_query.h"
#include "builder_test_util.h"
#include "game_folder_generator.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <map>
#include <tuple>

using namespace buildertest;

namespace {

std::vector<GameLine> Lines(const std::vector<std::string>& texts)
{
    std::vector<GameLine> out;
    for (const std::string& t : texts) out.push_back({t, true});
    return out;
}

// The records the entry, sum and sort steps make of the lines (no folder, no file).
std::vector<BookRecord> Records(std::vector<GameLine> lines, unsigned rounds = 20, BookKind kind = BookKind::General,
                                unsigned minFrequency = 1)
{
    FilterGameLines(lines, kind);
    RemoveDuplicateGames(lines);
    CBookAccumulator book(BookEntryBound(lines, rounds));
    for (const GameLine& l : lines) {
        if (!l.fromStart) continue;
        const std::size_t blank = l.text.rfind(' ');
        if (blank == std::string::npos) continue;
        std::vector<BookEntry> entries;
        AddGameToBookEntries(std::string_view(l.text).substr(0, blank), std::string_view(l.text).substr(blank + 1),
                             rounds, entries);
        for (const BookEntry& e : entries) EXPECT_TRUE(book.Add(e));
    }
    std::vector<BookRecord> all = book.TakeSorted();
    std::vector<BookRecord> kept;
    for (const BookRecord& r : all)
        if (r.games >= minFrequency) kept.push_back(r);
    return kept;
}

// (games, wins, losses, score) of the record of a move after some moves.
using Tally = std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::int32_t>;
std::map<std::pair<std::uint64_t, MoveCode>, Tally> ByKey(const std::vector<BookRecord>& records)
{
    std::map<std::pair<std::uint64_t, MoveCode>, Tally> m;
    for (const BookRecord& r : records) {
        EXPECT_TRUE(m.emplace(std::make_pair(BookRecordKey(r), r.move), Tally{r.games, r.wins, r.losses, r.score}).second);
    }
    return m;
}

std::pair<std::uint64_t, MoveCode> At(const std::vector<const char*>& before, const char* move)
{
    return {KeyAfter(before), M(move)};
}

TEST(OpeningBook, OneGameGivesEachMoveAndItsMirror)
{
    const auto records = Records(Lines({"h2e2 h9g7 b0c2 1-0"}));
    const auto m = ByKey(records);
    // The final move counts like the others: six records.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(m.at(At({}, "h2e2")), (Tally{1, 1, 0, 2}));
    EXPECT_EQ(m.at(At({}, "b2e2")), (Tally{1, 1, 0, 2}));
    EXPECT_EQ(m.at(At({"h2e2"}, "h9g7")), (Tally{1, 0, 1, -2}));
    EXPECT_EQ(m.at(At({"b2e2"}, "b9c7")), (Tally{1, 0, 1, -2}));
    EXPECT_EQ(m.at(At({"h2e2", "h9g7"}, "b0c2")), (Tally{1, 1, 0, 2}));
    EXPECT_EQ(m.at(At({"b2e2", "b9c7"}, "h0g2")), (Tally{1, 1, 0, 2}));
    for (const BookRecord& r : records) EXPECT_EQ(r.flags, 0);

    // The entries: red moves first (each real, then mirror), then black's.
    std::vector<BookEntry> e;
    AddGameToBookEntries("h2e2 h9g7 b0c2", "1-0", 20, e);
    ASSERT_EQ(e.size(), 6u);
    const std::vector<MoveCode> order = {M("h2e2"), M("b2e2"), M("b0c2"), M("h0g2"), M("h9g7"), M("b9c7")};
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].move, order[i]) << i;
    EXPECT_EQ(e[4].moverResult, -1);
}

TEST(OpeningBook, ResultsAndRounds)
{
    struct Case {
        const char* line;
        unsigned rounds;
        std::size_t records;
        Tally red;   // h2e2 at the start
        Tally black; // h9g7 after h2e2
    } cases[] = {
        {"h2e2 h9g7 1/2-1/2", 20, 4, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"h2e2 h9g7 0-1", 20, 4, {1, 0, 1, -2}, {1, 1, 0, 2}},
        {"h2e2 h9g7 *", 20, 4, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"h2e2 h9g7 ", 20, 4, {1, 0, 0, 0}, {1, 0, 0, 0}}, // no result (a PGN game without one)
        {"h2e2 h9g7 h0g2 1-0", 1, 4, {1, 1, 0, 2}, {1, 0, 1, -2}}, // one round: two plies
        {"h2e2  h9g7 1-0", 20, 2, {1, 1, 0, 2}, {}},               // a blank where a move should be ends the game
        {"h2e2 h9g 1-0", 20, 2, {1, 1, 0, 2}, {}},                 // a token under four characters ends it
        {"h2e2x h9g7 1-0", 20, 4, {1, 1, 0, 2}, {1, 0, 1, -2}},   // a longer token is read by its first four
        {"1-0", 20, 0, {}, {}},                                    // no blank: no game
    };
    for (const Case& c : cases) {
        const auto records = Records(Lines({c.line}), c.rounds);
        EXPECT_EQ(records.size(), c.records) << c.line;
        if (c.records == 0) continue;
        const auto m = ByKey(records);
        EXPECT_EQ(m.at(At({}, "h2e2")), c.red) << c.line;
        if (std::get<0>(c.black) != 0) {
            EXPECT_EQ(m.at(At({"h2e2"}, "h9g7")), c.black) << c.line;
        }
    }
}

TEST(OpeningBook, BadPliesEndTheGame)
{
    struct Case {
        const char* line;
        std::size_t records; // two per ply kept
    } cases[] = {
        {"h2e2 h9g7 e2e6 1-0", 6},  // a capture of a pawn is fine
        {"h2e2 h9g7 e2e9 1-0", 4},  // no movement rule applies, but a king is never taken
        {"h2e2 h9g7 d5d6 1-0", 4},  // an empty source square
        {"h2e2 h9g7 h7h3 1-0", 4},  // the opponent's piece
        {"h2e2 h9g7 a0a1 1-0", 6},  // any move of one's own piece
        {"h2e2 h9g7 a0b0 1-0", 4},  // onto one's own piece
        {"h2e2 h9g7 a0j0 1-0", 4},  // off the board (file j)
        {"h2e2 h9g7 \x01" "Fa1 1-0", 4}, // source 0x133: masked to 8 bits it would be a0
        {"h2e2 h9g7 1!a1 1-0", 4},  // squares below 0x33
    };
    for (const Case& c : cases) EXPECT_EQ(Records(Lines({c.line})).size(), c.records) << c.line;
}

TEST(OpeningBook, CentralMoveInASelfMirrorPositionCountsTwice)
{
    const auto m = ByKey(Records(Lines({"e3e4 h9g7 1-0"})));
    EXPECT_EQ(m.at(At({}, "e3e4")), (Tally{2, 2, 0, 4}));
    EXPECT_EQ(m.at(At({"e3e4"}, "h9g7")), (Tally{1, 0, 1, -2}));
    EXPECT_EQ(m.at(At({"e3e4"}, "b9c7")), (Tally{1, 0, 1, -2}));
}

TEST(OpeningBook, DuplicatesFiltersAndFrequency)
{
    const std::vector<std::string> games = {"h2e2 h9g7 1-0", "h2e2 h9g7 1-0", "h2e2 b9c7 0-1", "b2e2 h9g7 1/2-1/2",
                                            "h0g2 h9g7 *"};
    // The repeated game counts once.
    auto m = ByKey(Records(Lines(games)));
    EXPECT_EQ(m.at(At({}, "h2e2")), (Tally{3, 1, 1, 1}));  // h2e2 twice, b2e2 once (mirrored)
    EXPECT_EQ(m.at(At({}, "h0g2")), (Tally{1, 0, 0, 0}));
    // Red-good: only "1-0" games; black-good: only "0-1" games.
    m = ByKey(Records(Lines(games), 20, BookKind::RedGood));
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.at(At({}, "h2e2")), (Tally{1, 1, 0, 2}));
    m = ByKey(Records(Lines(games), 20, BookKind::BlackGood));
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.at(At({"h2e2"}, "b9c7")), (Tally{1, 1, 0, 2}));
    // Frequency: 0 and 1 keep every record, 2 those of two games or more.
    EXPECT_EQ(Records(Lines(games), 20, BookKind::General, 0).size(), Records(Lines(games)).size());
    const auto twice = Records(Lines(games), 20, BookKind::General, 2);
    for (const BookRecord& r : twice) EXPECT_GE(r.games, 2u);
    EXPECT_EQ(twice.size(), 4u); // h2e2/b2e2 at the start, h9g7 after h2e2 and b9c7 after b2e2 (mirrors)

    std::vector<GameLine> lines = Lines({"a 1-0", "b 1-0", "a 1-0", "c *", "b 1-0", "a 1-0"});
    lines.push_back({"a 1-0", false}); // the same text of another kind of game stays
    RemoveDuplicateGames(lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "a 1-0");
    EXPECT_EQ(lines[1].text, "b 1-0");
    EXPECT_EQ(lines[2].text, "c *");
    EXPECT_FALSE(lines[3].fromStart);
}

TEST(OpeningBook, SortedByUnsignedKeyThenMostGames)
{
    std::vector<std::string> games;
    for (const char* first : {"h2e2", "b2e2", "h0g2", "c3c4", "g3g4", "b0c2", "e3e4", "h2h6"})
        for (const char* reply : {"h9g7", "b9c7", "h7e7", "c6c5"}) games.push_back(std::string(first) + " " + reply + " 1-0");
    games.push_back("h2e2 h9g7 h0g2 1-0");
    const auto records = Records(Lines(games));
    ASSERT_GT(records.size(), 20u);
    bool highBit = false;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const BookRecord& a = records[i - 1];
        const BookRecord& b = records[i];
        ASSERT_LE(BookRecordKey(a), BookRecordKey(b));
        if (BookRecordKey(a) == BookRecordKey(b)) {
            ASSERT_TRUE(a.games > b.games || (a.games == b.games && a.move < b.move));
        }
        highBit = highBit || (BookRecordKey(b) >> 63) != 0;
    }
    EXPECT_TRUE(highBit) << "the order is tested across keys with the top bit set";
    // At the start the most played moves lead.
    const std::uint64_t start = KeyAfter({});
    for (const BookRecord& r : records)
        if (BookRecordKey(r) == start) {
            EXPECT_TRUE(r.move == M("h2e2") || r.move == M("b2e2"));
            break;
        }
}

TEST(OpeningBook, AccumulatorRefusesMoreRecordsThanItsBound)
{
    CBookAccumulator book(2);
    EXPECT_TRUE(book.Add({1, 1, 1}));
    EXPECT_TRUE(book.Add({1, 1, 0}));
    EXPECT_TRUE(book.Add({2, 1, -1}));
    EXPECT_FALSE(book.Add({3, 1, 1}));
    const auto records = book.TakeSorted();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].games, 2u);
    EXPECT_EQ(records[0].score, 3);
    EXPECT_EQ(records[1].losses, 1);
}

// ---- whole builds ----

class OpeningBookBuild : public ::testing::Test {
protected:
    OpeningBookSettings Settings(BookKind kind = BookKind::General)
    {
        OpeningBookSettings s;
        s.gameFolder = m_games.Path();
        s.outputPath = m_out.File("nbook.bin");
        s.logPath = m_out.File("tomewright.log");
        s.rounds = 5;
        s.minGameLength = 0;
        s.minFrequency = 1;
        s.kind = kind;
        return s;
    }

    ScratchDir m_games{"games"};
    ScratchDir m_out{"out"};
};

// Records what the build reports.
class CRecorder : public IBuildObserver {
public:
    void OnPhase(BuildPhase p) override { phases.push_back(p); }
    void OnProgressRange(int m) override { ranges.push_back(m); }
    void OnStatusText(const std::string& t) override { status.push_back(t); }
    void OnCaption(const std::string& t) override { captions.push_back(t); }
    bool CancelRequested() override { return cancelAt >= 0 && ++polls > cancelAt; }
    unsigned MinFrequency(unsigned taken) override { return frequency ? *frequency : taken; }

    std::vector<BuildPhase> phases;
    std::vector<int> ranges;
    std::vector<std::string> status, captions;
    int cancelAt = -1;
    int polls = 0;
    std::optional<unsigned> frequency;
};

TEST_F(OpeningBookBuild, TheFixtureFolder)
{
    WriteBuilderFixture(m_games.Path());
    CRecorder rec;
    const BuildOutcome r = BuildOpeningBook(Settings(), rec);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done) << r.error;
    EXPECT_EQ(r.files, 7u);
    EXPECT_EQ(r.games, 5u); // d.pgn repeats a.pgn
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(fs::path(r.problems[0].path).filename(), "bad.xqf");
    EXPECT_TRUE(r.logWritten);
    EXPECT_NE(ReadAll(m_out.File("tomewright.log")).find(r.problems[0].path + "\t不是XQF棋谱\n"), std::string::npos);
    EXPECT_EQ(CompletionMessage(r), "制作完成。\n有1个文件无法读取，已跳过，详见" + m_out.File("tomewright.log"));

    const auto records = ReadBook(m_out.File("nbook.bin"));
    EXPECT_EQ(records.size(), r.records);
    const auto m = ByKey(records);
    EXPECT_EQ(m.at(At({}, "h2e2")), (Tally{4, 2, 1, 3}));
    EXPECT_EQ(m.at(At({}, "b2e2")), (Tally{4, 2, 1, 3}));
    EXPECT_EQ(m.at(At({"h2e2"}, "h9g7")), (Tally{3, 1, 1, 1}));
    EXPECT_EQ(m.at(At({"h2e2"}, "b9c7")), (Tally{1, 0, 1, -2}));
    // Five rounds: a.pgn's tenth ply is the last one taken.
    EXPECT_EQ(m.count(At({"h2e2", "h9g7", "h0g2", "i9h9", "i0h0", "b9c7", "g3g4", "g6g5", "b0c2"}, "h7h3")), 1u);
    // The set-up game gives nothing: every record is of a start-position game.
    EXPECT_EQ(records.size(), Records(Lines({"h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 g3g4 g6g5 b0c2 h7h3 1-0",
                                             "h2e2 h9g7 h0g2 i9h9 b0c2 b9c7 0-1", "h2e2 h9g7 h0g2 g6g5 1/2-1/2",
                                             "h2e2 b9c7 h0g2 a9b9 1-0"}),
                                      5)
                                  .size());

    // The main program's reader takes the book and ranks h2e2's record first.
    CBookFile slot;
    ASSERT_TRUE(OpenBookFile(slot, m_out.File("nbook.bin")));
    EXPECT_EQ(slot.scheme, 0);
    ResetBookFile(slot);

    // What the dialog saw: the phases, the file count, the captions.
    const std::vector<BuildPhase> phases = {BuildPhase::Collecting, BuildPhase::Converting, BuildPhase::Entries,
                                            BuildPhase::Writing};
    EXPECT_EQ(rec.phases, phases);
    ASSERT_GE(rec.ranges.size(), 2u);
    EXPECT_EQ(rec.ranges[0], 7);
    EXPECT_EQ(rec.ranges[1], 5);
    EXPECT_EQ(rec.captions, std::vector<std::string>{"状态: 制作开局库"});
    ASSERT_FALSE(rec.status.empty());
    EXPECT_EQ(rec.status.back(), "");
    EXPECT_NE(std::find(rec.status.begin(), rec.status.end(), "7"), rec.status.end());

    // The red-good book.
    OpeningBookSettings red = Settings(BookKind::RedGood);
    red.outputPath = m_out.File("rbook.bin");
    ASSERT_EQ(BuildOpeningBook(red, rec).status, BuildOutcome::Status::Done);
    EXPECT_EQ(ByKey(ReadBook(red.outputPath)).at(At({}, "h2e2")), (Tally{2, 2, 0, 4}));
}

TEST_F(OpeningBookBuild, EmptyFolderWritesAnEmptyBookAndAMissingFolderNothing)
{
    WriteAll(m_out.File("nbook.bin"), std::string(56, 'x'));
    IBuildObserver quiet;
    OpeningBookSettings s = Settings();
    BuildOutcome r = BuildOpeningBook(s, quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    EXPECT_EQ(fs::file_size(s.outputPath), 0u);
    EXPECT_EQ(CompletionMessage(r), "制作完成。");

    // A filter that keeps nothing writes an empty book too.
    WriteAll(m_games.File("a.pgn"), "1. h2-e2 h9-g7 0-1");
    WriteAll(m_out.File("rbook.bin"), std::string(28, 'x'));
    s = Settings(BookKind::RedGood);
    s.outputPath = m_out.File("rbook.bin");
    ASSERT_EQ(BuildOpeningBook(s, quiet).status, BuildOutcome::Status::Done);
    EXPECT_EQ(fs::file_size(s.outputPath), 0u);

    // A missing folder is an error and the book stays.
    WriteAll(m_out.File("nbook.bin"), std::string(56, 'y'));
    s = Settings();
    s.gameFolder = m_games.File("missing");
    r = BuildOpeningBook(s, quiet);
    EXPECT_EQ(r.status, BuildOutcome::Status::Failed);
    EXPECT_EQ(r.error.rfind("无法读取棋谱目录" + s.gameFolder + "：", 0), 0u) << r.error;
    EXPECT_EQ(ReadAll(s.outputPath), std::string(56, 'y'));
    s.gameFolder = m_games.File("a.pgn"); // a file, not a folder
    EXPECT_EQ(BuildOpeningBook(s, quiet).status, BuildOutcome::Status::Failed);
    EXPECT_EQ(TempFilesIn(m_out.Path()), 0);
}

TEST_F(OpeningBookBuild, CancelledAtAnyPointWritesNothing)
{
    WriteBuilderFixture(m_games.Path());
    const std::string old = std::string(28 * 3, 'o');
    // Polls come per folder and file, per line and between phases; stop at each in turn.
    int total = 0;
    {
        CRecorder count;
        count.cancelAt = 1 << 30;
        ASSERT_EQ(BuildOpeningBook(Settings(), count).status, BuildOutcome::Status::Done);
        total = count.polls;
    }
    ASSERT_GT(total, 15);
    for (int at = 0; at < total; ++at) {
        WriteAll(m_out.File("nbook.bin"), old);
        CRecorder rec;
        rec.cancelAt = at;
        const BuildOutcome r = BuildOpeningBook(Settings(), rec);
        EXPECT_EQ(r.status, BuildOutcome::Status::Cancelled) << at;
        EXPECT_EQ(ReadAll(m_out.File("nbook.bin")), old) << at;
        EXPECT_EQ(TempFilesIn(m_out.Path()), 0) << at;
    }
}

TEST_F(OpeningBookBuild, FrequencyIsTakenWhenTheBookIsWritten)
{
    WriteBuilderFixture(m_games.Path());
    CRecorder rec;
    rec.frequency = 4;
    const BuildOutcome r = BuildOpeningBook(Settings(), rec);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    const auto records = ReadBook(m_out.File("nbook.bin"));
    ASSERT_EQ(records.size(), 2u); // h2e2 and b2e2 at the start
    EXPECT_EQ(records[0].games, 4u);
}

TEST_F(OpeningBookBuild, AFailedWriteKeepsTheOldBook)
{
    WriteBuilderFixture(m_games.Path());
    GenerateGames(m_games.File("many"), 60, 7);
    const std::string old = ReadAll(KOV_SOURCE_DIR "/README.md");
    WriteAll(m_out.File("nbook.bin"), old);

    IBuildObserver quiet;
    OpeningBookSettings s = Settings();
    s.logPath.clear();
    // The book is longer than 100 records.
    const BuildOutcome r = WithFileSizeLimit(28 * 100, [&] { return BuildOpeningBook(s, quiet); });

    EXPECT_EQ(r.status, BuildOutcome::Status::Failed);
    EXPECT_EQ(r.error.rfind("无法写入" + s.outputPath + "：", 0), 0u) << r.error;
    EXPECT_EQ(ReadAll(m_out.File("nbook.bin")), old);
    EXPECT_EQ(TempFilesIn(m_out.Path()), 0);
    // Unlimited, the same build writes it.
    ASSERT_EQ(BuildOpeningBook(s, quiet).status, BuildOutcome::Status::Done);
    EXPECT_GT(fs::file_size(s.outputPath), 28u * 100);
}

TEST_F(OpeningBookBuild, GeneratedFolderMatchesTheGamesWritten)
{
    GameFolderOptions options;
    options.out = m_games.Path();
    options.games = 200;
    options.duplicates = 20;
    options.broken = 5;
    options.seed = 11;
    options.gamesPerFolder = 40;
    std::vector<GeneratedGame> games;
    ASSERT_TRUE(GenerateGameFolder(options, &games));

    // Every written game reads back as the moves and result it was written with.
    std::vector<std::string> expected;
    for (const GeneratedGame& g : games) {
        const std::string line = ConvertGameFile(g.path);
        if (g.format == GeneratedFormat::Broken) {
            EXPECT_EQ(line, "") << g.path;
            continue;
        }
        std::string moves;
        for (MoveCode m : g.moves) moves += MoveToIccs(m) + " ";
        GameLine kept;
        EXPECT_TRUE(MakeGameLine(line, 30, kept)) << g.path;
        EXPECT_TRUE(kept.fromStart) << g.path;
        EXPECT_EQ(kept.text, moves + g.result) << g.path;
        expected.push_back(moves + g.result);
    }

    OpeningBookSettings s = Settings();
    s.rounds = 20;
    s.minGameLength = 30;
    s.minFrequency = 2;
    IBuildObserver quiet;
    const BuildOutcome r = BuildOpeningBook(s, quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    EXPECT_EQ(r.files, 225u);
    EXPECT_EQ(r.problems.size(), 5u);
    EXPECT_EQ(ReadBook(s.outputPath).size(), Records(Lines(expected), 20, BookKind::General, 2).size());
    const auto written = ReadBook(s.outputPath);
    EXPECT_EQ(written.size(), r.records);
    const auto want = Records(Lines(expected), 20, BookKind::General, 2);
    ASSERT_EQ(written.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(BookRecordKey(written[i]), BookRecordKey(want[i]));
        EXPECT_EQ(written[i].move, want[i].move);
        EXPECT_EQ(written[i].games, want[i].games);
        EXPECT_EQ(written[i].score, want[i].score);
    }
    // Positions repeat across games (the opening tree).
    EXPECT_GT(std::get<0>(ByKey(written).at(At({}, MoveToIccs(games[0].moves[0]).c_str()))), 10u);
}

} // namespace
