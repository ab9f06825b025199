// perft_bench FEN DEPTH: counts the leaf positions of the legal-move tree and
// prints the count and the seconds taken. The last ply is counted from the
// legal list without making its moves.
#include "board.h"
#include "movegen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

static std::uint64_t Perft(CBoardState& b, int depth)
{
    CMoveList list;
    GenerateLegalMoves(list, b);
    if (depth <= 1) return depth == 1 ? static_cast<std::uint64_t>(list.count) : 1;
    std::uint64_t n = 0;
    for (int i = 0; i < list.count; ++i) {
        BoardMakeMove(b, list.moves[i]);
        n += Perft(b, depth - 1);
        BoardUndoMove(b, list.moves[i]);
    }
    return n;
}

int main(int argc, char** argv)
{
    const char* fen = argc > 1 ? argv[1] : StartFen;
    const int depth = argc > 2 ? std::atoi(argv[2]) : 5;
    static CBoardState b;
    if (!BoardFromFen(b, fen)) {
        std::fprintf(stderr, "perft_bench: not a position: %s\n", fen);
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t leaves = Perft(b, depth);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("leaves %llu\nseconds %.3f\nleaves/second %.0f\n", static_cast<unsigned long long>(leaves), secs,
                secs > 0 ? leaves / secs : 0.0);
    return 0;
}
