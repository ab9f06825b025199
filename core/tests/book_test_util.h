// Books written by the tests: a temporary folder, records built from positions
// and moves, and the whole file read back.
#pragma once

#include "board.h"
#include "book_file.h"
#include "book_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace booktest {

// The defaults make an enabled record with a positive score, one that can be picked, so tests name
// only what matters to them.
inline BookRecord Rec(std::uint64_t key, MoveCode move, std::int32_t score = 1, std::uint32_t games = 1,
                      std::uint16_t flags = 0, std::int32_t wins = 0, std::int32_t losses = 0)
{
    BookRecord r{};
    SetBookRecordKey(r, key);
    r.move = move;
    r.flags = flags;
    r.games = games;
    r.wins = wins;
    r.losses = losses;
    r.score = score;
    return r;
}

inline MoveCode M(const char* iccs) { return IccsToMove(iccs); }

inline std::unique_ptr<CBoardState> Board(const char* fen = StartFen, const char* moves = nullptr)
{
    auto b = std::make_unique<CBoardState>();
    // EXPECT rather than ASSERT, which needs a function returning void; a bad FEN is reported but
    // the board is still returned.
    EXPECT_TRUE(BoardFromFen(*b, fen));
    if (moves != nullptr) {
        std::string text = moves;
        // Moves are four characters with one separator, hence the step of 5: h2e2 h9g7 is read at
        // 0 and 5, and at 10 nothing is left.
        for (std::size_t at = 0; at + 4 <= text.size(); at += 5) {
            EXPECT_TRUE(BoardMakeMove(*b, IccsToMove(text.substr(at, 4).c_str()))) << text.substr(at, 4);
        }
    }
    return b;
}

inline std::uint64_t StartKey() { return Board()->key; }

// Sorted by key, records of one key keeping the order given.
inline std::vector<BookRecord> Sorted(std::vector<BookRecord> v)
{
    std::stable_sort(v.begin(), v.end(),
                     [](const BookRecord& a, const BookRecord& b) { return BookRecordKey(a) < BookRecordKey(b); });
    return v;
}

inline std::vector<BookRecord> ReadAll(const std::string& path)
{
    // A missing file gives an empty list, and a last piece shorter than a record is dropped
    // without notice.
    std::ifstream in(path, std::ios::binary);
    std::vector<BookRecord> out;
    std::uint8_t raw[kBookRecordSize];
    while (in.read(reinterpret_cast<char*>(raw), sizeof raw)) out.push_back(DecodeBookRecord(raw));
    return out;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool IsSorted(const std::vector<BookRecord>& v)
{
    // Equal neighbours pass, since one key may have several records.
    for (std::size_t i = 1; i < v.size(); ++i)
        if (BookRecordKey(v[i - 1]) > BookRecordKey(v[i])) return false;
    return true;
}

inline bool SameRecord(const BookRecord& a, const BookRecord& b)
{
    // Comparing the encoded form leaves out any padding bytes of the struct, which memcmp would
    // include.
    std::uint8_t x[kBookRecordSize], y[kBookRecordSize];
    EncodeBookRecord(a, x);
    EncodeBookRecord(b, y);
    return std::equal(x, x + kBookRecordSize, y);
}

// A fresh folder for each test and closed, empty book slots before and after.
class BookFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slots are globals, so a test that ran before without this fixture may have left them
        // in use.
        ResetAll();
        std::string pattern = (std::filesystem::temp_directory_path() / "kovbook.XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so dir_ is taken from pattern only
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        ResetAll();
        std::error_code ec;
        // With an error code, remove_all reports file system errors there instead of throwing out
        // of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    static void ResetAll()
    {
        for (CBookFile& s : g_bookFiles) ResetBookFile(s);
        // -1 means that no book has answered yet.
        g_currentBookIndex = -1;
        g_bookIndexMode = 0;
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    std::string Write(const char* name, const std::vector<BookRecord>& records, bool sort = true) const
    {
        const std::string p = Path(name);
        // Passing false for sort keeps the order given, for tests that need an unsorted file.
        EXPECT_TRUE(WriteBookFile(p, sort ? Sorted(records) : records));
        return p;
    }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

} // namespace booktest
