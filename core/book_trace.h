// Debug trace lines of the core: a replaceable sink for developer-only text
// (never shown to the user) and the scoped elapsed-time trace CTickLogger.
#pragma once

#include <cstdint>
#include <functional>

// Receives one finished trace line (with its newline). The default sink writes
// to stderr only when the environment variable KOV_DEBUG_TRACE is set to a
// value other than "" or "0"; otherwise the line is dropped.
using DebugTraceSink = std::function<void(const char* line)>;

// Replaces the sink; an empty function restores the default.
void SetDebugTraceSink(DebugTraceSink sink);
void DebugTrace(const char* line);

// Milliseconds from a monotonic clock, wrapping at 32 bits like a tick count.
std::uint32_t TickCount();

// Begun with a name and a threshold; when its scope ends and at least
// thresholdMs milliseconds have passed, writes "<name>:Tick Used:<ms>\n" to the
// debug trace.
class CTickLogger {
public:
    CTickLogger(const char* name, std::int32_t thresholdMs);
    ~CTickLogger();
    CTickLogger(const CTickLogger&) = delete;
    CTickLogger& operator=(const CTickLogger&) = delete;

private:
    std::uint32_t startTick;
    std::int32_t thresholdMs;
    char name[128];
};
