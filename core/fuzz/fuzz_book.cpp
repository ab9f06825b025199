// Opening-book reading and editing on arbitrary files: the first byte chooses
// the query mode and the edits, the rest is the book file.
#include "board.h"
#include "book_file.h"
#include "book_query.h"
#include "fuzz_main.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// One encoded record as a byte string, so that seeds can build a book by joining records. Games
// and wins are fixed at 3 and 1; the seeds vary only key, move, score and flags.
std::string Record(std::uint64_t key, MoveCode move, std::int32_t score, std::uint16_t flags = 0)
{
    BookRecord r{};
    SetBookRecordKey(r, key);
    r.move = move;
    r.flags = flags;
    r.games = 3;
    r.wins = 1;
    r.score = score;
    std::uint8_t raw[kBookRecordSize];
    EncodeBookRecord(r, raw);
    return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

struct Boards {
    CBoardState start;
    CBoardState afterH2e2;
    CBoardState afterB2e2;
};

// Built on first use and shared by the seeds and each run, so callers must not change the boards.
// h2e2 and b2e2 are left-right mirror images, which makes the two later boards mirrors of each
// other.
const Boards& Positions()
{
    static const std::unique_ptr<Boards> b = [] {
        auto p = std::make_unique<Boards>();
        BoardFromFen(p->start, StartFen);
        p->afterH2e2 = p->start;
        BoardMakeMove(p->afterH2e2, IccsToMove("h2e2"));
        p->afterB2e2 = p->start;
        BoardMakeMove(p->afterB2e2, IccsToMove("b2e2"));
        return p;
    }();
    return *b;
}

const std::string& Folder()
{
    // Never destroyed, so the exit handler can still read it.
    static const std::string* dir = [] {
        auto* d = new std::string((std::filesystem::temp_directory_path() / "fuzz_book.XXXXXX").string());
        if (mkdtemp(d->data()) == nullptr) std::abort();
        // atexit takes a plain function pointer, so the lambda captures nothing and asks Folder()
        // for the name again. The error_code form keeps a failed removal from throwing during
        // exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return d;
    }();
    return *dir;
}

// Aborts, which the fuzzer reports as a crash, when an open slot's count differs from the whole
// 28-byte records in its file. The division drops a partial record at the end: 60 bytes must give
// 2.
void CheckSlot(const CBookFile& slot)
{
    if (slot.IsOpen() && slot.recordCount != static_cast<std::int64_t>(std::filesystem::file_size(slot.path) / 28))
        std::abort();
    if (slot.resultCount < 0 || slot.resultCount > kMaxBookResults) std::abort();
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const Boards& p = Positions();
    const AltKeyPair s1 = AltBookKeys(p.start);
    const AltKeyPair a1 = AltBookKeys(p.afterH2e2);
    std::vector<std::pair<std::uint64_t, std::string>> zero = {
        {p.start.key, Record(p.start.key, IccsToMove("h2e2"), 10)},
        {p.start.key, Record(p.start.key, IccsToMove("b2e2"), 8)},
        {p.start.key, Record(p.start.key, IccsToMove("c3c4"), 3, 1)},
        {p.afterH2e2.key, Record(p.afterH2e2.key, IccsToMove("h9g7"), 6)},
        {p.afterB2e2.key, Record(p.afterB2e2.key, IccsToMove("b9c7"), 6)},
    };
    // The keys are computed at run time, so the records are put in key order here. Only keys are
    // compared, which leaves the order of the three start records open.
    std::sort(zero.begin(), zero.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string book0;
    for (const auto& r : zero) book0 += r.second;
    // The second scheme takes its keys from AltBookKeys and passes its moves through MapBookMove.
    // The last record is filed under the mirror key and so carries b9c7, the mirror image of h9g7.
    std::vector<std::pair<std::uint64_t, std::string>> one = {
        {s1.key, Record(s1.key, MapBookMove(IccsToMove("h2e2")), 10)},
        {a1.key, Record(a1.key, MapBookMove(IccsToMove("h9g7")), 4)},
        {a1.mirrorKey, Record(a1.mirrorKey, MapBookMove(IccsToMove("b9c7")), 9)},
    };
    std::sort(one.begin(), one.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string book1;
    for (const auto& r : one) book1 += r.second;
    // Eleven mode bytes with two books each give 22 seeds. For example 0x1d has bit 0 set (query
    // mode 1), bits 2 and 3 set (do an edit) and 1 in bits 4 and 5 (modify).
    std::vector<std::string> seeds;
    // Query modes 0 and 1, and every edit (add, modify, delete, enable all;
    // with the top bit the edited record is disabled) on both schemes.
    for (char mode : {'\0', '\1', '\4', '\5', '\x0c', '\x1d', '\x2c', '\x3d', '\x8d', '\xac', '\xbc'}) {
        seeds.push_back(std::string(1, mode) + book0);
        seeds.push_back(std::string(1, mode) + book1);
    }
    return seeds;
}

// The file must be written before the slots are opened on it, and the books are closed at the end
// so that the next input does not start with this one's open. An input of one byte gives an empty
// book.
void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const std::uint8_t mode = data[0];
    const std::string path = Folder() + "/nbook.bin";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    CBookFile& slot = g_bookFiles[kGeneralBookSlot];
    OpenBookFile(slot, path);
    OpenBookFile(g_bookFiles[kRedBookSlot], path);
    CheckSlot(slot);
    g_bookIndexMode = mode & 1;

    const Boards& p = Positions();
    const CBoardState* boards[] = {&p.start, &p.afterH2e2, &p.afterB2e2};
    // Seeded from the input, so the same input draws the same picks and a crash can be repeated.
    // Unsigned arithmetic wraps by definition; each draw is 0 to 32767, and mode 1 starts with
    // 16838.
    std::uint32_t draw = mode;
    for (const CBoardState* b : boards) {
        int n = 0;
        const BookRecord* r = QueryBookMoves(*b, n);
        if (n < 0 || n > kMaxBookResults || (n > 0 && r == nullptr)) std::abort();
        for (int i = 0; i + 1 < n; ++i)
            if (BookRecordBefore(r[i + 1], r[i])) std::abort();
        PickBookMove(*b, [&draw] { return static_cast<int>((draw = draw * 1103515245u + 12345u) >> 16 & 0x7FFF); });
    }

    // Edits on the book that answered the last query, every fourth input.
    if ((mode & 0x0C) == 0x0C) {
        // The loop ended on another board, so this one is queried again to make its book the
        // current one. Taking the first move found aims the edit at an existing record; h9g7
        // stands in when there is none.
        int n = 0;
        const BookRecord* r = QueryBookMoves(p.afterH2e2, n);
        const MoveCode m = n > 0 ? r[0].move : IccsToMove("h9g7");
        BookRecord rec{};
        rec.move = m;
        rec.score = mode;
        rec.flags = mode >> 7;
        switch ((mode >> 4) & 3) {
        case 0: AddBookRecord(p.afterH2e2, rec); break;
        case 1: ModifyBookRecord(p.afterH2e2, rec); break;
        case 2: DeleteBookRecord(p.afterH2e2, m); break;
        default: EnableAllBookMoves(); break;
        }
        // After an edit the record count must still match the size of the file on disk.
        if (GetCurrentBook() != nullptr) CheckSlot(*GetCurrentBook());
        QueryBookMoves(p.start, n);
    }
    CloseBooks();
}
