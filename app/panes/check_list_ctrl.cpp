/*
 * Draws a table of full rows and turns a click on a check mark into a change in the model. The
 * marks live in the model; the view keeps just the toggle switch and the modifiers of the last
 * press. mousePressEvent asks CheckMarkRect where the icon is drawn, and SetCheckState then writes
 * the inverse of what GetCheckState reads, both through kCheckStateRole in column 0.
 */
#include "check_list_ctrl.h"

#include "list_table_model.h"

#include <QHeaderView>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionViewItem>

CCheckListCtrl::CCheckListCtrl(QWidget* parent) : QTableView(parent)
{
    // Runs first, so the settings below win where both touch the same property.
    SetUpRowList(*this);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::StyledPanel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CCheckListCtrl::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTableView::initViewItemOption(option);
    option->state |= QStyle::State_Active;
}

void CCheckListCtrl::SetCheckState(int item, bool checked)
{
    // Without a model, or with a row outside it, nothing is written.
    if (!model() || item < 0 || item >= model()->rowCount()) return;
    model()->setData(model()->index(item, 0), checked, kCheckStateRole);
}

bool CCheckListCtrl::GetCheckState(int item) const
{
    if (!model() || item < 0 || item >= model()->rowCount()) return false;
    return model()->data(model()->index(item, 0), kCheckStateRole).toBool();
}

int CCheckListCtrl::SelectedRow() const
{
    if (!selectionModel() || !model()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    const int r = rows.first().row();
    return r < model()->rowCount() ? r : -1;
}

void CCheckListCtrl::SelectRow(int row)
{
    if (!selectionModel() || !model()) return;
    // A row outside the list, such as -1, clears the selection but leaves the view's current index
    // where it was.
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex i = model()->index(row, 0);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i);
}

QRect CCheckListCtrl::CheckMarkRect(int item) const
{
    if (!model() || item < 0 || item >= model()->rowCount()) return {};
    const QModelIndex i = model()->index(item, 0);
    if (model()->data(i, Qt::DecorationRole).isNull()) return {};
    // The option is filled with the icon size and text of the cell, so the style can work out the
    // place of the decoration from its contents.
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(i);
    opt.index = i;
    opt.features |= QStyleOptionViewItem::HasDecoration;
    opt.decorationSize = iconSize();
    opt.text = model()->data(i, Qt::DisplayRole).toString();
    if (!opt.text.isEmpty()) opt.features |= QStyleOptionViewItem::HasDisplay;
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
}

void CCheckListCtrl::mousePressEvent(QMouseEvent* e)
{
    // Stored before the base class runs, since its press handling can emit signals whose handlers
    // ask for PressModifiers().
    m_pressModifiers = e->modifiers();
    if (m_toggleSwitch == 1 && e->button() == Qt::LeftButton) {
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid() && i.column() == 0 && CheckMarkRect(i.row()).contains(e->position().toPoint()))
            SetCheckState(i.row(), !GetCheckState(i.row()));
    }
    QTableView::mousePressEvent(e);
}

void CCheckListCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    emit contextMenuAt(e->globalPos(), e->modifiers());
    e->accept();
}
