// Nimbalt's search: iterative deepening principal-variation alpha-beta with a
// quiescence search, a transposition table, null-move pruning, late-move
// reductions, check extension, killer and history ordering, and the
// xiangqi repetition rule (the side that checks in every move of a cycle loses).
#pragma once

#include "position.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace nimbalt {

constexpr int kMate = 10000;
constexpr int kMateBound = kMate - 512; // scores beyond this are mate distances
constexpr int kBanScore = 9000;         // a win by the repetition rule
constexpr int kMaxPly = 128;
constexpr int kMaxDepth = 64;
constexpr long long kDefaultMoveMs = 5000; // a "go" without any limit

// The figures of one "go" line. Clock values are milliseconds; the increments
// arrive in seconds (values of 1000 or more are taken as milliseconds).
struct GoParams {
    long long wtime = -1, btime = -1;
    long long winc = 0, binc = 0;
    int movestogo = 0;
    long long movetime = 0;
    int depth = 0;
    long long nodes = 0;
    bool infinite = false;
    bool ponder = false;
};

// Time for one move: a soft target checked between iterations and a hard
// limit checked inside the search. active is false for an open-ended search.
struct TimeBudget {
    bool active = false;
    long long softMs = 0;
    long long hardMs = 0;
};
TimeBudget ComputeTimeBudget(const GoParams& go, int side);

struct SearchOptions {
    int drawScore = 0;        // value of a draw for the side the engine plays
    bool aspiration = true;
    bool checkExtension = true;
    bool clearHashEachSearch = false;
};

struct IterationInfo {
    int depth = 0;
    int score = 0;
    long long timeMs = 0;
    std::uint64_t nodes = 0;
    std::uint64_t nps = 0;
    std::vector<Move> pv;
};

struct SearchResult {
    Move best = 0;
    Move ponder = 0;
    int score = 0;
    int depth = 0;
    std::uint64_t nodes = 0;
};

class Searcher {
public:
    using InfoFn = std::function<void(const IterationInfo&)>;
    // Progress of a long search: the start of each iteration (move 0) and
    // each root move as it is searched, once the search has run a while.
    using ProgressFn = std::function<void(int depth, Move move)>;
    static constexpr long long kProgressDelayMs = 300;

    Searcher();
    void SetHashMb(int mb);
    int HashMb() const { return hashMb_; }
    void ClearHash();
    void NewGame();
    SearchOptions& Options() { return opt_; }

    // Arms the stop flag and the clock for the next Think; called on the
    // controlling thread before the search thread starts, so that a "stop" or
    // "ponderhit" that follows at once is never lost. Without an active
    // budget only Stop() or SetBudgetSinceStart() end the search.
    void Prepare(const TimeBudget& budget);
    // Searches `pos` (left as it was) to `maxDepth` (0: no limit) or
    // `maxNodes` (0: no limit) under the prepared clock.
    SearchResult Think(Position& pos, int maxDepth, std::uint64_t maxNodes, const InfoFn& info);

    // Thread-safe controls for a running search.
    void Stop() { stop_.store(true); }
    // A ponder search becomes a timed one: the budget counts from Prepare,
    // so the time already spent pondering is part of it.
    void SetBudgetSinceStart(const TimeBudget& budget);
    void SetProgress(ProgressFn fn) { progress_ = std::move(fn); }

private:
    void StartClock(const TimeBudget& budget);
    struct TTEntry {
        std::uint32_t lock;
        Move move;
        std::int16_t score;
        std::uint8_t depth;
        std::uint8_t flag; // 1 upper, 2 lower, 3 exact
        std::uint8_t age;
        std::uint8_t pad;
    };
    static_assert(sizeof(TTEntry) == 12);

    int Search(int alpha, int beta, int depth, int ply, bool allowNull);
    int Quiesce(int alpha, int beta, int ply);
    void CheckTime();
    long long ElapsedMs() const;
    int DrawValue(int ply) const { return (ply & 1) ? -opt_.drawScore : opt_.drawScore; }
    std::size_t Bucket(std::uint64_t key) const
    {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(key) * buckets_) >> 64);
    }
    TTEntry* Probe(std::uint64_t key);
    void Store(std::uint64_t key, Move move, int score, int depth, int flag, int ply);
    void OrderMoves(const MoveList& list, int* scores, Move ttMove, int ply) const;
    Move PonderMoveAfter(Move best, const std::vector<Move>& pv);
    // The line at ply becomes m followed by the line found one ply deeper.
    void ExtendPv(int ply, Move m)
    {
        pv_[ply][0] = m;
        std::memcpy(&pv_[ply][1], &pv_[ply + 1][0], sizeof(Move) * pvLen_[ply + 1]);
        pvLen_[ply] = pvLen_[ply + 1] + 1;
    }

    void ReportIteration(int depth);

    ProgressFn progress_;
    int rootDepth_ = 0;
    Position* pos_ = nullptr;
    SearchOptions opt_;
    struct FreeTable {
        void operator()(TTEntry* p) const { std::free(p); }
    };
    std::unique_ptr<TTEntry, FreeTable> tt_;
    bool ttDirty_ = false; // something was stored since the table was last cleared
    std::size_t buckets_ = 1;
    int hashMb_ = 0;
    std::uint8_t age_ = 0;

    Move killers_[kMaxPly + 2][2];
    int history_[48][256];
    Move pv_[kMaxPly + 2][kMaxPly + 2];
    int pvLen_[kMaxPly + 2];

    std::uint64_t nodes_ = 0;
    std::uint64_t maxNodes_ = 0;
    bool aborted_ = false;
    bool canAbort_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> timeActive_{false};
    std::atomic<long long> hardMs_{0};
    std::atomic<long long> softMs_{0};
    std::atomic<long long> clockStartNs_{0}; // steady clock of the budget's start
    std::chrono::steady_clock::time_point start_;
};

} // namespace nimbalt
