// The widest texts each kind of list column holds, so that a column can be
// made wide enough for them in the font in use: a move in the notation of
// the language (with the "!" a capture gets in the record), an engine score,
// a time, a move number, a count. Digits are taken at the font's widest.
#pragma once

#include "list_table_model.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

// The widest move text the notation in use can give in fm's font: each of
// its places (four glyphs in Chinese, "H2-E2" in coordinates) filled with
// the widest character that can stand there, then "!" when captureMark.
QString WidestMoveText(const QFontMetrics& fm, bool captureMark);
// count digits, each the widest digit of fm's font.
QString WidestDigits(const QFontMetrics& fm, int count);

// A column of moves (decorated: each cell shows an icon before the text).
ColumnTexts MoveColumn(bool captureMark, bool decorated = false);
// Scores as engines send them: centipawns from red's side ("-30000") and
// mate scores kept as sent ("mate -12", "-Mate 12").
ColumnTexts ScoreColumn();
// Seconds with decimals: up to 9999 whole seconds.
ColumnTexts SecondsColumn(int decimals);
// The record's move numbers ("%d.") up to the longest game kept.
ColumnTexts MoveNumberColumn();
// Whole numbers of up to digits digits, with a minus sign when negative.
ColumnTexts NumberColumn(int digits, bool negative = false);
