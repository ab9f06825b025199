// The integer check of dialog fields and its refusal messages, shared by
// every dialog with number edits (the settings pages, the book-move dialog).
//
//   long long v = 0;
//   const QString refusal = CheckIntField(edit->text(), {IntFieldKind::Unsigned, 1, 600}, v);
//   if (!refusal.isEmpty()) return RefuseField(edit, refusal, show);  // false; page stays open
#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

// The message ids in the string table (a language file may replace them).
enum : int {
    IDS_PARSE_INT = 61712,        // 請鍵入一個整數。
    IDS_PARSE_INT_RANGE = 61715,  // 「請填入一個在%1和%2之間的整數。」
    IDS_PARSE_UINT = 61719,       // 「請填入一個正整數。」
};

enum class IntFieldKind {
    Signed,      // optional sign, fits a 32-bit int
    Unsigned,    // no sign, fits a 32-bit int (kept in an int)
    Unsigned32,  // no sign, fits 32 bits unsigned
};

struct IntField {
    IntFieldKind kind = IntFieldKind::Signed;
    long long min = 1;  // the range is checked when min <= max
    long long max = 0;
};

// Whole-number text with optional blanks around it. False when the text is
// not a number of that kind or does not fit it.
bool ParseIntField(const QString& text, IntFieldKind kind, long long& out);

// Empty when the text is accepted (value set), else the refusal message:
// the kind's message for a text that does not parse, the range message for
// a number outside min..max.
QString CheckIntField(const QString& text, const IntField& field, long long& value);

QString SignedIntMessage();
QString UnsignedIntMessage();
QString IntRangeMessage(long long min, long long max);

// Where refusal messages go; empty: a warning box over the dialog.
using FieldMessageHandler = std::function<void(const QString&)>;

// Shows the message and puts the focus on the refused edit with its text
// selected, ready to be corrected. Returns false, for `return RefuseField(...)`.
bool RefuseField(QLineEdit* edit, const QString& message, const FieldMessageHandler& show);
// The message alone, over parent.
void ShowFieldMessage(QWidget* parent, const QString& message, const FieldMessageHandler& show);
