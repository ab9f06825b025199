#include "dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "gui_app.h"

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero)
{
    struct Case { int a, b, c, want; } cases[] = {
        {10, 6, 4, 15}, {1, 6, 4, 2}, {3, 6, 4, 5}, {5, 7, 8, 4}, {4, 7, 8, 4}, {-1, 6, 4, -2},
        {-3, 7, 8, -3}, {7, 1, 0, 0}, {0, 9, 4, 0}, {2000000000, 3, 4, 1500000000},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, RectanglesConvertEdgeByEdgeSoNeighboursStayAdjacent)
{
    const DialogBaseUnits base{6, 13}; // a typical 9-point CJK dialog font
    // 4,1,198,150 -> left 6, top 2 (1.625), right 303, bottom 245 (245.375)
    EXPECT_EQ(DialogRectToPixels(QRect(4, 1, 198, 150), base), QRect(6, 2, 297, 243));
    // Two controls side by side in units stay side by side in pixels.
    const QRect a = DialogRectToPixels(QRect(1, 166, 43, 8), base);
    const QRect b = DialogRectToPixels(QRect(44, 166, 3, 8), base);
    EXPECT_EQ(a.x() + a.width(), b.x());
    EXPECT_EQ(DialogXToPixels(4, base), 6);
    EXPECT_EQ(DialogYToPixels(8, base), 13);
}

TEST(DialogUnits, BaseUnitsFollowTheFont)
{
    EnsureGuiApp();
    QFont small;
    small.setPixelSize(12);
    QFont large;
    large.setPixelSize(24);
    const DialogBaseUnits s = DialogBaseUnitsOf(small);
    const DialogBaseUnits l = DialogBaseUnitsOf(large);
    EXPECT_GE(s.cx, 1);
    EXPECT_EQ(s.cy, QFontMetrics(small).height());
    EXPECT_GT(l.cx, s.cx);
    EXPECT_GT(l.cy, s.cy);
    // The average letter width, not a wide glyph of a CJK font.
    EXPECT_LE(s.cx, 12);
}
