// The main program's own pictures and sounds: toolbar button icons
// (png/toolbar/<command id>.png, 16 x 16), the application icon
// (png/velmora.png), the about-box banner (png/about.png) and the move sounds
// go.Wav, eat.Wav and check.Wav.
#include "assetgen.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QImage Blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so this fill is what makes the ground transparent.
    img.fill(Qt::transparent);
    return img;
}

// The ring is centred on the edge of r and reaches 0.6 outside it, so r must lie that far inside
// the image: the 14 pixel discs at (1, 1) fit a 16 pixel icon.
void Disc(QPainter& p, const QRectF& r, const QColor& fill, const QColor& ring)
{
    p.setPen(QPen(ring, 1.2));
    p.setBrush(fill);
    p.drawEllipse(r);
}

// Leaves its font and pen set on p. The families are tried in order, and the size is in pixels so
// that the glyph keeps its proportion to r whatever the resolution.
void Glyph(QPainter& p, const QRectF& r, const QString& text, const QColor& c, int px)
{
    QFont f;
    f.setFamilies({"Noto Sans CJK TC", "Noto Sans CJK SC", "DejaVu Sans"});
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// Draws count triangles pointing left or right on a 16 x 16 icon, with a bar beyond the tip when
// bar is set. x is the left edge of the current triangle and w its width: 8 for one, 6 for two so
// that both fit.
void Arrow(QPainter& p, bool left, bool bar, int count)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    const double w = count == 2 ? 6 : 8;
    double x = left ? (bar ? 5 : 3) : (bar ? 11 - w : 13 - w);
    for (int i = 0; i < count; ++i) {
        QPainterPath path;
        if (left) {
            path.moveTo(x, 8);
            path.lineTo(x + w, 3);
            path.lineTo(x + w, 13);
        } else {
            path.moveTo(x + w, 8);
            path.lineTo(x, 3);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
        // Two triangles overlap by one pixel: to the left they span 3 to 9 and 8 to 14, to the
        // right 7 to 13 and 2 to 8.
        x += left ? w - 1 : -(w - 1);
    }
    if (bar) {
        p.setBrush(QColor(40, 90, 170));
        p.drawRect(left ? QRectF(2, 3, 2, 10) : QRectF(12, 3, 2, 10));
    }
}

// Coordinates ending in .5 lay a one pixel pen on whole pixels, which keeps edges sharp under
// antialiasing. An id without a case gives a null image, which GenerateAppAssets counts as a
// failure.
QImage ToolbarIcon(int id)
{
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(50, 50, 50);
    switch (id) {
    case 57600: // new
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(3, 1.5), QPointF(10, 1.5), QPointF(13, 4.5), QPointF(13, 14.5), QPointF(3, 14.5)}));
        p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
        break;
    case 57601: // open
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 3, 5, 2));
        break;
    case 57603: // save
        p.setPen(QPen(QColor(30, 50, 110), 1));
        p.setBrush(QColor(70, 100, 190));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.drawRect(QRectF(4, 9, 8, 5));
        break;
    case 32789: // computer plays red
        Disc(p, QRectF(1, 1, 14, 14), QColor(255, 240, 220), QColor(200, 30, 30));
        Glyph(p, QRectF(0, 0, 16, 16), QString::fromUtf8("紅"), QColor(200, 30, 30), 11);
        break;
    case 32790: // computer plays black
        Disc(p, QRectF(1, 1, 14, 14), QColor(255, 240, 220), QColor(20, 20, 20));
        Glyph(p, QRectF(0, 0, 16, 16), QString::fromUtf8("黑"), QColor(20, 20, 20), 11);
        break;
    case 32793: // analysis
        p.setPen(QPen(QColor(30, 110, 60), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case 32792: // move now
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 140, 20));
        p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(3, 9), QPointF(8, 9), QPointF(6, 15), QPointF(13, 6), QPointF(8, 6)}));
        break;
    case 32857: // replay book game
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 130, 60));
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
        break;
    case 32835: // edit position
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(235, 200, 140));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
        p.drawLine(QPointF(1.5, 10), QPointF(14.5, 10));
        p.drawLine(QPointF(6, 1.5), QPointF(6, 14.5));
        p.drawLine(QPointF(10, 1.5), QPointF(10, 14.5));
        break;
    case 32788: // flip
        p.setPen(QPen(QColor(40, 90, 170), 2));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc runs
        // from 30 to 330 degrees, and the arrowhead sits on its start at the upper right.
        p.drawArc(QRectF(2, 2, 12, 12), 30 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        p.drawPolygon(QPolygonF({QPointF(11, 1), QPointF(15, 5), QPointF(10, 6)}));
        break;
    case 32808: // always on top
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(4, 1, 8, 8));
        p.setPen(QPen(ink, 1.5));
        p.drawLine(QPointF(8, 9), QPointF(8, 15));
        break;
    case 32796: // settings
        p.setPen(QPen(QColor(90, 90, 90), 3));
        for (int i = 0; i < 4; ++i) {
            double a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)), QPointF(8 - 6.5 * std::cos(a), 8 - 6.5 * std::sin(a)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 120));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case 57634: // copy position
    case 32780: // copy game
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        // One drawing serves both ids; only the colour of the front sheet tells them apart.
        p.setBrush(id == 57634 ? QColor(235, 200, 140) : QColor(220, 235, 255));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case 57637: // paste
        p.setPen(QPen(QColor(120, 80, 30), 1));
        p.setBrush(QColor(200, 150, 80));
        p.drawRect(QRectF(2.5, 2.5, 11, 12.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 5.5, 7, 8));
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(5.5, 1, 5, 3));
        break;
    case 32813: // take back
        p.setPen(QPen(QColor(180, 60, 20), 2));
        p.setBrush(Qt::NoBrush);
        // The upper half of an ellipse, ending on the left at (3, 9), the middle of the
        // arrowhead's base.
        p.drawArc(QRectF(3, 4, 11, 10), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(180, 60, 20));
        p.drawPolygon(QPolygonF({QPointF(0, 9), QPointF(6, 9), QPointF(3, 14)}));
        break;
    case 32772: Arrow(p, true, true, 1); break;    // first
    case 32774: Arrow(p, true, false, 2); break;   // back 4
    case 32775: Arrow(p, true, false, 1); break;   // back
    case 32776: Arrow(p, false, false, 1); break;  // forward
    case 32777: Arrow(p, false, false, 2); break;  // forward 4
    case 32773: Arrow(p, false, true, 1); break;   // last
    default: return QImage();
    }
    return img;
}

// The shapes scale with m, a sixteenth of the side: at size 48 m is 3, the disc is 42 wide, the
// inner circle 30, and the glyph's font size 26.
QImage AppIcon(int size)
{
    QImage img = Blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double m = size / 16.0;
    Disc(p, QRectF(m, m, size - 2 * m, size - 2 * m), QColor(250, 230, 190), QColor(150, 30, 30));
    p.setPen(QPen(QColor(150, 30, 30), std::max(1.0, m)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3 * m, 3 * m, size - 6 * m, size - 6 * m));
    Glyph(p, QRectF(0, 0, size, size), QString::fromUtf8("墨"), QColor(150, 30, 30), static_cast<int>(size * 0.55));
    return img;
}

QImage AboutBanner()
{
    QImage img(390, 120, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 390, 120);
    g.setColorAt(0, QColor(120, 20, 20));
    g.setColorAt(1, QColor(40, 10, 10));
    p.fillRect(img.rect(), g);
    p.drawImage(QPointF(20, 20), AppIcon(80));
    Glyph(p, QRectF(110, 10, 270, 60), QString::fromUtf8("墨翎子"), QColor(250, 230, 190), 40);
    // A fresh font, since Glyph has left its bold 40 pixel one on the painter.
    QFont f;
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(QColor(250, 230, 190));
    p.drawText(QRectF(110, 70, 270, 40), Qt::AlignCenter, QStringLiteral("Velmora Chess"));
    return img;
}

// A short tone with a decaying envelope; `clack` adds a noisy attack.
std::vector<short> Tone(double seconds, double freq, double freq2, bool clack, int rate)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<short> s(static_cast<size_t>(n));
    // The fixed seed makes the noise the same on each run.
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        // The envelope falls to about 0.12 after 0.12 s and to about 0.002 after 0.35 s.
        double env = std::exp(-t * 18.0);
        double v = 0.55 * std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(2 * M_PI * freq2 * t);
        if (clack && t < 0.015) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 30 give 0 to 32767, scaled here to noise from -1 to just below 1.
            v += ((seed >> 16) & 0x7FFF) / 16384.0 - 1.0;
        }
        // The sines reach up to 0.85 and the noise adds up to 1, so an unclamped 1.85 x 20000 =
        // 37000 would not fit a short.
        s[static_cast<size_t>(i)] = static_cast<short>(std::clamp(v * env, -1.0, 1.0) * 20000);
    }
    return s;
}

// Once a step has failed, the && chain skips every later save and the result is false. The toolbar
// folder comes first because the icons are saved into it. The ids listed here must each have a
// case in ToolbarIcon, so a new icon needs both.
bool GenerateAppAssets(const QString& bin)
{
    bool ok = EnsureDir(bin + "/png/toolbar");
    for (int id : {57600, 57601, 57603, 32789, 32790, 32793, 32792, 32857, 32835, 32788, 32808, 32796, 57634, 32780,
                   57637, 32813, 32772, 32774, 32775, 32776, 32777, 32773}) {
        QImage icon = ToolbarIcon(id);
        ok = ok && !icon.isNull() && icon.save(bin + QStringLiteral("/png/toolbar/%1.png").arg(id));
    }
    ok = ok && AppIcon(48).save(bin + "/png/velmora.png");
    ok = ok && AboutBanner().save(bin + "/png/about.png");
    const int rate = 22050;
    // shell_sound_test.cpp expects this sound to last 120 ms, give or take 2, so a new length must
    // be changed there too.
    ok = ok && WriteWav(bin + "/go.Wav", Tone(0.12, 900, 1800, true, rate), rate);
    ok = ok && WriteWav(bin + "/eat.Wav", Tone(0.22, 520, 780, true, rate), rate);
    ok = ok && WriteWav(bin + "/check.Wav", Tone(0.35, 1200, 1500, false, rate), rate);
    return ok;
}

// Needed only for its constructor, which adds GenerateAppAssets to the list in AssetGenerators();
// nothing else here calls that function.
AssetRegistrar g_appAssets("main program icons and sounds", GenerateAppAssets);

} // namespace
