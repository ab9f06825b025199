/*
 * Shows a count-down as digit images and drives it from a Qt timer. A timer event goes through
 * OnTick, which has the counter charge the elapsed time, queues a repaint and tells the listener;
 * paintEvent then builds the whole face anew from the counter's current value. The strip is read
 * once, in the constructor, so an override of its path has to be set before the clock is built.
 */
#include "clock.h"

#include "program_folder.h"
#include "regular_files.h"

#include <QFont>
#include <QPainter>
#include <QTimerEvent>

namespace {

QString& DigitPathOverride()
{
    // Shared by all clocks. Empty counts as no override, so setting an empty path brings the
    // default back.
    static QString path;
    return path;
}

constexpr int kDigitW = 16;
constexpr int kColonImage = 11;

// Stand-in digit strip when the image file is missing: plain text digits, so
// the clock still reads correctly.
QPixmap PlainDigits()
{
    QImage img(kDigitW * 12, kClockHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 64, 32));
    for (int i = 0; i < 12; ++i) {
        const QString t = i < 10 ? QString::number(i) : i == kColonImage ? QStringLiteral(":") : QString();
        p.drawText(QRect(i * kDigitW, 0, kDigitW, kClockHeight), Qt::AlignCenter, t);
    }
    return QPixmap::fromImage(img);
}

}  // namespace

void CAutoClock::SetDigitBitmapPath(const QString& path) { DigitPathOverride() = path; }

QString CAutoClock::DigitBitmapPath()
{
    if (!DigitPathOverride().isEmpty()) return DigitPathOverride();
    return QString::fromStdString(ProgramPath("res/153.png"));
}

CAutoClock::CAutoClock(QWidget* parent, const ITickSource* ticks) : QWidget(parent), m_counter(ticks)
{
    // Every pixel is drawn on each paint; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    LoadDigits();
}

void CAutoClock::LoadDigits()
{
    QPixmap strip = QPixmap::fromImage(LoadImageFile(DigitBitmapPath()));
    // RenderFace reads up to x 192 and y 21 of the strip, so a smaller image is replaced whole; a
    // larger one is accepted.
    if (strip.isNull() || strip.width() < kDigitW * 12 || strip.height() < kClockHeight) strip = PlainDigits();
    // Black is the transparent colour of the strip.
    strip.setMask(strip.createMaskFromColor(Qt::black));
    m_digits = strip;
}

void CAutoClock::StartClock()
{
    m_counter.StartClock();
    m_timer.start(kClockTickMs, this);
}

void CAutoClock::StopClock(int timeMode, int incSeconds)
{
    m_timer.stop();
    m_counter.StopClock(timeMode, incSeconds);
    // The stop itself charges time and may add the increment, so the last painted face is out of
    // date.
    update();
}

void CAutoClock::OnTick()
{
    if (!m_counter.Tick()) return;
    update();
    if (m_pListener) m_pListener->OnClockTick();
}

void CAutoClock::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer.timerId())
        OnTick();
    else
        QWidget::timerEvent(e);
}

QImage CAutoClock::RenderFace(QSize size) const
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    const ClockFace f = ClockFaceFor(m_counter.RemainingMs());
    auto digit = [&](int x, int d) { p.drawPixmap(x, 0, m_digits, d * kDigitW, 0, kDigitW, kClockHeight); };
    // A colon uses only the middle 8 pixels of its 16-pixel image: source x runs from 11 * 16 + 4
    // = 180 to 187.
    auto colon = [&](int x) { p.drawPixmap(x, 0, m_digits, kColonImage * kDigitW + 4, 0, 8, kClockHeight); };
    digit(0, f.hours / 10);
    digit(16, f.hours % 10);
    colon(32);
    digit(40, f.minutes / 10);
    digit(56, f.minutes % 10);
    colon(72);
    digit(80, f.seconds / 10);
    digit(96, f.seconds % 10);
    // The frame goes on last because the digits also cover row 0 and column 0.
    p.setPen(QColor(128, 128, 128));
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    p.drawLine(right, 0, 0, 0);
    p.drawLine(0, 0, 0, bottom);
    return img;
}

void CAutoClock::paintEvent(QPaintEvent*)
{
    // Drawn off-screen and copied in one block, so a repaint every 50 ms
    // does not flicker.
    const QImage face = RenderFace(size());
    QPainter p(this);
    p.drawImage(0, 0, face);
}
