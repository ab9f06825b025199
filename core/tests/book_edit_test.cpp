/*
 * Edits a small sorted book file through the add, modify, delete and enable-all calls and checks
 * what is on disk afterwards. The fixture writes a book, opens its folder and asks one query,
 * which makes that book the current one. An edit of a record takes its target from
 * g_currentBookIndex and its key from the board it is given. Slots and index are globals, so tests
 * that write another file close the books first. The last test covers mirrored moves and positions
 * without any book.
 */
#include "book_test_util.h"
#include "mirror.h"

#include <filesystem>

using namespace booktest;

namespace {

// The general book with the start record and records of keys 100, 200 (two), 300, 2^64-1;
// the last query answered from it.
class BookEditTest : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        // A book opens only if it holds a legal move for the start position under that position's
        // key, so without this record the others could not be reached.
        start_ = Rec(StartKey(), M("h2e2"), 8);
        records_ = Sorted({start_, Rec(100, 0x3301), Rec(200, 0x3302), Rec(200, 0x3303), Rec(300, 0x3304), Rec(~0ULL, 0x3305)});
        path_ = Write("nbook.bin", records_);
        OpenBooks(dir_);
        int n = 0;
        // Needed for its side effect, setting g_currentBookIndex. Tests that reopen the books
        // without a query set the index themselves.
        QueryBookMoves(*Board(), n);
        ASSERT_EQ(g_currentBookIndex, 2);
        ASSERT_TRUE(g_bookFiles[2].IsOpen());
    }
    // A position whose key is k (edits of a scheme-0 book use only the key).
    static std::unique_ptr<CBoardState> At(std::uint64_t k)
    {
        auto b = Board();
        b->key = k;
        return b;
    }
    // Reads the disk and not the slot, so it shows what an edit really wrote.
    std::vector<BookRecord> Now() const { return ReadAll(path_); }

    BookRecord start_;
    std::vector<BookRecord> records_;
    std::string path_;
};

TEST_F(BookEditTest, InsertKeepsTheFileSorted)
{
    struct Case {
        std::uint64_t key;
        const char* note;
    } cases[] = {{0, "first"}, {~0ULL, "last"}, {200, "before the records of its key"}, {250, "middle"}};
    std::vector<BookRecord> expect = records_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The key 0xDEAD must be ignored: the record is filed under the key of the board.
        const BookRecord r = Rec(0xDEAD, 0x3399, 7, 3, 0, 2, 1);
        ASSERT_EQ(AddBookRecord(*At(c.key), r), BookEditResult::Written);
        BookRecord filed = r;
        SetBookRecordKey(filed, c.key);
        // A new record goes in front of those with the same key. For 200 the file by then starts
        // 0, 100, 200, 200, so it lands at index 2; the one for 2^64-1 lands just before the old
        // last record.
        const auto at = std::lower_bound(expect.begin(), expect.end(), c.key,
                                         [](const BookRecord& x, std::uint64_t k) { return BookRecordKey(x) < k; });
        expect.insert(at, filed);
        const auto now = Now();
        ASSERT_EQ(now.size(), expect.size());
        EXPECT_TRUE(IsSorted(now));
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(SameRecord(now[i], expect[i])) << i;
        EXPECT_EQ(g_bookFiles[2].recordCount, static_cast<int>(expect.size()));
        EXPECT_TRUE(g_bookFiles[2].IsOpen());
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"nbook.bin"}); // no temporary file left
    // The cached results survive the reopen.
    EXPECT_EQ(g_bookFiles[2].resultCount, 1);
    EXPECT_EQ(g_bookFiles[2].results[0].move, M("h2e2"));
}

TEST_F(BookEditTest, ModifyOverwritesInsertsOrLeavesAlone)
{
    const std::string before = ReadBytes(path_);
    // Present key, present move: overwritten in place, the first record of that move.
    BookRecord r = Rec(0, 0x3303, -4, 9, 1, 1, 5);
    ASSERT_EQ(ModifyBookRecord(*At(200), r), BookEditResult::Written);
    auto now = Now();
    ASSERT_EQ(now.size(), records_.size());
    SetBookRecordKey(r, 200);
    const int at = static_cast<int>(std::find_if(records_.begin(), records_.end(),
                                                 [](const BookRecord& x) { return x.move == 0x3303; }) -
                                    records_.begin());
    EXPECT_TRUE(SameRecord(now[at], r));
    for (std::size_t i = 0; i < now.size(); ++i)
        if (static_cast<int>(i) != at) {
            EXPECT_TRUE(SameRecord(now[i], records_[i])) << i;
        }

    // Present key, move not there: nothing changes.
    const std::string afterOverwrite = ReadBytes(path_);
    // Without this check the next comparison could pass on a file that was never touched.
    EXPECT_NE(afterOverwrite, before);
    // A key that is present without the move does not count as absent. A further move for a known
    // position has to go through AddBookRecord.
    EXPECT_EQ(ModifyBookRecord(*At(200), Rec(0, 0x3377)), BookEditResult::Unchanged);
    EXPECT_EQ(ReadBytes(path_), afterOverwrite);

    // Absent key: inserted.
    EXPECT_EQ(ModifyBookRecord(*At(150), Rec(0, 0x3355, 3)), BookEditResult::Written);
    now = Now();
    EXPECT_EQ(now.size(), records_.size() + 1);
    EXPECT_TRUE(IsSorted(now));

    // The in-place write is read back by the next query (a write after a read on one stream).
    int n = 0;
    const BookRecord* res = QueryBookMoves(*At(200), n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(res[0].move, 0x3302);
    EXPECT_EQ(res[1].move, 0x3303);
    EXPECT_EQ(res[1].score, -4);
    // The query returns disabled records too, so whoever uses the results has to test the flag.
    EXPECT_FALSE(BookRecordEnabled(res[1]));
}

TEST_F(BookEditTest, DeleteRemovesTheRecord)
{
    // Key and move must both match: here the move is wrong, in the next call the key.
    EXPECT_EQ(DeleteBookRecord(*At(200), 0x3377), BookEditResult::Unchanged);
    EXPECT_EQ(DeleteBookRecord(*At(201), 0x3302), BookEditResult::Unchanged);
    ASSERT_EQ(DeleteBookRecord(*At(200), 0x3302), BookEditResult::Written);
    std::vector<BookRecord> expect = records_;
    expect.erase(std::find_if(expect.begin(), expect.end(), [](const BookRecord& x) { return x.move == 0x3302; }));
    auto now = Now();
    ASSERT_EQ(now.size(), expect.size());
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(SameRecord(now[i], expect[i]));

    // The last record of the file.
    const BookRecord last = now.back();
    ASSERT_EQ(BookRecordKey(last), ~0ULL);
    ASSERT_EQ(DeleteBookRecord(*At(BookRecordKey(last)), last.move), BookEditResult::Written);
    now = Now();
    EXPECT_EQ(now.size(), expect.size() - 1);
    EXPECT_TRUE(g_bookFiles[2].IsOpen());
    EXPECT_EQ(g_bookFiles[2].recordCount, static_cast<int>(now.size()));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"nbook.bin"});
}

TEST_F(BookEditTest, DeletingTheStartRecordClosesTheBook)
{
    // The deletion itself succeeds and reports Written. With no move for the start position left,
    // the book can't be opened again and its slot stays closed, although the other five records
    // are still on disk.
    ASSERT_EQ(DeleteBookRecord(*Board(), M("h2e2")), BookEditResult::Written);
    EXPECT_EQ(Now().size(), records_.size() - 1);
    EXPECT_FALSE(g_bookFiles[2].IsOpen());
    // Nothing more is written to a closed book.
    EXPECT_EQ(AddBookRecord(*At(5), Rec(0, 0x3301)), BookEditResult::Failed);
    EXPECT_EQ(Now().size(), records_.size() - 1);
}

TEST_F(BookEditTest, DeletingTheOnlyRecordClosesTheBook)
{
    CloseBooks();
    Write("nbook.bin", {start_});
    OpenBooks(dir_);
    int n = 0;
    QueryBookMoves(*Board(), n);
    ASSERT_EQ(DeleteBookRecord(*Board(), M("h2e2")), BookEditResult::Written);
    EXPECT_FALSE(g_bookFiles[2].IsOpen());
    // The file stays in the folder with no bytes in it.
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

TEST_F(BookEditTest, EnableAllClearsOnlyTheDisabledBit)
{
    CloseBooks();
    std::vector<BookRecord> v = records_;
    // Three patterns: the bit alone (1 becomes 0), the bit among others (0x8003 becomes 0x8002)
    // and another bit without it (0x0004 stays). The indexes fit the file because records_ is
    // already sorted.
    v[1].flags = 1;
    v[3].flags = 0x8003;
    v[4].flags = 0x0004;
    Write("nbook.bin", v, false);
    OpenBooks(dir_);
    g_currentBookIndex = 2;
    ASSERT_EQ(EnableAllBookMoves(), BookEditResult::Written);
    const auto now = Now();
    ASSERT_EQ(now.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        BookRecord want = v[i];
        want.flags &= static_cast<std::uint16_t>(~1u);
        EXPECT_TRUE(SameRecord(now[i], want)) << i;
    }
    EXPECT_EQ(EnableAllBookMoves(), BookEditResult::Unchanged);
}

TEST_F(BookEditTest, EditsWithoutAnOpenCurrentBookChangeNothing)
{
    const std::string before = ReadBytes(path_);
    // The file of slot 0; an edit aimed at that closed slot must not create it.
    const std::string rbook = Path("rbook.bin");
    for (int index : {-1, 3, 0}) { // none, out of range, a slot whose file did not open
        SCOPED_TRACE(index);
        g_currentBookIndex = index;
        EXPECT_EQ(AddBookRecord(*At(5), Rec(0, 0x3301)), BookEditResult::Failed);
        // Key 100 does exist in the open nbook.bin, so this also shows that an edit does not fall
        // back on another slot.
        EXPECT_EQ(ModifyBookRecord(*At(100), Rec(0, 0x3301, 50)), BookEditResult::Failed);
        EXPECT_EQ(DeleteBookRecord(*At(100), 0x3301), BookEditResult::Failed);
        EXPECT_EQ(EnableAllBookMoves(), BookEditResult::Failed);
    }
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_FALSE(std::filesystem::exists(rbook));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"nbook.bin"});
}

TEST_F(BookEditTest, RewriteKeepsThePermissions)
{
    namespace fs = std::filesystem;
    CloseBooks();
    // Mode 0604 is one that a usual umask does not give a new file, so finding it afterwards means
    // it was carried over.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(path_, mode);
    OpenBooks(dir_);
    g_currentBookIndex = 2;
    ASSERT_EQ(AddBookRecord(*At(7), Rec(0, 0x3301)), BookEditResult::Written);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, mode);
}

TEST_F(BookEditTest, SchemeOneEditsUseTheAlternativeKeyAndRotatedMoves)
{
    CloseBooks();
    const AltKeyPair start = AltBookKeys(*Board());
    auto p = Board(StartFen, "h2e2");
    const AltKeyPair alt = AltBookKeys(*p);
    // The start record under the alternative key, with its move rotated, is what makes the book
    // open as scheme 1.
    Write("nbook.bin", {Rec(start.key, MapBookMove(M("h2e2"))), Rec(alt.key, MapBookMove(M("h9g7")), 4)});
    OpenBooks(dir_);
    ASSERT_EQ(g_bookFiles[2].scheme, 1);
    int n = 0;
    QueryBookMoves(*p, n);
    ASSERT_EQ(n, 1);

    // The record is in board form, with the main key and the plain move. The edit has to turn both
    // into the book's form before it searches, or the stored h9g7 would not be found and
    // overwritten.
    BookRecord r = Rec(p->key, M("h9g7"), 12, 5, 0, 3, 1);
    ASSERT_EQ(ModifyBookRecord(*p, r), BookEditResult::Written);
    ASSERT_EQ(AddBookRecord(*p, Rec(p->key, M("b9c7"), 2)), BookEditResult::Written);
    auto now = Now();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(IsSorted(now));
    for (const BookRecord& x : now)
        if (BookRecordKey(x) != start.key) {
            // No record may keep p->key, under which a scheme 1 lookup would miss it.
            EXPECT_EQ(BookRecordKey(x), alt.key);
        }
    const BookRecord* res = QueryBookMoves(*p, n);
    ASSERT_EQ(n, 2);
    // Moves come back in board form, h9g7 with score 12 ahead of b9c7 with score 2.
    EXPECT_EQ(res[0].move, M("h9g7"));
    EXPECT_EQ(res[0].score, 12);
    EXPECT_EQ(res[1].move, M("b9c7"));

    ASSERT_EQ(DeleteBookRecord(*p, M("h9g7")), BookEditResult::Written);
    QueryBookMoves(*p, n);
    EXPECT_EQ(n, 1);
}

TEST_F(BookEditTest, MirrorEditsOfTheStartPositionShareItsKey)
{
    // The start position is its own mirror: modifying h2e2 and then its mirror
    // b2e2 writes both records under the one key.
    CloseBooks();
    // Both moves must be there beforehand: a modify that finds the key but not the move writes
    // nothing.
    Write("nbook.bin", {start_, Rec(StartKey(), M("b2e2"), 8)});
    OpenBooks(dir_);
    int n = 0;
    QueryBookMoves(*Board(), n);
    auto pos = Board();
    auto mirror = Board(MirrorFen(BoardToFen(*pos)).c_str());
    ASSERT_EQ(mirror->key, pos->key);
    BookRecord r = Rec(pos->key, M("h2e2"), 11, 6, 0, 3, 1);
    ASSERT_EQ(ModifyBookRecord(*pos, r), BookEditResult::Written);
    // The other fields of r stay, so both records end with score 11 and 6 games.
    r.move = MirrorMove(M("h2e2"));
    ASSERT_EQ(ModifyBookRecord(*mirror, r), BookEditResult::Written);
    const BookRecord* res = QueryBookMoves(*pos, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(res[0].score, 11);
    EXPECT_EQ(res[1].score, 11);
    EXPECT_EQ(res[0].games, 6u);
}

TEST(Mirror, MovesAndFens)
{
    EXPECT_EQ(MirrorMove(M("h2e2")), M("b2e2"));
    EXPECT_EQ(MirrorMove(M("e3e4")), M("e3e4"));
    EXPECT_EQ(MirrorMove(MirrorMove(M("a0b2"))), M("a0b2"));
    EXPECT_EQ(MirrorMove(0), 0);
    // Each row is reversed by itself, 3K5 to 5K3, while the order of the rows and the text after
    // the board stay as they are.
    EXPECT_EQ(MirrorFen("4k4/9/9/9/9/9/9/9/4A4/3K5 w"), "4k4/9/9/9/9/9/9/9/4A4/5K3 w");
    EXPECT_EQ(MirrorFen(StartFen), StartFen);
    EXPECT_EQ(MirrorFen("3k5/9/9/9/9/9/9/9/9/4K4 b - - 0 1"), "5k3/9/9/9/9/9/9/9/9/4K4 b - - 0 1");
    EXPECT_EQ(MirrorFen(""), "");

    // A whole position: the mirror of the mirror has the position's key.
    auto pos = Board(StartFen, "h2e2 h9g7 h0g2");
    auto mirrored = std::make_unique<CBoardState>();
    auto back = std::make_unique<CBoardState>();
    ASSERT_TRUE(MirrorPosition(*pos, *mirrored));
    // Playing the mirrored moves one by one from the start must lead to the same position as
    // mirroring the final board.
    EXPECT_EQ(mirrored->key, Board(StartFen, "b2e2 b9c7 b0c2")->key);
    // The position is carried over, but not the three moves that led to it.
    EXPECT_EQ(mirrored->moveCount, 0);
    ASSERT_TRUE(MirrorPosition(*mirrored, *back));
    EXPECT_EQ(back->key, pos->key);
    char s[] = "abc";
    ReverseString(s);
    EXPECT_STREQ(s, "cba");

    // The mirror of the position after h2e2 is the position after b2e2.
    auto after = Board(StartFen, "h2e2");
    auto mirror = Board(MirrorFen(BoardToFen(*after)).c_str());
    EXPECT_EQ(mirror->key, Board(StartFen, "b2e2")->key);
}

} // namespace
