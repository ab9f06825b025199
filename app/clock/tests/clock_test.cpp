/*
 * Checks the count-down arithmetic alone and then the widget around it, with tick values set by
 * hand so that no test waits for real time. The widget tests call OnTick and RenderFace directly,
 * without relying on timer or paint events, and compare the drawn face pixel by pixel with the
 * digit strip it came from.
 */
#include "clock.h"
#include "clock_counter.h"
#include "clock_test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>

namespace {

struct FaceCase {
    int ms;
    int h, m, s;
};

TEST(ClockFace, SplitsRemainingTime)
{
    // Part seconds are cut off, so 999 shows as 0. 359999000 is the last whole second below the
    // cap; 360000000 would be 100 hours and holds at 99:59:59.
    const FaceCase cases[] = {
        {90000, 0, 1, 30},   {3723000, 1, 2, 3},       {-5, 0, 0, 0},          {0, 0, 0, 0},
        {999, 0, 0, 0},      {59999, 0, 0, 59},         {36000000, 10, 0, 0},   {INT_MAX, 99, 59, 59},
        {INT_MIN, 0, 0, 0},  {359999000, 99, 59, 59},   {360000000, 99, 59, 59},
    };
    for (const FaceCase& c : cases) {
        const ClockFace f = ClockFaceFor(c.ms);
        EXPECT_EQ(f.hours, c.h) << c.ms;
        EXPECT_EQ(f.minutes, c.m) << c.ms;
        EXPECT_EQ(f.seconds, c.s) << c.ms;
    }
}

TEST(ClockCounter, ChargesTicksAndIncrementOnStop)
{
    FakeTicks t;
    ClockCounter c(&t);
    c.SetRemainingTime(60000);
    c.StartClock();
    for (int i = 0; i < 20; ++i) {
        t.now += 50;
        EXPECT_TRUE(c.Tick());
    }
    EXPECT_EQ(c.GetRemainingTime(), 59000);
    t.now += 200;  // time since the last tick is charged on stop
    c.StopClock(0, 3);
    // 59000 - 200 for the time since the last tick + 3000 for the increment.
    EXPECT_EQ(c.GetRemainingTime(), 61800);
    EXPECT_FALSE(c.IsRunning());
    // Stopped: ticks and a second stop change nothing.
    t.now += 5000;
    EXPECT_FALSE(c.Tick());
    // The first stop cleared the started flag, so this one adds no second increment.
    c.StopClock(0, 3);
    EXPECT_EQ(c.GetRemainingTime(), 61800);
}

TEST(ClockCounter, SpanModeIncrementDependsOnSpanCounter)
{
    struct Case {
        int mode, span, inc, expected;
    } cases[] = {
        {1, 0, 3, 9000},   // span used up: no increment
        {1, 1, 3, 12000},
        {1, 5, 3, 12000},
        {0, 0, 3, 12000},  // whole-game mode ignores the counter
        {0, 0, -2, 7000},  // a negative increment (MoveInc below OperateTime) takes time
    };
    for (const Case& k : cases) {
        FakeTicks t;
        ClockCounter c(&t);
        c.SetRemainingTime(10000);
        c.SetSpanMovesLeft(k.span);
        c.StartClock();
        t.now += 1000;
        // 10000 - 1000 leaves 9000 before the increment: 3 s make it 12000, -2 s make it 7000.
        c.StopClock(k.mode, k.inc);
        EXPECT_EQ(c.GetRemainingTime(), k.expected) << k.mode << " " << k.span << " " << k.inc;
    }
}

TEST(ClockCounter, NeverStartedClockKeepsItsTime)
{
    FakeTicks t;
    ClockCounter c(&t);
    c.SetRemainingTime(45000);
    for (int inc : {0, 3, 60}) {
        t.now += 777;
        // Without a start there is no reading to charge from, so neither the 777 ms nor the
        // increment counts.
        c.StopClock(0, inc);
        EXPECT_EQ(c.GetRemainingTime(), 45000);
    }
    // A start at tick 0 still counts as started.
    t.now = 0;
    c.StartClock();
    t.now = 1000;
    c.StopClock(0, 0);
    EXPECT_EQ(c.GetRemainingTime(), 44000);
}

TEST(ClockCounter, RestartDropsUnchargedTimeAndWrapIsCharged)
{
    FakeTicks t;
    ClockCounter c(&t);
    c.SetRemainingTime(10000);
    c.StartClock();
    t.now += 40;
    c.StartClock();  // restarts: the 40 ms are not charged
    t.now += 100;
    c.Tick();
    EXPECT_EQ(c.GetRemainingTime(), 9900);

    // The 32-bit tick count wraps between two ticks: the real 32 ms are charged.
    t.now = 0xFFFFFFF0u;
    // A new reading is taken here, so the jump of the fake tick up to this value is not charged.
    c.StartClock();
    t.now = 0x10;
    c.Tick();
    EXPECT_EQ(c.GetRemainingTime(), 9868);
}

TEST(ClockCounter, RunsOnBelowZeroAndSaturates)
{
    FakeTicks t;
    ClockCounter c(&t);
    c.SetRemainingTime(100);
    c.StartClock();
    t.now += 400;
    c.Tick();
    EXPECT_EQ(c.RemainingMs(), -300);
    EXPECT_EQ(c.GetRemainingTime(), 0);
    EXPECT_TRUE(c.IsRunning());
    // Increments never wrap a clock that is already at the int limit.
    c.SetRemainingTime(INT_MAX - 10);
    // No time has passed since the last charge, so only the increment acts: 1000000 s is
    // 1000000000 ms, far more than the 10 ms of room.
    c.StopClock(0, 1000000);
    EXPECT_EQ(c.RemainingMs(), INT_MAX);
    EXPECT_EQ(SecondsToMs(30LL * 60), 1800000);
    EXPECT_EQ(SecondsToMs(1LL << 40), INT_MAX);
    EXPECT_EQ(SecondsToMs(-(1LL << 40)), INT_MIN);
}

struct CountingListener : IClockTickListener {
    int ticks = 0;
    void OnClockTick() override { ++ticks; }
};

class AutoClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        // Has to come before a clock is built, since the constructor loads the strip. The path is
        // static and stays set after the test.
        CAutoClock::SetDigitBitmapPath(QStringLiteral(KOV_BIN_DIR "/res/153.png"));
    }
};

TEST_F(AutoClockTest, TickChargesAndTellsListenerOnlyWhileRunning)
{
    FakeTicks t;
    CAutoClock clock(nullptr, &t);
    CountingListener l;
    clock.SetListener(&l);
    clock.SetRemainingTime(5000);
    // Not started yet: the counter refuses the tick and the listener is not reached.
    clock.OnTick();
    EXPECT_EQ(l.ticks, 0);
    clock.StartClock();
    EXPECT_TRUE(clock.IsRunning());
    t.now += 50;
    clock.OnTick();
    t.now += 50;
    clock.OnTick();
    EXPECT_EQ(l.ticks, 2);
    EXPECT_EQ(clock.GetRemainingTime(), 4900);
    clock.StopClock(0, 1);
    EXPECT_FALSE(clock.IsRunning());
    // 4900 + 1000; the fake tick has not moved since the last charge.
    EXPECT_EQ(clock.GetRemainingTime(), 5900);
    clock.OnTick();
    EXPECT_EQ(l.ticks, 2);
}

// The face is built from the digit strip: each position shows the right image.
TEST_F(AutoClockTest, FaceDrawsDigitsColonsAndFrame)
{
    // Same pixel format as the face, so that pixel values can be compared directly.
    const QImage strip = QImage(QStringLiteral(KOV_BIN_DIR "/res/153.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(strip.size(), QSize(192, 21));
    CAutoClock clock;
    clock.SetRemainingTime(3723000 + 45000);  // 01:02:48
    const QImage face = clock.RenderFace(QSize(kClockWidth, kClockHeight));
    struct Place {
        int x, image, srcX, width;
    } places[] = {
        {0, 0, 0, 16},  {16, 1, 0, 16}, {32, 11, 4, 8}, {40, 0, 0, 16},
        {56, 2, 0, 16}, {72, 11, 4, 8}, {80, 4, 0, 16}, {96, 8, 0, 16},
    };
    for (const Place& p : places) {
        // Row 0 and column 0 carry the grey frame line; compare the rest.
        for (int y = 1; y < 21; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (p.x + x == 0) continue;
                ASSERT_EQ(face.pixel(p.x + x, y), strip.pixel(p.image * 16 + p.srcX + x, y))
                    << "place " << p.x << " at " << x << "," << y;
            }
    }
    // The frame has only a top and a left line, so the corner at the bottom right stays black.
    EXPECT_EQ(face.pixel(111, 0), qRgb(128, 128, 128));
    EXPECT_EQ(face.pixel(0, 20), qRgb(128, 128, 128));
    EXPECT_EQ(face.pixel(111, 20), qRgb(0, 0, 0));
}
}  // namespace
