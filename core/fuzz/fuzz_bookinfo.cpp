// bookinfo.bin on arbitrary bytes: load, look up, replay every game as the book
// pane does, and write the games read back out, which must read consistently.
#include "board.h"
#include "book_info.h"
#include "fuzz_main.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

// Two seeds: a file of three games with results 2, 1 and 0, and a file with no games. The games
// are replayed from text because AddGame takes the board with its moves played.
std::vector<std::string> FuzzSeeds()
{
    BookInfoWriter w;
    auto b = std::make_unique<CBoardState>();
    const char* games[] = {"h2e2 h9g7 h0g2", "b2e2 b9c7", "c3c4"};
    int result = 2;
    for (const char* g : games) {
        BoardFromFenMoves(*b, (std::string("fen ") + StartFen + " moves " + g).c_str());
        w.AddGame(result--, g, *b);
    }
    const std::vector<std::uint8_t> bytes = w.Bytes();
    BookInfoWriter empty;
    const std::vector<std::uint8_t> none = empty.Bytes();
    return {std::string(bytes.begin(), bytes.end()), std::string(none.begin(), none.end())};
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    // The boards live on the heap and are kept between inputs; start is only copied from, never
    // played on.
    static auto start = [] {
        auto s = std::make_unique<CBoardState>();
        BoardFromFen(*s, StartFen);
        return s;
    }();
    static auto board = std::make_unique<CBoardState>();

    BookInfoFile f;
    if (!f.LoadBytes(data, size)) return;
    // Lookup keys are the low 16 bits of the board key. The second key always differs from the
    // first, since the XOR flips eight bits.
    const std::uint16_t key = static_cast<std::uint16_t>(start->key);
    const std::vector<int> hits = f.FindGames(key, static_cast<std::uint16_t>(key ^ 0x5555));
    for (int k : hits)
        if (k < 0 || static_cast<std::size_t>(k) >= f.Games().size()) std::abort();

    // Deleted games are replayed too but not written. Replay stops at kMaxGamePlies, so a longer
    // move list is cut short in the output.
    BookInfoWriter w;
    for (const BookInfoGame& g : f.Games()) {
        *board = *start;
        for (MoveCode m : g.moves) {
            if (board->moveCount >= kMaxGamePlies) break;
            BoardMakeMove(*board, m);
        }
        if (!g.Deleted()) w.AddGame(g.result, g.title, *board);
    }
    const std::vector<std::uint8_t> out = w.Bytes();
    BookInfoFile again;
    if (!again.LoadBytes(out.data(), out.size()) || !again.Consistent()) std::abort();

    // One input with games in 32: delete one in a file, which changes at
    // most the one byte of its title and nothing else.
    if (f.Games().empty() || (size + data[size / 2]) % 32 != 0) return;
    static const std::string path = [] {
        char dir[] = "/tmp/fuzz_bookinfo.XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        // Static so that the captureless exit handler can use it. It is constructed before the
        // handler is registered, so it is destroyed only after the handler has run.
        static std::string folder = dir;
        std::atexit([] {
            std::remove((folder + "/bookinfo.bin").c_str());
            rmdir(folder.c_str());
        });
        return folder + "/bookinfo.bin";
    }();
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    BookInfoFile onDisk;
    if (!onDisk.Load(path)) std::abort();
    // The file holds the same bytes as f, so an index within f.Games() fits onDisk too; the list
    // is not empty here, so the modulus is not zero.
    const int n = data[0] % f.Games().size();
    const bool deleted = onDisk.DeleteGame(path, n);
    // The spare byte shows growth: a file longer than size fills size + 1 bytes and fails the
    // length test.
    std::vector<std::uint8_t> after(size + 1);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) std::abort();
    after.resize(std::fread(after.data(), 1, after.size(), in));
    std::fclose(in);
    if (after.size() != size || !deleted) std::abort();
    // For a game at offset 40, only byte 45 may differ from the input, and it must now be 0.
    const std::size_t title = f.Games()[static_cast<std::size_t>(n)].offset + 5;
    for (std::size_t i = 0; i < size; ++i)
        if (after[i] != (i == title ? 0 : data[i])) std::abort();
}
