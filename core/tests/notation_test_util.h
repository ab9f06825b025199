// Helpers for the notation and PGN tests: UTF-8 literals turned into GBK or
// Big5 bytes with iconv, and random legal games.
#pragma once

#include "board.h"
#include "movegen.h"

#include <iconv.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string ConvertText(const std::string& utf8, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Gbk(const std::string& utf8) { return ConvertText(utf8, "GBK"); }
inline std::string Big5(const std::string& utf8) { return ConvertText(utf8, "BIG5"); }

inline std::unique_ptr<CBoardState> BoardAt(const char* fen)
{
    auto b = std::make_unique<CBoardState>();
    BoardClear(*b);
    FenOptions o;
    o.requireKings = false;
    BoardFromFen(*b, fen, o);
    return b;
}

// A random legal game from StartFen of exactly plies moves (a game that ends
// early is played again with the next seed). The moves are returned; board
// holds the final position.
inline std::vector<MoveCode> RandomGame(std::mt19937& rng, int plies, CBoardState& board)
{
    for (;;) {
        BoardFromFen(board, StartFen);
        std::vector<MoveCode> moves;
        CMoveList list;
        while (static_cast<int>(moves.size()) < plies) {
            GenerateLegalMoves(list, board);
            if (list.count == 0) break;
            const MoveCode m = list.moves[rng() % list.count];
            BoardMakeMove(board, m);
            moves.push_back(m);
        }
        if (static_cast<int>(moves.size()) == plies) return moves;
    }
}
