// Which games of bookinfo.bin the book pane lists for a position, with what
// counts; the moves a replay plays and the game the small board shows.
#include "book_games.h"
#include "book_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bookinfotest;

namespace {

BookInfoFile Loaded(const std::vector<std::uint8_t>& bytes)
{
    BookInfoFile f;
    EXPECT_TRUE(f.LoadBytes(bytes.data(), bytes.size()));
    return f;
}

} // namespace

TEST(BookGames, ListsTheGamesThroughThePositionOrItsMirror)
{
    const BookInfoFile file = Loaded(MakeStandardBook().bytes);
    struct Case {
        const char* moves;             // the position
        int filter;
        const char* name;              // the name filter as typed (UTF-8)
        std::vector<int> rows;
        int red, draws, black;
    } cases[] = {
        // The start position: every game the index names there but the
        // deleted one; game 5 (named twice) once; game 3 (no result) listed,
        // counted nowhere.
        {"", kBookGamesAll, "", {0, 1, 3, 5, 6}, 2, 2, 0},
        // After h2e2 also the mirrored opening (b2e2), in index order: the
        // mirror's 16-bit key sorts after the position's.
        {"h2e2", kBookGamesAll, "", {0, 3, 4, 6, 1}, 1, 2, 1},
        // Game 4 is named by this position only after its last move: not listed.
        {"h2e2 h9g7 h0g2", kBookGamesAll, "", {0, 1}, 1, 1, 0},
        {"", kBookGamesRedWon, "", {0, 5}, 2, 0, 0},
        {"", kBookGamesDraw, "", {1, 6}, 0, 2, 0},
        {"h2e2", kBookGamesBlackWon, "", {4}, 0, 0, 1},
        {"", 7, "", {0, 1, 3, 5, 6}, 2, 2, 0},
        // The name filter: blanks and tabs are dropped, whole characters compared.
        {"", kBookGamesAll, "王", {0, 6}, 1, 1, 0},
        {"", kBookGamesAll, " 许\t银 ", {0, 5}, 2, 0, 0},
        {"", kBookGamesAll, "跆", {}, 0, 0, 0},     // the bytes of 王天 hold 跆 across the two
        {"", kBookGamesAll, "許銀", {}, 0, 0, 0},   // traditional forms are not the stored ones
        {"", kBookGamesRedWon, "王", {0}, 1, 0, 0},
        // A position no game reaches.
        {"c3c4", kBookGamesAll, "", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BookGamesQuery q;
        q.resultFilter = c.filter;
        q.nameGbk = BookGamesNameFilter(Gbk(c.name));
        const BookGamesList list = FindBookGames(file, *After(c.moves), q);
        const std::string what = std::string("[") + c.moves + "] filter " + std::to_string(c.filter) + " " + c.name;
        EXPECT_EQ(list.games, c.rows) << what;
        EXPECT_EQ(list.redWins, c.red) << what;
        EXPECT_EQ(list.draws, c.draws) << what;
        EXPECT_EQ(list.blackWins, c.black) << what;
    }
}

TEST(BookGames, AGameNamedBySeveralEntriesIsOneRowCountedOnce)
{
    BookInfoWriter w;
    // 0: through the start twice, and through both the position after
    // h2e2 b9c7 and its mirror (after b2e2 h9g7).
    Add(w, 2, "重复与镜像", "h2e2 b9c7 e2h2 c7b9 b2e2 h9g7 e2b2");
    // 1: two entries share the start's 16-bit key (the second position only
    // collides with it in the low 16 bits).
    {
        const std::uint16_t start16 = static_cast<std::uint16_t>(After("")->key);
        EXPECT_EQ(w.AddGame(1, Gbk("同键对局"), Moves("h2e2 h9g7"), {start16, start16}),
                  BookInfoWriter::AddStatus::Added);
    }
    // 2: an ordinary game, named once.
    Add(w, 0, "普通对局", "h2e2 h9g7");
    const BookInfoFile file = Loaded(w.Bytes());

    struct Case {
        const char* moves;
        int filter;
        int maxRows;
        std::vector<int> rows;
        int red, draws, black;
        std::size_t hits; // index entries: unchanged, still every naming
    } cases[] = {
        {"", kBookGamesAll, 100, {0, 1, 2}, 1, 1, 1, 5},
        {"h2e2 b9c7", kBookGamesAll, 100, {0}, 1, 0, 0, 2},
        {"b2e2 h9g7", kBookGamesAll, 100, {0}, 1, 0, 0, 2},
        // The most rows are games, not entries; the counts still cover all.
        {"", kBookGamesAll, 2, {0, 1}, 1, 1, 1, 5},
        {"", kBookGamesAll, 1, {0}, 1, 1, 1, 5},
        {"", kBookGamesRedWon, 100, {0}, 1, 0, 0, 5},
        {"", kBookGamesDraw, 100, {1}, 0, 1, 0, 5},
    };
    for (const Case& c : cases) {
        BookGamesQuery q;
        q.resultFilter = c.filter;
        q.maxRows = c.maxRows;
        const BookGamesList list = FindBookGames(file, *After(c.moves), q);
        const std::string what = std::string("[") + c.moves + "] filter " + std::to_string(c.filter) + " most " +
                                 std::to_string(c.maxRows);
        EXPECT_EQ(list.games, c.rows) << what;
        EXPECT_EQ(list.redWins, c.red) << what;
        EXPECT_EQ(list.draws, c.draws) << what;
        EXPECT_EQ(list.blackWins, c.black) << what;
        EXPECT_EQ(list.hits, c.hits) << what;
    }
}

TEST(BookGames, RowsStopAtTheMostShownButTheCountsCoverEveryMatch)
{
    BookInfoWriter w;
    for (int i = 0; i < 250; ++i) Add(w, i % 3 == 0 ? 2 : i % 3 == 1 ? 1 : 0, "对局", "h2e2 h9g7");
    const BookInfoFile file = Loaded(w.Bytes());
    BookGamesQuery q;
    q.maxRows = 100;
    const BookGamesList list = FindBookGames(file, *After("h2e2"), q);
    ASSERT_EQ(list.games.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(list.games[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(list.redWins + list.draws + list.blackWins, 250);
    EXPECT_EQ(list.redWins, 84);
    EXPECT_EQ(list.draws, 83);

    // The rows never pass the hits, whatever the setting; a negative one lists none.
    for (int most : {-5, 0, 1000000}) {
        q.maxRows = most;
        EXPECT_EQ(FindBookGames(file, *After("h2e2"), q).games.size(), most <= 0 ? 0u : 250u) << most;
    }
}

TEST(BookGames, DamagedFilesListWhatIsSound)
{
    const std::vector<std::uint8_t> good = MakeStandardBook().bytes;
    auto u32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
    };
    auto listed = [](const std::vector<std::uint8_t>& bytes) {
        BookInfoFile f;
        f.LoadBytes(bytes.data(), bytes.size());
        return FindBookGames(f, *After(""), {}).games;
    };
    ASSERT_EQ(listed(good), (std::vector<int>{0, 1, 3, 5, 6}));

    // Cut inside game 3's record: no index is left, nothing is listed.
    EXPECT_TRUE(listed(std::vector<std::uint8_t>(good.begin(), good.begin() + 60)).empty());

    // Game 3's length runs past the data: the games before it remain, the
    // entries naming the others are dropped.
    std::vector<std::uint8_t> longRecord = good;
    std::size_t at = kBookInfoHeaderBytes;
    for (int n = 0; n < 3; ++n) at += u32(good, at);
    longRecord[at + 3] = 0x7F;
    EXPECT_EQ(listed(longRecord), (std::vector<int>{0, 1}));

    // An index entry naming a game beyond the table is ignored.
    std::vector<std::uint8_t> badEntry = good;
    const std::uint16_t startKey16 = static_cast<std::uint16_t>(After("")->key);
    for (std::size_t e = u32(good, 8); e + 4 <= good.size(); e += 4)
        if ((good[e] | good[e + 1] << 8) == startKey16) {
            badEntry[e + 3] = 0x7F;
            break;
        }
    EXPECT_EQ(listed(badEntry), (std::vector<int>{1, 3, 5, 6}));

    // A header whose counts are far beyond the data.
    std::vector<std::uint8_t> header = good;
    header[3] = header[7] = 0xFF;
    EXPECT_NO_FATAL_FAILURE(listed(header));

    BookInfoFile none;
    EXPECT_TRUE(FindBookGames(none, *After(""), {}).games.empty());
}

TEST(BookGames, TitleMatchesStartOnCharacters)
{
    const std::string title = Gbk("王天一A胜");
    struct Case { const char* needle; bool found; } cases[] = {
        {"王", true}, {"天一", true}, {"A", true}, {"一A胜", true}, {"", true},
        {"跆", false}, {"煲", false}, {"王天一A胜负", false}, {"B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GbkTitleContains(title, Gbk(c.needle)), c.found) << c.needle;
    // A lone lead byte at the end of a needle matches no character.
    EXPECT_FALSE(GbkTitleContains(title, title.substr(0, 3)));
}

TEST(BookGames, ReplayIsMirroredWhenTheFirstMoveDiffers)
{
    const std::vector<MoveCode> g = Moves("b2e2 b9c7");
    EXPECT_EQ(BookGameReplayMoves(g, M("b2e2")), Moves("b2e2 b9c7"));
    EXPECT_EQ(BookGameReplayMoves(g, M("h2e2")), Moves("h2e2 h9g7"));
    EXPECT_EQ(BookGameReplayMoves(g, 0), Moves("h2e2 h9g7")) << "a game set up without moves";
    EXPECT_TRUE(BookGameReplayMoves({}, 0).empty());
}

TEST(BookGames, SmallBoardGetsTheLegalMovesOrientedToTheListedPosition)
{
    const BookInfoFile file = Loaded(MakeStandardBook().bytes);
    auto moves = [](const CBoardState& b) {
        std::vector<MoveCode> out;
        for (int i = 0; i < b.moveCount; ++i) out.push_back(MakeMoveCode(b.history[i].src, b.history[i].dst));
        return out;
    };
    // Listed for the start position: shown as stored (the start counts).
    EXPECT_EQ(moves(*BookGameBoard(file.Games()[0], After("")->key)), Moves("h2e2 h9g7 h0g2 i9h9"));
    // The mirrored opening listed after h2e2 is shown mirrored.
    EXPECT_EQ(moves(*BookGameBoard(file.Games()[1], After("h2e2")->key)), Moves("h2e2 h9g7 h0g2 i9h9"));
    // An illegal move ends the game shown.
    EXPECT_EQ(moves(*BookGameBoard(file.Games()[6], After("h2e2")->key)), Moves("h2e2 h9g7"));
}
