/*
 * Checks how stored time settings turn into clock values and search command lines. Most tests go
 * through Rig, which stores the settings, builds the time control over two bare counters and
 * applies the settings, so a test starts from the state of a new game; it then sets clocks or
 * moves the fake tick by hand and compares exact results. Command lines are mostly compared as
 * whole strings, so order and spacing count as well as the numbers.
 */
#include "clock_test_support.h"
#include "time_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The frame's two clocks on a fake tick source, with the time control over them.
struct Rig {
    // Declared before the clocks because they keep a pointer to it; members are destroyed in
    // reverse order, so it outlives them.
    FakeTicks ticks;
    FakeProfile profile;
    ClockCounter red{&ticks};
    ClockCounter black{&ticks};
    CTimeControl* tc = nullptr;

    explicit Rig(std::vector<std::pair<const char*, int>> settings = {})
    {
        for (auto& [k, v] : settings) profile.Set(k, v);
        // The settings are stored first because the constructor already reads them. The clocks are
        // attached before ApplyTimeSettings, which without clocks would only load.
        tc = new CTimeControl(profile);
        tc->AttachClocks(&red, &black);
        tc->ApplyTimeSettings();
    }
    // Runs before the members are destroyed, so the clocks and the profile still exist while the
    // time control goes.
    ~Rig() { delete tc; }
    ClockCounter& Clock(int side) { return side == 0 ? red : black; }
};

TEST(TimeSettingsProfile, ReadsDefaultsInOrderAndMendsTotalTime)
{
    FakeProfile p;
    const TimeSettings s = LoadTimeSettings(p);
    EXPECT_EQ(s, TimeSettings{});
    const std::vector<std::string> order = {
        "TIME/TimeMode",     "TIME/MoveInc",      "TIME/OperateTime",  "TIME/TimeSpan1Time",
        "TIME/TimeSpan1MoveCount", "TIME/TimeSpan2Time", "TIME/TimeSpan2MoveCount", "TIME/TotalTime",
        "TIME/PreStepDepth", "TIME/PreStepTime",  "TIME/MovesToGo",    "TIME/TimeoutSec",
        "SETTINGS/FollowBookCount"};
    // Compared before the loads below, which append their own reads to the same list.
    EXPECT_EQ(p.reads, order);

    // Values outside the accepted range come back as 30, not as the nearest limit; 600 is still
    // accepted and 601 is not.
    for (int total : {0, 601, -5}) {
        p.Set("TotalTime", total);
        EXPECT_EQ(LoadTimeSettings(p).totalTime, 30) << total;
    }
    p.Set("TotalTime", 600);
    EXPECT_EQ(LoadTimeSettings(p).totalTime, 600);

    // The stored value stays visible in the settings; just the value used for a search falls back
    // to 25 when it is 0 or negative.
    for (auto [stored, used] : {std::pair{0, 25}, {-3, 25}, {7, 7}, {40, 40}}) {
        p.Set("MovesToGo", stored);
        CTimeControl tc(p);
        EXPECT_EQ(tc.MovesToGoUsed(), used) << stored;
        EXPECT_EQ(tc.Settings().movesToGo, stored);
    }
}

TEST(TimeSettingsProfile, SavesTwelveKeysInOrder)
{
    FakeProfile p;
    TimeSettings s;
    s.moveInc = -1;
    s.timeoutSec = 9;
    SaveTimeSettings(p, s);
    const std::vector<std::pair<std::string, int>> expected = {
        {"TIME/MoveInc", -1},           {"TIME/OperateTime", 0},       {"TIME/PreStepDepth", 0},
        {"TIME/PreStepTime", 0},        {"TIME/TimeSpan1MoveCount", 30}, {"TIME/TimeSpan1Time", 30},
        {"TIME/TimeSpan2MoveCount", 30}, {"TIME/TimeSpan2Time", 30},   {"TIME/TotalTime", 30},
        {"TIME/TimeMode", 0},           {"TIME/MovesToGo", 25},        {"TIME/TimeoutSec", 9}};
    EXPECT_EQ(p.writes, expected);
    // The load also reads SETTINGS/FollowBookCount, which is not among the keys saved, so it comes
    // back as its default here.
    EXPECT_EQ(LoadTimeSettings(p), s);
}

// One go line: settings, the clocks before the call, the searching side and
// the game; the line expected and the span counter of that side afterwards.
struct GoCase {
    const char* name;
    std::vector<std::pair<const char*, int>> settings;
    int searches_before;  // mode-0 searches already made (uses up the early counter)
    // -1 leaves the clock as ApplyTimeSettings set it; other negative values are real times, such
    // as -4000 for a clock that has run out.
    int redMs, blackMs;
    int redSpan, blackSpan;  // -99: as ApplyTimeSettings left it
    int side;
    GoGameState game;
    std::string line;
    int spanAfter;  // -99: not checked
};

TEST(BuildGoCommand, LineTable)
{
    // wtime, btime and movetime are in milliseconds, winc and binc in seconds: MoveInc 10 less
    // OperateTime 4 is told as 6. TimeSpan1Time counts minutes and TimeSpan2Time seconds, so 30
    // gives 1800000 in the first span and 30000 in a later one. A fixed move time lies 200 ms
    // below whole seconds: TimeoutSec 10 gives 9800, and 47600 ms left is cut to 47000 and gives
    // 46800. With 600 ms left the result is held at 100.
    const GoCase cases[] = {
        // Whole-game mode.
        {"first search, defaults", {}, 0, -1, -1, -99, -99, 0, {0, true, false},
         "go wtime 1800000 winc 3 btime 1800000 binc 3 movestogo 20", -99},
        {"fifth search still shortened", {}, 4, 1700000, 1750000, -99, -99, 1, {8, false, true},
         "go wtime 1700000 winc 3 btime 1750000 binc 3 movestogo 20", -99},
        {"sixth search, ply 30", {}, 5, 1700000, 1750000, -99, -99, 1, {30, false, true},
         "go wtime 1700000 winc 3 btime 1750000 binc 3 movestogo 25", -99},
        {"ply 60, computer red short of time", {}, 5, 250000, 900000, -99, -99, 0, {60, true, false},
         "go wtime 250000 winc 3 btime 900000 binc 3 movestogo 32", -99},
        {"ply 50, MovesToGo 20, computer red short", {{"MovesToGo", 20}}, 5, 250000, 900000, -99, -99, 0,
         {50, true, false}, "go wtime 250000 winc 3 btime 900000 binc 3 movestogo 25", -99},
        {"ply 60, computer black with time left", {}, 5, 250000, 300000, -99, -99, 1, {60, false, true},
         "go wtime 250000 winc 3 btime 300000 binc 3 movestogo 25", -99},
        {"ply 60, black short, side plays no part", {}, 5, 900000, 100000, -99, -99, 0, {60, false, true},
         "go wtime 900000 winc 3 btime 100000 binc 3 movestogo 32", -99},
        {"ply 40 is not late", {}, 5, 100000, 100000, -99, -99, 0, {40, true, true},
         "go wtime 100000 winc 3 btime 100000 binc 3 movestogo 25", -99},
        {"OperateTime lowers the increment told", {{"MoveInc", 10}, {"OperateTime", 4}}, 5, 60000, 70000, -99, -99,
         0, {10, true, false}, "go wtime 60000 winc 6 btime 70000 binc 6 movestogo 25", -99},
        {"TimeoutSec 10 with 25 000 ms left", {{"TimeoutSec", 10}}, 5, 25000, 900000, -99, -99, 0, {10, true, false},
         "go movetime 9800", -99},
        {"TimeoutSec 10 with enough time", {{"TimeoutSec", 10}}, 5, 250000, 900000, -99, -99, 0, {10, true, false},
         "go wtime 250000 winc 3 btime 900000 binc 3 movestogo 25", -99},
        {"TimeoutSec uses the searching side's clock", {{"TimeoutSec", 10}}, 5, 900000, 25000, -99, -99, 1,
         {10, false, true}, "go movetime 9800", -99},
        {"PreStepTime 5", {{"PreStepTime", 5}}, 5, 600000, 600000, -99, -99, 0, {10, true, false},
         "go wtime 600000 winc 3 btime 600000 binc 3 movestogo 25 movetime 4800", -99},
        {"TimeoutSec wins over PreStepTime", {{"PreStepTime", 5}, {"TimeoutSec", 2}}, 5, 40000, 600000, -99, -99, 0,
         {10, true, false}, "go movetime 1800", -99},
        {"clock run out sends 0", {}, 5, -4000, 600000, -99, -99, 0, {10, true, false},
         "go wtime 0 winc 3 btime 600000 binc 3 movestogo 25", -99},
        // Mended: MovesToGo 1 from a hand-edited profile shortens to 1, not 0.
        {"MovesToGo 1 early", {{"MovesToGo", 1}, {"TimeoutSec", 1}}, 0, 600000, 600000, -99, -99, 0, {0, true, false},
         "go wtime 600000 winc 3 btime 600000 binc 3 movestogo 1", -99},
        // Mended: large settings do not overflow into negative times.
        {"huge TimeoutSec", {{"TimeoutSec", 4000000}}, 5, 600000, 600000, -99, -99, 0, {10, true, false},
         "go movetime 2147483647", -99},

        // Span mode.
        {"span: first search of the first span", {{"TimeMode", 1}}, 0, -1, -1, -99, -99, 0, {0, true, false},
         "go wtime 1800000 winc 3 btime 1800000 binc 3 movestogo 30", 29},
        {"span: counter 5", {{"TimeMode", 1}}, 0, 300000, 200000, 5, 7, 1, {0, false, true},
         "go wtime 300000 winc 3 btime 200000 binc 3 movestogo 7", 6},
        {"span: counter 2, TimeoutSec and PreStepTime play no part",
         {{"TimeMode", 1}, {"TimeoutSec", 10}, {"PreStepTime", 5}}, 0, 3000, 3000, 2, 2, 0, {0, true, false},
         "go wtime 3000 winc 3 btime 3000 binc 3 movestogo 2", 1},
        {"span: last move of the span", {{"TimeMode", 1}}, 0, 47600, 900000, 1, 9, 0, {0, true, false},
         "go movetime 46800", 0},
        {"span: last move with under a second (mended)", {{"TimeMode", 1}}, 0, 600, 900000, 1, 9, 0,
         {0, true, false}, "go movetime 100", 0},
        {"span: used up, one-move spans", {{"TimeMode", 1}, {"TimeSpan2MoveCount", 1}}, 0, 100, 900000, 0, 9, 0,
         {0, true, false}, "go movetime 29800", 0},
        {"span: used up, new span of 30 moves", {{"TimeMode", 1}, {"TimeSpan2Time", 300}}, 0, 100, 900000, 9, 0, 1,
         {0, false, true}, "go wtime 100 winc 3 btime 300000 binc 3 movestogo 30", 29},
        {"span: used up with PreStepTime", {{"TimeMode", 1}, {"PreStepTime", 3}, {"TimeSpan2MoveCount", 12}}, 0,
         5000, 900000, 0, 9, 0, {0, true, false},
         "go wtime 30000 winc 3 btime 900000 binc 3 movestogo 12 movetime 2800", 11},
        // Mended: a span of no moves counts as one move, never "movestogo 0".
        {"span: zero-move spans", {{"TimeMode", 1}, {"TimeSpan2MoveCount", 0}, {"TimeSpan2Time", 20}}, 0, 100,
         900000, 0, 9, 0, {0, true, false}, "go movetime 19800", 0},
        {"span: negative counter is a used-up span", {{"TimeMode", 1}}, 0, 100, 900000, -3, 9, 0, {0, true, false},
         "go wtime 30000 winc 3 btime 900000 binc 3 movestogo 30", 29},
    };

    for (const GoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, since a search changes the early counter or the span counter.
        Rig rig(c.settings);
        for (int i = 0; i < c.searches_before; ++i) rig.tc->BuildGoCommand(0, {0, true, false});
        if (c.redMs != -1) rig.red.SetRemainingTime(c.redMs);
        if (c.blackMs != -1) rig.black.SetRemainingTime(c.blackMs);
        if (c.redSpan != -99) rig.red.SetSpanMovesLeft(c.redSpan);
        if (c.blackSpan != -99) rig.black.SetSpanMovesLeft(c.blackSpan);
        EXPECT_EQ(rig.tc->BuildGoCommand(c.side, c.game), c.line);
        if (c.spanAfter != -99) {
            EXPECT_EQ(rig.Clock(c.side).SpanMovesLeft(), c.spanAfter);
        }
    }
}

TEST(BuildGoCommand, EarlyCounterCountsFiveSearchesUntilReset)
{
    Rig rig;
    std::vector<int> n;
    for (int i = 0; i < 7; ++i) {
        // The sides take turns, yet five searches in all are shortened: both draw on one early
        // counter.
        const std::string line = rig.tc->BuildGoCommand(i % 2, {i, true, true});
        n.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    }
    EXPECT_EQ(n, (std::vector<int>{20, 20, 20, 20, 20, 25, 25}));
    EXPECT_EQ(rig.tc->EarlyMoveCounter(), 0);
    rig.tc->ApplyTimeSettings();  // a new game does not reset it
    EXPECT_EQ(rig.tc->EarlyMoveCounter(), 0);
    rig.tc->ResetEarlyMoveCounter();
    EXPECT_EQ(rig.tc->BuildGoCommand(0, {0, true, false}),
              "go wtime 1800000 winc 3 btime 1800000 binc 3 movestogo 20");
}

// A whole span played out: the counter runs down, the last move gets the
// remaining whole seconds, then the clock is reloaded with the second span.
TEST(BuildGoCommand, SpanRunsDownAndReloads)
{
    Rig rig({{"TimeMode", 1}, {"TimeSpan1MoveCount", 3}, {"TimeSpan1Time", 1}, {"TimeSpan2MoveCount", 2},
             {"TimeSpan2Time", 20}});
    std::vector<std::string> lines;
    // One full round: red searches and moves, then black answers after 1000 ms. Black's clock
    // gains 2000 ms each round, 3000 of increment less 1000 of thinking, which gives 62000, 66000
    // and 70000 in the lines below.
    auto search = [&](int thinkMs) {
        // Built before the clock is started, because it may reload the clock and takes one move
        // off the span counter.
        lines.push_back(rig.tc->BuildGoCommand(0, {0, true, false}));
        rig.red.StartClock();
        rig.ticks.now += thinkMs;
        rig.tc->RunClocksAfterMove(0, true);  // red moves, black's clock runs
        rig.ticks.now += 1000;
        rig.tc->RunClocksAfterMove(1, false);  // black answers
    };
    search(10000);  // 60 000 -> 50 000 + 3 000
    search(10000);  // -> 43 000 + 3 000
    search(5500);   // last move of the first span: 46 000 -> 40 500, no increment (counter 0)
    EXPECT_EQ(rig.red.GetRemainingTime(), 40500);
    search(1000);   // new span: 20 000 ms
    // The 40500 is replaced by 20000, not added to it. Then 20000 - 1000 + 3000, with the
    // increment paid because one move of the span is left.
    EXPECT_EQ(rig.red.GetRemainingTime(), 22000);
    search(1000);
    // The second span is used up again, so the 21000 ms still left give way to a new 20000.
    search(0);
    const std::vector<std::string> expected = {
        "go wtime 60000 winc 3 btime 60000 binc 3 movestogo 3",
        "go wtime 53000 winc 3 btime 62000 binc 3 movestogo 2",
        "go movetime 45800",
        "go wtime 20000 winc 3 btime 66000 binc 3 movestogo 2",
        "go movetime 21800",
        "go wtime 20000 winc 3 btime 70000 binc 3 movestogo 2",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(rig.black.SpanMovesLeft(), 3);  // the other side's counter is untouched
}

TEST(BuildGoCommand, PonderSearchReloadsAndStartsTheComputersClock)
{
    Rig rig({{"TimeMode", 1}, {"TimeSpan2Time", 40}});
    // A counter of 0 marks the span as used up, so the search has to load 40 s over the 120 ms.
    rig.black.SetSpanMovesLeft(0);
    rig.black.SetRemainingTime(120);
    rig.red.StartClock();  // red, the human, is to move; black ponders
    const std::string line = rig.tc->BuildGoCommand(1, {11, false, true}) + " ponder";
    EXPECT_EQ(line, "go wtime 1800000 winc 3 btime 40000 binc 3 movestogo 30 ponder");
    // Nothing in the test starts black's clock: BuildGoCommand did, and the charge below runs from
    // that start, 40000 - 700 = 39300.
    EXPECT_TRUE(rig.black.IsRunning());
    EXPECT_EQ(rig.black.SpanMovesLeft(), 29);
    rig.ticks.now += 700;
    rig.black.Tick();
    EXPECT_EQ(rig.black.GetRemainingTime(), 39300);
}

TEST(ApplyTimeSettings, NewGameResetsAndStopsBothClocks)
{
    Rig rig({{"TotalTime", 5}});
    rig.red.StartClock();
    rig.ticks.now += 3000;
    // No page values are passed, so this counts as a new game: the 3000 ms already run and any
    // increment from the stop leave no trace in the full 5 minutes.
    rig.tc->ApplyTimeSettings();
    EXPECT_FALSE(rig.red.IsRunning());
    EXPECT_EQ(rig.red.GetRemainingTime(), 300000);
    EXPECT_EQ(rig.black.GetRemainingTime(), 300000);

    rig.profile.Set("TimeMode", 1);
    rig.profile.Set("TimeSpan1Time", 2);
    rig.profile.Set("TimeSpan1MoveCount", 15);
    rig.red.StartClock();
    rig.ticks.now += 3000;
    rig.tc->ApplyTimeSettings();
    for (ClockCounter* c : {&rig.red, &rig.black}) {
        EXPECT_FALSE(c->IsRunning());
        // 2 minutes of TimeSpan1Time; TotalTime is not used in span mode.
        EXPECT_EQ(c->GetRemainingTime(), 120000);
        EXPECT_EQ(c->SpanMovesLeft(), 15);
    }
    // Mended: a first span of a hundred thousand hours saturates, never wraps.
    rig.profile.Set("TimeSpan1Time", 6000000);
    // 6000000 minutes are 360000000 seconds, well above the 2147483 that fit an int as
    // milliseconds.
    rig.tc->ApplyTimeSettings();
    EXPECT_EQ(rig.red.GetRemainingTime(), INT_MAX);
}

TEST(ApplyTimeSettings, FromThePageResetsOnlyWhatChanged)
{
    Rig rig;
    rig.red.StartClock();
    rig.red.SetRemainingTime(1000000);
    rig.black.SetRemainingTime(900000);
    // The same values are passed to each call below, so the comparison is with the start of the
    // test, not with the call before.
    const TimePageOpening opened{30, 0, 30, 30};

    rig.tc->ApplyTimeSettings(&opened);  // nothing changed
    EXPECT_EQ(rig.red.GetRemainingTime(), 1000000);
    EXPECT_TRUE(rig.red.IsRunning());

    rig.profile.Set("TimeMode", 1);  // the mode alone resets nothing
    rig.tc->ApplyTimeSettings(&opened);
    EXPECT_EQ(rig.red.GetRemainingTime(), 1000000);
    EXPECT_EQ(rig.tc->Settings().timeMode, 1);

    rig.profile.Set("TimeSpan1MoveCount", 12);
    rig.tc->ApplyTimeSettings(&opened);
    // The changed move count reaches the counter, while the remaining time stays as it was.
    EXPECT_EQ(rig.red.SpanMovesLeft(), 12);
    EXPECT_EQ(rig.black.GetRemainingTime(), 900000);

    rig.profile.Set("TimeSpan1Time", 3);
    rig.tc->ApplyTimeSettings(&opened);
    EXPECT_EQ(rig.red.GetRemainingTime(), 180000);
    EXPECT_EQ(rig.black.GetRemainingTime(), 180000);
    // Unlike a new game, a reset from the page leaves a running clock running.
    EXPECT_TRUE(rig.red.IsRunning());

    rig.profile.Set("TimeMode", 0);
    rig.profile.Set("TotalTime", 10);
    // Back in whole-game mode the reset takes TotalTime again, here 10 minutes.
    rig.tc->ApplyTimeSettings(&opened);
    EXPECT_EQ(rig.red.GetRemainingTime(), 600000);
    EXPECT_EQ(rig.black.GetRemainingTime(), 600000);
}

TEST(ApplyTimeSettings, WithoutClocksOnlyLoads)
{
    FakeProfile p;
    p.Set("MoveInc", 7);
    CTimeControl tc(p);
    tc.ApplyTimeSettings();
    EXPECT_EQ(tc.Settings().moveInc, 7);
    // With no clocks attached there are no times to tell, so the line is the bare word.
    EXPECT_EQ(tc.BuildGoCommand(0, {}), "go");
    tc.RunClocksAfterMove(0, true);  // no clocks: nothing to do, no crash
    tc.StopBothClocks();
}

TEST(RunClocksAfterMove, IncrementOperateTimeAndTimeoutFloor)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> settings;
        bool computer;
        // The mover has 59000 left after its 1000 ms. With OperateTime 2 a human still gets the
        // full 3 s, a computer 3 - 2 = 1 s. A TimeoutSec of 10 lifts the other clock from 4000 to
        // 10000.
        int moverAfter, otherAfter;
    } cases[] = {
        {"human mover gets MoveInc", {{"OperateTime", 2}}, false, 59000 + 3000, 4000},
        {"computer mover loses OperateTime", {{"OperateTime", 2}}, true, 59000 + 1000, 4000},
        {"TimeoutSec raises the other clock", {{"TimeoutSec", 10}}, false, 62000, 10000},
        {"TimeoutSec only in whole-game mode", {{"TimeoutSec", 10}, {"TimeMode", 1}}, false, 62000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.settings);
        rig.red.SetRemainingTime(60000);
        // Above 0 so that the span-mode case still pays the increment; with 0 the mover would end
        // at 59000.
        rig.red.SetSpanMovesLeft(5);
        rig.black.SetRemainingTime(4000);
        rig.red.StartClock();
        rig.ticks.now += 1000;
        rig.tc->RunClocksAfterMove(0, c.computer);
        EXPECT_EQ(rig.red.GetRemainingTime(), c.moverAfter);
        EXPECT_FALSE(rig.red.IsRunning());
        EXPECT_EQ(rig.black.GetRemainingTime(), c.otherAfter);
        EXPECT_TRUE(rig.black.IsRunning());
    }
}

}  // namespace
