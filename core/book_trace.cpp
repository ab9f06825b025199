/*
 * Passes finished trace lines to a replaceable sink, or to stderr when the environment asks for
 * it, and times scopes whose destructor reports the same way once the threshold is reached.
 */
#include "book_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_sinkMutex;
DebugTraceSink g_sink;

bool DefaultSinkWanted()
{
    const char* v = std::getenv("KOV_DEBUG_TRACE");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

} // namespace

void SetDebugTraceSink(DebugTraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void DebugTrace(const char* line)
{
    if (line == nullptr) return;
    // The lock is held while the sink runs, so a sink must not call DebugTrace or
    // SetDebugTraceSink itself.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    if (DefaultSinkWanted()) {
        std::fputs(line, stderr);
        std::fflush(stderr);
    }
}

std::uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CTickLogger::CTickLogger(const char* n, std::int32_t threshold) : startTick(TickCount()), thresholdMs(threshold)
{
    std::snprintf(name, sizeof name, "%s", n != nullptr ? n : "");
}

CTickLogger::~CTickLogger()
{
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
    const std::int32_t used = static_cast<std::int32_t>(TickCount() - startTick);
    if (used < thresholdMs) return;
    char line[sizeof name + 64];
    std::snprintf(line, sizeof line, "%s:Tick Used:%d\n", name, used);
    DebugTrace(line);
}
