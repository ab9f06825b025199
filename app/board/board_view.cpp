/*
 * Turns clicks on the board into moves and keeps the clocks and progress bars placed under the
 * picture. A mouse press becomes a square; the first click selects a piece, and the second looks
 * the pair up in the host's move list and passes it on only if it is found there. m_selectedSquare
 * carries the state between clicks, with 0 for none. A skin has to be loaded before clicks count
 * or the clocks get their places, since both depend on its sizes. The free functions at the end
 * connect menu commands and stored settings to the view.
 */
#include "board_view.h"

#include "board_progress.h"

#include <QMouseEvent>
#include <QPainter>

const std::vector<BoardMenuItem>& BoardMenuItems()
{
    static const std::vector<BoardMenuItem> items = {
        {32796, "設置(&S)..."},
        {0, nullptr},
        {32789, "電腦紅方(&R)"},
        {32790, "電腦黑方(&B)"},
        {32792, "立即出招(&I)"},
        {0, nullptr},
        {32794, "後台思考(&P)"},
        {32795, "使用開局庫"},
        {0, nullptr},
        {57634, "複製局面"},
        {32780, "複製走法"},
        {57637, "粘貼"},
        {32835, "編輯"},
        {0, nullptr},
        {32788, "翻轉棋盤"},
        {32878, "小棋盤查看"},
    };
    return items;
}

int FindTreeMove(const IBoardViewHost& host, MoveCode move)
{
    const int n = host.TreeMoveCount();
    for (int i = 0; i < n; ++i)
        if (host.TreeMoveAt(i) == move) return i;
    return -1;
}

namespace {

QRect ToQRect(const BoardRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

} // namespace

CBoardView::CBoardView(QWidget* parent, IBoardViewHost* host) : QWidget(parent), m_host(host)
{
    // The picture covers the whole client area: no erasing before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("BoardView"));
    OnInitialUpdate();
}

CBoardView::~CBoardView() = default;

void CBoardView::OnInitialUpdate()
{
    // The null checks keep a second call from creating another set of clocks and bars; the overlay
    // image is loaded again each time.
    if (!m_redClock) {
        m_redClock = new CAutoClock(this);
        m_blackClock = new CAutoClock(this);
        m_redClock->setObjectName(QStringLiteral("RedClock"));
        m_blackClock->setObjectName(QStringLiteral("BlackClock"));
        m_redClock->setWindowTitle(QStringLiteral("RedClock"));
        m_blackClock->setWindowTitle(QStringLiteral("BlackClock"));
        for (CAutoClock* c : {m_redClock, m_blackClock}) {
            // A one-pixel placeholder; LayoutClocks gives the real rectangle once a board image is
            // loaded.
            c->setGeometry(0, 0, 1, 1);
            c->SetListener(this);
            c->show();
        }
    }
    if (!m_redProgress) {
        // The view is the parent, so Qt deletes the bars together with it.
        m_redProgress = new CThinkProgressBar(QColor(255, 0, 0), QRect(0, 0, 1, 1), this, 0);
        m_blackProgress = new CThinkProgressBar(QColor(0, 0, 0), QRect(0, 0, 1, 1), this, 1);
    }
    m_overlayImage = LoadBoardImage(BoardResourceBitmapPath(162));
    // Keyed on its pixel (1, 1), once.
    if (m_overlayImage.width() >= 2 && m_overlayImage.height() >= 2)
        m_overlayKeyed = ColourKeyed(m_overlayImage, m_overlayImage.pixel(1, 1));
}

void CBoardView::RedrawBoard()
{
    // Counts requests, not paints: Qt may merge several update() calls into one paint event.
    ++m_redrawCount;
    update();
}

void CBoardView::SetBoardFlipped(bool flipped)
{
    m_flipped = flipped;
    RedrawBoard();
}

void CBoardView::SetBoardBackground(int index)
{
    // Index 0 is the file bg1.png, index 3 is bg4.png.
    const QImage tile = LoadBoardImage(BoardImageFolder() + QStringLiteral("png/bg/bg%1.png").arg(index + 1));
    // When the picture cannot be loaded, the previous background stays.
    if (!tile.isNull()) m_backgroundImage = tile;
    RedrawBoard();
}

void CBoardView::LayoutClocks()
{
    if (m_boardImage.isNull()) return;
    const BoardViewLayout l = BoardViewLayoutFor(m_boardWidth, m_boardHeight);
    if (m_redClock) m_redClock->setGeometry(ToQRect(l.redClock));
    if (m_blackClock) m_blackClock->setGeometry(ToQRect(l.blackClock));
    if (m_redProgress) m_redProgress->setGeometry(ToQRect(l.redBar));
    if (m_blackProgress) m_blackProgress->setGeometry(ToQRect(l.blackBar));
}

void CBoardView::SetBoardPieceSize(int size)
{
    LoadBoardSkin(size);
    // Must follow LoadBoardSkin, because the places are computed from the new board width and
    // height.
    LayoutClocks();
    m_arrowWidth = size == 2 ? 7 : size == 1 ? 6 : 5;
    // sizeHint depends on the board size, so the surrounding layout has to ask for it again.
    updateGeometry();
    RedrawBoard();
}

QSize CBoardView::sizeHint() const
{
    if (m_boardImage.isNull()) return QSize(292, 358);
    // The extra 40 pixels hold the clocks and bars below the picture.
    return QSize(m_boardWidth, m_boardHeight + 40);
}

void CBoardView::SelectBoardPiece(int square)
{
    if (!m_host) return;
    const int n = m_host->TreeMoveCount();
    for (int i = 0; i < n; ++i) {
        // One move starting on the square is enough. A piece without a move in the list is not
        // selected, and the earlier selection then stays as it was.
        if (MoveSrc(m_host->TreeMoveAt(i)) == square) {
            m_host->SelectTreeItem(i);
            m_selectedSquare = square;
            return;
        }
    }
}

void CBoardView::ShowThinkProgress(int side, int range)
{
    m_progressTicks = 0;
    m_progressSide = side;
    CThinkProgressBar* bar = side == 0 ? m_redProgress : m_blackProgress;
    CThinkProgressBar* other = side == 0 ? m_blackProgress : m_redProgress;
    other->hide();
    // Range 0 means there is no expected time to show, so both bars end up hidden.
    bar->setVisible(range != 0);
    bar->SetProgressRange(range);
}

void CBoardView::OnClockTick()
{
    CThinkProgressBar* bar = m_progressSide == 0 ? m_redProgress : m_blackProgress;
    // isHidden: the bar's own state, whether or not the window is on screen yet.
    if (bar && !bar->isHidden()) {
        // The bar advances one unit per five ticks: ticks 0 to 4 give position 0, tick 5 gives 1.
        bar->SetProgressPos(m_progressTicks / 5);
        ++m_progressTicks;
    }
}

int CBoardView::SquareAt(const QPoint& point) const
{
    return SquareAtPoint(Geometry(), point.x(), point.y(), m_flipped);
}

bool CBoardView::HoldsSideToMove(int square) const
{
    // Reads the board without a null check, so callers test m_pBoard first.
    const int piece = m_pBoard->squares[square];
    // Numbers 16 to 31 give 0 and 32 to 47 give 1, matching side. The test for 0 is needed because
    // an empty square would otherwise count as a piece of side 0.
    return piece != 0 && piece / 32 == m_pBoard->side;
}

void CBoardView::OnLButtonDown(const QPoint& point, bool ctrl)
{
    if (!m_pBoard || m_cell == 0) return;
    const int sq = SquareAt(point);
    if (sq == 0) return; // outside the nine columns and ten rows
    // A second click on the selected piece neither deselects it nor repaints.
    if (sq == m_selectedSquare) return;
    if (m_selectedSquare == 0) {
        if (HoldsSideToMove(sq)) SelectBoardPiece(sq);
        RedrawBoard();
        return;
    }
    // A click on another piece of the side to move is no destination; it skips this block and
    // changes the selection below.
    if (m_pBoard->squares[m_selectedSquare] != 0 && !HoldsSideToMove(sq) && m_host) {
        const MoveCode move = MakeMoveCode(m_selectedSquare, sq);
        // Only moves found in the host's list go further, so an illegal destination is ignored
        // here.
        const int index = FindTreeMove(*m_host, move);
        if (index >= 0) {
            if (ctrl) {
                // With Ctrl held the move is not played. It is selected first because the book
                // command works on the tree's selected item.
                m_host->SelectTreeItem(index);
                m_host->SendTreeBookAdd();
            } else {
                m_host->OnUserMove(move);
            }
        }
    }
    // The position may have changed: a move was played.
    if (m_pBoard && HoldsSideToMove(sq)) SelectBoardPiece(sq);
    RedrawBoard();
}

void CBoardView::OnLButtonUp(const QPoint& point)
{
    if (!m_pBoard || m_cell == 0) return;
    const int sq = SquareAt(point);
    // After a press that selected the piece under the mouse, the release on that square asks for
    // no second repaint.
    if (sq == 0 || sq == m_selectedSquare) return;
    RedrawBoard();
}

void CBoardView::OnRButtonDown(const QPoint&, const QPoint& globalPos)
{
    if (!m_pBoard || m_cell == 0) return;
    if (m_host) m_host->TrackBoardMenu(globalPos);
}

void CBoardView::DrawOverlay(QPainter& dc, const QRect&)
{
    if (m_overlayKeyed.isNull() || !m_redClock || !m_blackClock) return;
    const QImage& keyed = m_overlayKeyed;
    // The image holds two square icons side by side. At a width of 32, half is 16: the left icon
    // ends at the red clock's left edge, and the right one starts 2 pixels after the black clock.
    const int half = m_overlayImage.width() / 2;
    const QRect red = m_redClock->geometry(), black = m_blackClock->geometry();
    dc.drawImage(QRect(red.x() - half, red.y(), half, half), keyed, QRect(0, 0, half, half));
    dc.drawImage(QRect(black.x() + black.width() + 2, black.y(), half, half), keyed, QRect(half, 0, half, half));
}

void CBoardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBoard(p, rect(), Qt::white);
}

void CBoardView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(pt, e->modifiers() & Qt::ControlModifier);
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(pt, e->globalPosition().toPoint());
    e->accept();
}

void CBoardView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) OnLButtonUp(e->position().toPoint());
    e->accept();
}

// --- the frame's board operations ---

void ApplyBoardSettings(CBoardView& view, IBoardSettings& settings)
{
    int index = settings.ReadBoardSetting("BkIndex", 0);
    // The replacement value is used for display only; the stored background index is not
    // rewritten.
    if (index < 0 || index > 3) index = 0;
    view.SetBoardBackground(index);
    int size = settings.ReadBoardSetting("PieceSize", 0);
    if (size < 0 || size > 2) size = 0;
    // Unlike the background, the size is written back, so a stored 7 becomes 0 in the settings.
    SetPieceSize(&view, settings, size);
}

void SetPieceSize(CBoardView* view, IBoardSettings& settings, int size)
{
    if (view && size >= 0 && size <= 2) view->SetBoardPieceSize(size);
    settings.WriteBoardSetting("PieceSize", size);
}

void OnPieceSize(CBoardView* view, IBoardSettings& settings, int id)
{
    // Id 34011 gives size 1. Without a view nothing is loaded or stored.
    if (view) SetPieceSize(view, settings, id - kBoardCmdPieceSizeFirst);
}

bool IsPieceSizeChecked(const IBoardSettings& settings, int id)
{
    return id == kBoardCmdPieceSizeFirst + settings.ReadBoardSetting("PieceSize", 0);
}

void OnBackground(CBoardView* view, IBoardSettings& settings, int id)
{
    // Stored even when there is no view, so the choice applies at the next start-up; id 34021
    // stores 1.
    settings.WriteBoardSetting("BkIndex", id - kBoardCmdBackgroundFirst);
    if (view) view->SetBoardBackground(id - kBoardCmdBackgroundFirst);
}

bool IsBackgroundChecked(const IBoardSettings& settings, int id)
{
    return id == kBoardCmdBackgroundFirst + settings.ReadBoardSetting("BkIndex", 0);
}

void ShowThinkProgressOnBoard(CBoardView* view, int side, double range, double)
{
    if (!view) return;
    // Truncated toward zero; a value no int holds (or not a number) is taken as 0.
    int r = 0;
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined. 12.9 gives 12, and NaN fails both comparisons, leaving 0.
    if (range > -2147483648.0 && range < 2147483648.0) r = static_cast<int>(range);
    view->ShowThinkProgress(side, r);
}

void OnFlipBoard(CBoardView& view) { view.SetBoardFlipped(!view.m_flipped); }
