/*
 * Shows the legal moves as a flat list of checkable items and carries out the commands on them.
 * CCheckTreeCtrl draws CMoveTreeModel through an adapter and writes marks and selection back to
 * it; m_syncing stops the two selections from answering each other without end. Clicks leave the
 * tree as signals, and CLegalMoveTreeDlg turns them into commands on the selected item: play it,
 * add it to the opening book or check all. The menu and the think board's line start from posted
 * messages that arrive in event(). HighlightSquareMoves, the frame's part, marks the moves that
 * start from one square.
 */
#include "legal_move_tree_dlg.h"

#include "book_move_dlg.h"
#include "book_query.h"
#include "dialog_units.h"
#include "game_models.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "message_box.h"
#include "messages.h"
#include "mirror.h"
#include "pane_commands.h"
#include "program_folder.h"
#include "regular_files.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "think_board.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <memory>

namespace {

// The template of the pane, in dialog units of its 9-point font.
constexpr int kPaneWidth = 235, kPaneHeight = 130;
// In dialog units like the size above; it holds until the first resizeEvent gives the tree the
// whole pane.
const QRect kTreePlace(7, 6, 221, 117);

const std::vector<PaneMenuItem>& TreeMenu()
{
    static const std::vector<PaneMenuItem> items = {{ID_BOOK_ADD, "添加到開局庫"}, {ID_TREE_PLAY_MOVE, "選擇走棋"}};
    return items;
}

// The square is in bits 8 to 15 of the code: 0x3454 gives 0x34, or 52. Higher bits are cut off.
int SourceSquare(MoveCode move) { return static_cast<int>(move >> 8 & 0xFF); }

// An item's text up to its first blank; from blank tells where the search
// for the blank starts (a blank before it is kept).
QString TextBeforeBlank(const std::string& text, int from)
{
    // "H2-E2 12" with from 0 gives "H2-E2"; " H2-E2 12" with from 1 gives " H2-E2". A text without
    // a blank from there on is returned whole.
    const QString s = QString::fromStdString(text);
    const qsizetype blank = s.indexOf(QLatin1Char(' '), from);
    return blank < 0 ? s : s.left(blank);
}

// The delegate's option of an item, for hit tests on its parts.
class CTreeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // initStyleOption is protected in QStyledItemDelegate; this opens it to IconRect.
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }
};

} // namespace

// ---------------------------------------------------------------- the tree

CCheckTreeCtrl::CCheckTreeCtrl(CMoveTreeModel& model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    // Cells are read from the model each time they are drawn, so nothing is cached here and a
    // repaint is enough to show a changed mark. Where HighlightColours says no, an empty value
    // leaves the cell its normal colours.
    m_table = new CListTableModel(model, 1, [this](int r, int, int role) -> QVariant {
        const TreeItem& item = m_model.items[static_cast<std::size_t>(r)];
        switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(item.text);
        case Qt::DecorationRole: return m_checkIcons[item.checked ? 0 : 1];
        case Qt::UserRole: return static_cast<int>(item.move);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            QColor background, text;
            if (!HighlightColours(r, background, text)) return {};
            return role == Qt::BackgroundRole ? background : text;
        }
        default: return {};
        }
    }, this);
    m_table->SetColumn(0, QString());
    // IconRect casts the item delegate to this class without a check, so another delegate must not
    // be set.
    setItemDelegate(new CTreeItemDelegate(this));
    setModel(m_table);

    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // No context menu of its own: the right button is handled on its press.
    setContextMenuPolicy(Qt::PreventContextMenu);

    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The user's choice becomes the model's selection; the model's own
        // changes come back here equal and stop.
        const QModelIndexList rows = selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? -1 : rows.first().row();
        if (m_syncing || row == m_model.selected) return;
        // While this is set, a rowSelected that comes back from Select finds ShowModelSelection
        // closed, so the view isn't set a second time.
        m_syncing = true;
        m_model.Select(row);
        m_syncing = false;
        OnTreeSelChanged();
    });
    connect(m_table, &CListTableModel::rowSelected, this, [this](int row) { ShowModelSelection(row); });
    // A reset drops the view's selection, so the one the model holds is put back.
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { ShowModelSelection(m_model.selected); });
    ShowModelSelection(m_model.selected);
}

CCheckTreeCtrl::~CCheckTreeCtrl()
{
    // The view lets go of the adapter before it goes.
    setModel(nullptr);
    // Deleted here, while the icons and other members that its cell function reads still exist.
    // QObject takes a deleted child off its parent's list, so it isn't deleted twice.
    delete m_table;
}

// The icons are no part of the model, which therefore reports no change when they are replaced:
// the repaint has to be asked for here.
void CCheckTreeCtrl::SetCheckImages(const QIcon& checked, const QIcon& unchecked)
{
    m_checkIcons[0] = checked;
    m_checkIcons[1] = unchecked;
    viewport()->update();
}

int CCheckTreeCtrl::GetTopItemCount() const { return m_model.RowCount(); }

// An item is simply its row number, and -1 stands for none.
int CCheckTreeCtrl::GetTopItem(int n) const { return n >= 0 && n < GetTopItemCount() ? n : -1; }

void CCheckTreeCtrl::SetTopItemCheck(int item, bool checked) { m_model.SetChecked(item, checked); }

bool CCheckTreeCtrl::GetTopItemCheck(int item) const
{
    return item >= 0 && item < GetTopItemCount() && m_model.items[static_cast<std::size_t>(item)].checked;
}

// Compares just the low 16 bits, so 0x13454 finds an item holding 0x3454. The first match wins; -1
// means that no item has the move.
int CCheckTreeCtrl::FindTreeMove(MoveCode move) const
{
    for (int n = 0; n < GetTopItemCount(); ++n)
        if ((ItemMove(n) & 0xFFFF) == (move & 0xFFFF)) return n;
    return -1;
}

MoveCode CCheckTreeCtrl::ItemMove(int item) const
{
    // 0 stands for no item, so callers can pass -1 without a check.
    return item >= 0 && item < GetTopItemCount() ? m_model.items[static_cast<std::size_t>(item)].move : 0;
}

int CCheckTreeCtrl::SelectedItem() const { return m_model.selected; }

void CCheckTreeCtrl::SelectItem(int item)
{
    // The model is changed first, and the view's row follows through rowSelected. Choosing the
    // selected item again does nothing.
    if (item == m_model.selected) return;
    m_model.Select(item);
    OnTreeSelChanged();
}

void CCheckTreeCtrl::EnsureVisible(int item)
{
    if (item >= 0 && item < GetTopItemCount()) scrollTo(m_table->index(item, 0));
}

int CCheckTreeCtrl::ItemAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    // The point must lie inside the item's own cell; beside it counts as empty space, where a
    // right click opens no menu.
    return index.isValid() && visualRect(index).contains(viewportPos) ? index.row() : -1;
}

// The delegate fills the option with the text, icon and features it paints with, and the style
// works out the rectangle from them, so the area that reacts to a click follows the drawn icon. It
// is empty for an item outside the list or without an icon.
QRect CCheckTreeCtrl::IconRect(int item) const
{
    if (item < 0 || item >= GetTopItemCount()) return {};
    const QModelIndex index = m_table->index(item, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    static_cast<const CTreeItemDelegate*>(itemDelegate())->InitOption(&option, index);
    if (!(option.features & QStyleOptionViewItem::HasDecoration)) return {};
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

bool CCheckTreeCtrl::HighlightColours(int item, QColor& background, QColor& text) const
{
    // The selected item keeps the selection's colours, highlighted or not.
    if (item == m_model.selected || m_highlightSquare == 0) return false;
    // With square 0x34 highlighted, an item holding 0x3454 gets the colours and one holding 0x4434
    // does not.
    if (SourceSquare(ItemMove(item)) != m_highlightSquare) return false;
    background = TreeHighlightColour();
    text = QColor(0, 0, 0);
    return true;
}

void CCheckTreeCtrl::ShowModelSelection(int item)
{
    if (m_syncing) return;
    // setCurrentIndex and clearSelection make the view emit selectionChanged; with this set, the
    // handler returns without writing to the model.
    m_syncing = true;
    QItemSelectionModel* sel = selectionModel();
    if (item >= 0 && item < GetTopItemCount()) {
        const QModelIndex index = m_table->index(item, 0);
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        sel->clearSelection();
        // clearSelection keeps the current index, so it is reset separately; otherwise the keys
        // would go on from the old row.
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
    OnTreeSelChanged();
}

void CCheckTreeCtrl::OnTreeSelChanged()
{
    // The highlight leaves the selected item out: every item may change.
    viewport()->update();
}

void CCheckTreeCtrl::mousePressEvent(QMouseEvent* e)
{
    // The base class is not called: marks, focus and selection are all handled here. The item is
    // looked up first, because selecting it may scroll the list under the pointer.
    const QPoint at = e->position().toPoint();
    const int item = ItemAt(at);
    e->accept();
    if (e->button() == Qt::LeftButton) {
        // Only the icon inverts the mark; the press selects the item either way.
        if (item >= 0 && IconRect(item).contains(at)) SetTopItemCheck(item, !GetTopItemCheck(item));
        // Set on empty space too, so a Ctrl+click there also reaches OnTreeClick and checks every
        // item.
        m_leftPressed = true;
        setFocus(Qt::MouseFocusReason);
        if (item >= 0) SelectItem(item);
        viewport()->update();
        return;
    }
    if (e->button() == Qt::RightButton) {
        // On empty space the button is swallowed: no menu.
        if (item < 0) return;
        setFocus(Qt::MouseFocusReason);
        SelectItem(item);
        viewport()->update();
        // Sent after SelectItem, since the menu's commands act on the selected item.
        emit treeRightClicked();
    }
}

void CCheckTreeCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // A click is reported on release, and only if a left press came before it. The second release
    // of a double click finds the flag cleared and reports nothing.
    if (e->button() != Qt::LeftButton || !m_leftPressed) return;
    m_leftPressed = false;
    emit treeClicked(e->modifiers());
}

void CCheckTreeCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click inverts nothing and is no click.
    e->accept();
    m_leftPressed = false;
    const int item = ItemAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && item >= 0) SelectItem(item);
}

void CCheckTreeCtrl::mouseMoveEvent(QMouseEvent* e)
{
    // Dragging with a button held selects nothing.
    if (e->buttons() != Qt::NoButton) {
        e->accept();
        return;
    }
    QTreeView::mouseMoveEvent(e);
}

void CCheckTreeCtrl::keyPressEvent(QKeyEvent* e)
{
    // Without a selection the keys do nothing (the view would select an item).
    if (SelectedItem() < 0) {
        e->accept();
        return;
    }
    QTreeView::keyPressEvent(e);
}

// ---------------------------------------------------------------- the pane

CLegalMoveTreeDlg::CLegalMoveTreeDlg(CMainFrame& frame, QWidget* parent)
    : CPaneDialog(IDD_MOVE_TREE_PANE, parent), m_frame(frame)
{
    // The units are taken from a 9-point font, whatever size the pane's own font has, so pane and
    // tree are scaled alike.
    QFont templateFont = font();
    templateFont.setPointSize(9);
    const DialogBaseUnits base = DialogBaseUnitsOf(templateFont);
    resize(DialogXToPixels(kPaneWidth, base), DialogYToPixels(kPaneHeight, base));

    m_tree = new CCheckTreeCtrl(frame.m_treeModel, this);
    m_tree->setObjectName(QStringLiteral("tree%1").arg(IDC_MOVE_TREE));
    m_tree->setFont(templateFont);
    m_tree->setGeometry(DialogRectToPixels(kTreePlace, base));
    setMinimumSize(0, 0);

    OnInitDialog();

    connect(m_tree, &CCheckTreeCtrl::treeClicked, this,
            [this](Qt::KeyboardModifiers mods) { OnTreeClick(mods & Qt::ControlModifier); });
    connect(m_tree, &CCheckTreeCtrl::treeRightClicked, this, [this] { OnTreeRClick(); });

    // A new set of items (or marks) is drawn anew, after the board's repaint.
    QPointer<CCheckTreeCtrl> tree = m_tree;
    // The hook set before is kept and called first; replacing it would cut off its owner. The tree
    // is held by a QPointer because the hook stays in the frame's model and may be called after
    // the tree is gone.
    std::function<void()> previous = m_frame.m_treeModel.onChanged;
    m_frame.m_treeModel.onChanged = [tree, previous] {
        if (previous) previous();
        if (tree) tree->viewport()->update();
    };

    // The context menu offers only the first two; the other two act on all items and need no
    // selection.
    MapPaneCommand(ID_BOOK_ADD, [this] { OnTreeAddToBook(); });
    MapPaneCommand(ID_TREE_PLAY_MOVE, [this] { OnTreePlayMove(); });
    MapPaneCommand(ID_TREE_CHECK_ALL, [this] { OnTreeCheckAll(); });
    MapPaneCommand(ID_TREE_UNCHECK_ALL, [this] { OnTreeUncheckAll(); });
}

CLegalMoveTreeDlg::~CLegalMoveTreeDlg() = default;

void CLegalMoveTreeDlg::OnInitDialog()
{
    m_tree->SetCheckImages(LoadIconFile(QString::fromStdString(ProgramPath("res/150.png"))),
                           LoadIconFile(QString::fromStdString(ProgramPath("res/151.png"))));
}

void CLegalMoveTreeDlg::resizeEvent(QResizeEvent* e)
{
    CPaneDialog::resizeEvent(e);
    // From here on the tree fills the pane, in place of its template rectangle.
    if (m_tree) m_tree->setGeometry(0, 0, e->size().width(), e->size().height());
}

bool CLegalMoveTreeDlg::event(QEvent* e)
{
    // Both messages are posted, so they are handled once the code that sent them has returned. The
    // menu opens where the cursor is by then, and the line is shown only while the think board is
    // visible. Other messages go to the base class.
    if (e->type() == CMessageEvent::EventType()) {
        const unsigned msg = static_cast<CMessageEvent*>(e)->message.msg;
        if (msg == WM_TREE_CONTEXT_MENU) {
            e->accept();
            ShowTreeMenu(QCursor::pos());
            return true;
        }
        if (msg == WM_TREE_SHOW_LINE) {
            e->accept();
            if (m_frame.m_thinkBoard && m_frame.m_thinkBoard->isVisible()) ShowTreeLine();
            return true;
        }
    }
    return CPaneDialog::event(e);
}

void CLegalMoveTreeDlg::SetTreeHighlightSquare(int square)
{
    // Square 0 takes the highlight away and brings the first item back into view. The repaint is
    // left to the caller.
    m_tree->m_highlightSquare = square;
    if (square == 0) m_tree->EnsureVisible(m_tree->GetTopItem(0));
}

void CLegalMoveTreeDlg::OnTreeCheckAll()
{
    for (int i = 0; i < m_tree->GetTopItemCount(); ++i) m_tree->SetTopItemCheck(m_tree->GetTopItem(i), true);
}

void CLegalMoveTreeDlg::OnTreeUncheckAll()
{
    for (int i = 0; i < m_tree->GetTopItemCount(); ++i) m_tree->SetTopItemCheck(m_tree->GetTopItem(i), false);
}

int CLegalMoveTreeDlg::OnTreeClick(bool ctrl)
{
    // Returns 1 when the click was used and 0 when ignored. On an icon the press has already
    // inverted the mark, so a Ctrl+click on a checked item unchecks it and the release checks it
    // again with the rest.
    if (!ctrl) return 0;
    OnTreeCheckAll();
    return 1;
}

int CLegalMoveTreeDlg::OnTreeRClick()
{
    // Posted rather than opened here, so the tree's mousePressEvent returns before the menu starts
    // its own loop.
    PostMessage(this, WM_TREE_CONTEXT_MENU);
    return 0;
}

void CLegalMoveTreeDlg::ShowTreeMenu(const QPoint& globalPos)
{
    TrackPaneMenu(IDR_TREE_MENU, TreeMenu(), this, globalPos);
}

void CLegalMoveTreeDlg::OnTreePlayMove()
{
    const int item = m_tree->SelectedItem();
    if (item < 0) return;
    m_frame.OnUserMove(m_tree->ItemMove(item));
}

void CLegalMoveTreeDlg::OnTreeAddToBook()
{
    const int selected = m_tree->SelectedItem();
    if (selected < 0) return;
    // What the tree showed when the dialog opened: the engine may move the
    // board while the dialog is open.
    const TreeItem item = m_frame.m_treeModel.items[static_cast<std::size_t>(selected)];

    // A move the book list already holds is selected there and reported; the dialog isn't opened
    // and nothing is written.
    const int listed = m_frame.m_bookModel.Find(item.move);
    if (listed >= 0) {
        QString message = ResString(IDS_BOOK_MOVE_LISTED, "'%s'已經在開局庫中。");
        message.replace(QStringLiteral("%s"), TextBeforeBlank(item.text, 1));
        m_frame.m_bookModel.Select(listed);
        ShowMessageBox(&m_frame, QMessageBox::Warning, ResString(IDS_NOTICE, "提示"), message);
        return;
    }

    // The board and the book number are kept before exec runs its event loop, so the record goes
    // to the position and the book the user started from, even if the game moves on.
    auto position = std::make_unique<CBoardState>(m_frame.m_game);
    const int book = g_currentBookIndex;
    CBookMoveDlg dlg(&m_frame);
    dlg.m_caption = ResString(IDS_BOOK_ADD_MOVE, "添加開局棋步");
    // Only starting values: the records below are made by dlg.Record after the dialog has been
    // accepted.
    dlg.m_wins = 1;
    dlg.m_draws = 0;
    dlg.m_losses = 0;
    dlg.m_score = 3;
    dlg.m_enabled = true;
    dlg.m_moveText = TextBeforeBlank(item.text, 0);
    if (dlg.exec() != QDialog::Accepted) return;

    // Makes the book from before the dialog current again, in case another one became current
    // while it was open.
    g_currentBookIndex = book;
    const BookEditResult written = AddBookRecord(*position, dlg.Record(position->key, item.move));
    // The mirror's record only when the book lacks it: in a symmetric
    // position the mirrored move may be listed already, and a move along the
    // central file is its own mirror.
    const MoveCode mirrored = MirrorMove(item.move);
    // The order of the tests matters: MirrorPosition has to fill the mirror board before
    // CurrentBookListsMove looks it up. If the first record wasn't written, the mirror's isn't
    // tried.
    auto mirror = std::make_unique<CBoardState>();
    if (written == BookEditResult::Written && mirrored != item.move && MirrorPosition(*position, *mirror) &&
        !CurrentBookListsMove(*mirror, mirrored))
        AddBookRecord(*mirror, dlg.Record(mirror->key, mirrored));
    // Runs whether or not the records were written, so the lists are built anew in either case.
    m_frame.RefreshMoveLists();
}

void CLegalMoveTreeDlg::ShowTreeLine()
{
    const int item = m_tree->SelectedItem();
    // Without a selection the think board is given empty texts, which replace the line shown
    // before.
    if (item < 0) {
        m_frame.ShowThinkBoard(QString(), std::string(), 0, 0);
        return;
    }
    // The tree holds no child items: the line after "moves" is empty.
    const std::string text = BoardToFen(m_frame.m_game) + " moves ";
    m_frame.ShowThinkBoard(QString::fromStdString(m_frame.m_treeModel.items[static_cast<std::size_t>(item)].text), text,
                           0, 0);
}

// ---------------------------------------------------------------- the frame's part

void CMainFrame::HighlightSquareMoves(int square)
{
    // Without the pane there is nothing to mark.
    if (!m_treePane) return;
    m_treePane->SetTreeHighlightSquare(square);
    CCheckTreeCtrl* tree = m_treePane->Tree();
    // The last scroll wins: the first matching item ends up in view.
    for (int n = tree->GetTopItemCount() - 1; n >= 0; --n)
        if (SourceSquare(tree->ItemMove(tree->GetTopItem(n))) == square) tree->EnsureVisible(tree->GetTopItem(n));
    // A new highlight square is no change in the model, so the repaint that shows it is asked for
    // here.
    tree->viewport()->update();
}
