// nimbalt_bench [depth] [seconds]: the engine's speed figures on one core.
//  1. the start position searched to a fixed depth (default 7): time, nodes, speed;
//  2. the start position searched for a fixed time (default 1 s): the depth reached;
//  3. a few middle-game positions to the same fixed depth;
//  4. move generation speed (perft 4 from the start).
#include "position.h"
#include "search.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace nimbalt;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(const char* title, const SearchResult& r, double secs)
{
    std::printf("%-28s depth %2d  best %s  score %6d  nodes %10llu  time %7.3f s  nps %9.0f\n", title, r.depth,
                MoveToIccs(static_cast<MoveCode>(r.best)).c_str(), r.score,
                static_cast<unsigned long long>(r.nodes), secs, secs > 0 ? r.nodes / secs : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int depth = argc > 1 ? std::atoi(argv[1]) : 7;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    static Searcher searcher;
    searcher.SetHashMb(64);

    static Position pos;
    pos.SetStart();
    searcher.NewGame();
    searcher.Prepare(TimeBudget{});
    auto t0 = std::chrono::steady_clock::now();
    SearchResult r = searcher.Think(pos, depth, 0, nullptr);
    Report("start, fixed depth", r, Seconds(t0));

    searcher.NewGame();
    TimeBudget b;
    b.active = true;
    b.softMs = b.hardMs = static_cast<long long>(seconds * 1000);
    int reached = 0;
    searcher.Prepare(b);
    t0 = std::chrono::steady_clock::now();
    r = searcher.Think(pos, 0, 0, [&](const IterationInfo& it) { reached = it.depth; });
    std::printf("start, %.1f s: completed depth %d\n", seconds, reached);

    const char* fens[] = {
        "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w",
        "r1bakabr1/9/1cn3nc1/p1p1p1p1p/9/9/P1P1P1P1P/1CN3NC1/9/R1BAKAB1R w",
        "2bak4/4a4/4b4/p3p1C1p/2p6/9/P3P3P/4B4/4A4/3AK4 w",
        "3k5/4a4/9/9/9/9/9/9/4A4/3K1R3 w",
    };
    double total = 0;
    unsigned long long nodes = 0;
    for (const char* fen : fens) {
        pos.SetFen(fen);
        searcher.NewGame();
        searcher.Prepare(TimeBudget{});
        t0 = std::chrono::steady_clock::now();
        r = searcher.Think(pos, depth, 0, nullptr);
        const double s = Seconds(t0);
        total += s;
        nodes += r.nodes;
        Report("middle game, fixed depth", r, s);
    }
    std::printf("middle games total: %.3f s, %llu nodes\n", total, nodes);

    pos.SetStart();
    t0 = std::chrono::steady_clock::now();
    const auto leaves = Perft(pos, 4);
    const double ps = Seconds(t0);
    std::printf("perft 4 from start: %llu leaves, %.3f s, %.0f leaves/s\n", static_cast<unsigned long long>(leaves), ps,
                ps > 0 ? leaves / ps : 0.0);
    return 0;
}
