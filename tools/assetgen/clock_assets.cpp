// The game clocks' digit strip res/153.png: twelve 16 x 21 images side by
// side (192 x 21): the digits 0-9 as seven-segment figures, a blank, and the
// colon (the clock shows columns 4-11 of it). Black is the transparent colour.
#include "assetgen.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int kW = 16;
constexpr int kH = 21;

// Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr unsigned char kSegments[10] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
};

QPolygonF Bar(QPointF a, QPointF b, double w)
{
    // A bar with pointed ends from a to b (horizontal or vertical).
    const double h = w / 2;
    const double gap = 0.6;
    if (a.y() == b.y()) {
        const double x1 = a.x() + gap, x2 = b.x() - gap, y = a.y();
        return QPolygonF({{x1, y}, {x1 + h, y - h}, {x2 - h, y - h}, {x2, y}, {x2 - h, y + h}, {x1 + h, y + h}});
    }
    const double y1 = a.y() + gap, y2 = b.y() - gap, x = a.x();
    return QPolygonF({{x, y1}, {x + h, y1 + h}, {x + h, y2 - h}, {x, y2}, {x - h, y2 - h}, {x - h, y1 + h}});
}

void DrawDigit(QPainter& p, int index, int digit)
{
    const double ox = index * kW;
    const double l = ox + 3.5, r = ox + 12.5;
    const double t = 2.0, m = 10.5, b = 19.0;
    const double w = 2.6;
    const QPolygonF segs[7] = {
        Bar({l, t}, {r, t}, w), Bar({r, t}, {r, m}, w), Bar({r, m}, {r, b}, w), Bar({l, b}, {r, b}, w),
        Bar({l, m}, {l, b}, w), Bar({l, t}, {l, m}, w), Bar({l, m}, {r, m}, w),
    };
    const QColor on(255, 72, 24);
    const QColor off(34, 9, 5);  // unlit segments, faintly visible like an LED face
    for (int s = 0; s < 7; ++s) {
        p.setBrush((kSegments[digit] >> s) & 1 ? on : off);
        p.drawPolygon(segs[s]);
    }
}

bool DrawClockDigits(const QString& bin)
{
    if (!EnsureDir(bin + "/res")) return false;
    QImage img(kW * 12, kH, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int d = 0; d < 10; ++d) DrawDigit(p, d, d);
    // Image 10 stays blank. Image 11: the colon, centred in columns 4-11.
    p.setBrush(QColor(255, 72, 24));
    const double cx = 11 * kW + 8;
    p.drawEllipse(QPointF(cx, 6.5), 1.6, 1.6);
    p.drawEllipse(QPointF(cx, 14.5), 1.6, 1.6);
    p.end();
    return img.save(bin + "/res/153.png", "PNG");
}

AssetRegistrar reg("clock digits", DrawClockDigits);

}  // namespace
