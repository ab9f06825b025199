// Dialog units: our dialogs are laid out from templates whose positions and
// sizes are in dialog units of the dialog's font. One horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth
// of its height (the font's "base units"), so a layout scales with its font.
//
//   const DialogBaseUnits base = DialogBaseUnitsOf(dialog->font());
//   edit->setGeometry(DialogRectToPixels(QRect(47, 164, 44, 12), base));
#pragma once

#include <QRect>

class QFont;
class QFontMetrics;

struct DialogBaseUnits {
    int cx = 0; // average character width in pixels
    int cy = 0; // character height in pixels
};

// The base units of a font: the average width of the 52 letters A-Z a-z
// (rounded) and the font's height. Never below 1.
DialogBaseUnits DialogBaseUnitsOf(const QFontMetrics& metrics);
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

// a * b / c rounded to the nearest integer, halves away from zero (0 when c is 0).
int MulDivRound(int a, int b, int c);

// Dialog units to pixels: x * cx / 4 and y * cy / 8, rounded.
int DialogXToPixels(int x, const DialogBaseUnits& base);
int DialogYToPixels(int y, const DialogBaseUnits& base);
// A template rectangle (left, top, width, height in dialog units) in pixels;
// left/right and top/bottom edges are converted each on their own, so
// adjacent controls stay adjacent.
QRect DialogRectToPixels(const QRect& units, const DialogBaseUnits& base);
