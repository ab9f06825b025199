/*
 * Replays a line of moves on a small board and lets the user step through it by selecting rows.
 * m_lineBoard keeps the whole line and m_shownBoard the position in view; selecting a row rebuilds
 * the second from the first. ShowThinkLine takes the line as text and ShowThinkGame as a game:
 * each empties the list through StartRows, fills m_lineBoard, adds the rows and selects one last.
 * That selection sets the position in view and, with tracking on, sends it to the engine. The
 * CMainFrame methods at the end make the window on first use and show it before they hand over a
 * line.
 */
#include "think_board.h"

#include "board_frame.h"
#include "board_view.h"
#include "clipboard_text.h"
#include "codepage.h"
#include "column_texts.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "notation.h"
#include "profile.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "window_place.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// A longer text is cut before it is searched, so a "moves " beyond the cut is not found and a move
// cut in half is dropped.
constexpr std::size_t kMaxLineText = 10239;

MoveCode HistoryMove(const CBoardState& b, int i) { return MakeMoveCode(b.history[i].src, b.history[i].dst); }

QString DialogCaption() { return DialogText(IDD_THINK_BOARD, 0, "思考小棋盤"); }

// The width a push button needs to show its text whole within the style's
// frame and margins (the style's own least width for buttons left out).
int ButtonWidthFor(const QPushButton& b)
{
    // A trial rectangle 200 wide shows how much the style keeps for frame and margins: if the
    // contents come out 188 wide, 12 are added, and a text 40 wide needs 52.
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    opt.rect = QRect(0, 0, 200, 40);
    const int contents = b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b).width();
    return b.fontMetrics().size(Qt::TextShowMnemonic, b.text()).width() + opt.rect.width() - contents;
}

} // namespace

void LoadFenMovesText(CBoardState& board, const std::string& whole)
{
    const std::string text = whole.size() > kMaxLineText ? whole.substr(0, kMaxLineText) : whole;
    const std::size_t fenAt = text.find("fen ");
    const std::size_t movesAt = text.find("moves ");
    if (fenAt != std::string::npos) {
        // The FEN runs to the end of the text, or to "moves " when that comes after it; the blanks
        // left at its end are trimmed below.
        std::size_t end = text.size();
        if (movesAt != std::string::npos && movesAt > fenAt) end = movesAt;
        std::string fen = text.substr(fenAt + 4, end - (fenAt + 4));
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        BoardFromFen(board, fen.c_str());
    }
    if (movesAt == std::string::npos) return;
    std::size_t p = movesAt + 6;
    while (p < text.size() && board.moveCount < kMaxGamePlies) {
        // The length is checked first, so that IccsToMove gets a pointer with at least four
        // characters behind it.
        if (text.size() - p < 4) return;
        const MoveCode move = IccsToMove(text.c_str() + p);
        if (move == 0 || !BoardMakeMove(board, move)) return;
        // In "h2e2 h9g7" the step of four lands on the blank, and the loop below moves on to the h
        // of the second move.
        p += 4;
        while (p < text.size() && text[p] == ' ') ++p;
    }
}

CThinkBoardDlg::CThinkBoardDlg(CMainFrame* frame)
    : QDialog(frame), m_frame(frame), m_lineBoard(std::make_unique<CBoardState>()),
      m_shownBoard(std::make_unique<CBoardState>())
{
    setObjectName(QStringLiteral("ThinkBoard%1").arg(IDD_THINK_BOARD));
    // The drawing base keeps this plain pointer for good. New positions must therefore be assigned
    // into *m_shownBoard; giving the unique_ptr another board would leave m_pBoard pointing at a
    // deleted one.
    m_pBoard = m_shownBoard.get();
    setModal(false);
}

CThinkBoardDlg::~CThinkBoardDlg() = default;

void CThinkBoardDlg::CreateThinkBoard()
{
    // StartRows calls this before every line, so a second call must change nothing: neither the
    // controls nor the window's place.
    if (m_moveList) return;
    setWindowTitle(DialogCaption());
    m_moveList = new QTableWidget(0, 2, this);
    m_moveList->setObjectName(QStringLiteral("ThinkList%1").arg(IDC_THINK_LIST));
    m_moveList->horizontalHeader()->hide();
    m_moveList->verticalHeader()->hide();
    m_moveList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_moveList->setShowGrid(true);
    m_moveList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_moveList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_moveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_moveList->setWordWrap(false);
    if (m_frame) m_moveList->setFont(m_frame->font());

    m_trackBox = new QCheckBox(DialogText(IDD_THINK_BOARD, IDC_THINK_TRACK, "跟踪"), this);
    m_trackBox->setObjectName(QStringLiteral("Check%1").arg(IDC_THINK_TRACK));
    m_copyButton = new QPushButton(DialogText(IDD_THINK_BOARD, IDC_THINK_COPY, "複製"), this);
    m_copyButton->setObjectName(QStringLiteral("Button%1").arg(IDC_THINK_COPY));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // this one and overwrite the clipboard.
    m_copyButton->setAutoDefault(false);
    m_copyButton->setDefault(false);
    LayOutControls();

    connect(m_moveList, &QTableWidget::itemSelectionChanged, this, [this] { ThinkBoardOnItemChanged(); });
    // clicked comes from the user only; a setChecked from code does not run the handler.
    connect(m_trackBox, &QCheckBox::clicked, this, [this] { ThinkBoardOnTrack(); });
    connect(m_copyButton, &QPushButton::clicked, this, [this] { ThinkBoardOnCopy(); });

    if (m_boardImage.isNull()) LoadBoardSkin(0);
    // Where it was last moved to, as long as that is on the screen now: a
    // place saved on a larger screen (or nonsense) is moved so that the
    // whole window with its frame is on the screen.
    move(SavedFramePosition(QPoint(GetProfileInt("SETTINGS", "sb_x", 0), GetProfileInt("SETTINGS", "sb_y", 0)), size()));
    KeepFrameOnScreen(*this);
}

void CThinkBoardDlg::LayOutControls()
{
    // A font or style change can arrive before CreateThinkBoard has made the controls.
    if (!m_moveList) return;
    // Dialog units x 1.5 in the default font: the small board at the top
    // left, the list (121 x 288) beside it, under the list the check box and
    // at its right edge the button. Each grows to what its text needs in
    // the font in use, and the window with them.
    const int listX = 294, listHeight = 288, rowY = 296, margin = 3;
    const QFontMetrics fm = fontMetrics();
    const int boxWidth = std::max(57, m_trackBox->sizeHint().width());
    const int boxHeight =
        std::max({15, fm.height(), m_trackBox->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, m_trackBox)});
    const int buttonWidth = std::max(58, ButtonWidthFor(*m_copyButton));
    const int buttonHeight = std::max(21, m_copyButton->fontMetrics().height() + 4);
    const int rowHeight = std::max(boxHeight, buttonHeight);

    // The numbers ("01") and the widest move of the notation in use, beside
    // the list's scroll bar.
    const int numberNeeds = CellWidthFor(*m_moveList, WidestDigits(m_moveList->fontMetrics(), 2));
    const int moveNeeds = CellWidthFor(*m_moveList, WidestMoveText(m_moveList->fontMetrics(), false));
    m_moveList->setColumnWidth(0, std::max(30, numberNeeds));
    m_moveList->setColumnWidth(1, std::max(80, moveNeeds));
    m_moveList->verticalHeader()->setDefaultSectionSize(m_moveList->fontMetrics().height() + 4);
    const int columnsWidth = numberNeeds + moveNeeds + 2 * m_moveList->frameWidth() +
                             m_moveList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_moveList);

    // At their least sizes the check box and button need 3 + 57 + 3 + 58 = 121, just the plain
    // list width. If the columns need no more, the window is 294 + 121 + 3 = 418 wide.
    const int listWidth = std::max({121, columnsWidth, margin + boxWidth + margin + buttonWidth});
    setFixedSize(listX + listWidth + margin, rowY + rowHeight + 1);
    m_moveList->setGeometry(listX, 0, listWidth, listHeight);
    // Check box and button share one row as high as the taller of them, and each is centred in it.
    m_trackBox->setGeometry(listX + margin, rowY + (rowHeight - boxHeight) / 2, boxWidth, boxHeight);
    m_copyButton->setGeometry(listX + listWidth - buttonWidth, rowY + (rowHeight - buttonHeight) / 2, buttonWidth,
                              buttonHeight);
}

void CThinkBoardDlg::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Every size in LayOutControls is measured from the font and the style, so either change calls
    // for a new layout.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) LayOutControls();
}

CBoardState CThinkBoardDlg::LineStart() const
{
    CBoardState start = *m_lineBoard;
    // Moves are taken back newest first. They are read from m_lineBoard, which stays whole, and
    // not from the copy that is being undone.
    for (int i = start.moveCount - 1; i >= 0; --i) BoardUndoMove(start, HistoryMove(*m_lineBoard, i));
    return start;
}

void CThinkBoardDlg::StartRows(const QString& title)
{
    CreateThinkBoard();
    setWindowTitle(title.isEmpty() ? DialogCaption() : title);
    // With the list's signals blocked, ThinkBoardOnItemChanged does not run while the old rows go
    // and m_lineBoard still holds the old line.
    const QSignalBlocker quiet(m_moveList);
    m_moveList->clearSelection();
    m_moveList->setRowCount(0);
    m_lastMoveMark = 0;
}

// Adds the row for the k-th move of the line, counted from 0; k = -1 gives the "----" row of the
// start position. That row has to be added first, so that row r stands for the position after r
// moves.
void CThinkBoardDlg::AddMoveRow(int k, MoveCode move, const std::string& notation)
{
    const QSignalBlocker quiet(m_moveList);
    const int row = m_moveList->rowCount();
    m_moveList->insertRow(row);
    QString number;
    // Only the first move of each pair is numbered: k = 0 gives "01", k = 1 nothing, k = 2 gives
    // "02".
    if (k >= 0 && k % 2 == 0) number = QString::asprintf("%02d", k / 2 + 1);
    auto* n = new QTableWidgetItem(number);
    n->setData(Qt::UserRole, static_cast<unsigned>(move));
    m_moveList->setItem(row, 0, n);
    m_moveList->setItem(row, 1, new QTableWidgetItem(k < 0 ? QStringLiteral("----") : QString::fromStdString(NotationUtf8(notation))));
}

void CThinkBoardDlg::ShowThinkLine(const QString& title, const std::string& text, std::uint32_t keyLo, std::uint32_t keyHi)
{
    StartRows(title);
    // No text means no line: the list stays empty, without even a start row, and both boards keep
    // what they held.
    if (text.empty()) {
        update();
        return;
    }
    // "<FEN> moves <moves>": the blank before "moves" and the one after it
    // are dropped; "moves" at the start is part of the FEN.
    std::string fen = text, moves;
    const std::size_t p = text.find("moves");
    // In "F moves H2-E2" p is 2, so the FEN is "F" and the moves start at 8. A text that ends
    // right after "moves" would put that start past its end, where substr throws, hence the size
    // check.
    if (p != std::string::npos && p >= 1) {
        fen = text.substr(0, p - 1);
        moves = p + 6 <= text.size() ? text.substr(p + 6) : std::string();
    }
    std::string iccs;
    // 936 and 950 are the code pages of simplified (GBK) and traditional (Big5) Chinese. Moves
    // worded in them depend on the position, so the FEN goes along; coordinates only need "H2-E2"
    // turned into "h2e2".
    if (NotationCodePage() == 936 || NotationCodePage() == 950) {
        iccs = ChineseMovesToIccs(fen.c_str(), moves.c_str());
    } else {
        // Coordinates such as "H2-E2 H9-G7".
        for (char c : moves)
            if (c != '-') iccs += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!iccs.empty() && std::isspace(static_cast<unsigned char>(iccs.back()))) iccs.pop_back();
    }
    *m_lineBoard = CBoardState{};
    // Reading stops at the first move that cannot be made. The rows below are built from the moves
    // m_lineBoard recorded, so the list ends there too.
    LoadFenMovesText(*m_lineBoard, "fen " + fen + " moves " + iccs);

    AddMoveRow(-1, 0, {});
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, fen.c_str());
    const int count = std::min(m_lineBoard->moveCount, kMaxRows);
    std::vector<MoveCode> line;
    for (int i = 0; i < count; ++i) line.push_back(HistoryMove(*m_lineBoard, i));
    std::vector<std::string> texts;
    // The wording is made in one call from the line's start position, as m_lineBoard already
    // stands at the end. Fewer texts than moves may come back, so the loop below stops at the
    // shorter of the two.
    MoveListToText(*start, line.data(), count, &texts);
    for (std::size_t k = 0; k < texts.size() && k < line.size(); ++k) AddMoveRow(static_cast<int>(k), line[k], texts[k]);
    *m_shownBoard = *m_lineBoard;
    // This comes after the rows and both boards are filled, because the selection it makes replays
    // m_lineBoard into m_shownBoard.
    SelectInitialRow(keyLo, keyHi);
    m_moveList->viewport()->update();
    update();
}

void CThinkBoardDlg::ShowThinkGame(const QString& title, const CBoardState& game, std::uint32_t keyLo, std::uint32_t keyHi)
{
    StartRows(title);
    *m_lineBoard = game;
    *m_shownBoard = LineStart();
    AddMoveRow(-1, 0, {});
    for (int k = 0; k < game.moveCount; ++k) {
        const MoveCode move = HistoryMove(game, k);
        // A move is worded against the position it is played from, so this comes before
        // BoardMakeMove. Moves past kMaxRows get no row but are still made, which leaves
        // m_shownBoard at the end of the game.
        if (k < kMaxRows) AddMoveRow(k, move, MoveListToText(*m_shownBoard, &move, 1));
        BoardMakeMove(*m_shownBoard, move);
    }
    SelectInitialRow(keyLo, keyHi);
    m_moveList->viewport()->update();
    update();
}

void CThinkBoardDlg::SelectInitialRow(std::uint32_t keyLo, std::uint32_t keyHi)
{
    // Two zero halves mean that no particular position is asked for. If a key is given but not
    // found, no row is selected and m_shownBoard stays at the end of the line, where the callers
    // put it.
    if (keyLo != 0 || keyHi != 0) {
        LocateThinkPosition(keyLo, keyHi);
        return;
    }
    // LocateMode picks the end of the line (any value but 0, and the default) or its start (0).
    const int row = GetProfileInt("SETTINGS", "LocateMode", 1) != 0 ? m_moveList->rowCount() - 1 : 0;
    m_moveList->selectRow(row);
}

bool CThinkBoardDlg::LocateThinkPosition(std::uint32_t keyLo, std::uint32_t keyHi)
{
    // Joins the halves again: keyHi = 1 and keyLo = 2 give 0x100000002.
    const std::uint64_t key = static_cast<std::uint64_t>(keyHi) << 32 | keyLo;
    CBoardState scratch = LineStart();
    int row = -1;
    if (scratch.key == key) {
        row = 0;
        m_lastMoveMark = 0;
    } else {
        for (int i = 0; i < m_lineBoard->moveCount; ++i) {
            const MoveCode move = HistoryMove(*m_lineBoard, i);
            BoardMakeMove(scratch, move);
            // Set for each move tried. If none matches, the mark stays on the line's last move,
            // which fits the end position that ShowThinkLine and ShowThinkGame have put on the
            // board.
            m_lastMoveMark = move;
            if (scratch.key == key) {
                row = i + 1;
                break;
            }
        }
    }
    // A match can lie beyond the list: with 1024 moves listed the last row is 1024, and a position
    // after move 1025 has none.
    if (row < 0 || row >= m_moveList->rowCount()) return false;
    // A changed selection runs ThinkBoardOnItemChanged, which puts the position on the board.
    m_moveList->selectRow(row);
    m_moveList->setFocus();
    m_moveList->scrollToItem(m_moveList->item(row, 0));
    return true;
}

int CThinkBoardDlg::SelectedRow() const
{
    if (!m_moveList) return -1;
    const QList<QTableWidgetItem*> items = m_moveList->selectedItems();
    int first = -1;
    // A selected row yields an item for each of its cells, so the smallest row number is taken.
    for (const QTableWidgetItem* i : items)
        if (first < 0 || i->row() < first) first = i->row();
    return first;
}

void CThinkBoardDlg::ThinkBoardOnItemChanged()
{
    const int r = SelectedRow();
    if (r < 0) return;
    *m_shownBoard = LineStart();
    // Row r stands for r moves from the start: row 0 makes none and marks none, row 3 makes three
    // and marks the third. Starting over from LineStart makes the result independent of the row
    // selected before.
    const int n = std::min(r, m_lineBoard->moveCount);
    m_lastMoveMark = 0;
    for (int i = 0; i < n; ++i) {
        m_lastMoveMark = HistoryMove(*m_lineBoard, i);
        BoardMakeMove(*m_shownBoard, m_lastMoveMark);
    }
    SendTrackedPosition();
    update();
}

void CThinkBoardDlg::SendTrackedPosition()
{
    // A position shown while the engine thinks is skipped, not kept for later; the next selection
    // sends its own.
    if (!m_bTrack || !m_frame || m_frame->IsEngineThinking()) return;
    // The evaluation leaves the engine's idea of the game as it was.
    const CBoardState kept = m_frame->m_engine.m_engineBoard;
    // The position has to go before "score", which names none itself.
    m_frame->m_engine.SendEngineCommandLine("fen " + BoardToFen(*m_shownBoard));
    m_frame->m_engine.SendEngineCommandLine("score");
    m_frame->m_engine.m_engineBoard = kept;
}

void CThinkBoardDlg::ThinkBoardOnTrack()
{
    m_bTrack = m_trackBox && m_trackBox->isChecked();
    if (m_bTrack) SendTrackedPosition();
}

void CThinkBoardDlg::ThinkBoardOnCopy() { SetClipboardBytes(BoardToFen(*m_shownBoard), CP_GBK); }

void CThinkBoardDlg::ThinkBoardOnMove()
{
    // The move() in CreateThinkBoard happens while the window is hidden. Without this check it
    // could replace the saved place with the corrected one.
    if (!isVisible()) return;
    WriteProfileInt("SETTINGS", "sb_x", pos().x());
    WriteProfileInt("SETTINGS", "sb_y", pos().y());
}

void CThinkBoardDlg::DrawSmallBoard(QPainter& dc) { PaintBoard(dc, rect(), palette().color(QPalette::Button)); }

void CThinkBoardDlg::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawSmallBoard(dc);
}

void CThinkBoardDlg::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    ThinkBoardOnMove();
}

// ---------------------------------------------------------------- the frame's side

namespace {

CThinkBoardDlg* ReadyThinkBoard(CMainFrame& frame)
{
    if (!frame.m_thinkBoard) {
        frame.m_thinkBoard = new CThinkBoardDlg(&frame);
        frame.m_thinkBoard->CreateThinkBoard();
        // The board turns with the main board while it is on screen.
        CThinkBoardDlg* board = frame.m_thinkBoard;
        // A hidden board ignores the turn; ReadyThinkBoard takes over the main board's direction
        // when it shows the window again.
        BoardPlugs().flipThinkBoard = [board](bool flipped) {
            if (!board->isVisible()) return;
            board->m_flipped = flipped;
            board->update();
        };
    }
    CThinkBoardDlg* board = frame.m_thinkBoard;
    board->show();
    board->raise();
    if (frame.m_pBoardView) board->m_flipped = frame.m_pBoardView->m_flipped;
    return board;
}

} // namespace

void CMainFrame::ShowThinkBoard(const QString& title, const std::string& text, std::uint32_t keyLo, std::uint32_t keyHi)
{
    ReadyThinkBoard(*this)->ShowThinkLine(title, text, keyLo, keyHi);
}

void CMainFrame::ShowSmallBoard(const QString& title, const CBoardState* game, std::uint32_t keyLo, std::uint32_t keyHi)
{
    if (!game) return;
    ReadyThinkBoard(*this)->ShowThinkGame(title, *game, keyLo, keyHi);
}

void CMainFrame::OnThinkBoard()
{
    // A line already on display is left alone; otherwise the current position would replace it.
    if (m_thinkBoard && m_thinkBoard->isVisible()) return;
    ShowThinkBoard(QString(), BoardToFen(m_game), 0, 0);
}

void CMainFrame::OnSmallBoard()
{
    // Splits the 64-bit key into the halves that LocateThinkPosition joins again. If the current
    // position occurred earlier in the game, the earlier row is selected.
    ShowSmallBoard(ResString(IDS_MOVE_INFO), &m_game, static_cast<std::uint32_t>(m_game.key),
                   static_cast<std::uint32_t>(m_game.key >> 32));
}
