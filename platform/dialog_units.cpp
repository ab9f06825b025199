/*
 * Converts dialog units to pixels from a font's size: a horizontal unit is a quarter of the
 * average letter width, a vertical one an eighth of the font height.
 */
#include "dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <cstdlib>

DialogBaseUnits DialogBaseUnitsOf(const QFontMetrics& metrics)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogBaseUnits base;
    // Twice the average, plus one, halved: the average rounded to nearest.
    base.cx = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    base.cy = metrics.height();
    if (base.cx < 1) base.cx = 1;
    if (base.cy < 1) base.cy = 1;
    return base;
}

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) { return DialogBaseUnitsOf(QFontMetrics(font)); }

int MulDivRound(int a, int b, int c)
{
    if (c == 0) return 0;
    const std::int64_t n = static_cast<std::int64_t>(a) * b;
    const std::int64_t d = c;
    // Adding half the divisor to absolute values rounds halves away from zero: 30 / 4 gives 8 and
    // -30 / 4 gives -8.
    const std::int64_t half = std::llabs(d) / 2;
    const bool negative = (n < 0) != (d < 0);
    const std::int64_t q = (std::llabs(n) + half) / std::llabs(d);
    return static_cast<int>(negative ? -q : q);
}

int DialogXToPixels(int x, const DialogBaseUnits& base) { return MulDivRound(x, base.cx, 4); }
int DialogYToPixels(int y, const DialogBaseUnits& base) { return MulDivRound(y, base.cy, 8); }

QRect DialogRectToPixels(const QRect& units, const DialogBaseUnits& base)
{
    const int left = DialogXToPixels(units.x(), base);
    const int top = DialogYToPixels(units.y(), base);
    // Edges are converted, not sizes, so touching rectangles still touch: with cx 6, x 1 and width
    // 1 give edges 2 and 3.
    const int right = DialogXToPixels(units.x() + units.width(), base);
    const int bottom = DialogYToPixels(units.y() + units.height(), base);
    return QRect(left, top, right - left, bottom - top);
}
