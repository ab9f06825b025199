// CAutoClock: one side's count-down clock, a small child widget showing the
// remaining time as HH:MM:SS in digit images (res/153.png of the program
// folder: twelve 16 x 21 images side by side, 0-9, a blank, the colon).
#pragma once

#include "clock_counter.h"

#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>

// Told of every charged tick of a running clock (the board view advances its
// thinking-progress bar on it).
class IClockTickListener {
public:
    virtual ~IClockTickListener() = default;
    virtual void OnClockTick() = 0;
};

// The clock's tick timer: its id and its period. Qt numbers its timers
// itself, so the id only names the timer.
constexpr int IDT_CLOCK_TICK = 5001;
constexpr int kClockTickMs = 50;
// Size of the face: eight images (six digits, two colons of 8 pixels).
constexpr int kClockWidth = 112;
constexpr int kClockHeight = 21;

class CAutoClock : public QWidget, public IGameClock {
    Q_OBJECT
public:
    explicit CAutoClock(QWidget* parent = nullptr, const ITickSource* ticks = nullptr);

    void SetListener(IClockTickListener* listener) { m_pListener = listener; }

    void StartClock() override;
    void StopClock(int timeMode, int incSeconds) override;
    // Sets the time without repainting.
    void SetRemainingTime(int ms) override { m_counter.SetRemainingTime(ms); }
    int GetRemainingTime() const override { return m_counter.GetRemainingTime(); }
    int SpanMovesLeft() const override { return m_counter.SpanMovesLeft(); }
    void SetSpanMovesLeft(int moves) override { m_counter.SetSpanMovesLeft(moves); }
    void RepaintClock() override { update(); }

    bool IsRunning() const { return m_counter.IsRunning(); }
    const ClockCounter& Counter() const { return m_counter; }

    // One tick of the timer (also called by tests): charges the running time,
    // repaints and tells the listener. Ignored while stopped.
    void OnTick();

    // Draws the face of remainingMs into an image of the given size.
    QImage RenderFace(QSize size) const;

    // Where the digit images are read from; by default res/153.png in the
    // program folder. Clocks built later use the new path.
    static void SetDigitBitmapPath(const QString& path);
    static QString DigitBitmapPath();

    QSize sizeHint() const override { return {kClockWidth, kClockHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void LoadDigits();

    ClockCounter m_counter;
    IClockTickListener* m_pListener = nullptr;
    QBasicTimer m_timer;
    QPixmap m_digits;  // 192 x 21
};
