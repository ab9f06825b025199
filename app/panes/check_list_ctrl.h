// CCheckListCtrl: a list pane's table (full rows, grid lines, one selected
// row that stays shown when the list loses the focus) whose rows may carry a
// check mark: the check box image in column 0, read from the model's
// kCheckStateRole. With the toggle switch on (1, as constructed) a click on a
// row's mark inverts it through the model; with it off (0) the marks only
// show the model's state.
#pragma once

#include <QTableView>

// The model role that holds a row's check state (bool), in column 0.
constexpr int kCheckStateRole = Qt::UserRole + 1;

class CCheckListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CCheckListCtrl(QWidget* parent = nullptr);

    int m_toggleSwitch = 1;

    void SetCheckState(int item, bool checked);
    bool GetCheckState(int item) const;
    // The selected row (-1: none).
    int SelectedRow() const;
    void SelectRow(int row);
    // The rectangle of a row's check mark in viewport coordinates (empty
    // when the row has none).
    QRect CheckMarkRect(int item) const;
    // The keyboard modifiers of the last mouse press (Ctrl+click tests).
    Qt::KeyboardModifiers PressModifiers() const { return m_pressModifiers; }

signals:
    // A context menu is asked for (right click or the menu key).
    void contextMenuAt(const QPoint& globalPos, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Rows are drawn as in the active window, so the selected row keeps the
    // selection colours of the skin in force when the list has no focus.
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    Qt::KeyboardModifiers m_pressModifiers;
};
