/*
 * Checks the text of a number edit and yields either its value or a message saying why it is
 * refused. The text is parsed by kind first and then held against the field's range; the caller's
 * value is written only when both pass. A refusal is shown through the given handler or a warning
 * box.
 */
#include "field_check.h"

#include "message_box.h"
#include "res_strings.h"

#include <QLineEdit>
#include <QMessageBox>

#include <climits>

bool ParseIntField(const QString& text, IntFieldKind kind, long long& out)
{
    const QString t = text.trimmed();
    const long long limit = kind == IntFieldKind::Unsigned32 ? static_cast<long long>(UINT_MAX) : INT_MAX;
    qsizetype i = 0;
    bool negative = false;
    if (kind == IntFieldKind::Signed && i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        v = v * 10 + (t[i].unicode() - u'0');
        // Stops long digit strings before v can overflow. The extra 1 lets 2147483648 through for
        // -2147483648; without a minus sign the check after the loop refuses it.
        if (v > limit + 1) return false;
    }
    if (negative) v = -v;
    if (v > limit || v < INT_MIN) return false;
    out = v;
    return true;
}

QString CheckIntField(const QString& text, const IntField& field, long long& value)
{
    long long v = 0;
    if (!ParseIntField(text, field.kind, v))
        return field.kind == IntFieldKind::Signed ? SignedIntMessage() : UnsignedIntMessage();
    // A field with min above max, as in the default 1 and 0, has no range check.
    if (field.min <= field.max && (v < field.min || v > field.max)) return IntRangeMessage(field.min, field.max);
    value = v;
    return {};
}

QString SignedIntMessage()
{
    return ResString(IDS_PARSE_INT, "請鍵入一個整數。");
}

QString UnsignedIntMessage()
{
    return ResString(IDS_PARSE_UINT, "「請填入一個正整數。」");
}

QString IntRangeMessage(long long min, long long max)
{
    return ResString(IDS_PARSE_INT_RANGE, "「請填入一個在%1和%2之間的整數。」").arg(min).arg(max);
}

void ShowFieldMessage(QWidget* parent, const QString& message, const FieldMessageHandler& show)
{
    if (show)
        show(message);
    else
        ShowMessageBox(parent, QMessageBox::Warning, QString(), message);
}

bool RefuseField(QLineEdit* edit, const QString& message, const FieldMessageHandler& show)
{
    // The message comes before the focus call, so the edit has the focus once a box has closed.
    ShowFieldMessage(edit->window(), message, show);
    edit->setFocus();
    edit->selectAll();
    return false;
}
