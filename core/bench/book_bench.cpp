// book_bench [RECORDS]: writes a book of RECORDS records (default one million)
// to a temporary folder, opens it and times key lookups and whole queries on
// the open file (about log2(RECORDS) record reads each). Prints microseconds
// per operation.
#include "board.h"
#include "book_file.h"
#include "book_query.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number makes atol return 0, so the check below turns it away with exit
    // code 2, just like a negative count.
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (count < 1) {
        std::fprintf(stderr, "book_bench: RECORDS must be at least 1\n");
        return 2;
    }
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);

    // The fixed seed gives the same records and lookup keys on each run, so timings of different
    // builds can be compared.
    std::mt19937_64 rng(20240229);
    std::vector<BookRecord> records(static_cast<std::size_t>(count));
    for (BookRecord& r : records) {
        r = BookRecord{};
        SetBookRecordKey(r, rng());
        r.move = static_cast<MoveCode>(0x3333 + rng() % 64);
        r.games = 1 + static_cast<std::uint32_t>(rng() % 100);
        // The cast comes before the subtraction so that scores can go below zero: a remainder of 0
        // gives -50 and 199 gives 149.
        r.score = static_cast<std::int32_t>(rng() % 200) - 50;
    }
    // The start position's moves, so the book is usable.
    const char* opens[] = {"h2e2", "b2e2", "h0g2", "c3c4", "g3g4", "b0c2"};
    // A book of fewer than six records takes just the first few moves. Key and move are replaced
    // here, while the random games and score stay.
    for (std::size_t i = 0; i < 6 && i < records.size(); ++i) {
        SetBookRecordKey(records[i], start->key);
        records[i].move = IccsToMove(opens[i]);
    }
    // Lookups by halving need ascending keys. The sort has to follow the loop above, which changes
    // keys, and it brings the start position's records together.
    std::sort(records.begin(), records.end(),
              [](const BookRecord& a, const BookRecord& b) { return BookRecordKey(a) < BookRecordKey(b); });

    std::string dir = (std::filesystem::temp_directory_path() / "book_bench.XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, which is why dir is a writable string.
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("book_bench: mkdtemp");
        return 1;
    }
    const std::string path = dir + "/nbook.bin";
    int rc = 0;
    if (!WriteBookFile(path, records)) {
        std::fprintf(stderr, "book_bench: cannot write %s\n", path.c_str());
        // From here on failures set rc rather than return, so that the folder is still removed at
        // the end.
        rc = 1;
    } else {
        auto t0 = std::chrono::steady_clock::now();
        const bool opened = OpenBookFile(g_bookFiles[kGeneralBookSlot], path);
        const double openSecs = Seconds(t0);
        if (!opened) {
            std::fprintf(stderr, "book_bench: the book did not open\n");
            rc = 1;
        } else {
            CBookFile& slot = g_bookFiles[kGeneralBookSlot];
            const int lookups = 20000;
            std::vector<std::uint64_t> keys;
            // Odd rounds take a key that is in the book and even rounds a random one that is
            // almost surely absent, so about 10000 of the 20000 should be found. The keys are
            // drawn before the clock starts.
            for (int i = 0; i < lookups; ++i)
                keys.push_back(i % 2 ? BookRecordKey(records[rng() % records.size()]) : rng());
            long found = 0;
            t0 = std::chrono::steady_clock::now();
            for (std::uint64_t k : keys) found += FindBookRecord(slot, k) < slot.recordCount;
            const double findSecs = Seconds(t0);

            const int queries = 2000;
            int n = 0;
            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < queries; ++i) QueryBookMoves(*start, n);
            const double querySecs = Seconds(t0);
            const MoveCode pick = PickBookMove(*start);

            std::printf("records %ld\nopen ms %.1f\nlookup us %.2f (%ld of %d found)\nquery us %.2f (%d moves, pick %s)\n",
                        count, openSecs * 1e3, findSecs / lookups * 1e6, found, lookups, querySecs / queries * 1e6, n,
                        MoveToIccs(pick).c_str());
        }
        CloseBooks();
    }
    std::error_code ec;
    // With the error_code overload a failed removal throws nothing and leaves rc as it is.
    std::filesystem::remove_all(dir, ec);
    return rc;
}
