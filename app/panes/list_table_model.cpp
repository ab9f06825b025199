/*
 * Passes a list model's change notices on to Qt views as model signals, and keeps table columns
 * wide enough for their contents. Reads go the other way: a view's index is checked against the
 * current size before the pane's cell, edit or flag function is called with it. Row changes and
 * resets arrive as before and after notices that must stay paired, since Qt's begin and end calls
 * depend on it. The column part keeps one helper object per view, which measures again when the
 * font or style changes.
 */
#include "list_table_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

// A negative column count is taken as 0, because the cast to size_t would otherwise ask for a huge
// vector.
CListTableModel::CListTableModel(CListModelBase& model, int columns, CellFn cell, QObject* parent)
    : QAbstractTableModel(parent), m_columns(static_cast<std::size_t>(columns < 0 ? 0 : columns)), m_cell(std::move(cell))
{
    Listen(&model);
}

CListTableModel::~CListTableModel() { Listen(nullptr); }

void CListTableModel::SetColumn(int column, const QString& title, Qt::Alignment alignment)
{
    if (column < 0 || column >= columnCount()) return;
    m_columns[static_cast<std::size_t>(column)] = {title, alignment};
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CListTableModel::SetColumnTitle(int column, const QString& title)
{
    if (column < 0 || column >= columnCount()) return;
    m_columns[static_cast<std::size_t>(column)].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CListTableModel::SetEditor(SetCellFn setCell, FlagsFn flags)
{
    m_setCell = std::move(setCell);
    m_flags = std::move(flags);
}

int CListTableModel::rowCount(const QModelIndex& parent) const
{
    // A table cell has no children, so a valid parent gives 0. Once the model is gone the count is
    // also 0, which makes InRange refuse every index and keeps the cell functions from being
    // called.
    if (parent.isValid() || !Listened()) return 0;
    return Listened()->RowCount();
}

int CListTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

bool CListTableModel::InRange(const QModelIndex& index) const
{
    // The row is compared with the count of this moment: an index to row 5 kept by a caller is
    // refused once only 5 rows (0 to 4) remain.
    return index.isValid() && !index.parent().isValid() && index.model() == this && index.row() >= 0 &&
           index.row() < rowCount() && index.column() >= 0 && index.column() < columnCount();
}

QVariant CListTableModel::data(const QModelIndex& index, int role) const
{
    if (!InRange(index) || !m_cell) return {};
    QVariant v = m_cell(index.row(), index.column(), role);
    if (!v.isValid() && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(index.column())].alignment);
    return v;
}

bool CListTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!InRange(index) || !m_setCell) return false;
    // The model reports the change itself (CellsChanged).
    return m_setCell(index.row(), index.column(), value, role);
}

Qt::ItemFlags CListTableModel::flags(const QModelIndex& index) const
{
    if (!InRange(index)) return Qt::NoItemFlags;
    // The pane's flags replace the default ones entirely, so its function must itself return
    // enabled and selectable where they are wanted.
    if (m_flags) return m_flags(index.row(), index.column());
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant CListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column& c = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return c.title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.alignment);
    return {};
}

// Qt needs the begin call before the rows change and the end call after it. Both bounds are
// inclusive, and Qt remembers them, so the end calls ignore their arguments.
void CListTableModel::RowsAboutToBeInserted(int first, int last) { beginInsertRows({}, first, last); }
void CListTableModel::RowsInserted(int, int) { endInsertRows(); }
void CListTableModel::RowsAboutToBeRemoved(int first, int last) { beginRemoveRows({}, first, last); }
void CListTableModel::RowsRemoved(int, int) { endRemoveRows(); }

// The row range is clipped to the rows present and a negative column means the whole row. With 10
// rows and 3 columns, (-1, 50, -1) reports rows 0 to 9, columns 0 to 2, while rows 12 to 14 clip
// to 12 to 9 and are dropped.
void CListTableModel::CellsChanged(int firstRow, int lastRow, int column)
{
    const int rows = rowCount();
    if (rows == 0 || columnCount() == 0) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, rows - 1);
    if (firstRow > lastRow || column >= columnCount()) return;
    const int c0 = column < 0 ? 0 : column;
    const int c1 = column < 0 ? columnCount() - 1 : column;
    emit dataChanged(index(firstRow, c0), index(lastRow, c1));
}

void CListTableModel::RowSelected(int row) { emit rowSelected(row); }
void CListTableModel::RowMadeVisible(int row) { emit rowMadeVisible(row); }

void CListTableModel::ModelAboutToBeReset()
{
    // A repeated notice must not open a second Qt reset, as ModelReset closes just one.
    if (m_inReset) return;
    m_inReset = true;
    beginResetModel();
}

void CListTableModel::ModelReset()
{
    // A reset reported without its earlier notice is opened here, so that endResetModel always has
    // its partner.
    if (!m_inReset) beginResetModel();
    m_inReset = false;
    endResetModel();
}

void SetUpRowList(QTableView& view)
{
    view.setShowGrid(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    view.setCornerButtonEnabled(false);
}

QStringList ColumnTexts::For(const QFontMetrics& fm) const
{
    QStringList texts = fixed;
    if (byFont) texts += byFont(fm);
    return texts;
}

int CellWidthFor(const QTableView& view, const QString& text, bool decorated)
{
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.font = view.font();
    opt.fontMetrics = view.fontMetrics();
    opt.text = text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.textElideMode = Qt::ElideNone;
    // Only the icon's size matters for measuring, so no icon is set: the view's own icon size
    // counts, or the style's small icon size when the view has none.
    if (decorated) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        const int small = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
        opt.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(small, small);
    }
    const int item = view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), &view).width();
    return item + (view.showGrid() ? 1 : 0);
}

namespace {

// Keeps a view's columns wide enough for their titles and expected texts.
class CColumnFitter : public QObject {
public:
    // The view is the parent and deletes this object, so the reference to it stays usable for as
    // long as events are filtered.
    CColumnFitter(QTableView& view, std::vector<int> widths, std::vector<ColumnTexts> expected)
        : QObject(&view), m_view(view), m_widths(std::move(widths)), m_expected(std::move(expected))
    {
        setObjectName(QStringLiteral("ColumnFitter"));
        view.installEventFilter(this);
    }

    void Set(std::vector<int> widths, std::vector<ColumnTexts> expected)
    {
        m_widths = std::move(widths);
        m_expected = std::move(expected);
    }

    // The widest need wins: a given width of 60, a title needing 72 and a text needing 90 make 90.
    // Columns without a given width are left alone, and a view without a model has nothing to fit.
    // A width the user dragged is overwritten.
    void Fit()
    {
        QHeaderView* header = m_view.horizontalHeader();
        const int columns = m_view.model() ? m_view.model()->columnCount() : 0;
        for (int c = 0; c < static_cast<int>(m_widths.size()) && c < columns; ++c) {
            int width = std::max(m_widths[static_cast<std::size_t>(c)], header->sectionSizeHint(c));
            if (static_cast<std::size_t>(c) < m_expected.size()) {
                const ColumnTexts& expected = m_expected[static_cast<std::size_t>(c)];
                for (const QString& text : expected.For(m_view.fontMetrics()))
                    width = std::max(width, CellWidthFor(m_view, text, expected.decorated));
            }
            m_view.setColumnWidth(c, width);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == &m_view && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)) Fit();
        // The event is only observed; the view must still handle it itself.
        return false;
    }

private:
    QTableView& m_view;
    std::vector<int> m_widths;
    std::vector<ColumnTexts> m_expected;
};

} // namespace

void FitColumnWidths(QTableView& view, std::vector<int> widths, std::vector<ColumnTexts> expected)
{
    // The name identifies the helper, because its class has no Q_OBJECT and the type alone would
    // match any child object. Finding it again lets a later call replace the widths instead of
    // installing a second filter.
    auto* fitter = view.findChild<CColumnFitter*>(QStringLiteral("ColumnFitter"), Qt::FindDirectChildrenOnly);
    if (fitter) fitter->Set(std::move(widths), std::move(expected));
    else fitter = new CColumnFitter(view, std::move(widths), std::move(expected));
    fitter->Fit();
}
