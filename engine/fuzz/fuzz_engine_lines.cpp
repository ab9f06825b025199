// Random engine output: cut into lines in random pieces and dispatched as
// replies, with checks on every record the listener receives.
#include "../../core/fuzz/fuzz_main.h"

#include <cstdlib>

#include "engine_process.h"

namespace {

// Aborts on a failed check, so the run stops at the input that broke it.
void Require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct CheckingListener : IEngineListener {
    void OnEngineInfo(const EngineInfoRecord* info) override
    {
        // The range is checked first because pvCount indexes pv on the next line; 256 is allowed,
        // so the closing zero may sit at pv[256].
        Require(info->pvCount >= 0 && info->pvCount <= 256, "pv count");
        Require(info->pv[info->pvCount] == 0, "pv end");
        for (int i = 0; i < info->pvCount; ++i)
            Require(info->pv[i] != 0, "move inside pv");
        Require(std::memchr(info->score, '\0', sizeof info->score) != nullptr, "score end");
    }
    void OnEngineCurrMove(const EngineProgressRecord*) override {}
    void OnEngineBestMove(MoveCode, MoveCode, bool) override {}
};

CheckingListener g_listener;
// Created on the first input and kept for later ones, so state left by one input carries into the
// next.
CEngineProcess* g_engine = nullptr;

} // namespace

std::vector<std::string> FuzzSeeds()
{
    // Covers both line endings, a score too large for 64 bits, and bestmove lines lacking a move
    // or ponder move.
    return {
        "info depth 5 score 35 time 120 nodes 4000 nps 33000 pv b7e7 h2e2\r\n",
        "info score mate 3 pv h2e2 h9g7\ninfo currmove h2e2 currmove b2e2\n",
        "info score cp -99999999999999999999 upperbound pv h2e2\n",
        "info string pv h2e2 depth 9\nbestmove h2e2 ponder h9g7 check\n",
        "bestmove 0000\nbestmove\nbestmove h2e2 ponder\nid name X\r\n",
        "info depth 1\r\ninfo depth 2\r\nuciok\n",
    };
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    if (!g_engine) {
        g_engine = new CEngineProcess;
        g_engine->StartEngineProcess(&g_listener, "");
    }
    CEngineLineBuffer buffer;
    std::string line;
    std::size_t pos = 0;
    // Seeding from the input makes the cuts repeatable: a first byte of 0 gives step 12345, and
    // 12345 % 700 + 1 is a piece of 446 bytes.
    unsigned step = size ? data[0] : 1;
    while (pos < size) {
        const std::size_t piece = 1 + (step = step * 1103515245u + 12345u) % 700;
        const std::size_t n = std::min(piece, size - pos);
        std::size_t used = 0;
        while (used < n) {
            // Append may take less than offered, so complete lines are drained before the
            // remainder is offered again.
            used += buffer.Append(reinterpret_cast<const char*>(data) + pos + used, n - used);
            while (buffer.TakeLine(line)) {
                Require(line.size() <= static_cast<std::size_t>(kEngineLineMax), "line length");
                Require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                        "line end inside a line");
                // Both values come from step, so lines completed by the same piece share them;
                // step 12345 gives not stopping and side 0.
                g_engine->m_bStopping = (step >> 7) % 5 == 0;
                g_engine->m_engineBoard.side = (step >> 9) & 1;
                g_engine->DispatchEngineLine(line.c_str());
                Require(std::memchr(g_engine->m_scoreText, '\0', sizeof g_engine->m_scoreText) != nullptr,
                        "score text end");
            }
        }
        pos += n;
    }
    // An unterminated last line is dispatched too, under the flags last set.
    if (buffer.TakeRest(line))
        g_engine->DispatchEngineLine(line.c_str());
}
