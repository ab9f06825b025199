// The two game clocks in a real window on the X display: they count down on
// their own timers, hand over after a move, and the window shows their faces.
// Leaves clock_window.png (and a 4x enlarged copy) in the test folder.
#include "clock.h"

#include "xtest_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using xtest::Pump;
using xtest::XApp;

struct TickCounter : IClockTickListener {
    int ticks = 0;
    void OnClockTick() override { ++ticks; }
};

// Pixels of the clock's area in the grabbed window that differ from its own face.
int FaceMismatch(const QImage& shot, const CAutoClock& clock, QWidget* window)
{
    const QPoint at = clock.mapTo(window, QPoint(0, 0)) * shot.devicePixelRatio();
    const QImage face = clock.RenderFace(clock.size());
    int bad = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if ((shot.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (face.pixel(x, y) & 0xFFFFFF)) ++bad;
    return bad;
}

TEST(ClockWindow, TwoClocksRunOnTheDisplay)
{
    XApp();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    CAutoClock::SetDigitBitmapPath(QStringLiteral(KOV_BIN_DIR "/res/153.png"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Clocks"));
    window.setStyleSheet(QStringLiteral("background: #d8c59a;"));
    auto* top = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    auto* red = new CAutoClock(&window);
    auto* black = new CAutoClock(&window);
    red->setObjectName(QStringLiteral("RedClock"));
    black->setObjectName(QStringLiteral("BlackClock"));
    for (CAutoClock* c : {red, black}) c->setFixedSize(kClockWidth, kClockHeight);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("紅方"), &window));
    row->addWidget(red);
    row->addSpacing(16);
    row->addWidget(black);
    row->addWidget(new QLabel(QStringLiteral("黑方"), &window));
    row->addStretch(1);
    top->addLayout(row);
    window.resize(360, 60);
    TickCounter redTicks, blackTicks;
    red->SetListener(&redTicks);
    black->SetListener(&blackTicks);

    red->SetRemainingTime(10 * 60000 + 2500);  // 00:10:02
    black->SetRemainingTime(3723000 + 1900);   // 01:02:04
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < xtest::kPatienceMs) Pump(20);
    ASSERT_TRUE(window.windowHandle()->isExposed());

    // Red thinks 1.3 s by its own count, moves (3 s increment), then black's
    // clock runs for 1.1 s.
    // Each clock runs until it has both counted its time and ticked its
    // listener often enough; on a busy machine that may take longer, so
    // red's increment is checked against how long it really ran.
    QElapsedTimer redRun;
    redRun.start();
    red->StartClock();
    EXPECT_TRUE(xtest::WaitUntil([&] { return red->GetRemainingTime() <= 10 * 60000 + 2500 - 1300 && redTicks.ticks >= 10; }));
    red->StopClock(0, 3);
    const qint64 redRan = redRun.elapsed();
    black->StartClock();
    EXPECT_TRUE(xtest::WaitUntil([&] { return black->GetRemainingTime() <= 3723000 + 1900 - 1100 && blackTicks.ticks >= 8; }));
    EXPECT_GE(redTicks.ticks, 10);
    EXPECT_GE(blackTicks.ticks, 8);
    const int redMs = red->GetRemainingTime();
    EXPECT_LT(redMs, 10 * 60000 + 2500 + 3000 - 1200);
    // (a millisecond of the clock's own count either side)
    EXPECT_GE(redMs, 10 * 60000 + 2500 + 3000 - redRan - 2) << "the increment was not added";
    EXPECT_LT(black->GetRemainingTime(), 3723000 + 1900 - 1000);
    EXPECT_TRUE(black->IsRunning());

    // A picture of the window while black's clock runs.
    QImage running = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(running.isNull());
    EXPECT_TRUE(running.save(QStringLiteral(KOV_TEST_DIR "/clock_window.png")));
    running.scaled(running.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QStringLiteral(KOV_TEST_DIR "/clock_window_x4.png"));

    // Stopped, both faces on the screen are exactly what the clocks draw
    // (once the last tick is painted).
    black->StopClock(0, 0);
    QImage still;
    xtest::WaitUntil([&] {
        still = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return FaceMismatch(still, *red, &window) == 0 && FaceMismatch(still, *black, &window) == 0;
    });
    EXPECT_EQ(FaceMismatch(still, *red, &window), 0);
    EXPECT_EQ(FaceMismatch(still, *black, &window), 0);
    const ClockFace r = ClockFaceFor(red->GetRemainingTime());
    EXPECT_EQ(r.hours * 60 + r.minutes, 10);
}

}  // namespace
