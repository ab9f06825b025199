#include "message_pane.h"

#include "codepage.h"
#include "main_frame.h"
#include "resource_ids.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStringDecoder>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>

namespace {

const std::vector<PaneMenuItem>& MessagePaneMenu()
{
    static const std::vector<PaneMenuItem> items = {{ID_EDIT_COPY, "複製(&C)"}, {ID_PANE_CLEAR, "清空(&E)"}};
    return items;
}

QColor ColourOf(std::uint32_t colorref)
{
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

// A key press with Ctrl held, the press of Ctrl itself included.
bool CtrlKey(const QKeyEvent* e) { return (e->modifiers() & Qt::ControlModifier) || e->key() == Qt::Key_Control; }

} // namespace

std::string EngineTextUtf8(const std::string& bytes, int cp)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return bytes;
    return FromCodePage(bytes, cp == CP_BIG5 ? CP_BIG5 : CP_GBK).toStdString();
}

CMessagePane::CMessagePane(CMainFrame* frame, COutputModel& model, QWidget* parent)
    : QPlainTextEdit(parent), m_model(model)
{
    setObjectName(QStringLiteral("MessagePane%1").arg(IDC_ENGINE_PANE));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(kMaxPaneBlocks);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    if (frame) setFont(frame->PaneFont());
    // The engine's blue and the messages' red are read on white, whatever
    // the skin: the pane keeps its own ground and plain text colour.
    QPalette light = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        light.setColor(group, QPalette::Base, Qt::white);
        light.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(light);
    MapPaneCommand(ID_EDIT_COPY, [this] { OnPaneCopy(); });
    MapPaneCommand(ID_PANE_CLEAR, [this] { OnPaneClear(); });
    Listen(&model);
    ModelReset();
}

CMessagePane::~CMessagePane() { Listen(nullptr); }

void CMessagePane::AppendPaneText(const std::string& text, std::uint32_t colour)
{
    if (!text.empty()) {
        // The piece's own colour, never bold or underlined, whatever the
        // user's selection had; no undo record.
        QTextCursor c(document());
        QTextCharFormat format = textCursor().charFormat();
        format.setForeground(ColourOf(colour));
        format.setFontWeight(QFont::Normal);
        format.setFontUnderline(false);
        c.movePosition(QTextCursor::End);
        c.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), format);
    }
    ScrollPaneToEnd();
}

int CMessagePane::GetPaneLineHeight() const
{
    const QTextBlock first = document()->firstBlock();
    const QTextBlock second = first.next();
    if (!first.isValid() || !second.isValid()) return 0;
    // Without wrapping line 1 starts where line 0 ends. The document layout
    // lays the block out when it has to; the view's own geometry of a block
    // scrolled far out of sight can be empty.
    return static_cast<int>(document()->documentLayout()->blockBoundingRect(first).height());
}

int CMessagePane::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

void CMessagePane::ScrollPaneToEnd()
{
    const int lines = blockCount();
    if (lines < 4) return;
    const int height = GetPaneLineHeight();
    if (height <= 10) return;
    const int visible = viewport()->height() / height;
    const int first = FirstVisibleLine();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + lines - first - visible);
}

QString CMessagePane::SelectedPaneText() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void CMessagePane::OnPaneCopy()
{
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(SelectedPaneText());
}

void CMessagePane::OnPaneClear() { m_model.Clear(); }

void CMessagePane::RowsInserted(int first, int last)
{
    for (int r = first; r <= last && r < m_model.RowCount(); ++r) m_pending.push_back(m_model.Line(r));
    // Only the newest lines can stay in the widget anyway.
    if (m_pending.size() > static_cast<std::size_t>(kMaxPaneBlocks))
        m_pending.erase(m_pending.begin(), m_pending.end() - kMaxPaneBlocks);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, [this] { FlushPending(); }, Qt::QueuedConnection);
    }
}

void CMessagePane::ModelReset()
{
    m_pending.clear();
    clear();
    const int n = m_model.RowCount();
    if (n > 0) RowsInserted(std::max(0, n - kMaxPaneBlocks), n - 1);
}

void CMessagePane::FlushPending()
{
    m_flushQueued = false;
    if (m_pending.empty()) return;
    std::vector<OutputLine> pieces;
    pieces.swap(m_pending);
    QTextCursor c(document());
    c.beginEditBlock();
    QTextCharFormat format = textCursor().charFormat();
    format.setFontWeight(QFont::Normal);
    format.setFontUnderline(false);
    std::size_t i = 0;
    while (i < pieces.size()) {
        // One insert for each run of pieces of the same colour.
        std::string run = pieces[i].text;
        const std::uint32_t colour = pieces[i].colour;
        std::size_t j = i + 1;
        for (; j < pieces.size() && pieces[j].colour == colour; ++j) run += pieces[j].text;
        format.setForeground(ColourOf(colour));
        c.movePosition(QTextCursor::End);
        c.insertText(QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())), format);
        i = j;
    }
    c.endEditBlock();
    ScrollPaneToEnd();
}

bool CMessagePane::event(QEvent* e)
{
    if (HandleCommandEvent(e)) return true;
    if (e->type() == QEvent::ShortcutOverride && CtrlKey(static_cast<QKeyEvent*>(e))) {
        // Ctrl keys are the pane's own: no frame shortcut (Ctrl+C, Ctrl+N, ...).
        e->accept();
        return true;
    }
    return QPlainTextEdit::event(e);
}

void CMessagePane::keyPressEvent(QKeyEvent* e)
{
    if (CtrlKey(e)) {
        OnPaneCopy();
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CMessagePane::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        TrackPaneMenu(IDR_ENGINE_PANE_MENU, MessagePaneMenu(), this, e->globalPosition().toPoint());
    QPlainTextEdit::mousePressEvent(e);
}

void CMessagePane::contextMenuEvent(QContextMenuEvent* e)
{
    // The right button shows the pane's own menu (mousePressEvent); the
    // keyboard's menu key shows it at the caret.
    if (e->reason() == QContextMenuEvent::Keyboard)
        TrackPaneMenu(IDR_ENGINE_PANE_MENU, MessagePaneMenu(), this, viewport()->mapToGlobal(cursorRect().center()));
    e->accept();
}
