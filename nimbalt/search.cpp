/*
 * Chooses a xiangqi move by iterative deepening: ComputeTimeBudget turns the go limits into soft
 * and hard times, and Think then runs Search at growing depths, with Quiesce resolving captures at
 * the leaves. Both recursions work on the caller's Position through pos_, playing and undoing
 * moves in place, and share the node counter, the principal variation arrays and the killer and
 * history tables that OrderMoves reads. Think neither clears the stop flag nor starts the clock,
 * so Prepare has to run first. CheckTime only raises aborted_; the recursion then unwinds, undoing
 * its moves, and Think falls back on the last finished depth.
 */
#include "search.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>

namespace nimbalt {

namespace {

// Victim values for capture ordering, by kind: K A B N R C P.
constexpr int kVictim[7] = {100, 2, 2, 5, 9, 5, 1};
// Subtracted from 64 times the victim value, so the attacker only breaks ties between equal
// victims: pawn takes rook gives 9 * 64 - 1 = 575, rook takes rook 570, rook takes knight 314.
constexpr int kAttacker[7] = {0, 2, 2, 4, 6, 4, 1};

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Search scores count mate from the root, but an entry may be reached again at another ply, so the
// table holds the distance from the node. A mate at ply 7 seen from ply 3 goes from kMate - 7 to
// kMate - 4.
int ScoreToTT(int score, int ply)
{
    if (score > kMateBound) return score + ply;
    if (score < -kMateBound) return score - ply;
    return score;
}

// Inverse of ScoreToTT for the ply of the reader: a stored kMate - 4 read at ply 5 becomes kMate -
// 9.
int ScoreFromTT(int score, int ply)
{
    if (score > kMateBound) return score - ply;
    if (score < -kMateBound) return score + ply;
    return score;
}

} // namespace

// The soft limit steers whether Think starts another depth, the hard limit aborts a running one.
// With 60000 ms, no increment and no movestogo, the reserve is 1000, avail 59000, soft 59000 / 30
// = 1966 and hard three times that, 5898.
TimeBudget ComputeTimeBudget(const GoParams& go, int side)
{
    TimeBudget b;
    if (go.infinite) return b;
    // A line with one clock only is read as that clock, whichever side it names.
    long long clock = side == 0 ? go.wtime : go.btime;
    long long inc = side == 0 ? go.winc : go.binc;
    if (clock < 0) {
        clock = side == 0 ? go.btime : go.wtime;
        inc = side == 0 ? go.binc : go.winc;
    }
    if (inc < 0) inc = 0;
    // A value of 2 becomes 2000 ms, while 1500 is taken as milliseconds already.
    if (inc < 1000) inc *= 1000; // the program sends whole seconds

    long long clockHard = -1, clockSoft = -1;
    if (clock >= 0) {
        // Keep a reserve for the pipe, the process switch and the program's own
        // bookkeeping: more on a long clock, never all of a short one.
        const long long reserve = std::min<long long>(1000, 30 + clock / 16);
        // On a tiny clock the reserve exceeds the clock itself (20 ms against 31), hence the floor
        // at 0; the limits are raised to 1 ms further down.
        const long long avail = std::max<long long>(0, clock - reserve);
        const int mtg = go.movestogo > 0 ? std::min(go.movestogo, 60) : 30;
        long long target = avail / mtg;
        // Only three quarters of the increment is spent, and at most a quarter of avail, so a
        // large increment cannot drain a short clock.
        if (mtg > 1) target += std::min(inc * 3 / 4, avail / 4);
        if (mtg == 1) target = avail * 9 / 10;
        clockSoft = std::min(target, avail);
        // Tripling gives little room on very small targets; below 25 ms the fixed 50 ms wins, so a
        // target of 10 allows 60 rather than 30.
        clockHard = std::min(avail, std::max(target * 3, target + 50));
        // Leave something for the moves still to come before the clock is refilled.
        if (mtg >= 2) clockHard = std::min(clockHard, avail * 2 / 3);
        if (mtg == 1) clockHard = avail;
        // Soft can be the larger one here: with two moves to go and a big increment it reaches 3/4
        // of avail, while hard is held to 2/3.
        clockSoft = std::min(clockSoft, clockHard);
        clockSoft = std::max<long long>(clockSoft, 1);
        clockHard = std::max<long long>(clockHard, 1);
    }
    // A fixed move time gives up 15 ms as overhead and still yields to the clock's hard limit when
    // both are given.
    if (go.movetime > 0) {
        long long t = std::max<long long>(1, go.movetime - 15);
        if (clockHard >= 0) t = std::min(t, clockHard);
        b.active = true;
        b.softMs = b.hardMs = t;
        return b;
    }
    if (clockHard >= 0) {
        b.active = true;
        b.softMs = clockSoft;
        b.hardMs = clockHard;
    } else if (go.depth <= 0 && go.nodes <= 0) {
        // A bare "go" names no limit at all: rather than search without an
        // end and never answer, think for a few seconds.
        b.active = true;
        b.softMs = b.hardMs = kDefaultMoveMs;
    }
    return b;
}

// The table is allocated first; it comes zeroed and marked unused, so the ClearHash inside NewGame
// skips it and leaves its pages untouched.
Searcher::Searcher()
{
    SetHashMb(16);
    NewGame();
}

void Searcher::SetHashMb(int mb)
{
    mb = std::clamp(mb, 1, 4096);
    // Buckets of two entries; any count will do, the index is a multiply-shift.
    std::size_t n = ((static_cast<std::size_t>(mb) << 20) / sizeof(TTEntry)) & ~std::size_t(1);
    // calloc hands out zero pages lazily, so a large table costs nothing at
    // start-up; when memory is short the table shrinks.
    tt_.reset();
    TTEntry* table = nullptr;
    // Halves the request until calloc succeeds; once a request of 1024 entries or fewer fails too,
    // the loop ends and bad_alloc is thrown.
    for (;;) {
        table = static_cast<TTEntry*>(std::calloc(n, sizeof(TTEntry)));
        if (table || n <= 1024) break;
        n /= 2;
    }
    if (!table) throw std::bad_alloc();
    tt_.reset(table);
    ttDirty_ = false;
    // Halving can leave n odd; the division then drops the last entry, so an index below buckets_
    // * 2 stays inside the allocation.
    buckets_ = n / 2;
    hashMb_ = mb;
}

// Think sets ttDirty_ before it searches, so a table that no search has used is not wiped again.
void Searcher::ClearHash()
{
    if (ttDirty_) std::memset(tt_.get(), 0, buckets_ * 2 * sizeof(TTEntry));
    ttDirty_ = false;
}

void Searcher::NewGame()
{
    ClearHash();
    std::memset(killers_, 0, sizeof killers_);
    std::memset(history_, 0, sizeof history_);
}

// The lock is just the low 32 bits of the key, so two positions can share it, and callers check
// the move before playing it. The flag test is needed because an empty slot has lock 0, which a
// real key may also have.
Searcher::TTEntry* Searcher::Probe(std::uint64_t key)
{
    TTEntry* e = tt_.get() + Bucket(key) * 2;
    const std::uint32_t lock = static_cast<std::uint32_t>(key);
    if (e[0].lock == lock && e[0].flag) return &e[0];
    if (e[1].lock == lock && e[1].flag) return &e[1];
    return nullptr;
}

// Flag 1 marks an upper bound, 2 a lower bound and 3 an exact score; 0 is an empty slot.
void Searcher::Store(std::uint64_t key, Move move, int score, int depth, int flag, int ply)
{
    TTEntry* e = tt_.get() + Bucket(key) * 2;
    const std::uint32_t lock = static_cast<std::uint32_t>(key);
    // Slot 0 keeps the deepest entry of the current search, slot 1 the latest.
    TTEntry* slot;
    // If slot 0 holds another position from this search at depth 6, a new depth 4 entry goes to
    // slot 1, while a depth 8 entry pushes the old one into slot 1 and takes its place. The same
    // position is overwritten at any depth.
    if (e[0].lock == lock || e[0].age != age_ || depth >= e[0].depth || !e[0].flag) {
        if (e[0].lock != lock && e[0].flag && e[0].age == age_) e[1] = e[0];
        slot = &e[0];
    } else {
        slot = &e[1];
    }
    // A store without a move keeps the one already known for this position, which still helps move
    // ordering.
    if (slot->lock == lock && move == 0) move = slot->move;
    slot->lock = lock;
    slot->move = move;
    // The narrowing cast needs mate scores, after the ply shift, to fit in 16 bits.
    slot->score = static_cast<std::int16_t>(ScoreToTT(score, ply));
    slot->depth = static_cast<std::uint8_t>(std::clamp(depth, 0, 255));
    slot->flag = static_cast<std::uint8_t>(flag);
    slot->age = age_;
}

void Searcher::StartClock(const TimeBudget& budget)
{
    clockStartNs_.store(NowNs());
    SetBudgetSinceStart(budget);
}

// Replaces the limits without restarting the clock, so time already used since StartClock counts
// against the new budget.
void Searcher::SetBudgetSinceStart(const TimeBudget& budget)
{
    softMs_.store(budget.softMs);
    hardMs_.store(budget.hardMs);
    timeActive_.store(budget.active);
}

// Measured from the start of Think and used for reports; the time limits count from clockStartNs_
// instead.
long long Searcher::ElapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// Called once per 1024 nodes to keep clock reads cheap, so a limit of 5000 nodes is noticed inside
// an iteration at 5120. Nothing is aborted while canAbort_ is false.
void Searcher::CheckTime()
{
    if (!canAbort_) return;
    if (stop_.load(std::memory_order_relaxed)) {
        aborted_ = true;
        return;
    }
    if (maxNodes_ && nodes_ >= maxNodes_) {
        aborted_ = true;
        return;
    }
    if (timeActive_.load(std::memory_order_relaxed)) {
        const long long used = (NowNs() - clockStartNs_.load(std::memory_order_relaxed)) / 1000000;
        if (used >= hardMs_.load(std::memory_order_relaxed)) aborted_ = true;
    }
}

// Scores fall into separate bands: table move, captures, two killers, then history. Search keeps
// history within 1 << 20 either way, so a quiet move cannot overtake a killer at 1 << 23.
void Searcher::OrderMoves(const MoveList& list, int* scores, Move ttMove, int ply) const
{
    const Position& p = *pos_;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        const int victim = p.PieceAt(MoveTo(m));
        const int piece = p.PieceAt(MoveFrom(m));
        int s;
        if (m == ttMove) s = 1 << 30;
        else if (victim) s = (1 << 24) + kVictim[kKindOf[victim]] * 64 - kAttacker[kKindOf[piece]];
        else if (m == killers_[ply][0]) s = (1 << 23);
        else if (m == killers_[ply][1]) s = (1 << 23) - 1;
        else s = history_[piece][MoveTo(m)];
        scores[i] = s;
    }
}

namespace {
// One step of a selection sort, to be called with i rising from 0. A cutoff after a few moves
// saves sorting the rest.
inline Move PickNext(MoveList& list, int* scores, int i)
{
    int best = i;
    for (int j = i + 1; j < list.count; ++j)
        if (scores[j] > scores[best]) best = j;
    if (best != i) {
        std::swap(list.moves[i], list.moves[best]);
        std::swap(scores[i], scores[best]);
    }
    return list.moves[i];
}
} // namespace

// Out of check, the side may decline all captures, so the static value is a lower bound; in check
// every move is tried and having no legal one scores as mate.
int Searcher::Quiesce(int alpha, int beta, int ply)
{
    ++nodes_;
    if ((nodes_ & 1023) == 0) CheckTime();
    if (aborted_) return 0;
    // Cleared before any later return so the parent does not pick up a stale line; pvLen_
    // therefore needs an entry for kMaxPly too.
    pvLen_[ply] = 0;
    Position& p = *pos_;
    if (ply >= kMaxPly) return p.Evaluate();

    const bool inCheck = p.InCheck();
    MoveList list;
    int best;
    int stand = 0;
    if (inCheck) {
        best = -kMate + ply;
        p.GenerateMoves(list);
    } else {
        stand = p.EvaluateLazy(alpha, beta);
        if (stand >= beta) return stand;
        if (stand > alpha) alpha = stand;
        best = stand;
        p.GenerateCaptures(list);
    }
    int scores[kMaxMoves];
    OrderMoves(list, scores, 0, ply);
    for (int i = 0; i < list.count; ++i) {
        const Move m = PickNext(list, scores, i);
        const int victim = p.PieceAt(MoveTo(m));
        // With stand 100, a victim worth 200 and alpha 500, the sum 450 falls short and the
        // capture is skipped. Taking a king is exempt because it decides the game.
        if (!inCheck && victim && stand + kMaterial[kKindOf[victim]] + 150 < alpha && kKindOf[victim] != kKing)
            continue; // even winning the piece cannot reach alpha
        if (!p.Play(m)) continue;
        const int score = -Quiesce(-beta, -alpha, ply + 1);
        p.Undo();
        if (aborted_) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                alpha = score;
                ExtendPv(ply, m);
                if (score >= beta) break;
            }
        }
    }
    return best;
}

// Negamax: the result is from the side to move and may lie outside (alpha, beta). allowNull is
// false right after a null move, which prevents two in a row.
int Searcher::Search(int alpha, int beta, int depth, int ply, bool allowNull)
{
    Position& p = *pos_;
    pvLen_[ply] = 0;
    const bool inCheck = p.InCheck();
    // A checked side at depth 0 gets a full node instead of Quiesce. The ply bound stops long
    // series of checks from extending without end.
    if (inCheck && opt_.checkExtension && ply < kMaxPly / 2) ++depth;
    if (depth <= 0) return Quiesce(alpha, beta, ply);

    ++nodes_;
    if ((nodes_ & 1023) == 0) CheckTime();
    if (aborted_) return 0;

    const bool pvNode = beta - alpha > 1;
    // The root is exempt because it must produce a move. Repetition is tested before the table
    // lookup, since a stored score may come from a path with a different history.
    if (ply > 0) {
        const int rep = p.RepetitionState();
        if (rep == 1) return DrawValue(ply);
        if (rep == 2) return kBanScore;
        if (rep == 3) return -kBanScore;
        // Mate distance: no line from here can beat a mate already found nearer the root.
        alpha = std::max(alpha, -kMate + ply);
        // The best result left is mating with the next move. At ply 4, once alpha is kMate - 5,
        // beta drops to the same value and the node ends.
        beta = std::min(beta, kMate - ply - 1);
        if (alpha >= beta) return alpha;
        if (ply >= kMaxPly) return p.Evaluate();
    }

    Move ttMove = 0;
    if (const TTEntry* e = Probe(p.Key())) {
        ttMove = e->move;
        if (!pvNode && ply > 0 && e->depth >= depth) {
            const int s = ScoreFromTT(e->score, ply);
            if (e->flag == 3 || (e->flag == 2 && s >= beta) || (e->flag == 1 && s <= alpha)) return s;
        }
        if (ttMove && !p.IsPseudoLegal(ttMove)) ttMove = 0;
    }

    // The value used in check is only a placeholder; each pruning test that reads staticEval also
    // requires not being in check.
    const int staticEval = inCheck ? -kMate : p.Evaluate();

    // At depth 2 with beta 100, a static value of 290 returns 290 - 180 = 110 at once. Bounds near
    // mate are excluded, since static values say nothing about forced mates.
    if (!pvNode && !inCheck && ply > 0 && std::abs(beta) < kMateBound) {
        // A position far above beta at low depth is not searched further.
        if (depth <= 3 && staticEval - 90 * depth >= beta) return staticEval - 90 * depth;
        // Null move: give the opponent a free move; still above beta means a cut.
        if (allowNull && depth >= 3 && staticEval >= beta && p.HasBigPieces(p.Side())) {
            // Depth 8 gives r = 4 and a search to depth 3; depth 3 drops straight into Quiesce.
            const int r = 2 + depth / 4;
            p.PlayNull();
            const int s = -Search(-beta, -beta + 1, depth - 1 - r, ply + 1, false);
            p.UndoNull();
            if (aborted_) return 0;
            // A mate found after passing is not proven for real play, so only beta is claimed.
            if (s >= beta) return s >= kMateBound ? beta : s;
        }
    }

    MoveList list;
    p.GenerateMoves(list);
    int scores[kMaxMoves];
    OrderMoves(list, scores, ttMove, ply);

    const int origAlpha = alpha;
    int best = -kMate + ply;
    Move bestMove = 0;
    int legal = 0;
    // At depth 2 the margin is 300: if the static value is that far below alpha, quiet moves that
    // give no check are skipped.
    const bool futile = !pvNode && !inCheck && depth <= 2 && staticEval + 120 * depth + 60 <= alpha;
    Move quietsTried[kMaxMoves];
    int quietCount = 0;

    for (int i = 0; i < list.count; ++i) {
        const Move m = PickNext(list, scores, i);
        const int victim = p.PieceAt(MoveTo(m));
        const int piece = p.PieceAt(MoveFrom(m));
        const bool quiet = victim == 0;
        // A rejected move has already been taken back by Play, so no Undo belongs here.
        if (!p.Play(m)) continue;
        ++legal;
        if (ply == 0 && progress_ && ElapsedMs() >= kProgressDelayMs) progress_(rootDepth_, m);
        const bool givesCheck = p.InCheck();
        // The first legal move is always searched so that best holds a real score, and skipped
        // moves still count as legal so the node is not mistaken for mate.
        if (futile && quiet && !givesCheck && legal > 1) {
            p.Undo();
            continue;
        }
        int score;
        const int newDepth = depth - 1;
        if (legal == 1) {
            score = -Search(-beta, -alpha, newDepth, ply + 1, true);
        } else {
            int r = 0;
            // Late quiet moves are tried shallower. At depth 8 the eleventh move gets r = 3 and
            // depth 4, or r = 2 and depth 5 in a PV node. The cap at newDepth - 1 keeps at least
            // one ply.
            if (depth >= 3 && quiet && !inCheck && !givesCheck && legal > 3 && m != killers_[ply][0] &&
                m != killers_[ply][1]) {
                r = 1 + (legal > 10 ? 1 : 0) + (depth >= 8 ? 1 : 0);
                if (pvNode) r = std::max(0, r - 1);
                r = std::min(r, newDepth - 1);
                if (r < 0) r = 0;
            }
            // A zero-width window only asks whether the move beats alpha. If a reduced search says
            // yes, it is repeated at full depth, and a score still inside the window gets a
            // full-window search.
            score = -Search(-alpha - 1, -alpha, newDepth - r, ply + 1, true);
            if (score > alpha && r > 0) score = -Search(-alpha - 1, -alpha, newDepth, ply + 1, true);
            if (score > alpha && score < beta) score = -Search(-beta, -alpha, newDepth, ply + 1, true);
        }
        p.Undo();
        // Tested after Undo so the board is restored, and before the meaningless 0 can reach best,
        // the killers or the table.
        if (aborted_) return 0;

        if (score > best) {
            best = score;
            bestMove = m;
            if (score > alpha) {
                alpha = score;
                ExtendPv(ply, m);
                if (score >= beta) {
                    if (quiet) {
                        // Without this test a repeated killer would fill both slots and push out
                        // the second one.
                        if (killers_[ply][0] != m) {
                            killers_[ply][1] = killers_[ply][0];
                            killers_[ply][0] = m;
                        }
                        int& h = history_[piece][MoveTo(m)];
                        h += depth * depth;
                        if (h > (1 << 20)) {
                            for (auto& row : history_)
                                for (int& v : row) v /= 2;
                        }
                        // Quiet moves searched before the cutoff move lose credit: at depth 6 a
                        // value of 800 falls by 100 + 6 to 694. Since m is added to the list only
                        // after this point, it is not penalised.
                        for (int j = 0; j < quietCount; ++j) {
                            const Move q = quietsTried[j];
                            int& hq = history_[p.PieceAt(MoveFrom(q))][MoveTo(q)];
                            hq -= hq / 8 + depth;
                            if (hq < -(1 << 20)) hq = -(1 << 20);
                        }
                    }
                    break;
                }
            }
        }
        if (quiet && quietCount < kMaxMoves) quietsTried[quietCount++] = m;
    }

    if (legal == 0) return -kMate + ply; // no legal move loses, in check or not

    // With origAlpha 20 and beta 60, a best of 75 is a lower bound, 40 is exact and 10 is an upper
    // bound.
    const int flag = best >= beta ? 2 : (best > origAlpha ? 3 : 1);
    Store(p.Key(), bestMove, best, depth, flag, ply);
    return best;
}

// Takes the second move of the variation, or else the table move of the position after best, each
// only if legal there; 0 means no reply is known. It needs pos_ still set.
Move Searcher::PonderMoveAfter(Move best, const std::vector<Move>& pv)
{
    Position& p = *pos_;
    if (!p.Play(best)) return 0;
    Move reply = 0;
    if (pv.size() >= 2 && p.IsLegal(pv[1])) reply = pv[1];
    if (!reply)
        if (const TTEntry* e = Probe(p.Key()))
            if (e->move && p.IsLegal(e->move)) reply = e->move;
    p.Undo();
    return reply;
}

// Must precede Think. Since Think leaves stop_ alone, a stop that arrives between the two calls is
// not lost.
void Searcher::Prepare(const TimeBudget& budget)
{
    stop_.store(false);
    StartClock(budget);
}

void Searcher::ReportIteration(int depth)
{
    rootDepth_ = depth;
    if (progress_ && ElapsedMs() >= kProgressDelayMs) progress_(depth, 0);
}

// Returns the result of the deepest completed iteration; with no legal move the result stays as
// constructed.
SearchResult Searcher::Think(Position& pos, int maxDepth, std::uint64_t maxNodes, const InfoFn& info)
{
    start_ = std::chrono::steady_clock::now();
    pos_ = &pos;
    nodes_ = 0;
    maxNodes_ = maxNodes;
    aborted_ = false;
    canAbort_ = false;
    // Entries of earlier searches can still be probed, but they now give up slot 0 whatever their
    // depth.
    ++age_;
    if (opt_.clearHashEachSearch) ClearHash();
    // Has to follow ClearHash, which resets the flag.
    ttDirty_ = true;
    std::memset(killers_, 0, sizeof killers_);
    // Keeps a quarter of the earlier history, so old ordering knowledge helps at first but is soon
    // outweighed.
    for (auto& row : history_)
        for (int& v : row) v /= 4;
    if (maxDepth <= 0 || maxDepth > kMaxDepth) maxDepth = kMaxDepth;

    SearchResult result;
    MoveList legal;
    pos.GenerateLegal(legal);
    if (legal.count == 0) return result;

    // A position where the king of the side not to move stands attacked: take it.
    if (pos.OpponentInCheck()) {
        for (int i = 0; i < legal.count; ++i)
            if (kKindOf[pos.PieceAt(MoveTo(legal.moves[i]))] == kKing) {
                result.best = legal.moves[i];
                result.score = kMate - 1;
                result.depth = 1;
                return result;
            }
    }

    result.best = legal.moves[0];
    std::vector<Move> bestPv;
    int prevScore = 0;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        // Depth 1 cannot be aborted, so there is one completed iteration even if the time is
        // already up.
        canAbort_ = depth > 1;
        int score;
        // Starts near the last score: 30 gives the window -10 to 70. Repeated fails high move the
        // upper bound to 230, then 870, and the third failure opens the full window.
        if (opt_.aspiration && depth >= 5 && std::abs(prevScore) < kMateBound) {
            int window = 40;
            int a = prevScore - window, b = prevScore + window;
            for (;;) {
                ReportIteration(depth);
                score = Search(a, b, depth, 0, false);
                if (aborted_) break;
                if (score <= a) a = std::max(-kMate, a - window * 4);
                else if (score >= b) b = std::min(kMate, b + window * 4);
                else break;
                window *= 4;
                if (window > 1000) {
                    a = -kMate;
                    b = kMate;
                }
            }
        } else {
            ReportIteration(depth);
            score = Search(-kMate, kMate, depth, 0, false);
        }
        if (aborted_) break;
        if (pvLen_[0] > 0) {
            bestPv.assign(&pv_[0][0], &pv_[0][0] + pvLen_[0]);
            result.best = bestPv[0];
        }
        result.score = score;
        result.depth = depth;
        prevScore = score;

        const long long ms = ElapsedMs();
        if (info) {
            IterationInfo it;
            it.depth = depth;
            it.score = score;
            it.timeMs = ms;
            it.nodes = nodes_;
            const long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count();
            it.nps = nodes_ * 1000000 / static_cast<std::uint64_t>(std::max(1LL, us));
            it.pv = bestPv.empty() ? std::vector<Move>{result.best} : bestPv;
            info(it);
        }

        if (stop_.load()) break;
        if (maxNodes_ && nodes_ >= maxNodes_) break;
        if (timeActive_.load()) {
            const long long used = (NowNs() - clockStartNs_.load()) / 1000000;
            // A further depth usually costs more than the ones before it, so none is started past
            // half the soft time: with 1966 ms, from 983 on.
            if (used >= softMs_.load() / 2) break;
            if (legal.count == 1) break;
            // For a mate in 5 plies, kMate - 5, deepening ends once depth 7 is complete.
            if (std::abs(score) >= kMateBound && depth >= (kMate - std::abs(score)) + 2) break;
        }
    }
    result.nodes = nodes_;
    result.ponder = PonderMoveAfter(result.best, bestPv);
    pos_ = nullptr;
    return result;
}

} // namespace nimbalt
