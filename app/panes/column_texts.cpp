/*
 * Builds sample texts from which a list column's width can be measured. The column functions don't
 * measure at once: each returns a ColumnTexts whose byFont function makes the samples when it is
 * called with a font's metrics. Those functions go through WidestDigits or WidestMoveText, which
 * both pick characters with Widest. As the captured arguments are held by value, a ColumnTexts can
 * outlive the call that made it.
 */
#include "column_texts.h"

#include "board.h"
#include "main_frame.h"
#include "notation.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The alternative of alternatives that fm draws widest.
QString Widest(const QFontMetrics& fm, const QStringList& alternatives)
{
    // Starting from -1 lets a text of zero width win too; on a tie the first one stays, and an
    // empty list gives an empty string.
    QString widest;
    int most = -1;
    for (const QString& a : alternatives) {
        const int w = fm.horizontalAdvance(a);
        if (w > most) {
            most = w;
            widest = a;
        }
    }
    return widest;
}

QStringList Characters(const char* latin)
{
    QStringList out;
    for (const char* c = latin; *c; ++c) out << QString(QLatin1Char(*c));
    return out;
}

// The glyphs that can stand at each of the four places of a Chinese move
// text in the selected glyph set, as UTF-8: piece or position word, numeral
// or piece, direction, numeral (red's numerals, black's digits).
std::vector<QStringList> ChineseMovePlaces()
{
    // Sets drop the repeats, since many of the codes tried below share glyphs.
    std::set<std::string> places[4];
    auto add = [&](const std::string& text) {
        // Each glyph takes two bytes: an 8-byte text fills all four places, from offsets 0, 2, 4
        // and 6. A shorter text fills only the places it has both bytes for.
        for (std::size_t p = 0; p < 4 && 2 * p + 1 < text.size(); ++p) places[p].insert(text.substr(2 * p, 2));
    };
    auto code = [](char b0, char b1, char b2, char b3) {
        const char four[4] = {b0, b1, b2, b3};
        return MakeWxfCode(four);
    };
    // One part of the code varies at a time, piece with mark, then direction, then last digit,
    // which reaches the glyphs without trying every combination.
    for (int side = 0; side < 2; ++side) {
        for (const char* piece = "KABNRCP"; *piece; ++piece)
            for (const char* mark = "123456789abcde+.-"; *mark; ++mark) add(WxfToChinese(code(*piece, *mark, '+', '1'), side));
        for (const char* direction = "+.-"; *direction; ++direction) add(WxfToChinese(code('R', '1', *direction, '1'), side));
        for (char digit = '1'; digit <= '9'; ++digit) add(WxfToChinese(code('R', '1', '+', digit), side));
    }
    std::vector<QStringList> out(4);
    for (int p = 0; p < 4; ++p)
        for (const std::string& glyph : places[p]) out[static_cast<std::size_t>(p)] << QString::fromStdString(NotationUtf8(glyph));
    return out;
}

} // namespace

QString WidestDigits(const QFontMetrics& fm, int count)
{
    // If 4 is the widest digit, a count of 3 gives "444"; a negative count gives an empty string.
    return Widest(fm, Characters("0123456789")).repeated(count < 0 ? 0 : count);
}

QString WidestMoveText(const QFontMetrics& fm, bool captureMark)
{
    // Read at each call, so samples made after a change of notation follow the new one.
    const bool chinese = NotationCodePage() == 936 || NotationCodePage() == 950;
    std::vector<QStringList> places;
    if (chinese) {
        places = ChineseMovePlaces();
    } else {
        // "H2-E2": file letter, rank digit, "-", file letter, rank digit.
        const QStringList files = Characters("ABCDEFGHI"), ranks = Characters("0123456789");
        places = {files, ranks, {QStringLiteral("-")}, files, ranks};
    }
    QString text;
    for (const QStringList& place : places) text += Widest(fm, place);
    if (captureMark) text += QLatin1Char('!');
    return text;
}

ColumnTexts MoveColumn(bool captureMark, bool decorated)
{
    ColumnTexts c;
    c.byFont = [captureMark](const QFontMetrics& fm) { return QStringList{WidestMoveText(fm, captureMark)}; };
    c.decorated = decorated;
    return c;
}

ColumnTexts ScoreColumn()
{
    ColumnTexts c;
    // Three shapes are offered because which of them is widest depends on the font.
    c.byFont = [](const QFontMetrics& fm) {
        const QString two = WidestDigits(fm, 2);
        return QStringList{QStringLiteral("-") + WidestDigits(fm, 5), QStringLiteral("mate -") + two,
                           QStringLiteral("-Mate ") + two};
    };
    return c;
}

ColumnTexts SecondsColumn(int decimals)
{
    ColumnTexts c;
    c.byFont = [decimals](const QFontMetrics& fm) {
        // With 2 decimals the sample has the shape "0000.00".
        return QStringList{WidestDigits(fm, 4) + QLatin1Char('.') + WidestDigits(fm, decimals)};
    };
    return c;
}

ColumnTexts MoveNumberColumn()
{
    // (kMaxGamePlies + 2) / 2 moves at most: four digits.
    static_assert((kMaxGamePlies + 2) / 2 < 10000);
    ColumnTexts c;
    c.byFont = [](const QFontMetrics& fm) { return QStringList{WidestDigits(fm, 4) + QLatin1Char('.')}; };
    return c;
}

ColumnTexts NumberColumn(int digits, bool negative)
{
    ColumnTexts c;
    c.byFont = [digits, negative](const QFontMetrics& fm) {
        return QStringList{(negative ? QStringLiteral("-") : QString()) + WidestDigits(fm, digits)};
    };
    return c;
}
