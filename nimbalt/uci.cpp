/*
 * Runs the engine's line protocol: the calling thread reads commands, and each "go" starts a
 * worker thread that searches a copy of the position and then writes "bestmove". The two threads
 * share the hold, ponder and quit flags under stateMutex_, and stateCv_ wakes a worker that has
 * finished searching but must keep its answer back. Commands that change the position or the
 * options stop and join the worker first, so that data needs no lock. The worker writes "bestmove"
 * while it holds stateMutex_, so code that holds outMutex_ must not take stateMutex_.
 */
#include "uci.h"

#include "engine_options.h"
#include "file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace nimbalt {

namespace {

// Splits at whitespace, which includes "\r", so lines with CRLF ends need no trimming first.
std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

// A decimal number with an optional sign; false when the text is not one or does not fit.
bool ParseInt(const std::string& s, long long& v)
{
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look out of range. The test on `end` refuses both "x12" and "12x".
    errno = 0;
    char* end = nullptr;
    const long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    v = x;
    return true;
}

// The options file holds a dozen short lines.
constexpr std::size_t kMaxOptionsFileBytes = 64 * 1024;

std::string MoveText(Move m) { return MoveToIccs(static_cast<MoveCode>(m)); }

} // namespace

bool ReadEngineSettings(const std::string& path, EngineSettings& out)
{
    // Read whole, and only from a regular file of a sensible size: a FIFO in
    // its place must not hold the engine's start.
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kMaxOptionsFileBytes, bytes) != FileReadStatus::Ok) return false;
    std::istringstream f(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int lines = 0;
    while (lines < 1000 && std::getline(f, line)) {
        ++lines;
        const auto t = Split(line);
        if (t.size() < 2) continue;
        long long v;
        if (!ParseInt(t[1], v)) continue;
        const std::string& k = t[0];
        // A value out of range is clamped, so "hash 999999" gives 4096. A number too long for
        // ParseInt does not get this far and leaves the setting as it was.
        if (k == "hash") out.hashMb = static_cast<int>(std::clamp<long long>(v, 1, 4096));
        else if (k == "draw_score") out.drawScore = static_cast<int>(std::clamp<long long>(v, -1000, 1000));
        else if (k == "asp_search") out.aspiration = v != 0;
        else if (k == "clear_hash") out.clearHash = v != 0;
        else if (k == "check_depth") out.checkDepth = static_cast<int>(std::clamp<long long>(v, 0, 4));
        // "mt", "recap_extend", "single_reply", "depth_pruning" and "control" are
        // accepted and have no effect: the search is single-threaded and
        // extends every check.
    }
    return true;
}

std::string OwnOptionsFilePath(const char* argv0)
{
    if (argv0 && std::strchr(argv0, '/')) return EngineOptionsFilePath(argv0);
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so the string below takes its length from n.
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return EngineOptionsFilePath(std::string(buf, static_cast<std::size_t>(n)));
}

UciEngine::UciEngine(std::FILE* out) : out_(out)
{
    Apply(settings_);
    // A long search tells which root move it is on, so the program can show
    // its progress: "info depth D" opens each iteration, then "info currmove M".
    searcher_.SetProgress([this](int depth, Move m) {
        Emit(m ? "info currmove " + MoveText(m) : "info depth " + std::to_string(depth));
    });
}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined here
// even if no "quit" came.
UciEngine::~UciEngine() { Quit(); }

// Replaces all the settings at once and hands them to the searcher without a lock, so no search
// may be running. The check depth only switches the extension on or off: 1 and 4 have the same
// effect.
void UciEngine::Apply(const EngineSettings& s)
{
    settings_ = s;
    if (searcher_.HashMb() != s.hashMb) searcher_.SetHashMb(s.hashMb);
    SearchOptions& o = searcher_.Options();
    o.drawScore = s.drawScore;
    o.aspiration = s.aspiration;
    o.clearHashEachSearch = s.clearHash;
    o.checkExtension = s.checkDepth > 0;
}

// The lock keeps a "readyok" from landing inside the worker's "info" line. The flush sends the
// line out at once even when the output is a pipe.
void UciEngine::Emit(const std::string& line)
{
    std::lock_guard<std::mutex> lk(outMutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

// Must be called without stateMutex_: the worker needs that mutex to finish, so joining while
// holding it would never return. A second call finds nothing to join and does nothing.
void UciEngine::Join()
{
    if (worker_.joinable()) worker_.join();
}

// quitting_ is set before the worker is woken, so a held answer is dropped instead of written.
// Calling this again is harmless, which Run and the destructor rely on.
void UciEngine::Quit()
{
    {
        std::lock_guard<std::mutex> lk(stateMutex_);
        quitting_ = true;
        holding_ = false;
        searcher_.Stop();
    }
    stateCv_.notify_all();
    Join();
}

// Clearing holding_ lets a ponder or infinite search write its answer, and the join means
// "bestmove" is out before the next command is handled. With no search active, this only joins a
// worker that has already finished.
void UciEngine::StopSearch()
{
    {
        std::lock_guard<std::mutex> lk(stateMutex_);
        if (searching_) {
            holding_ = false;
            pondering_ = false;
            searcher_.Stop();
        }
    }
    stateCv_.notify_all();
    Join();
}

// Text that starts with neither "startpos" nor "fen" leaves the old position in place, while a FEN
// that is refused marks the position invalid, and "go" then answers "bestmove 0000". Moves are
// played one by one up to the first bad one, and those before it stay played.
void UciEngine::SetPosition(const std::string& text)
{
    const auto t = Split(text);
    std::size_t i = 0;
    std::string fen;
    if (i < t.size() && t[i] == "startpos") {
        fen = StartFen;
        ++i;
    } else if (i < t.size() && t[i] == "fen") {
        for (++i; i < t.size() && t[i] != "moves"; ++i) {
            if (!fen.empty()) fen += ' ';
            fen += t[i];
        }
    } else {
        return;
    }
    posValid_ = pos_.SetFen(fen.c_str());
    if (!posValid_) return;
    if (i < t.size() && t[i] == "moves") {
        for (++i; i < t.size() && pos_.MovesPlayed() < kMaxGamePlies; ++i) {
            if (t[i].size() != 4) break;
            const Move m = IccsToMove(t[i].c_str());
            if (!pos_.IsLegal(m)) break; // the rest of the list cannot be played
            pos_.Play(m);
        }
    }
}

void UciEngine::Go(const std::string& args)
{
    StopSearch();
    GoParams g;
    const auto t = Split(args);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string& k = t[i];
        long long v = 0;
        // Looks one word ahead. In "wtime 60000 ponder" the number is taken and skipped; in "wtime
        // ponder" there is none, so wtime keeps its default and "ponder" is still read as a word
        // of its own.
        const bool hasValue = i + 1 < t.size() && ParseInt(t[i + 1], v);
        if (k == "infinite") g.infinite = true;
        else if (k == "ponder") g.ponder = true;
        else if (!hasValue) continue;
        else if (k == "wtime") g.wtime = std::max(0LL, v);
        else if (k == "btime") g.btime = std::max(0LL, v);
        else if (k == "winc") g.winc = v;
        else if (k == "binc") g.binc = v;
        else if (k == "movestogo") g.movestogo = static_cast<int>(std::clamp<long long>(v, 0, 1000));
        // A fixed time of nothing or less (a span's last seconds, less the
        // program's own 200 ms) still means "at once", never "no limit".
        else if (k == "movetime") g.movetime = std::max(1LL, v);
        else if (k == "depth") g.depth = static_cast<int>(std::clamp<long long>(v, 0, kMaxDepth));
        else if (k == "nodes") g.nodes = std::max(0LL, v);
        if (hasValue && k != "infinite" && k != "ponder") ++i;
    }

    const int side = pos_.Side();
    TimeBudget budget;
    // Ponder and infinite searches start with the default budget. For a ponder search, "ponderhit"
    // sets the real one later.
    if (!g.ponder && !g.infinite) budget = ComputeTimeBudget(g, side);
    {
        std::lock_guard<std::mutex> lk(stateMutex_);
        go_ = g;
        searchSide_ = side;
        searching_ = true;
        pondering_ = g.ponder;
        holding_ = g.ponder || g.infinite;
    }
    // A stop that comes after Prepare is kept even if Think has not begun. Prepare therefore runs
    // here, before the worker starts and before the next command can be read.
    searcher_.Prepare(budget);

    // The worker owns this copy, so "score" can read pos_ while the search plays and takes back
    // moves on its own board.
    auto root = std::make_unique<Position>(pos_);
    const bool valid = posValid_;
    worker_ = std::thread([this, root = std::move(root), valid, g]() {
        SearchResult r;
        if (valid) {
            r = searcher_.Think(*root, g.depth, static_cast<std::uint64_t>(g.nodes), [this](const IterationInfo& it) {
                std::string line = "info depth " + std::to_string(it.depth) + " score " + std::to_string(it.score) +
                                   " time " + std::to_string(it.timeMs) + " nodes " + std::to_string(it.nodes) +
                                   " nps " + std::to_string(it.nps) + " pv";
                for (Move m : it.pv) line += " " + MoveText(m);
                Emit(line);
            });
        }
        // Without a best move, as after an invalid position, the answer is "0000" with no ponder
        // move or check mark.
        std::string line = "bestmove " + (r.best ? MoveText(r.best) : std::string("0000"));
        if (r.best && r.ponder) line += " ponder " + MoveText(r.ponder);
        if (r.best && root->GivesCheck(r.best)) line += " check";

        // The lock is kept until searching_ is false, so StopSearch finds either a search it can
        // still release or one whose answer is already written.
        std::unique_lock<std::mutex> lk(stateMutex_);
        // Ponder and infinite searches keep their answer until released.
        stateCv_.wait(lk, [this] { return !holding_ || quitting_; });
        if (!quitting_) Emit(line);
        searching_ = false;
    });
}

bool UciEngine::Handle(const std::string& raw)
{
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return true;
    line.erase(0, b);
    const std::size_t sp = line.find_first_of(" \t");
    const std::string cmd = line.substr(0, sp);
    const std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);

    if (cmd == "isready") {
        Emit("readyok");
    } else if (cmd == "stop") {
        StopSearch();
    } else if (cmd == "ponderhit") {
        {
            std::lock_guard<std::mutex> lk(stateMutex_);
            if (searching_ && pondering_) {
                pondering_ = false;
                // After "go ponder infinite" the answer stays held until "stop". Otherwise a
                // search that has already finished writes its move as soon as it is notified.
                holding_ = go_.infinite;
                // The clocks of the "go ponder" line hold from that "go" on:
                // the time spent pondering on the expected move counts.
                GoParams g = go_;
                g.ponder = false;
                searcher_.SetBudgetSinceStart(ComputeTimeBudget(g, searchSide_));
            }
        }
        stateCv_.notify_all();
    } else if (cmd == "quit") {
        Quit();
        return false;
    } else if (cmd == "uci") {
        Emit("id name Nimbalt 1.0");
        Emit("id author Kovelmora");
        Emit("option name Hash type spin default " + std::to_string(searcher_.HashMb()) + " min 1 max 4096");
        Emit("uciok");
    } else if (cmd == "ucinewgame") {
        StopSearch();
        searcher_.NewGame();
    } else if (cmd == "position") {
        StopSearch();
        SetPosition(rest);
    } else if (cmd == "fen") {
        StopSearch();
        SetPosition("fen " + rest);
    } else if (cmd == "go") {
        Go(rest);
    } else if (cmd == "score") {
        Emit("score " + std::to_string(posValid_ ? pos_.Evaluate() : 0));
    } else if (cmd == "setoption") {
        // setoption name Hash value N
        const auto t = Split(rest);
        if (t.size() >= 4 && t[0] == "name" && (t[1] == "Hash" || t[1] == "hash") && t[2] == "value") {
            long long v;
            if (ParseInt(t[3], v)) {
                StopSearch();
                // Starts from the current settings because Apply replaces them all; a fresh
                // EngineSettings would undo what the options file set.
                EngineSettings s = settings_;
                s.hashMb = static_cast<int>(std::clamp<long long>(v, 1, 4096));
                Apply(s);
            }
        }
    }
    return true;
}

void UciEngine::Run(std::FILE* in)
{
    char* buf = nullptr;
    std::size_t cap = 0;
    for (;;) {
        const ssize_t n = getline(&buf, &cap, in);
        if (n < 0) break; // end of input: the program is gone
        if (!Handle(std::string(buf, static_cast<std::size_t>(n)))) break;
    }
    std::free(buf);
    // At the end of input this ends a running search without its "bestmove". After a "quit" line
    // it finds nothing left to do.
    Handle("quit");
}

} // namespace nimbalt
