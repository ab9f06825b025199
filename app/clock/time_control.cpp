/*
 * Turns the stored time settings into clock states and into the engine's "go" line. CTimeControl
 * loads the settings from its profile, resets the two attached clocks from them, and hands the
 * running clock from one side to the other after a move. Building a go line is not a pure query:
 * it uses up an early-move count in whole-game mode, or a move of the side's span in span mode, so
 * it should be called once per search. Until both clocks are attached, settings load but clock
 * calls do nothing.
 */
#include "time_control.h"

#include "profile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kTime = "TIME";

// The arguments pass through C varargs, so each must already be an int to match %d. The longest
// line, with six numbers of up to 11 characters, needs about 115 of the 160 bytes.
std::string Format(const char* fmt, auto... args)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Takes a 64-bit value so that callers can subtract or multiply without overflow and narrow to int
// afterwards.
int Clamp(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// Never tell the engine to move in no time at all.
int MoveTime(long long ms) { return Clamp(ms, kMinMoveTimeMs, INT32_MAX); }

}  // namespace

int CProfileTimeStore::GetProfileInt(const char* section, const char* key, int defaultValue)
{
    return m_profile.GetInt(section, key, defaultValue);
}

void CProfileTimeStore::WriteProfileInt(const char* section, const char* key, int value)
{
    m_profile.WriteInt(section, key, value);
}

ITimeProfile& ProgramTimeProfile()
{
    // Profile() follows SetProfilePath, so the store always reaches the current file.
    struct ProgramStore : ITimeProfile {
        int GetProfileInt(const char* section, const char* key, int def) override
        {
            return Profile().GetInt(section, key, def);
        }
        void WriteProfileInt(const char* section, const char* key, int value) override
        {
            Profile().WriteInt(section, key, value);
        }
    };
    // Created on first use and kept until the program ends, so the reference stays valid for every
    // CTimeControl that holds it.
    static ProgramStore store;
    return store;
}

TimeSettings LoadTimeSettings(ITimeProfile& p)
{
    TimeSettings s;
    s.timeMode = p.GetProfileInt(kTime, "TimeMode", 0);
    s.moveInc = p.GetProfileInt(kTime, "MoveInc", 3);
    s.operateTime = p.GetProfileInt(kTime, "OperateTime", 0);
    s.timeSpan1Time = p.GetProfileInt(kTime, "TimeSpan1Time", 30);
    s.timeSpan1MoveCount = p.GetProfileInt(kTime, "TimeSpan1MoveCount", 30);
    s.timeSpan2Time = p.GetProfileInt(kTime, "TimeSpan2Time", 30);
    s.timeSpan2MoveCount = p.GetProfileInt(kTime, "TimeSpan2MoveCount", 30);
    s.totalTime = p.GetProfileInt(kTime, "TotalTime", 30);
    // TotalTime is the one value corrected on reading: 0, -5 and 601 become 30, while 600 stays.
    // The others are passed on as stored, so code that uses them has to guard against zero or
    // negative counts.
    if (s.totalTime <= 0 || s.totalTime > 600) s.totalTime = 30;
    s.preStepDepth = p.GetProfileInt(kTime, "PreStepDepth", 0);
    s.preStepTime = p.GetProfileInt(kTime, "PreStepTime", 0);
    s.movesToGo = p.GetProfileInt(kTime, "MovesToGo", 25);
    s.timeoutSec = p.GetProfileInt(kTime, "TimeoutSec", 0);
    s.followBookCount = p.GetProfileInt("SETTINGS", "FollowBookCount", 20);
    return s;
}

// The key names must match those in LoadTimeSettings; a misspelt one would read back as its
// default.
void SaveTimeSettings(ITimeProfile& p, const TimeSettings& s)
{
    p.WriteProfileInt(kTime, "MoveInc", s.moveInc);
    p.WriteProfileInt(kTime, "OperateTime", s.operateTime);
    p.WriteProfileInt(kTime, "PreStepDepth", s.preStepDepth);
    p.WriteProfileInt(kTime, "PreStepTime", s.preStepTime);
    p.WriteProfileInt(kTime, "TimeSpan1MoveCount", s.timeSpan1MoveCount);
    p.WriteProfileInt(kTime, "TimeSpan1Time", s.timeSpan1Time);
    p.WriteProfileInt(kTime, "TimeSpan2MoveCount", s.timeSpan2MoveCount);
    p.WriteProfileInt(kTime, "TimeSpan2Time", s.timeSpan2Time);
    p.WriteProfileInt(kTime, "TotalTime", s.totalTime);
    p.WriteProfileInt(kTime, "TimeMode", s.timeMode);
    p.WriteProfileInt(kTime, "MovesToGo", s.movesToGo);
    p.WriteProfileInt(kTime, "TimeoutSec", s.timeoutSec);
}

CTimeControl::CTimeControl(ITimeProfile& profile) : m_profile(profile) { LoadTimeSettings(); }

// The clocks are not owned and have to outlive their use here. If either pointer is null, the
// control behaves as if it had no clocks.
void CTimeControl::AttachClocks(IGameClock* red, IGameClock* black)
{
    m_red = red;
    m_black = black;
}

void CTimeControl::LoadTimeSettings()
{
    // The :: is required: inside the class the plain name finds the member function, which takes
    // no argument.
    m_settings = ::LoadTimeSettings(m_profile);
    // 0 means the default; a hand-edited negative count is treated alike.
    m_movesToGoUsed = m_settings.movesToGo <= 0 ? 25 : m_settings.movesToGo;
}

void CTimeControl::ApplyTimeSettings(const TimePageOpening* opened)
{
    LoadTimeSettings();
    if (!m_red || !m_black) return;
    const TimeSettings& s = m_settings;
    IGameClock* clocks[2] = {m_red, m_black};
    if (!opened) {
        // The first span is in minutes like the total time, so both take the factor 60: 30 minutes
        // give 1800 s, or 1800000 ms. The product is formed in 64 bits, so a huge stored value
        // cannot overflow int.
        const int ms = SecondsToMs((s.timeMode == 1 ? static_cast<long long>(s.timeSpan1Time) : s.totalTime) * 60LL);
        for (IGameClock* c : clocks) {
            // The clock is stopped before its time is set, so anything the stop does to the
            // remaining time is overwritten.
            c->StopClock(s.timeMode, 0);
            c->SetRemainingTime(ms);
            if (s.timeMode == 1) c->SetSpanMovesLeft(s.timeSpan1MoveCount);
        }
    } else if (s.timeMode == 1) {
        // Neither clock is stopped on this path, so a game in progress goes on. Time and move
        // count are compared separately: changing the span from 30 to 40 moves leaves the
        // remaining time alone.
        for (IGameClock* c : clocks) {
            if (s.timeSpan1Time != opened->timeSpan1Time) c->SetRemainingTime(SecondsToMs(s.timeSpan1Time * 60LL));
            if (s.timeSpan1MoveCount != opened->timeSpan1MoveCount) c->SetSpanMovesLeft(s.timeSpan1MoveCount);
        }
    } else if (s.totalTime != opened->totalTime) {
        for (IGameClock* c : clocks) c->SetRemainingTime(SecondsToMs(s.totalTime * 60LL));
    }
    for (IGameClock* c : clocks) c->RepaintClock();
}

std::string CTimeControl::BuildGoCommand(int side, const GoGameState& game)
{
    if (!m_red || !m_black) return "go";
    return m_settings.timeMode == 1 ? BuildSpan(side) : BuildWholeGame(side, game);
}

namespace {

std::string GoF(int wtime, int inc, int btime, int n)
{
    return Format("go wtime %d winc %d btime %d binc %d movestogo %d", wtime, inc, btime, inc, std::max(n, 1));
}

std::string GoFT(int wtime, int inc, int btime, int n, long long t)
{
    return Format("go wtime %d winc %d btime %d binc %d movestogo %d movetime %d", wtime, inc, btime, inc,
                  std::max(n, 1), MoveTime(t));
}

std::string GoM(long long t) { return Format("go movetime %d", MoveTime(t)); }

}  // namespace

// First picks the move count n, then the form of the line. A share of the clock below TimeoutSec
// gives a bare movetime, a fixed search time is added to the full line, and otherwise the clocks
// and n go out alone.
std::string CTimeControl::BuildWholeGame(int side, const GoGameState& game)
{
    const TimeSettings& s = m_settings;
    // May be negative: an increment of 3 with an operate time of 5 gives -2.
    const int inc = Clamp(static_cast<long long>(s.moveInc) - s.operateTime, INT32_MIN, INT32_MAX);
    int n = m_movesToGoUsed;
    // The early reduction takes precedence over the late-game rule and costs one count per call,
    // whichever line is returned in the end.
    if (m_earlyMoveCounter > 0) {
        n = static_cast<int>(static_cast<long long>(n) * 4 / 5);  // n x 0.8, truncated
        --m_earlyMoveCounter;
    } else if (game.moveCount > 40) {
        // One move is added for every two plies past 40, up to 32. From a base of 25, ply 50 gives
        // 30 and ply 60 gives 35, cut to 32. It takes effect when a computer side has less than
        // five minutes left.
        const int late = std::min(m_movesToGoUsed + (game.moveCount - 40) / 2, 32);
        if (game.computerRed && m_red->GetRemainingTime() < 300000) n = late;
        if (game.computerBlack && m_black->GetRemainingTime() < 300000) n = late;
    }
    n = std::max(n, 1);  // a count of 1 shortened by the early factor would be 0
    if (s.timeoutSec != 0) {
        const long long t = static_cast<long long>(s.timeoutSec) * 1000;
        const int r = Clock(side)->GetRemainingTime();
        // With TimeoutSec 6 and n = 25, a clock of 120000 ms gives 4800 ms a move, below 6000, so
        // the engine gets movetime 5800. At 180000 ms the share is 7200 and the normal line
        // follows.
        if (r / n < t) return GoM(t - 200);
    }
    const int wtime = m_red->GetRemainingTime();
    const int btime = m_black->GetRemainingTime();
    if (s.preStepTime > 0) return GoFT(wtime, inc, btime, n, static_cast<long long>(s.preStepTime) * 1000 - 200);
    return GoF(wtime, inc, btime, n);
}

// Works on the span count kept in the side's clock. The count is lowered for this search before
// the line is returned, so asking twice for one move would use up two.
std::string CTimeControl::BuildSpan(int side)
{
    const TimeSettings& s = m_settings;
    const int inc = Clamp(static_cast<long long>(s.moveInc) - s.operateTime, INT32_MIN, INT32_MAX);
    IGameClock* c = Clock(side);
    int k = c->SpanMovesLeft();
    std::string line;
    if (k <= 0) {
        // The span is used up (or none was set): a new span of TimeSpan2Time.
        // A span of no moves would never end; it counts as one move.
        const int spanMoves = std::max(s.timeSpan2MoveCount, 1);
        c->StopClock(s.timeMode, 0);
        // TimeSpan2Time is in seconds, unlike the minutes of the first span, so it has no factor
        // 60.
        c->SetRemainingTime(SecondsToMs(s.timeSpan2Time));
        c->StartClock();
        c->RepaintClock();
        if (spanMoves == 1) {
            k = 0;
            // A span of one move can use its whole time on this search: 30 s give movetime 29800.
            line = GoM(static_cast<long long>(s.timeSpan2Time) * 1000 - 200);
        } else {
            // This search is the first move of the new span: with 30 moves the line says 30 and 29
            // are stored. The clocks are read after the reload, so the line carries the new time.
            k = spanMoves - 1;
            const int wtime = m_red->GetRemainingTime();
            const int btime = m_black->GetRemainingTime();
            if (s.preStepTime > 0)
                line = GoFT(wtime, inc, btime, spanMoves, static_cast<long long>(s.preStepTime) * 1000 - 200);
            else
                line = GoF(wtime, inc, btime, spanMoves);
        }
    } else if (k == 1) {
        k = 0;
        const long long r = c->GetRemainingTime();
        // The last move of a span gets what is left, cut to whole seconds, less 200 ms: 12345
        // becomes 11800. With 900 ms left the result is -200, which GoM raises to the minimum of
        // 100.
        line = GoM(r / 1000 * 1000 - 200);
    } else {
        line = GoF(m_red->GetRemainingTime(), inc, m_black->GetRemainingTime(), k);
        --k;
    }
    c->SetSpanMovesLeft(k);
    return line;
}

void CTimeControl::RunClocksAfterMove(int mover, bool moverIsComputer)
{
    if (!m_red || !m_black) return;
    const TimeSettings& s = m_settings;
    IGameClock* own = Clock(mover);
    IGameClock* other = Clock(mover == 0 ? 1 : 0);
    // The operate time is taken off for a computer mover only: with 3 and 1 a computer gains 2
    // seconds and a person 3.
    const long long inc = static_cast<long long>(s.moveInc) - (moverIsComputer ? s.operateTime : 0);
    own->StopClock(s.timeMode, Clamp(inc, INT32_MIN, INT32_MAX));
    if (s.timeoutSec > 0 && s.timeMode == 0) {
        // The side about to move gets at least this much before its clock starts: with TimeoutSec
        // 6, a clock at 2000 ms is raised to 6000.
        const int least = SecondsToMs(s.timeoutSec);
        if (other->GetRemainingTime() < least) other->SetRemainingTime(least);
    }
    other->StartClock();
}

void CTimeControl::StopBothClocks()
{
    if (!m_red || !m_black) return;
    m_black->StopClock(m_settings.timeMode, 0);
    m_red->StopClock(m_settings.timeMode, 0);
}
