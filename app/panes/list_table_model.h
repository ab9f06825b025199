// CListTableModel: the Qt table model a pane's view reads, over one of the
// frame's list models (game/game_models.h). It stores no rows: the model's
// row notices become Qt's begin/end calls, and every cell is read through the
// functions the pane gives, after the index is checked against the model's
// current row count. One adapter serves every list pane (record, search
// lines, book moves, move tree); what differs is the cell function.
#pragma once

#include "game_models.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QStringList>
#include <QTableView>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class CListTableModel : public QAbstractTableModel, public CListModelListener {
    Q_OBJECT
public:
    // The text or other role of a cell; row and column are in range.
    using CellFn = std::function<QVariant(int row, int column, int role)>;
    // A cell written from the view (e.g. a check box); false when refused.
    using SetCellFn = std::function<bool(int row, int column, const QVariant& value, int role)>;
    using FlagsFn = std::function<Qt::ItemFlags(int row, int column)>;

    CListTableModel(CListModelBase& model, int columns, CellFn cell, QObject* parent = nullptr);
    ~CListTableModel() override;

    // Column titles and alignment of the cells (Qt::TextAlignmentRole when the
    // cell function leaves it open).
    void SetColumn(int column, const QString& title, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    void SetColumnTitle(int column, const QString& title);
    // Makes cells writable or checkable.
    void SetEditor(SetCellFn setCell, FlagsFn flags);
    // The model (null once it is gone).
    CListModelBase* Model() const { return Listened(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The model selected a row (-1: none) or asks for one to be scrolled into view.
    void rowSelected(int row);
    void rowMadeVisible(int row);

private:
    bool InRange(const QModelIndex& index) const;

    void RowsAboutToBeInserted(int first, int last) override;
    void RowsInserted(int first, int last) override;
    void RowsAboutToBeRemoved(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void CellsChanged(int firstRow, int lastRow, int column) override;
    void RowSelected(int row) override;
    void RowMadeVisible(int row) override;
    void ModelAboutToBeReset() override;
    void ModelReset() override;

    struct Column {
        QString title;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    std::vector<Column> m_columns;
    CellFn m_cell;
    SetCellFn m_setCell;
    FlagsFn m_flags;
    bool m_inReset = false;
};

// The list look every pane table shares: a grid, whole rows selected one at
// a time, no editing, no wrapping and no corner button.
void SetUpRowList(QTableView& view);

// What a column must show whole besides its title: texts as they are and
// texts chosen for the font in use (such as the widest move, column_texts.h).
struct ColumnTexts {
    ColumnTexts() = default;
    ColumnTexts(QStringList texts) : fixed(std::move(texts)) {}
    QStringList fixed;
    std::function<QStringList(const QFontMetrics&)> byFont;
    bool decorated = false; // each cell shows the view's icon before its text
    QStringList For(const QFontMetrics& fm) const;
};

// The width a cell of view needs to show text whole as the view's style
// draws it: the text in the view's font, the item margins, the icon when
// decorated, and the grid line.
int CellWidthFor(const QTableView& view, const QString& text, bool decorated = false);
// Gives columns 0 to widths.size() - 1 their widths, each widened where its
// title (as the header draws it) or one of the texts expected[column] would
// not show whole in the font and style in use. Done again whenever the
// view's font or style changes; call it again after a title changes.
void FitColumnWidths(QTableView& view, std::vector<int> widths, std::vector<ColumnTexts> expected = {});
