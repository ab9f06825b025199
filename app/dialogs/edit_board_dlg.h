// CEditBoardDlg: the modal dialog "編輯棋盤" in which the user sets up a
// position by hand. Pieces come from a palette right of the board or off the
// board itself and go down with the mouse; "紅先" chooses the side to move;
// "開始", "當前" and "清空" load the start position, the position the dialog
// was opened with, or the two kings alone. OK hands the position back as FEN
// text ending in "r" or "b", but only a position with both kings: any other
// is refused with a message and the dialog stays open.
//
//   CEditBoardDlg dlg(parent);
//   dlg.SetInitialFen(BoardToFen(game));
//   if (dlg.exec() == QDialog::Accepted) start from dlg.GetResultFen();
//
// It draws itself through its own CBoardDrawer on the small skin, red at the
// bottom, without selection, marks or arrows; the palette and the piece in
// the hand (which follows the cursor) come from the drawer's overlay hook.
// The click rules are in edit_board_rules.h.
#pragma once

#include "board_drawer.h"
#include "edit_board_rules.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QPushButton;

// Template and control ids; a control's object name is "check<id>" or
// "button<id>", and the language file keys its text as "111/<id>".
enum EditBoardDlgControl {
    IDD_EDIT_BOARD = 111,
    IDC_EDIT_CANCEL = 1030,
    IDC_EDIT_OK = 1031,
    IDC_EDIT_START = 1039,
    IDC_EDIT_CURRENT = 1040,
    IDC_EDIT_CLEAR = 1041,
    IDC_EDIT_RED_FIRST = 1044,
};

class CEditBoardDlg : public QDialog, public CBoardDrawer {
    Q_OBJECT
public:
    explicit CEditBoardDlg(QWidget* parent = nullptr);
    ~CEditBoardDlg() override;

    void SetInitialFen(const std::string& fen) { m_editFen = fen; }
    std::string GetResultFen() const { return m_editFen; }

    // Loads the skin, lays the controls out below the board image and shows
    // the initial position. Runs by itself when the dialog is first shown.
    void OnInitDialog();
    // Loads a position into the dialog (the side box follows it).
    void SetEditFen(const std::string& fen);

    // The buttons and the box.
    void OnEditStartPosition();
    void OnEditCurrentPosition();
    void OnEditClearBoard();
    void OnEditRedFirst();
    void OnEditOK();

    // Mouse input at a point of the client area, as the window's events
    // call it (public for tests).
    void OnLButtonDown(const QPoint& point);
    void OnRButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);

    void DrawOverlay(QPainter& dc, const QRect& rect) override;

    // Where refusal messages go; by default a warning box over the dialog.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }

    QCheckBox* RedFirstBox() const { return m_redFirstBox; }
    QPushButton* Button(int id) const;
    // Where the palette's and the board's pictures lie (the controls sit below).
    QRect BoardImageRect() const { return QRect(0, 0, m_boardWidth, m_boardHeight); }
    QRect PaletteRect() const;
    // How many repaints the dialog asked for (tests check that a refused
    // click asked for none).
    int RedrawCount() const { return m_redrawCount; }

    bool m_bRedFirst = true;     // "紅先": red is to move
    CBoardState m_editBoard{};   // the position being edited (the drawer shows it)
    int m_heldLetter = kEditNoLetter;
    std::string m_editFen;       // in: the caller's position; out: the one built on OK

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void LayOut();
    void DrawSmallBoard();
    void ShowMessage(const QString& text);

    QCheckBox* m_redFirstBox = nullptr;
    QPushButton* m_buttons[5] = {};
    QPoint m_cursor;             // the cursor's last client position
    bool m_initialized = false;
    int m_redrawCount = 0;
    std::function<void(const QString&)> m_message;
};
