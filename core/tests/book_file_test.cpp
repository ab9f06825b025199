/*
 * Checks the book file from the bytes of one record up to a folder of books. Opening a file counts
 * its 28-byte records from its size, looks up the start position and takes the scheme of the whole
 * book from the key and move found there; later lookups rely on the records being sorted by
 * unsigned key. Further tests cover the debug trace lines and replacing a file as a whole. The
 * slots of OpenBooks and the trace sink are global, so tests that set the sink also reset it.
 */
#include "book_test_util.h"
#include "book_trace.h"
#include "movegen.h"
#include "zobrist.h"

#include <regex>
#include <set>

using namespace booktest;

namespace {

TEST(BookRecordFormat, LittleEndianLayout)
{
    BookRecord r = Rec(0x0102030405060708ULL, 0x5A57, -2, 0x11223344, 0x8001, 7, -9);
    std::uint8_t raw[kBookRecordSize];
    EncodeBookRecord(r, raw);
    // Each field has its low byte first: flags 0x8001 become 01 80 and losses of -9 become F7 FF
    // FF FF. The score is stored last, although Rec takes it third.
    const std::uint8_t want[kBookRecordSize] = {
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // keyLo, keyHi
        0x57, 0x5A, 0x01, 0x80,                         // move, flags
        0x44, 0x33, 0x22, 0x11,                         // games
        0x07, 0x00, 0x00, 0x00,                         // wins
        0xF7, 0xFF, 0xFF, 0xFF,                         // losses
        0xFE, 0xFF, 0xFF, 0xFF};                        // score
    EXPECT_TRUE(std::equal(raw, raw + kBookRecordSize, want));
    EXPECT_TRUE(SameRecord(DecodeBookRecord(raw), r));
}

TEST(BookKeySchemes, SquareMapsAndMoveMaps)
{
    // A half turn of the board takes a square to 0xFE minus itself: 0xFE - 0x33 = 0xCB, a0 to i9.
    // Squares off the board give 0.
    EXPECT_EQ(RotateSquareTable[0x33], 0xCB);
    EXPECT_EQ(RotateSquareTable[0x00], 0);
    EXPECT_EQ(RotateSquareTable[0x32], 0);
    // The mirror stays on the rank and makes the low halves add up to 0xE: 3 and 0xB change
    // places, 7 (file e) stays.
    EXPECT_EQ(MirrorSquareTable[0x33], 0x3B);
    EXPECT_EQ(MirrorSquareTable[0x37], 0x37);
    EXPECT_EQ(MirrorSquareTable[0xD7], 0);
    // Source and destination are turned separately, 0x5A to 0xA4 and 0x57 to 0xA7.
    EXPECT_EQ(MapBookMove(M("h2e2")), 0xA4A7);
    EXPECT_EQ(MirrorBookMove(M("h2e2")), M("b2e2"));
    for (int src = 0; src < 256; ++src) {
        if (RotateSquareTable[src] == 0) continue;
        for (int dst = 0; dst < 256; dst += 7) {
            if (RotateSquareTable[dst] == 0) continue;
            const MoveCode m = MakeMoveCode(src, dst);
            ASSERT_EQ(MapBookMove(MapBookMove(m)), m);
            ASSERT_EQ(MirrorBookMove(MirrorBookMove(m)), m);
            // Turning and mirroring can be swapped, so code may apply them in either order and get
            // the same book move.
            ASSERT_EQ(MapBookMove(MirrorBookMove(m)), MirrorBookMove(MapBookMove(m)));
        }
    }
}

TEST(BookKeySchemes, AltTableAndKeys)
{
    std::set<std::uint64_t> main;
    for (const auto& row : ZobristTable)
        for (std::uint64_t v : row) main.insert(v);
    for (const auto& row : AltZobristTable)
        for (std::uint64_t v : row) {
            ASSERT_NE(v, 0u);
            ASSERT_EQ(main.count(v), 0u);
        }
    EXPECT_EQ(AltSideKey(0), 0xF3FD6CC07D776B80ULL);
    EXPECT_EQ(AltSideKey(1), 0u);

    // The start position is its own mirror; after h2e2 the mirror key is the
    // key of the position after b2e2.
    const AltKeyPair start = AltBookKeys(*Board());
    EXPECT_EQ(start.key, start.mirrorKey);
    // If the two keys were equal, the key of the start record could not tell the schemes apart.
    EXPECT_NE(start.key, StartKey());
    const AltKeyPair a = AltBookKeys(*Board(StartFen, "h2e2"));
    const AltKeyPair b = AltBookKeys(*Board(StartFen, "b2e2"));
    EXPECT_NE(a.key, b.key);
    EXPECT_EQ(a.mirrorKey, b.key);
    EXPECT_EQ(b.mirrorKey, a.key);

    // The side term.
    auto black = Board("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b");
    EXPECT_EQ(AltBookKeys(*black).key ^ start.key, AltSideKeyValue);
}

using BookFileTest = BookFixture;

TEST_F(BookFileTest, RecognisesKeySchemes)
{
    const std::uint64_t s0 = StartKey();
    const AltKeyPair alt = AltBookKeys(*Board());
    const std::uint64_t other = Board(StartFen, "h2e2")->key;
    // The first record under the start key decides: a0a5, blocked by red's own pawn on a3, refuses
    // the book even with a legal h2e2 behind it. Key and move must also belong to one scheme;
    // 0xA4A7 is h2e2 turned round, accepted under alt.key and refused under s0.
    struct Case {
        const char* note;
        std::vector<BookRecord> records;
        bool ok;
        int scheme;
    } cases[] = {
        {"scheme 0, h2e2", {Rec(s0, M("h2e2")), Rec(other, M("h9g7"))}, true, 0},
        {"scheme 1, rotated h2e2", {Rec(alt.key, 0xA4A7)}, true, 1},
        {"scheme 1, mirror key only", {Rec(alt.mirrorKey, MapBookMove(MirrorBookMove(M("h2e2"))))}, true, 1},
        {"only another position", {Rec(other, M("h9g7")), Rec(other, M("b9c7"))}, false, 0},
        {"illegal start move", {Rec(s0, M("a0a5"))}, false, 0},
        {"first start record illegal", {Rec(s0, M("a0a5")), Rec(s0, M("h2e2"))}, false, 0},
        {"scheme 0 move in a scheme 1 book", {Rec(alt.key, M("h2e2"))}, false, 0},
        {"scheme 1 move under the scheme 0 key", {Rec(s0, 0xA4A7)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        CBookFile slot;
        const std::string p = Write("book.bin", c.records, false);
        EXPECT_EQ(OpenBookFile(slot, p), c.ok);
        EXPECT_EQ(slot.IsOpen(), c.ok);
        if (c.ok) {
            EXPECT_EQ(slot.scheme, c.scheme);
            EXPECT_EQ(slot.recordCount, static_cast<int>(c.records.size()));
            EXPECT_EQ(slot.path, p);
        } else {
            // A file that was read but refused leaves 0 here; a file that does not exist leaves
            // -1.
            EXPECT_EQ(slot.recordCount, 0);
            EXPECT_TRUE(slot.path.empty());
        }
    }
}

TEST_F(BookFileTest, RecordCountFromFileSize)
{
    std::uint8_t start[kBookRecordSize];
    EncodeBookRecord(Rec(StartKey(), M("h2e2")), start);
    std::uint8_t later[kBookRecordSize];
    EncodeBookRecord(Rec(~0ULL, M("h9g7")), later);
    // The explicit lengths keep the zero bytes, at which a string made from a plain char pointer
    // would end.
    const std::string two = std::string(reinterpret_cast<char*>(start), 28) + std::string(reinterpret_cast<char*>(later), 28);
    struct Case {
        // The count is the size divided by 28, rounded down: 57 and 83 bytes both give 2 records,
        // and the bytes left over are ignored.
        std::string bytes;
        bool ok;
        int count;
    } cases[] = {
        {"", false, 0},
        {two.substr(0, 27), false, 0},
        {two.substr(0, 28), true, 1},
        {two + "x", true, 2},
        {two + std::string(27, 'x'), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const std::string p = Path("sized.bin");
        // The temporary stream is destroyed at the end of this statement, which flushes the file
        // before it is opened below.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.bytes;
        CBookFile slot;
        EXPECT_EQ(OpenBookFile(slot, p), c.ok);
        EXPECT_EQ(slot.recordCount, c.count);
    }
}

TEST_F(BookFileTest, MissingFileLeavesSlotClosed)
{
    CBookFile slot;
    EXPECT_FALSE(OpenBookFile(slot, Path("nothing.bin")));
    EXPECT_EQ(slot.recordCount, -1);
    EXPECT_EQ(slot.file, nullptr);
    BookRecord r = Rec(5, 5);
    EXPECT_FALSE(ReadBookRecord(slot, 0, r));
    EXPECT_TRUE(SameRecord(r, BookRecord{})); // defined even when nothing was read
    // A closed slot gives -1, while a key missing from an open one gives recordCount. A caller has
    // to rule out both before using the index.
    EXPECT_EQ(FindBookRecord(slot, 5), -1);
}

TEST_F(BookFileTest, OpenBooksFillsSlotsInOrder)
{
    Write("rbook.bin", {Rec(StartKey(), M("h2e2"))});
    Write("nbook.bin", {Rec(StartKey(), M("b2e2")), Rec(StartKey(), M("h2e2"))});
    OpenBooks(dir_); // no trailing slash: supplied
    // The file name fixes the slot, so a missing book leaves a gap: rbook.bin is slot 0, nbook.bin
    // slot 2, and slot 1 stays closed.
    EXPECT_TRUE(g_bookFiles[0].IsOpen());
    EXPECT_EQ(g_bookFiles[0].path, dir_ + "/rbook.bin");
    EXPECT_FALSE(g_bookFiles[1].IsOpen());
    EXPECT_EQ(g_bookFiles[1].recordCount, -1);
    EXPECT_TRUE(g_bookFiles[2].IsOpen());
    EXPECT_EQ(g_bookFiles[2].recordCount, 2);
    EXPECT_EQ(GetBookSlot(2), &g_bookFiles[2]);
    EXPECT_EQ(GetBookSlot(3), nullptr);
    EXPECT_EQ(GetBookSlot(-1), nullptr);
    CloseBooks();
    for (const CBookFile& s : g_bookFiles) EXPECT_FALSE(s.IsOpen());
    for (int i : {0, 2}) {
        EXPECT_TRUE(g_bookFiles[i].path.empty());
        EXPECT_EQ(g_bookFiles[i].recordCount, 0);
    }
}

TEST_F(BookFileTest, FindsFirstRecordOfKeyUnsigned)
{
    const std::uint64_t s0 = StartKey();
    std::vector<BookRecord> v = {Rec(s0, M("h2e2"))};
    // Keys with the top bit set, or with halves of all ones or all zeros, where a signed
    // comparison or one that mixes up the two stored halves would go wrong.
    const std::uint64_t keys[] = {0, 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0x80000000FFFFFFFFULL,
                                  0xFFFFFFFF00000000ULL, ~0ULL};
    for (std::uint64_t k : keys)
        for (int n = 0; n < 3; ++n) v.push_back(Rec(k, static_cast<MoveCode>(0x3333 + n)));
    // Brings the file to 1 + 7*3 + 300 = 322 records, so the search has some way to go.
    for (int i = 0; i < 300; ++i) v.push_back(Rec(0x123456789ULL * (i + 2), 0x3434));
    const std::vector<BookRecord> sorted = Sorted(v);
    CBookFile slot;
    ASSERT_TRUE(OpenBookFile(slot, Write("keys.bin", v)));
    for (std::uint64_t k : keys) {
        const int i = FindBookRecord(slot, k);
        ASSERT_LT(i, slot.recordCount) << std::hex << k;
        EXPECT_EQ(BookRecordKey(sorted[i]), k);
        EXPECT_EQ(sorted[i].move, 0x3333); // the first of its key
        if (i > 0) {
            EXPECT_NE(BookRecordKey(sorted[i - 1]), k);
        }
    }
    for (std::uint64_t k : {2ULL, 0x8000000000000001ULL, ~0ULL - 1})
        EXPECT_EQ(FindBookRecord(slot, k), slot.recordCount);
    EXPECT_EQ(BookLowerBound(slot, 0), 0);
    // Three records carry the highest key, so the first of them is at 322 - 3 = 319.
    EXPECT_EQ(BookLowerBound(slot, ~0ULL), slot.recordCount - 3);
}

TEST_F(BookFileTest, OpeningTracesCacheTime)
{
    std::vector<std::string> lines;
    SetDebugTraceSink([&lines](const char* line) { lines.push_back(line); });
    CBookFile slot;
    EXPECT_TRUE(OpenBookFile(slot, Write("t.bin", {Rec(StartKey(), M("h2e2"))})));
    // The sink refers to the local vector, so it has to be removed before the vector is gone.
    SetDebugTraceSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("readtocache:Tick Used:[0-9]+\n"))) << lines[0];
}

TEST(BookTrace, ThresholdAndFormat)
{
    std::vector<std::string> lines;
    SetDebugTraceSink([&lines](const char* line) { lines.push_back(line); });
    { CTickLogger t("new", 0); }
    { CTickLogger t("slow", 1000000); }
    SetDebugTraceSink(nullptr);
    // The logger reports when it goes out of scope, provided its threshold is reached: 0 is, a
    // million is not in an empty block.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("new:Tick Used:[0-9]+\n"))) << lines[0];
}

TEST(BookTrace, DefaultSinkWritesToStderrOnlyWhenAsked)
{
    const char* old = std::getenv("KOV_DEBUG_TRACE");
    // Copied, because the text that getenv points to may change with the setenv calls below.
    const std::string saved = old != nullptr ? old : "";
    for (const char* value : {"", "0", "1"}) {
        setenv("KOV_DEBUG_TRACE", value, 1);
        ::testing::internal::CaptureStderr();
        // The variable has to be read at each call, since the loop changes it within one process.
        DebugTrace("quiet:Tick Used:0\n");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string(value) == "1" ? "quiet:Tick Used:0\n" : "") << value;
    }
    // A variable that was not set before is removed again, not left behind empty.
    if (old != nullptr)
        setenv("KOV_DEBUG_TRACE", saved.c_str(), 1);
    else
        unsetenv("KOV_DEBUG_TRACE");
}

TEST_F(BookFileTest, WriteBookFileReplacesWholeAndKeepsMode)
{
    const std::string p = Write("w.bin", {Rec(1, 1), Rec(2, 2)});
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                        std::filesystem::perms::group_read);
    ASSERT_TRUE(WriteBookFile(p, {Rec(3, 3)}));
    const auto recs = ReadAll(p);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].move, 3);
    // A replaced file would get default permissions unless those of the old one were carried over.
    EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"w.bin"});
    EXPECT_FALSE(WriteBookFile(Path("no/such/folder.bin"), {Rec(3, 3)}));

    // A writer dropped half-way leaves the old book and no temporary file.
    {
        // The writer goes out of scope without being told to finish, so its destructor has to
        // discard what was written; until then the records must not touch p itself.
        BookFileWriter w(p);
        ASSERT_TRUE(w.Ok());
        w.Write(Rec(4, 4));
        w.Write(Rec(5, 5));
    }
    ASSERT_EQ(ReadAll(p).size(), 1u);
    EXPECT_EQ(ReadAll(p)[0].move, 3);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"w.bin"});
}

} // namespace
