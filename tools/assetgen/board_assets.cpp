// Board skins, background tiles, side lamps and side icons.
//
// png/<small|medium|large>/: board.png, the fourteen pieces RK.PNG .. BP.PNG
// (discs with their glyph on a transparent ground, cell - 2 pixels wide so they
// centre on the grid points), xy1.png and xy2.png (board-sized coordinate
// overlays for the normal and the flipped board).
// png/bg/bg1.png .. bg4.png: background tiles.
// res/135.png, res/136.png: lit and unlit side lamps, 16 x 16,
// colour-keyed on pixel (1, 1); res/162.png: the two side icons, 38 x 19.
#include "assetgen.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

struct SkinRow {
    const char* folder;
    int origin;
    int cell;
};
constexpr SkinRow kSkins[3] = {{"small", 42, 26}, {"medium", 56, 40}, {"large", 72, 54}};

// Colour of the transparent ground of the colour-keyed bitmaps.
const QColor kKeyColour(255, 0, 255);

QFont GlyphFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Noto Serif CJK TC"));
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

bool Save(const QImage& img, const QString& path)
{
    return img.save(path, "PNG");
}

// Wood-coloured board with its grid, palaces, river and the marks of the
// cannon and pawn points.
QImage DrawBoard(const SkinRow& s)
{
    const int w = 2 * s.origin + 8 * s.cell;
    const int h = 2 * s.origin + 9 * s.cell;
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient wood(0, 0, w, h);
    wood.setColorAt(0, QColor(236, 200, 138));
    wood.setColorAt(1, QColor(214, 172, 104));
    p.fillRect(0, 0, w, h, wood);
    // Grain.
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < h; i += 7) {
        QColor c(190, 145, 80, 28 + (i * 13) % 20);
        p.setPen(QPen(c, 1));
        p.drawLine(QPointF(0, i + 2 * std::sin(i * 0.11)), QPointF(w, i + 3 * std::sin(i * 0.07 + 1)));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // Outer border.
    p.setPen(QPen(QColor(110, 70, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 1, w - 3, h - 3);

    const int o = s.origin, c = s.cell;
    auto X = [&](int col) { return o + col * c; };
    auto Y = [&](int row) { return o + row * c; };
    const QColor ink(60, 35, 15);
    // Frame around the grid.
    const int fr = std::max(4, c / 6);
    p.setPen(QPen(ink, 2));
    p.drawRect(X(0) - fr, Y(0) - fr, 8 * c + 2 * fr, 9 * c + 2 * fr);
    p.setPen(QPen(ink, 1));
    for (int row = 0; row < 10; ++row) p.drawLine(X(0), Y(row), X(8), Y(row));
    for (int col = 0; col < 9; ++col) {
        if (col == 0 || col == 8) {
            p.drawLine(X(col), Y(0), X(col), Y(9));
        } else {
            p.drawLine(X(col), Y(0), X(col), Y(4));
            p.drawLine(X(col), Y(5), X(col), Y(9));
        }
    }
    // Palaces.
    p.drawLine(X(3), Y(0), X(5), Y(2));
    p.drawLine(X(5), Y(0), X(3), Y(2));
    p.drawLine(X(3), Y(7), X(5), Y(9));
    p.drawLine(X(5), Y(7), X(3), Y(9));
    // Marks of the cannon and pawn points.
    const int gap = std::max(2, c / 13), len = std::max(4, c / 5);
    auto mark = [&](int col, int row) {
        const int x = X(col), y = Y(row);
        for (int sx : {-1, 1}) {
            if ((sx < 0 && col == 0) || (sx > 0 && col == 8)) continue;
            for (int sy : {-1, 1}) {
                const int cx = x + sx * gap, cy = y + sy * gap;
                p.drawLine(cx, cy, cx + sx * len, cy);
                p.drawLine(cx, cy, cx, cy + sy * len);
            }
        }
    };
    for (int col : {1, 7}) { mark(col, 2); mark(col, 7); }
    for (int col = 0; col <= 8; col += 2) { mark(col, 3); mark(col, 6); }
    // River.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(GlyphFont(c * 6 / 10, false));
    p.setPen(QColor(90, 55, 25));
    const QRect river(X(0), Y(4), 8 * c, c);
    p.drawText(QRect(river.left(), river.top(), river.width() / 2, river.height()), Qt::AlignCenter,
               QString::fromUtf8("楚　河"));
    p.drawText(QRect(river.center().x(), river.top(), river.width() / 2, river.height()), Qt::AlignCenter,
               QString::fromUtf8("漢　界"));
    p.end();
    return img;
}

// One piece: a disc with a rim, its glyph in the side's colour.
QImage DrawPiece(int size, bool red, const QString& glyph)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF disc(0.5, 0.5, size - 1.0, size - 1.0);
    QRadialGradient g(disc.center() - QPointF(size * 0.15, size * 0.15), size * 0.7);
    g.setColorAt(0, QColor(255, 246, 222));
    g.setColorAt(1, QColor(222, 190, 140));
    p.setPen(QPen(QColor(120, 80, 40), std::max(1.0, size / 24.0)));
    p.setBrush(g);
    p.drawEllipse(disc);
    const QColor ink = red ? QColor(200, 20, 20) : QColor(20, 20, 20);
    const double inset = size * 0.1;
    p.setPen(QPen(ink, std::max(1.0, size / 30.0)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    p.setFont(GlyphFont(size * 62 / 100, true));
    p.setPen(ink);
    p.drawText(QRectF(0, -size * 0.04, size, size), Qt::AlignCenter, glyph);
    p.end();
    return img;
}

// Coordinate labels in the margins above and below the grid; transparent elsewhere.
QImage DrawCoordinates(const SkinRow& s, bool flipped)
{
    const int w = 2 * s.origin + 8 * s.cell;
    const int h = 2 * s.origin + 9 * s.cell;
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    static const char* const kRedDigits[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const int fontPx = std::max(11, s.cell * 45 / 100);
    p.setFont(GlyphFont(fontPx, false));
    // Labels sit between the board's edge and the frame around the grid.
    const int margin = s.origin - s.cell / 2;
    const int band = std::max(fontPx + 2, margin - 4);
    for (int col = 0; col < 9; ++col) {
        // Red counts its files from its right, black from its own right.
        // Normal: red at the bottom (its file 1 on the right), black at the top
        // (its file 1 on the left). Flipped: the other way round.
        const int x = s.origin + col * s.cell;
        const QString topText = flipped ? QString::fromUtf8(kRedDigits[col]) : QString::number(col + 1);
        const QString bottomText = flipped ? QString::number(9 - col) : QString::fromUtf8(kRedDigits[8 - col]);
        const QColor topInk = flipped ? QColor(170, 20, 20) : QColor(30, 30, 30);
        const QColor bottomInk = flipped ? QColor(30, 30, 30) : QColor(170, 20, 20);
        p.setPen(topInk);
        p.drawText(QRect(x - s.cell / 2, 2, s.cell, band), Qt::AlignCenter, topText);
        p.setPen(bottomInk);
        p.drawText(QRect(x - s.cell / 2, h - 2 - band, s.cell, band), Qt::AlignCenter, bottomText);
    }
    p.end();
    return img;
}

QImage DrawBackground(int index)
{
    const int n = 64;
    QImage img(n, n, QImage::Format_RGB32);
    QPainter p(&img);
    switch (index) {
    case 1: // light wood stripes
        p.fillRect(0, 0, n, n, QColor(228, 214, 186));
        for (int y = 0; y < n; y += 4) p.fillRect(0, y, n, 1, QColor(214, 198, 168));
        break;
    case 2: // green baize with a fine weave
        p.fillRect(0, 0, n, n, QColor(46, 110, 70));
        for (int i = 0; i < n; i += 2) {
            p.fillRect(i, 0, 1, n, QColor(52, 118, 76));
            p.fillRect(0, i, n, 1, QColor(40, 100, 64));
        }
        break;
    case 3: // slate blue checks
        p.fillRect(0, 0, n, n, QColor(84, 104, 136));
        p.fillRect(0, 0, n / 2, n / 2, QColor(94, 116, 150));
        p.fillRect(n / 2, n / 2, n / 2, n / 2, QColor(94, 116, 150));
        break;
    default: // warm paper with dots
        p.fillRect(0, 0, n, n, QColor(244, 236, 220));
        p.setPen(QColor(226, 212, 188));
        for (int y = 4; y < n; y += 16)
            for (int x = 4; x < n; x += 16) p.drawPoint(x + (y / 16 % 2) * 8, y);
        break;
    }
    p.end();
    return img;
}

// 16 x 16 lamp on the key colour (no alpha channel: the drawer keys it).
QImage DrawLamp(bool lit)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(kKeyColour);
    QPainter p(&img);
    // No antialiasing: a blended rim would leave a fringe of almost-key colour.
    QColor face = lit ? QColor(30, 200, 40) : QColor(150, 150, 150);
    QColor rim = lit ? QColor(0, 110, 10) : QColor(90, 90, 90);
    p.setPen(rim);
    p.setBrush(face);
    p.drawEllipse(2, 2, 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? QColor(170, 255, 170) : QColor(210, 210, 210));
    p.drawEllipse(5, 5, 3, 3);
    p.end();
    return img;
}

// 38 x 19: red's side icon in the left half, black's in the right, on the key colour.
QImage DrawSideIcons()
{
    QImage img(38, 19, QImage::Format_RGB32);
    img.fill(kKeyColour);
    QPainter p(&img);
    for (int side = 0; side < 2; ++side) {
        const int x0 = side * 19;
        const QColor c = side == 0 ? QColor(210, 20, 20) : QColor(20, 20, 20);
        p.setPen(QColor(255, 255, 255));
        p.setBrush(c);
        p.drawEllipse(x0 + 1, 1, 16, 16);
        // A little flag pole and pennant in white.
        p.setPen(QColor(255, 255, 255));
        p.drawLine(x0 + 7, 5, x0 + 7, 14);
        p.setBrush(QColor(255, 255, 255));
        QPolygon pennant;
        pennant << QPoint(x0 + 8, 5) << QPoint(x0 + 13, 7) << QPoint(x0 + 8, 9);
        p.drawPolygon(pennant);
    }
    p.end();
    return img;
}

bool GenerateBoardAssets(const QString& bin)
{
    static const char* const kPieceFiles[14] = {"RK", "RA", "RB", "RN", "RR", "RC", "RP",
                                                "BK", "BA", "BB", "BN", "BR", "BC", "BP"};
    static const char* const kGlyphs[14] = {"帥", "仕", "相", "傌", "俥", "炮", "兵",
                                            "將", "士", "象", "馬", "車", "砲", "卒"};
    bool ok = true;
    for (const SkinRow& s : kSkins) {
        const QString dir = bin + QStringLiteral("/png/") + QString::fromLatin1(s.folder) + QLatin1Char('/');
        if (!EnsureDir(dir)) return false;
        ok &= Save(DrawBoard(s), dir + QStringLiteral("board.png"));
        const int pieceSize = s.cell - 2;
        for (int i = 0; i < 14; ++i)
            ok &= Save(DrawPiece(pieceSize, i < 7, QString::fromUtf8(kGlyphs[i])),
                       dir + QString::fromLatin1(kPieceFiles[i]) + QStringLiteral(".PNG"));
        ok &= Save(DrawCoordinates(s, false), dir + QStringLiteral("xy1.png"));
        ok &= Save(DrawCoordinates(s, true), dir + QStringLiteral("xy2.png"));
    }
    const QString bg = bin + QStringLiteral("/png/bg/");
    if (!EnsureDir(bg)) return false;
    for (int i = 1; i <= 4; ++i) ok &= Save(DrawBackground(i), bg + QStringLiteral("bg%1.png").arg(i));
    const QString res = bin + QStringLiteral("/res/");
    if (!EnsureDir(res)) return false;
    ok &= Save(DrawLamp(true), res + QStringLiteral("135.png"));
    ok &= Save(DrawLamp(false), res + QStringLiteral("136.png"));
    ok &= Save(DrawSideIcons(), res + QStringLiteral("162.png"));
    return ok;
}

AssetRegistrar g_boardAssets("board images", GenerateBoardAssets);

} // namespace
