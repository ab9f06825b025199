// The engine-output pane: colours and formats of the pieces, scrolling,
// copying with Ctrl keys that never reach the frame, its menu, the text it is
// given, and the batching that keeps a flooding engine from stalling it.
#include "pane_test_support.h"

#include "codepage.h"
#include "message_pane.h"
#include "resource_ids.h"

#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

using panetest::FrameTest;

// Each row gives the raw bytes of the engine, a code page and the UTF-8 expected from them. Text
// that is already valid UTF-8 must come through unchanged, line end included, even when a code
// page is given. A code page of 0 still has to decode the GBK bytes, with the same result as 936.
TEST(EngineText, ValidUtf8StaysElseTheLanguagesCodePage)
{
    // 0xC5 opens a two-byte UTF-8 sequence, but 0xDA is no continuation byte, so the text fails as
    // UTF-8 and the code page decides.
    const std::string gbk = "\xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5";  // 炮二平五
    // The same four characters for code page 950. 0xAC cannot begin a UTF-8 sequence, so this text
    // too goes to the code page.
    const std::string big5 = "\xAC\xB6\xA4\x47\xA5\xAD\xA4\xAD";
    struct Case {
        std::string in;
        int cp;
        std::string out;
    } cases[] = {
        {"info string hello\r\n", 936, "info string hello\r\n"},
        {"炮二平五", 936, "炮二平五"},
        {gbk, 936, "炮二平五"},
        {gbk, 0, "炮二平五"},
        {big5, 950, "炮二平五"},
        {"", 936, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineTextUtf8(c.in, c.cp), c.out) << c.in;
}

class MessagePaneTest : public FrameTest {
protected:
    // The text widget itself. m_frame->Pane(ID_PANE_ENGINE) is a different object, the one that
    // Show brings to the front.
    CMessagePane* Pane() const { return m_frame->m_enginePane; }

    void Show()
    {
        // The size is kept small so that a few dozen lines overflow the view, which the scrolling
        // test depends on.
        m_frame->Pane(ID_PANE_ENGINE)->show();
        m_frame->Pane(ID_PANE_ENGINE)->raise();
        Pane()->resize(300, 120);
        Pump(10);
    }

    // The format of the character at position pos of the pane's text.
    QTextCharFormat FormatAt(int pos) const
    {
        QTextCursor c(Pane()->document());
        c.setPosition(pos);
        // charFormat describes the character before the cursor. Stepping over the character at pos
        // puts the cursor at pos + 1, so the format read is that of pos and not of its left
        // neighbour.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
};

TEST_F(MessagePaneTest, EachPieceInItsColourNeverBoldOrUnderlined)
{
    ASSERT_TRUE(Start());
    Show();
    // The positions checked below count from an empty text, so whatever the start has already
    // written must go first.
    m_frame->m_engineOutput.Clear();
    // The user's selection has a bold, underlined format.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontUnderline(true);
    // Text inserted with the widget's current format would come out bold and underlined, so each
    // piece has to bring a complete format of its own.
    Pane()->setCurrentCharFormat(bold);
    m_frame->m_engineOutput.Append("engine line\r\n", kEngineTextColour);
    m_frame->ShowEngineMessage(QString::fromUtf8("開啟後台思考."));
    m_frame->m_engineOutput.Append("more\r\n", kEngineTextColour);
    Pump(10);
    EXPECT_EQ(Pane()->toPlainText(), QString::fromUtf8("engine line\n開啟後台思考.more\n")) << "no line end after a message";
    // "engine line" and its line end fill positions 0 to 11, the seven characters of the message
    // 12 to 18, and "more" begins at 19. Each position is thus the first character of its piece.
    const struct {
        int pos;
        QColor colour;
    } checks[] = {{0, QColor(0, 0, 255)}, {12, QColor(255, 0, 0)}, {19, QColor(0, 0, 255)}};
    for (const auto& c : checks) {
        const QTextCharFormat f = FormatAt(c.pos);
        EXPECT_EQ(f.foreground().color(), c.colour) << c.pos;
        EXPECT_EQ(f.fontWeight(), QFont::Normal) << c.pos;
        EXPECT_FALSE(f.fontUnderline()) << c.pos;
    }
}

TEST_F(MessagePaneTest, TheLastLineStaysInViewFromTheFourthLineOn)
{
    ASSERT_TRUE(Start());
    Show();
    QFont big = Pane()->font();
    // Sixteen pixels give lines higher than the 10 below which the pane does not scroll.
    big.setPixelSize(16);
    Pane()->setFont(big);
    m_frame->m_engineOutput.Clear();
    QScrollBar* bar = Pane()->verticalScrollBar();
    for (int i = 0; i < 2; ++i) Pane()->AppendPaneText("line " + std::to_string(i) + "\r\n", kEngineTextColour);
    // Two finished lines make three blocks, as the last line end opens an empty one. No events are
    // pumped in between, so AppendPaneText must have laid out its text at once.
    EXPECT_EQ(Pane()->blockCount(), 3);
    EXPECT_EQ(bar->value(), 0);
    ASSERT_GT(Pane()->GetPaneLineHeight(), 10);
    for (int i = 2; i < 40; ++i) {
        Pane()->AppendPaneText("line " + std::to_string(i) + "\r\n", kEngineTextColour);
        ASSERT_GT(Pane()->GetPaneLineHeight(), 10) << "the height of a line scrolled out of view, " << i;
        // Whole lines that fit the view: a viewport 110 high with lines of 20 gives 5. With 12
        // blocks the first visible line must then be at least 7.
        const int visible = Pane()->viewport()->height() / Pane()->GetPaneLineHeight();
        EXPECT_GE(Pane()->FirstVisibleLine() + visible, Pane()->blockCount()) << i;
    }
    EXPECT_GT(bar->value(), 0);

    // Lines 10 pixels high or less are never scrolled.
    Pane()->clear();
    QFont small = Pane()->font();
    small.setPixelSize(7);
    Pane()->setFont(small);
    for (int i = 0; i < 40; ++i) Pane()->AppendPaneText("x\r\n", kEngineTextColour);
    // Without this check a font that came out larger would make the next expectation fail for an
    // unrelated reason.
    ASSERT_LE(Pane()->GetPaneLineHeight(), 10);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(MessagePaneTest, CtrlKeysCopyAndNeverReachTheFrame)
{
    ASSERT_TRUE(Start());
    Show();
    m_frame->m_engineOutput.Clear();
    m_frame->m_engineOutput.Append("first line\r\nsecond line\r\n", kEngineTextColour);
    Pump(10);
    // Shortcuts of a window depend on it being active. Without activation and focus the spies
    // below could stay at 0 even if the pane let the keys through.
    QApplication::setActiveWindow(m_frame);
    Pane()->setFocus();
    QTextCursor c(Pane()->document());
    // "first " takes positions 0 to 5, and the eleven characters of "line", the break and "second"
    // end before 17.
    c.setPosition(6);
    c.setPosition(17, QTextCursor::KeepAnchor);  // "line\nsecond"
    Pane()->setTextCursor(c);
    int* copyPosition = Spy(ID_EDIT_COPY);
    int* newGame = Spy(ID_FILE_NEW);
    int* autoConnect = Spy(ID_LINK_AUTO_CONNECT);
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(Pane(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line\nsecond") << "paragraph breaks as line ends";
    // The clipboard is overwritten again so that the second copy cannot be mistaken for the first.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(Pane(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line\nsecond") << "any key with Ctrl copies";
    QTest::keyClick(Pane(), Qt::Key_A, Qt::ControlModifier);
    // The selection keeps Qt's paragraph separator; the line end seen in the clipboard is made
    // while copying.
    EXPECT_EQ(Pane()->textCursor().selectedText(), QStringLiteral("line") + QChar::ParagraphSeparator + "second")
        << "Ctrl+A copies, it does not select all";
    // Commands may be posted and not run at once, so the counters are read after the events have
    // been handled.
    Pump(10);
    EXPECT_EQ(*copyPosition + *newGame + *autoConnect, 0) << "no frame command ran";
    EXPECT_TRUE(m_frame->Pane(ID_PANE_ENGINE)->isVisible());
    // Nothing selected: an empty text.
    Pane()->setTextCursor(QTextCursor(Pane()->document()));
    // The clipboard still holds the text of the last copy, so an empty result shows that it is
    // overwritten and not left alone.
    Pane()->OnPaneCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST_F(MessagePaneTest, TheRightButtonShowsCopyAndClear)
{
    ASSERT_TRUE(Start());
    Show();
    m_frame->m_engineOutput.Append("text\r\n", kEngineTextColour);
    Pump(10);
    QStringList texts;
    // Set before the click, because a menu that runs its own event loop would keep mouseClick from
    // returning. The handler then works inside that loop.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            // Only marks the entry; the Return key sent after the loop triggers it.
            if (a->data().toInt() == ID_PANE_CLEAR) menu->setActiveAction(a);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    // Closes a popup that is still open after three seconds, so that a failed choice does not hang
    // the test.
    QTimer::singleShot(3000, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    QTest::mouseClick(Pane()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    Pump(10);
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("複製(&C)"), QString::fromUtf8("清空(&E)")}));
    // Clearing must empty both the model and the widget, otherwise old lines could return or
    // linger.
    EXPECT_EQ(m_frame->m_engineOutput.Count(), 0);
    EXPECT_TRUE(Pane()->toPlainText().isEmpty());
}

TEST_F(MessagePaneTest, AFloodReachesTheWidgetOncePerPassAndStaysBounded)
{
    ASSERT_TRUE(Start());
    Show();
    m_frame->m_engineOutput.Clear();
    Pump(5);
    // No event is processed during the loop, so the pieces can only queue up in the pane.
    for (int i = 0; i < 500; ++i) m_frame->m_engineOutput.Append("info string " + std::to_string(i) + "\r\n", kEngineTextColour);
    EXPECT_EQ(Pane()->PendingPieces(), 500) << "nothing is laid out yet";
    EXPECT_EQ(Pane()->blockCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Pane()->PendingPieces(), 0);
    // 500 lines plus the empty block after the last line end.
    EXPECT_EQ(Pane()->blockCount(), 501);
    // Alternating colours give neighbouring pieces different formats. The queue has to stay within
    // its limit before the widget gets a chance to draw anything.
    for (int i = 0; i < 3 * COutputModel::kMaxLines; ++i) m_frame->m_engineOutput.Append(std::to_string(i) + "\r\n", i % 2 ? kEngineTextColour : kMessageColour);
    EXPECT_LE(Pane()->PendingPieces(), CMessagePane::kMaxPaneBlocks);
    QCoreApplication::processEvents();
    EXPECT_LE(Pane()->blockCount(), CMessagePane::kMaxPaneBlocks);
    // What is dropped to keep the limit must be the oldest text; the newest line has to survive.
    EXPECT_TRUE(Pane()->toPlainText().endsWith(QString::number(3 * COutputModel::kMaxLines - 1) + "\n"));
}

TEST_F(MessagePaneTest, TheEnginesOwnTextIsShownInBlue)
{
    // The script makes the engine answer isready as usual and add a line of its own.
    ASSERT_TRUE(Start("isready => default | say hello from the engine"));
    Show();
    m_frame->SetPosition(StartFen);
    ASSERT_TRUE(WaitFor([&] { return Pane()->toPlainText().contains("hello from the engine"); }));
    // An index in the plain text is also a document position, since every block break counts as
    // one character in both.
    const int at = static_cast<int>(Pane()->toPlainText().indexOf("hello"));
    EXPECT_EQ(FormatAt(at).foreground().color(), QColor(0, 0, 255));
}

} // namespace
