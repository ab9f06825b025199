// CLegalMoveTreeDlg: the move pane (招法). It lists every legal move of the
// board position, one flat item per move in the generator's order, each with
// a check mark; from it the user plays a move or adds it to the opening book
// (for the position and its left-right mirror). The items, their marks and
// the selection live in the frame's CMoveTreeModel (RefreshMoveLists writes
// it); the tree widget shows the model and hands the user's selection back.
//
// CCheckTreeCtrl is the tree: a click on an item's icon inverts its mark,
// Ctrl+click anywhere checks every item, a right click on an item selects it
// and asks the pane for its menu (none on empty space), and with nothing
// selected the keys do nothing. Items whose move starts on the highlight
// square are drawn on a light blue, except the selected item.
//
// The frame makes it in CreatePaneWindows; the board view's Ctrl+click
// reaches OnTreeAddToBook through BoardPlugs().treeBookAdd, and the frame's
// WM_HIGHLIGHT_SQUARE through HighlightSquareMoves.
#pragma once

#include "board.h"
#include "pane_dialog.h"
#include "resource_ids.h"

#include <QColor>
#include <QIcon>
#include <QTreeView>

class CMainFrame;
class CMoveTreeModel;
class CListTableModel;

// The pane's control and messages (its template is IDD_MOVE_TREE_PANE, its
// menu IDR_TREE_MENU).
enum MoveTreePaneIds {
    IDC_MOVE_TREE = 1051,
    WM_TREE_SHOW_LINE = 0x509,
    WM_TREE_CONTEXT_MENU = 0x50A,
};

// The background of the items whose move starts on the highlight square.
inline QColor TreeHighlightColour() { return QColor(221, 237, 245); }

class CCheckTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    // Items are the model's rows (all top-level); -1 is no item.
    explicit CCheckTreeCtrl(CMoveTreeModel& model, QWidget* parent = nullptr);
    ~CCheckTreeCtrl() override;

    int GetTopItemCount() const;
    int GetTopItem(int n) const;
    void SetTopItemCheck(int item, bool checked);
    bool GetTopItemCheck(int item) const;
    // The first item whose move has the low 16 bits of move.
    int FindTreeMove(MoveCode move) const;
    MoveCode ItemMove(int item) const;

    // The model's selected item, and selecting one (-1: none).
    int SelectedItem() const;
    void SelectItem(int item);
    void EnsureVisible(int item);
    // The item at a viewport point (-1: none) and the rectangle of its icon.
    int ItemAt(const QPoint& viewportPos) const;
    QRect IconRect(int item) const;
    // The check-mark images: checked and unchecked.
    void SetCheckImages(const QIcon& checked, const QIcon& unchecked);

    // Square whose moves are highlighted; 0 none.
    int m_highlightSquare = 0;
    // The highlight colours an item gets when drawn (the selected item keeps
    // the selection's colours): false when it is drawn as usual.
    bool HighlightColours(int item, QColor& background, QColor& text) const;

signals:
    // A left click ended in the tree (with the modifiers of its press).
    void treeClicked(Qt::KeyboardModifiers modifiers);
    // A right click selected an item.
    void treeRightClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowModelSelection(int item);
    void OnTreeSelChanged();

    CMoveTreeModel& m_model;
    CListTableModel* m_table = nullptr;
    QIcon m_checkIcons[2];   // 0 checked (res/150.png), 1 unchecked (res/151.png)
    bool m_syncing = false;
    bool m_leftPressed = false;
    Qt::KeyboardModifiers m_pressModifiers;
};

class CLegalMoveTreeDlg : public CPaneDialog {
    Q_OBJECT
public:
    explicit CLegalMoveTreeDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CLegalMoveTreeDlg() override;

    CCheckTreeCtrl* Tree() const { return m_tree; }

    // The tree's highlight square; with 0 the first item is scrolled into view.
    void SetTreeHighlightSquare(int square);
    void OnTreeCheckAll();
    void OnTreeUncheckAll();
    void OnTreePlayMove();
    void OnTreeAddToBook();
    void ShowTreeLine();
    // The tree's click notices: Ctrl checks every item (1), else nothing (0).
    int OnTreeClick(bool ctrl);
    // Posts WM_TREE_CONTEXT_MENU to the pane (0).
    int OnTreeRClick();
    // Menu 130 at globalPos, the chosen command posted to the pane.
    void ShowTreeMenu(const QPoint& globalPos);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnInitDialog();

    CMainFrame& m_frame;
    CCheckTreeCtrl* m_tree = nullptr;
};
