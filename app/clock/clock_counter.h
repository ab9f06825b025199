// Count-down arithmetic of one side's game clock, kept apart from the widget
// that shows it so that it can be driven by a fake tick source.
#pragma once

#include <cstdint>

// Millisecond tick counter, 32 bits wide: it wraps
// after about 49.7 days and only differences between two readings matter.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual std::uint32_t TickCount() const = 0;
};

// The steady system clock in milliseconds, truncated to 32 bits.
const ITickSource& SystemTickSource();

// What the time control needs of a game clock. Both the widget CAutoClock and
// the bare ClockCounter provide it.
class IGameClock {
public:
    virtual ~IGameClock() = default;
    // Runs the clock from now on; on a running clock, time since the last
    // charge is dropped.
    virtual void StartClock() = 0;
    // Stops the clock, charges the running time and adds incSeconds, unless
    // timeMode is 1 and the span counter is 0. A clock that was never started
    // stays as it is.
    virtual void StopClock(int timeMode, int incSeconds) = 0;
    virtual void SetRemainingTime(int ms) = 0;
    // Remaining milliseconds, 0 when the time has run out.
    virtual int GetRemainingTime() const = 0;
    // Moves left in the current time span (span mode only).
    virtual int SpanMovesLeft() const = 0;
    virtual void SetSpanMovesLeft(int moves) = 0;
    // Shows the current time (the widget repaints; the bare counter does nothing).
    virtual void RepaintClock() = 0;
};

// Hours, minutes and seconds a clock shows for a remaining time: all 0 below
// zero, hours capped at 99 (the face has two hour digits).
struct ClockFace {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
ClockFace ClockFaceFor(int remainingMs);

// Seconds (or minutes x 60) as milliseconds, saturated to the int range, so
// that large settings cannot wrap into negative clocks.
int SecondsToMs(long long seconds);

class ClockCounter : public IGameClock {
public:
    explicit ClockCounter(const ITickSource* ticks = nullptr);

    void StartClock() override;
    void StopClock(int timeMode, int incSeconds) override;
    void SetRemainingTime(int ms) override { m_remainingMs = ms; }
    int GetRemainingTime() const override { return m_remainingMs < 0 ? 0 : m_remainingMs; }
    int SpanMovesLeft() const override { return m_spanMovesLeft; }
    void SetSpanMovesLeft(int moves) override { m_spanMovesLeft = moves; }
    void RepaintClock() override {}

    // One timer tick: charges the time since the last charge while running.
    // Returns false (and does nothing) when the clock is stopped.
    bool Tick();

    bool IsRunning() const { return m_running; }
    bool WasStarted() const { return m_started; }
    // The remaining time as kept, which may be below 0.
    int RemainingMs() const { return m_remainingMs; }

private:
    void Charge();

    const ITickSource* m_ticks;
    int m_spanMovesLeft = 0;
    int m_remainingMs = 0;
    std::uint32_t m_lastTick = 0;
    bool m_started = false;  // m_lastTick holds a reading
    bool m_running = false;
};
