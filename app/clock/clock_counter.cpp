/*
 * Counts a remaining time down by differences between tick readings. StartClock takes the first
 * reading; each charge subtracts the time since the last one and stores the new one, so ticks and
 * the final stop never take the same stretch twice. Sums are made in 64 bits and clamped to the
 * int range.
 */
#include "clock_counter.h"

#include <chrono>
#include <climits>

namespace {

class SteadyTickSource : public ITickSource {
public:
    std::uint32_t TickCount() const override
    {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<std::uint32_t>(ms);
    }
};

int Saturate(long long v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

const ITickSource& SystemTickSource()
{
    static SteadyTickSource source;
    return source;
}

int SecondsToMs(long long seconds)
{
    // Compared before multiplying: 2147483 seconds still fit as 2147483000 ms, one more gives
    // INT_MAX.
    if (seconds > INT_MAX / 1000) return INT_MAX;
    if (seconds < INT_MIN / 1000) return INT_MIN;
    return static_cast<int>(seconds * 1000);
}

ClockFace ClockFaceFor(int remainingMs)
{
    ClockFace f;
    if (remainingMs < 0) return f;
    f.hours = remainingMs / 3600000;
    // 3723000 ms: 1 hour, then 3723 - 3600 = 123 s, which is 2 minutes and 3 seconds.
    const int s = remainingMs / 1000 - f.hours * 3600;
    f.minutes = s / 60;
    f.seconds = s % 60;
    if (f.hours > 99) f = {99, 59, 59};
    return f;
}

ClockCounter::ClockCounter(const ITickSource* ticks) : m_ticks(ticks ? ticks : &SystemTickSource()) {}

void ClockCounter::Charge()
{
    const std::uint32_t now = m_ticks->TickCount();
    // Unsigned difference: correct across the 32-bit wrap of the tick count.
    const std::uint32_t elapsed = now - m_lastTick;
    m_remainingMs = Saturate(static_cast<long long>(m_remainingMs) - elapsed);
    m_lastTick = now;
}

void ClockCounter::StartClock()
{
    m_running = true;
    m_started = true;
    m_lastTick = m_ticks->TickCount();
}

bool ClockCounter::Tick()
{
    if (!m_running) return false;
    Charge();
    return true;
}

void ClockCounter::StopClock(int timeMode, int incSeconds)
{
    m_running = false;
    if (m_started) {
        // Takes in the time since the last tick, before the increment is added.
        Charge();
        if (!(timeMode == 1 && m_spanMovesLeft == 0))
            m_remainingMs = Saturate(static_cast<long long>(m_remainingMs) + SecondsToMs(incSeconds));
    }
    m_started = false;
    m_lastTick = 0;
}
