// The book-move dialog: its defaults, the exchange of its fields and the
// refusals that keep it open (non-numbers, counts that overflow the book's
// fields), and the record it builds.
#include "app_test_support.h"
#include "book_move_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using apptest::EnsureApp;

// Holds a dialog whose messages are collected in a vector, so a test can count and compare them.
// The handler captures this, so a Harness must stay at the address where it was built.
struct Harness {
    CBookMoveDlg dlg;
    std::vector<QString> messages;
    Harness()
    {
        dlg.SetMessageHandler([this](const QString& m) { messages.push_back(m); });
    }
    // The arguments follow the exchange order of the fields, with losses before draws.
    void Fill(const char* wins, const char* losses, const char* draws, const char* score)
    {
        dlg.Edit(IDC_BOOK_WINS)->setText(QString::fromUtf8(wins));
        dlg.Edit(IDC_BOOK_LOSSES)->setText(QString::fromUtf8(losses));
        dlg.Edit(IDC_BOOK_DRAWS)->setText(QString::fromUtf8(draws));
        dlg.Edit(IDC_BOOK_SCORE)->setText(QString::fromUtf8(score));
    }
};

} // namespace

// Members are set before OnInitDialog(), which carries them into the controls. The first dialog
// shows the defaults; the second shows that a preset m_caption replaces the template's title and
// that a score may be negative.
TEST(BookMoveDlg, OpensWithItsMembersAndTheTemplateCaption)
{
    EnsureApp();
    Harness h;
    h.dlg.m_moveText = QStringLiteral("炮二平五");
    h.dlg.OnInitDialog();
    EXPECT_EQ(h.dlg.windowTitle(), QStringLiteral("編輯開局棋步"));
    EXPECT_EQ(h.dlg.MoveLabel()->text(), QStringLiteral("炮二平五"));
    for (int id : {IDC_BOOK_WINS, IDC_BOOK_LOSSES, IDC_BOOK_DRAWS, IDC_BOOK_SCORE})
        EXPECT_EQ(h.dlg.Edit(id)->text(), QStringLiteral("0")) << id;
    EXPECT_TRUE(h.dlg.EnabledBox()->isChecked());

    Harness other;
    other.dlg.m_caption = QStringLiteral("添加開局棋步");
    other.dlg.m_wins = 1;
    other.dlg.m_score = -3;
    other.dlg.m_enabled = false;
    other.dlg.OnInitDialog();
    EXPECT_EQ(other.dlg.windowTitle(), QStringLiteral("添加開局棋步"));
    EXPECT_EQ(other.dlg.Edit(IDC_BOOK_WINS)->text(), QStringLiteral("1"));
    EXPECT_EQ(other.dlg.Edit(IDC_BOOK_SCORE)->text(), QStringLiteral("-3"));
    EXPECT_FALSE(other.dlg.EnabledBox()->isChecked());
}

TEST(BookMoveDlg, OkAcceptsNumbersAndBuildsTheRecord)
{
    EnsureApp();
    Harness h;
    h.dlg.OnInitDialog();
    // The blanks round "3" and "1" are deliberate: they must be accepted and ignored.
    h.Fill(" 3", "1 ", "2", "-15");
    h.dlg.EnabledBox()->setChecked(false);
    h.dlg.accept();
    EXPECT_EQ(h.dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(h.messages.empty());
    // The 64-bit key is split into halves: keyLo takes the lower 32 bits, 0x55667788, and keyHi
    // the upper, 0x11223344. The unticked box becomes kBookMoveDisabled in flags; the second
    // dialog below keeps its tick and gets 0.
    const BookRecord r = h.dlg.Record(0x1122334455667788ULL, 0x3A37);
    EXPECT_EQ(r.keyLo, 0x55667788u);
    EXPECT_EQ(r.keyHi, 0x11223344u);
    EXPECT_EQ(r.move, 0x3A37);
    EXPECT_EQ(r.games, 6u) << "games = wins + draws + losses";
    EXPECT_EQ(r.wins, 3);
    EXPECT_EQ(r.losses, 1);
    EXPECT_EQ(r.score, -15);
    EXPECT_EQ(r.flags, kBookMoveDisabled);

    Harness big;
    big.dlg.OnInitDialog();
    // 2147483647 + 2147483647 + 1 = 4294967295, the largest unsigned 32-bit number, so games is
    // just able to hold the sum.
    big.Fill("2147483647", "2147483647", "1", "2147483647");
    big.dlg.accept();
    EXPECT_EQ(big.dlg.result(), QDialog::Accepted) << "the largest counts whose sum fits";
    EXPECT_EQ(big.dlg.Record(0, 1).games, 4294967295u);
    EXPECT_EQ(big.dlg.Record(0, 1).flags, 0);
}

// Each row is typed into a fresh dialog and must give one message and put the focus in the refused
// field. The range in a message depends on what the earlier counts leave: after two counts of
// 2147483647, 4294967295 - 4294967294 = 1 remains, so 2 draws are refused with a range of 0 to 1.
// A number with too many digits gets the same message as text.
TEST(BookMoveDlg, BadFieldsKeepTheDialogOpenWithTheirMessage)
{
    EnsureApp();
    const QString positive = QStringLiteral("「請填入一個正整數。」");
    const QString integer = QStringLiteral("請鍵入一個整數。");
    struct Case {
        const char* wins;
        const char* losses;
        const char* draws;
        const char* score;
        int field;           // the field that gets the focus
        QString message;
    } cases[] = {
        {"abc", "0", "0", "0", IDC_BOOK_WINS, positive},
        {"", "0", "0", "0", IDC_BOOK_WINS, positive},
        {"0", "-1", "0", "0", IDC_BOOK_LOSSES, positive},
        {"0", "0", "1.5", "0", IDC_BOOK_DRAWS, positive},
        {"0", "0", "0", "x", IDC_BOOK_SCORE, integer},
        {"0", "0", "0", "--2", IDC_BOOK_SCORE, integer},
        // Counts are stored as signed 32-bit numbers, their sum as unsigned.
        {"2147483648", "0", "0", "0", IDC_BOOK_WINS, QStringLiteral("「請填入一個在0和2147483647之間的整數。」")},
        {"4294967295", "0", "0", "0", IDC_BOOK_WINS, QStringLiteral("「請填入一個在0和2147483647之間的整數。」")},
        {"99999999999999999999999", "0", "0", "0", IDC_BOOK_WINS, positive},
        {"2147483647", "2147483647", "2", "0", IDC_BOOK_DRAWS, QStringLiteral("「請填入一個在0和1之間的整數。」")},
        {"0", "0", "0", "2147483648", IDC_BOOK_SCORE, integer},
        // The first refused field in exchange order (wins, losses, draws, score) is reported.
        {"1", "x", "y", "z", IDC_BOOK_LOSSES, positive},
    };
    for (const Case& c : cases) {
        Harness h;
        // No row uses 7 for wins, so the check at the end would notice any typed value written
        // back, also in rows where wins itself is valid and a later field is refused.
        h.dlg.m_wins = 7;
        // The dialog has to be shown first, or the isVisible() check after accept() would prove
        // nothing.
        h.dlg.show();
        h.Fill(c.wins, c.losses, c.draws, c.score);
        h.dlg.accept();
        const std::string what = std::string(c.wins) + "/" + c.losses + "/" + c.draws + "/" + c.score;
        EXPECT_TRUE(h.dlg.isVisible()) << what << ": the dialog stays open";
        // This is an ASSERT because the next check reads messages[0], which must exist.
        ASSERT_EQ(h.messages.size(), 1u) << what;
        EXPECT_EQ(h.messages[0], c.message) << what;
        EXPECT_EQ(h.dlg.focusWidget(), h.dlg.Edit(c.field)) << what;
        EXPECT_EQ(h.dlg.m_wins, 7u) << what << ": the members keep their values";
        h.dlg.hide();
    }
}

TEST(BookMoveDlg, CancelKeepsTheMembers)
{
    EnsureApp();
    Harness h;
    h.dlg.m_draws = 4;
    // exec() blocks in its own event loop, so the typing and the reject() are queued beforehand
    // and run once that loop has started. The 9 typed there must not reach m_draws, which stays 4.
    QTimer::singleShot(0, &h.dlg, [&] {
        h.dlg.Edit(IDC_BOOK_DRAWS)->setText(QStringLiteral("9"));
        h.dlg.reject();
    });
    EXPECT_EQ(h.dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(h.dlg.m_draws, 4u);
}
