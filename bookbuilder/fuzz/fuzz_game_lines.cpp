// Game lines on arbitrary bytes: as the opening-book build takes them (the
// entries of the first rounds, summed) and as the game-information build
// loads them (a whole line played on a board, then stored).
#include "book_info.h"
#include "fuzz_main.h"
#include "game_info_build.h"
#include "opening_book_build.h"

#include <memory>

std::vector<std::string> FuzzSeeds()
{
    return {"h2e2 h9g7 b0c2 1-0",
            "e3e4 h9g7 h0g2 b9c7 1/2-1/2",
            "h2e2  h9g7 1-0",
            "h2e2 h9g 0-1",
            std::string("h2e2 h9g7 \x01") + "Fa1 1-0",
            "h2e2 h9g7 e2e6 e6e9 *",
            std::string(StartFen) + " moves h2e2 h9g7 h0g2 i9h9 1-0",
            "5k3/9/9/9/9/9/9/9/9/4K4 w - - 0 1 moves e0e1 f9f8 e1e0 f8f9 ",
            "9/9/9/9/9/9/9/9/9/9 b moves a0a1 ",
            "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w moves e3e4 e6e5 e4e5 e9e8 0-1"};
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);

    // The book build: split at the last blank, entries, sums.
    static CBookEntryMaker maker;
    std::vector<BookEntry> entries;
    const std::size_t blank = line.rfind(' ');
    if (blank != std::string::npos) {
        for (unsigned rounds : {1u, 5u, 200u}) {
            entries.clear();
            maker.AddGame(std::string_view(line).substr(0, blank), std::string_view(line).substr(blank + 1), rounds,
                          entries);
            if (entries.size() > 4 * rounds) std::abort();
            CBookAccumulator book(entries.size());
            for (const BookEntry& e : entries)
                if (!book.Add(e)) std::abort();
            (void)book.TakeSorted();
        }
    }

    // The game-information build: the line played, stored and read back.
    static auto board = std::make_unique<CBoardState>();
    LoadGameLine(*board, line);
    if (board->moveCount < 0 || board->moveCount > kMaxGamePlies) std::abort();
    BookInfoWriter writer;
    writer.AddGame(BookInfoResultFromLine(line), line.substr(0, 300), *board);
    const std::vector<std::uint8_t> bytes = writer.Bytes();
    BookInfoFile f;
    if (!f.LoadBytes(bytes.data(), bytes.size()) || !f.Consistent()) std::abort();
}
