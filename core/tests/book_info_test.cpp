/*
 * Checks the writer and the reader of the book info file against each other and against bytes
 * built by hand. Games go to a BookInfoWriter, whose output a BookInfoFile loads from a scratch
 * folder or straight from memory. The layout assumed throughout is a 12-byte header, then the game
 * records, then an index of four-byte entries that tie a 16-bit position key to a game number.
 * Later tests damage such bytes, delete games in place or replace the file on disk, and state what
 * a reader may still report.
 */
#include "board.h"
#include "book_info.h"

#include "game_files_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace gamefiles_test;

namespace {

// Plays ICCS moves from the start position; the board's history then holds the
// moves and the keys before them.
std::unique_ptr<CBoardState> Played(const std::string& moves)
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves " + moves).c_str());
    return b;
}

std::uint16_t Key16After(const std::string& moves)
{
    auto b = std::make_unique<CBoardState>();
    if (moves.empty())
        BoardFromFen(*b, StartFen);
    else
        BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves " + moves).c_str());
    // Index entries hold only the low 16 bits of the board key, so different positions can share a
    // key16.
    return static_cast<std::uint16_t>(b->key);
}

void PutU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::string> Leftovers(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BookInfo, OneGameFileByteForByte)
{
    BookInfoWriter w;
    ASSERT_EQ(w.AddGame(2, "T", *Played("h2e2 h9g7")), BookInfoWriter::AddStatus::Added);

    const std::uint16_t k0 = Key16After("");
    const std::uint16_t k1 = Key16After("h2e2");
    // The checks below need two different keys: if they were equal, a search for k0 alone would
    // find both entries and the order of the index would prove nothing.
    ASSERT_NE(k0, k1);
    Bytes expected;
    PutU32(expected, 1);  // games
    PutU32(expected, 2);  // index entries
    PutU32(expected, 23); // index offset
    // The length counts its own four bytes: 4 + 1 for the result + 1 title letter + 1 zero + two
    // moves of 2 bytes = 11.
    PutU32(expected, 11); // record length
    expected.push_back(2);
    expected.push_back('T');
    expected.push_back(0);
    PutU16(expected, 0x5A57); // h2e2: h2 = y 5, x 10; e2 = y 5, x 7
    // h9 is y 12, x 10 and g7 is y 10, x 9. A square packs y into its high four bits, giving 0xCA
    // and 0xA9, and the from square is the high byte.
    PutU16(expected, 0xCAA9); // h9g7
    // The index is ascending by key, and which of the two keys is smaller isn't known here, so min
    // and max settle the order. Both entries name game 0.
    PutU16(expected, std::min(k0, k1));
    PutU16(expected, 0);
    PutU16(expected, std::max(k0, k1));
    PutU16(expected, 0);
    ASSERT_EQ(expected.size(), 31u);

    ScratchDir dir;
    const std::string path = dir.File("bookinfo.bin");
    std::string error;
    ASSERT_TRUE(w.WriteFile(path, &error)) << error;
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{"bookinfo.bin"});

    BookInfoFile f;
    ASSERT_TRUE(f.Load(path));
    EXPECT_TRUE(f.Consistent());
    ASSERT_EQ(f.Games().size(), 1u);
    const BookInfoGame& g = f.Games()[0];
    EXPECT_EQ(g.offset, 12u);
    EXPECT_EQ(g.length, 11u);
    EXPECT_EQ(g.result, kBookInfoRedWon);
    EXPECT_EQ(g.title, "T");
    EXPECT_EQ(g.moves, (std::vector<MoveCode>{IccsToMove("h2e2"), IccsToMove("h9g7")}));
    // The same key given twice must not double the hit, while two different keys that both occur
    // give the game once per entry.
    EXPECT_EQ(f.FindGames(k0, k0), std::vector<int>{0});
    EXPECT_EQ(f.FindGames(k1, 0x1234 == k1 ? 0 : 0x1234), std::vector<int>{0});
    EXPECT_EQ(f.FindGames(k0, k1), (std::vector<int>{0, 0}));
    EXPECT_TRUE(f.FindGames(Key16After("h2e2 h9g7"), Key16After("h2e2 h9g7")).empty()); // the final position
}

TEST(BookInfo, EmptyBookIsTwelveBytes)
{
    ScratchDir dir;
    BookInfoWriter w;
    ASSERT_TRUE(w.WriteFile(dir.File("bookinfo.bin")));
    // Even with no games the index offset is filled in: it points just behind the header, at 12.
    EXPECT_EQ(ReadBytes(dir.File("bookinfo.bin")), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}));
    BookInfoFile f;
    ASSERT_TRUE(f.Load(dir.File("bookinfo.bin")));
    EXPECT_TRUE(f.Consistent());
    EXPECT_TRUE(f.Games().empty());
    EXPECT_TRUE(f.Index().empty());
}

TEST(BookInfo, ResultsTitlesAndIndexOrder)
{
    BookInfoWriter w;
    const char* games[] = {"h2e2 h9g7 h0g2", "b2e2 b9c7", "h2e2 h7e7", "c3c4"};
    // 2 stands for a red win, 1 for a draw, 0 for a black win and -1 for none; 7 is out of range
    // and has to come back as no result.
    const int results[] = {-1, 1, 0, 7};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(w.AddGame(results[i], "g" + std::to_string(i), *Played(games[i])), BookInfoWriter::AddStatus::Added);
    EXPECT_EQ(w.GameCount(), 4u);
    EXPECT_EQ(w.EntryCount(), 8u);

    const Bytes bytes = w.Bytes();
    BookInfoFile f;
    ASSERT_TRUE(f.LoadBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(f.Consistent());
    ASSERT_EQ(f.Games().size(), 4u);
    EXPECT_EQ(f.Games()[0].result, kBookInfoNoResult);
    EXPECT_EQ(f.Games()[1].result, kBookInfoDraw);
    EXPECT_EQ(f.Games()[2].result, kBookInfoBlackWon);
    EXPECT_EQ(f.Games()[3].result, kBookInfoNoResult);
    EXPECT_EQ(f.Games()[3].title, "g3");
    EXPECT_EQ(f.Games()[0].moves.size(), 3u);

    // One entry per ply, ascending by key16; equal keys (the start position of
    // every game) in game order.
    ASSERT_EQ(f.Index().size(), 8u);
    for (std::size_t i = 1; i < f.Index().size(); ++i) EXPECT_LE(f.Index()[i - 1].key16, f.Index()[i].key16);
    EXPECT_EQ(f.FindGames(Key16After(""), Key16After("")), (std::vector<int>{0, 1, 2, 3}));
    // After h2e2 (games 0 and 2), or its mirror b2e2 (game 1).
    const std::vector<int> afterCannon = f.FindGames(Key16After("h2e2"), Key16After("b2e2"));
    std::vector<int> sorted = afterCannon;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));

    // Titles are cut at a zero byte and to 259 bytes, never inside a GBK character.
    EXPECT_EQ(BookInfoCutTitle(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(BookInfoCutTitle(std::string(300, 'x')).size(), 259u);
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += Gbk("王");
    // The character takes two bytes in GBK, so 259 would split the 130th one and the cut falls
    // back to 258. With a single-byte letter in front, 1 + 258 fills the limit exactly.
    EXPECT_EQ(BookInfoCutTitle(wide), wide.substr(0, 258));
    EXPECT_EQ(BookInfoCutTitle("a" + wide), "a" + wide.substr(0, 258));
    BookInfoWriter longTitle;
    longTitle.AddGame(2, wide, *Played("h2e2"));
    const Bytes lt = longTitle.Bytes();
    BookInfoFile lf;
    ASSERT_TRUE(lf.LoadBytes(lt.data(), lt.size()));
    EXPECT_EQ(lf.Games()[0].title, wide.substr(0, 258));
    EXPECT_EQ(lf.Games()[0].length, 4u + 1 + 258 + 1 + 2);
}

TEST(BookInfo, ResultFromLine)
{
    // The marks count anywhere in the line, not only at its end. A line that is just 1-0 gives no
    // result, yet one character before it is enough. 1/2-1/2 counts even in the first column and
    // wins over a later 0-1.
    const std::pair<const char*, int> cases[] = {
        {"h2e2 h9g7 1-0", 2},   {"h2e2 h9g7 1/2-1/2", 1}, {"h2e2 h9g7 0-1", 0}, {"h2e2 h9g7 *", -1},
        {"h2e2 h9g7 ", -1},     {"1-0", -1},              {"x1-0", 2},          {"0-1 1-0", 2},
        {"1/2-1/2 0-1", 1},     {"", -1},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(BookInfoResultFromLine(line), value) << line;
}

TEST(BookInfo, WriterStopsAt65536Games)
{
    // Index entries store the game number in 16 bits, so 65535 is the highest number and 65536
    // games are the most a file can address.
    BookInfoWriter w;
    const std::vector<MoveCode> moves{IccsToMove("h2e2")};
    const std::vector<std::uint16_t> keys{7};
    for (std::size_t i = 0; i < kBookInfoMaxGames; ++i)
        ASSERT_EQ(w.AddGame(2, "t", moves, keys), BookInfoWriter::AddStatus::Added) << i;
    EXPECT_TRUE(w.Full());
    EXPECT_EQ(w.AddGame(2, "t", moves, keys), BookInfoWriter::AddStatus::TooManyGames);
    EXPECT_EQ(w.GameCount(), kBookInfoMaxGames);

    const Bytes bytes = w.Bytes();
    BookInfoFile f;
    ASSERT_TRUE(f.LoadBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(f.Consistent());
    EXPECT_EQ(f.Games().size(), kBookInfoMaxGames);
    // All entries share key 7 and equal keys keep game order, so the last entry belongs to the
    // last game.
    EXPECT_EQ(f.Index().back().game, 65535);

    BookInfoWriter m;
    // One move without its key doesn't fit, so the game is refused as a whole.
    EXPECT_EQ(m.AddGame(2, "t", moves, {}), BookInfoWriter::AddStatus::Mismatch);
    EXPECT_EQ(m.GameCount(), 0u);
}

TEST(BookInfo, DeletionChangesOneByte)
{
    ScratchDir dir;
    const std::string path = dir.File("bookinfo.bin");
    BookInfoWriter w;
    w.AddGame(2, "T", *Played("h2e2 h9g7"));
    w.AddGame(0, Gbk("甲 vs 乙"), *Played("b2e2"));
    ASSERT_TRUE(w.WriteFile(path));
    const Bytes before = ReadBytes(path);

    BookInfoFile f;
    ASSERT_TRUE(f.Load(path));
    ASSERT_TRUE(f.DeleteGame(path, 0));
    Bytes after = ReadBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // Deleting zeroes the first title byte: record 0 starts at 12, then come 4 length bytes and 1
    // result byte, so the title begins at 17. An empty title is what marks the game as deleted.
    EXPECT_EQ(after[17], 0);
    after[17] = before[17];
    EXPECT_EQ(after, before);

    ASSERT_TRUE(f.Load(path));
    EXPECT_TRUE(f.Games()[0].Deleted());
    EXPECT_FALSE(f.Games()[1].Deleted());
    EXPECT_TRUE(f.Games()[0].moves.empty()); // its title's length is gone, so are its moves
    EXPECT_EQ(f.Index().size(), 3u);           // index entries stay

    // The second game, by its own offset.
    ASSERT_TRUE(f.DeleteGame(path, 1));
    ASSERT_TRUE(f.Load(path));
    EXPECT_TRUE(f.Games()[1].Deleted());

    // No such game, or a file replaced since it was loaded: nothing is written.
    EXPECT_FALSE(f.DeleteGame(path, 2));
    EXPECT_FALSE(f.DeleteGame(path, -1));
    BookInfoWriter other;
    other.AddGame(1, "other", *Played("c3c4 c6c5"));
    ASSERT_TRUE(other.WriteFile(path));
    const Bytes replaced = ReadBytes(path);
    // f still describes the two-game book while the path now holds another; a zero written at the
    // old offset would change a game nobody asked to delete.
    EXPECT_FALSE(f.DeleteGame(path, 0));
    EXPECT_EQ(ReadBytes(path), replaced);
    EXPECT_FALSE(f.DeleteGame(dir.File("missing.bin"), 0));
}

TEST(BookInfo, WriteFailureLeavesTheOldBook)
{
    ScratchDir dir;
    BookInfoWriter w;
    w.AddGame(2, "T", *Played("h2e2"));
    std::string error;
    EXPECT_FALSE(w.WriteFile(dir.File("no/such/folder/bookinfo.bin"), &error));
    EXPECT_FALSE(error.empty());

    // Replacing a book: the new one is complete and no scratch file stays.
    const std::string path = dir.File("bookinfo.bin");
    // The old file is longer than the new 25 bytes (12 header, 9 record, 4 index), so any of it
    // left behind would show in the comparison.
    WriteBytes(path, Bytes(100, 0xAB));
    ASSERT_TRUE(w.WriteFile(path));
    EXPECT_EQ(ReadBytes(path), w.Bytes());
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{"bookinfo.bin"});
}

// A consistent file with two games, and ways of breaking it.
Bytes TwoGameFile()
{
    BookInfoWriter w;
    w.AddGame(2, "first", *Played("h2e2 h9g7"));
    w.AddGame(1, "second", *Played("b2e2 b9c7 b0c2"));
    return w.Bytes();
}

void SetU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One way to damage the two-game file and what a reader should still get out of it. A record that
// doesn't fit ends the list of games, and index entries naming a game without a record are
// dropped: with a bad length in record 1, game 0 and its 2 entries remain.
struct BrokenCase {
    const char* note;
    void (*breakIt)(Bytes&);
    std::size_t games;
    std::size_t entries; // kAny: whatever the misplaced index bytes hold
};
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

class BookInfoBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BookInfoBroken, ReadsOnlyWhatFits)
{
    const BrokenCase& c = GetParam();
    Bytes b = TwoGameFile();
    // Some results worked out: cutting 2 of 65 bytes leaves 18 for the index, room for 4 whole
    // entries. Raising record 1's length from 18 to 19 ends it at 46, past the index at 45. A
    // length of 10 in record 0 stops it at 22, just before the title's zero byte.
    c.breakIt(b);
    // A copy of exactly the file's size, so a read past it is caught by the sanitizers.
    auto data = std::make_unique<std::uint8_t[]>(b.size());
    std::memcpy(data.get(), b.data(), b.size());
    BookInfoFile f;
    // Loading succeeds on damaged content as long as the 12-byte header is there; Consistent is
    // what reports the damage.
    ASSERT_TRUE(f.LoadBytes(data.get(), b.size()));
    EXPECT_FALSE(f.Consistent());
    EXPECT_EQ(f.Games().size(), c.games);
    if (c.entries != kAny) {
        EXPECT_EQ(f.Index().size(), c.entries);
    }
    for (const BookInfoIndexEntry& e : f.Index()) EXPECT_LT(e.game, f.Games().size());
    for (const BookInfoGame& g : f.Games()) EXPECT_LE(g.offset + g.length, b.size());
}

// The two-game file: header 12, record 0 at 12 (L = 4+1+5+1+4 = 15), record 1
// at 27 (L = 4+1+6+1+6 = 18), index at 45 with 5 entries, 65 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, BookInfoBroken,
    ::testing::Values(
        BrokenCase{"more games than records", [](Bytes& b) { SetU32(b, 0, 3); }, 2, 5},
        BrokenCase{"huge game count", [](Bytes& b) { SetU32(b, 0, 0xFFFFFFFF); }, 2, 5},
        BrokenCase{"more entries than fit", [](Bytes& b) { SetU32(b, 4, 9); }, 2, 5},
        BrokenCase{"index truncated", [](Bytes& b) { b.resize(b.size() - 2); }, 2, 4},
        BrokenCase{"index offset past the end", [](Bytes& b) { SetU32(b, 8, 1000); }, 2, 0},
        BrokenCase{"index offset inside the header", [](Bytes& b) { SetU32(b, 8, 4); }, 2, 0},
        BrokenCase{"index offset inside the records", [](Bytes& b) { SetU32(b, 8, 27); }, 1, kAny},
        BrokenCase{"record length below 6", [](Bytes& b) { SetU32(b, 27, 5); }, 1, 2},
        BrokenCase{"record length past the index", [](Bytes& b) { SetU32(b, 27, 19); }, 1, 2},
        BrokenCase{"record length huge", [](Bytes& b) { SetU32(b, 12, 0xFFFFFFF0); }, 0, 0},
        BrokenCase{"title without its zero", [](Bytes& b) { SetU32(b, 12, 10); SetU32(b, 0, 1); }, 1, 2},
        BrokenCase{"game number without a record",
                   [](Bytes& b) { b[b.size() - 2] = 9; b[b.size() - 1] = 0; }, 2, 4},
        BrokenCase{"records only", [](Bytes& b) { b.resize(45); }, 2, 0},
        BrokenCase{"header only", [](Bytes& b) { b.resize(12); }, 0, 0}));

TEST(BookInfo, TitleWithoutItsZeroReadsAsDeleted)
{
    Bytes b = TwoGameFile();
    // Bytes 17 to 26 are the 5 title letters, their zero and the two moves. The length at 12 is
    // untouched, so the reader still finds record 1 at 27.
    std::fill(b.begin() + 17, b.begin() + 27, 'x'); // record 0: title runs to its end
    BookInfoFile f;
    ASSERT_TRUE(f.LoadBytes(b.data(), b.size()));
    ASSERT_EQ(f.Games().size(), 2u);
    EXPECT_TRUE(f.Games()[0].Deleted());
    EXPECT_TRUE(f.Games()[0].moves.empty());
    EXPECT_EQ(f.Games()[1].title, "second");
}

TEST(BookInfo, UnreadableFiles)
{
    ScratchDir dir;
    BookInfoFile f;
    EXPECT_FALSE(f.Load(dir.File("missing.bin")));
    EXPECT_FALSE(f.Loaded());
    // 11 bytes can't hold the 12-byte header, so loading fails, and a failed load leaves no games
    // that DeleteGame could reach.
    WriteBytes(dir.File("short.bin"), Bytes(11, 0));
    EXPECT_FALSE(f.Load(dir.File("short.bin")));
    EXPECT_FALSE(f.Loaded());
    EXPECT_TRUE(f.Games().empty());
    EXPECT_FALSE(f.DeleteGame(dir.File("short.bin"), 0));
}

} // namespace
