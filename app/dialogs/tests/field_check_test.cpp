/*
 * Checks how the text of an integer field is parsed, refused and reported. CheckIntField returns
 * an empty message for a good value and otherwise the refusal text, which follows the language
 * table in use; RefuseField then shows such a text and brings the user back to the field. The
 * language table is shared by the whole program, so each test that installs one takes it out again
 * before its local table is destroyed.
 */
#include "app_test_support.h"
#include "field_check.h"
#include "frame_test_support.h"
#include "message_box.h"
#include "res_strings.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

namespace {

TEST(FieldCheckTest, ParsesAndRefusesByKindAndRange)
{
    const QString range = QStringLiteral("「請填入一個在%1和%2之間的整數。」");
    const QString positive = QStringLiteral("「請填入一個正整數。」");
    const QString integer = QStringLiteral("請鍵入一個整數。");
    constexpr auto S = IntFieldKind::Signed;
    constexpr auto U = IntFieldKind::Unsigned;
    constexpr auto U32 = IntFieldKind::Unsigned32;
    // A field given by kind alone is held to that kind's limits; two more numbers add an inclusive
    // range. With {S, 0, 60}, "-1" parses and gets the range message, while "abc" fails earlier
    // and gets the integer message.
    struct Case {
        const char* text;
        IntField field;
        QString message;  // empty: accepted with `value`
        long long value;
    } cases[] = {
        {" 42 ", {U}, {}, 42},
        {"2147483647", {U}, {}, 2147483647},
        {"2147483648", {U}, positive, 0},  // kept in an int
        {"+5", {U}, positive, 0},
        {"-5", {U}, positive, 0},
        {"", {U}, positive, 0},
        {"1 2", {U}, positive, 0},
        {"４", {U}, positive, 0},  // full-width digits are not digits here
        {"-2147483648", {S}, {}, -2147483648LL},
        {"-2147483649", {S}, integer, 0},
        {"+7", {S}, {}, 7},
        {"-", {S}, integer, 0},
        {"0x10", {S}, integer, 0},
        {"4294967295", {U32}, {}, 4294967295LL},
        {"4294967296", {U32}, positive, 0},
        {"99999999999999999999999", {U32}, positive, 0},
        // counts of 32 bits kept in a signed field: refused by range
        {"3000000000", {U32, 0, 2147483647}, range.arg(0).arg(2147483647), 0},
        {"2147483647", {U32, 0, 2147483647}, {}, 2147483647},
        {"0", {U, 1, 600}, range.arg(1).arg(600), 0},
        {"601", {U, 1, 600}, range.arg(1).arg(600), 0},
        {"-1", {S, 0, 60}, range.arg(0).arg(60), 0},
        {"abc", {S, 0, 60}, integer, 0},  // the parse comes before the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -99 as a value, so finding it afterwards shows that a refusal left the
        // output alone.
        long long v = -99;
        const QString refusal = CheckIntField(QString::fromUtf8(c.text), c.field, v);
        EXPECT_EQ(refusal, c.message);
        EXPECT_EQ(v, c.message.isEmpty() ? c.value : -99);  // untouched when refused
    }
    EXPECT_EQ(IntRangeMessage(0, 4294967295LL), range.arg(0).arg(4294967295LL));
}

TEST(FieldCheckTest, MessagesFollowTheLanguageFile)
{
    const QString path = QStringLiteral(KOV_BIN_DIR "/eng.lang");
    CLanguageTable eng;
    // A failed load ends the test here, before the table is installed, so nothing is left to undo.
    ASSERT_TRUE(eng.Load(path.toStdString()));
    SetLanguageTable(&eng);
    EXPECT_EQ(SignedIntMessage(), "Please enter an integer.");
    EXPECT_EQ(UnsignedIntMessage(), "Please enter a positive integer.");
    EXPECT_EQ(IntRangeMessage(4, 4096), "Please enter an integer between 4 and 4096.");
    // Goes back to the built-in texts while `eng` still exists; the check below shows that the
    // switch takes effect at once.
    SetLanguageTable(nullptr);
    EXPECT_EQ(SignedIntMessage(), QStringLiteral("請鍵入一個整數。"));
}

TEST(FieldCheckTest, RefusalFocusesTheFieldWithItsTextSelected)
{
    apptest::TestApp();
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* other = new QLineEdit(&w);
    auto* edit = new QLineEdit(QStringLiteral("abc"), &w);
    layout->addWidget(other);
    layout->addWidget(edit);
    w.show();
    // Starts the focus on the other field, so finding it on `edit` later must be the work of
    // RefuseField.
    other->setFocus();
    QStringList shown;
    EXPECT_FALSE(RefuseField(edit, QStringLiteral("no"), [&](const QString& m) { shown << m; }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("no")});
    // Asks the window for its own focus child, which does not depend on the window being the
    // active one.
    EXPECT_EQ(w.focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), "abc");
}

// A refusal without a handler of its own is a warning box without a caption
// of its own: it carries the program's title, not the application's name
// (the main window's class), in either language.
TEST(FieldCheckTest, TheRefusalBoxCarriesTheProgramsTitle)
{
    apptest::TestApp();
    QTemporaryDir dir;
    QFile noTitle(dir.filePath("notitle.lang"));
    ASSERT_TRUE(noTitle.open(QIODevice::WriteOnly));
    noTitle.write("[STRINGS]\n57344=\n21458=Notice\n");
    // Closing writes out the buffered text, so that Load finds it when it opens the file by path.
    noTitle.close();
    struct Case {
        const char* languageFile;  // nullptr: the built-in texts
        const char* title;
    } cases[] = {{nullptr, "Velmora Chess"}, {KOV_BIN_DIR "/eng.lang", "Velmora Chess"}, {"notitle", "Velmora Chess"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languageFile ? c.languageFile : "built-in");
        CLanguageTable table;
        if (c.languageFile) {
            // "notitle" is a marker for the temporary file, whose path is known only at run time.
            // The std::string makes == compare the text and not the pointers.
            const std::string path = std::string(c.languageFile) == "notitle" ? noTitle.fileName().toStdString() : c.languageFile;
            ASSERT_TRUE(table.Load(path));
            SetLanguageTable(&table);
        }
        QWidget w;
        auto* edit = new QLineEdit(QStringLiteral("x"), &w);
        w.show();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Waits for the box before RefuseField opens it: with an empty handler the call shows a
        // message box and returns after it is closed, so the captured values can be checked
        // straight away.
        apptest::WhenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->done(QMessageBox::Ok);
        });
        EXPECT_FALSE(RefuseField(edit, QStringLiteral("no"), {}));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(text, "no");
        EXPECT_EQ(icon, QMessageBox::Warning);
        // A caption of its own stays.
        EXPECT_EQ(MessageCaption(QStringLiteral("Notice")), "Notice");
        // `table` dies at the end of each round, so it must be taken out of use first; the
        // built-in case passes through here harmlessly.
        SetLanguageTable(nullptr);
    }
}

}  // namespace
