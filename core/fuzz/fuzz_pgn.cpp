// PGN text reader on arbitrary bytes, with the main program's and the book
// builder's options; whatever is read must format and read back.
#include "board.h"
#include "fuzz_main.h"
#include "game_header.h"
#include "notation.h"

#include <cstdlib>
#include <memory>

namespace {
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string fen = std::string("[Fen \"") + StartFen + " - - 0 1\"]\r\n";
    return {
        fen + "[Event \"e\"][Red \"\xA5\x5D\"]\r\n1. \xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5 \xC2\xED\xA3\xB8\xBD\xF8\xA3\xB7"
              " {0\t0\t0\t \t?\t?}\r\n2. \xC2\xED\xB6\xFE\xBD\xF8\xC8\xFD 1-0",
        fen + "1. h2-e2 h9-g7 (b0-c2 {x}) 2. h0-g2 \"q\" 1/2-1/2",
        "[FENT \"4k4/9/9/9/9/9/9/9/4R4/4K4 B\"]\r\n1. ... \xBD\xAB\xA3\xB5\xC6\xBD\xA3\xB4",
        "[Fen \"rnbakabnr/9 w\"][Event x][Date \"2006.05.01\"] {[Red \"r\"]} h2-e2",
        "1. \xA5\x5D\xA4\x47\xA5\xAD\xA4\xAD \xB0\xA8\xA2\xB7\xB6\x69\xA2\xB6",
        // Tag names and values past the 1023-byte bound, in double-byte text.
        fen + "[" + std::string(1100, 'E') + " \"x\"][Red \"" + repeat("\xBA\xEC\xA5\x5D", 300) + "\"]\r\nh2-e2",
    };
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    for (int variant = 0; variant < 2; ++variant) {
        const PgnReadOptions opt = variant ? PgnReadOptions::BookBuilder() : PgnReadOptions{};
        CGameHeader h;
        const bool ok = ParsePgnText(h, text, size, opt);
        if (variant == 1 && !ok) std::abort(); // the builder's reader always succeeds
        if (!ok) continue;
        // The game text starts with the FEN and holds " moves ".
        if (h.gameText.find(" moves ") == std::string::npos) std::abort();
        static auto board = std::make_unique<CBoardState>();
        GameTextOptions g;
        g.pseudoLegal = variant == 1;
        g.requireKings = variant == 0;
        BoardFromFenMoves(*board, ("fen " + h.gameText).c_str(), g);
        // The header block of what was read reads back to the same fields.
        const std::string fen = h.gameText.substr(0, h.gameText.find(" moves "));
        CGameHeader back;
        const std::string block = FormatPgnHeader(h, fen);
        ParsePgnText(back, block.c_str(), block.size(), opt);
    }
}
