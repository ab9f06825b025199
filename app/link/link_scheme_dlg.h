// The link-scheme manager: the modal dialog in which the user adds, names,
// deletes and calibrates the schemes of connect.bin (g_linkSchemes), and its
// small rename dialog.
//
// Calibration: the user presses the mouse on the finder icon, drags the
// cursor onto the top-left piece of another client's board showing the
// start position, and lets go. While the mouse is grabbed every move over a
// foreign window tries a calibration there; the working scheme changes only
// when one succeeds, so a drag that ends on an empty point or another window
// keeps the last good calibration. The preview shows what the working scheme
// reads from the client.
//
// The dialog edits the table in place: the working scheme (a copy of the
// selected entry) is stored when another row is selected, when a finder drag
// starts and when the dialog closes; closing always rewrites connect.bin.
// The main window is hidden while the dialog is open.
//
// Texts: lists and edits hold UTF-8, the table GBK. A stored name is cut to
// 63 bytes and keywords to 127, never inside a double-byte character.
#pragma once

#include "board_preview.h"
#include "link_board.h"
#include "link_scheme.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Template and control ids; a control's object name is "<kind><id>" (list,
// button, combo, static, check, edit, preview). In the language file
// "173/<id>" keys a control's text, "173/1084" the label of the combo and
// "175/1085" the label of the name edit.
enum LinkSchemeDlgControl {
    IDD_LINK_SCHEMES = 173,
    IDD_SCHEME_NAME = 175,
    IDC_SCHEME_LIST = 1081,
    IDC_SCHEME_ADD = 1082,
    IDC_SCHEME_DELETE = 1083,
    IDC_SCHEME_SEND_MODE = 1084,
    IDC_SCHEME_NAME_EDIT = 1085,
    IDC_SCHEME_FINDER = 1086,
    IDC_SCHEME_PREVIEW = 1088,
    IDC_SCHEME_AUTO_JOIN = 1090,
    IDC_SCHEME_KEYWORDS = 1092,
    IDC_SCHEME_TITLE_CHECK = 1094,
};

// Icon of the finder tool (res/128.png).
constexpr int kFinderIconId = 128;

// The rename dialog: one edit exchanged with m_name; no checks.
class CSchemeNameDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSchemeNameDlg(QWidget* parent = nullptr);

    QString m_name;

    QLineEdit* NameEdit() const { return m_edit; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLineEdit* m_edit = nullptr;
};

class CLinkSchemeDlg : public QDialog {
    Q_OBJECT
public:
    // mainWindow is hidden while the dialog is open (null: none).
    explicit CLinkSchemeDlg(QWidget* parent = nullptr, QWidget* mainWindow = nullptr);
    ~CLinkSchemeDlg() override;

    QLineEdit* m_keywordEdit = nullptr;
    QLabel* m_finderIcon = nullptr;
    QTreeWidget* m_schemeList = nullptr;
    int m_sendModeIndex = 0;
    int m_calibrated = 0;    // a calibration succeeded during the current drag
    int m_autoJoinCheck = 0;
    QString m_keywords;      // the keyword edit as last exchanged
    int m_titleCheck = 0;
    LinkScheme m_workingScheme{};
    int m_dirty = 0;
    int m_currentIndex = -1; // table index of the working scheme
    QRect m_finderRect;      // the finder icon, dialog coordinates
    LinkWindow m_lastWindow = 0;
    CBoardPreviewWnd* m_preview = nullptr;

    // Fills the list, selects row 0 and places the preview; hides the main
    // window. Runs by itself when the dialog is first shown.
    void OnInitDialog();
    // Controls to members (true) or members to controls (false).
    void UpdateData(bool saveAndValidate);

    void OnAddScheme();
    void OnDeleteScheme();
    void OnSchemeChanged();
    void OnRenameScheme();
    void OnSchemeFieldChanged() { m_dirty = 1; }
    void RefreshSchemePreview();
    void SaveCurrentScheme();
    // One calibration attempt on the window under the cursor; the working
    // scheme changes only when it succeeds.
    bool CalibrateClientBoard(LinkWindow window, LinkPoint screenPoint);

    // The finder drag: a press (dialog coordinates), a move (dialog and
    // screen coordinates) and its end (release, Esc, or the grab lost).
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point, LinkPoint screenPoint);
    void EndFinderDrag();
    bool Dragging() const { return m_dragging; }

    QComboBox* SendModeCombo() const { return m_sendMode; }
    QCheckBox* AutoJoinBox() const { return m_autoJoin; }
    QCheckBox* TitleCheckBox() const { return m_titleCheckBox; }

public slots:
    // Closing: stores a changed working scheme and rewrites connect.bin.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    // The list's clicks: in-place editing starts here (see m_labelEditTimer).
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The drag's end (the capture gone): typed keywords survive the calibration.
    void OnCaptureChanged();
    void OnItemChanged(QTreeWidgetItem* item);
    int SelectedRow() const;
    void SelectRow(int row);
    QTreeWidgetItem* AddRow(const QString& name);
    LinkWindow OwnTopLevel();

    QComboBox* m_sendMode = nullptr;
    QCheckBox* m_autoJoin = nullptr;
    QCheckBox* m_titleCheckBox = nullptr;
    QPointer<QWidget> m_mainWindow;
    bool m_initialized = false;
    bool m_closed = false;
    bool m_dragging = false;
    bool m_exchanging = false; // controls being set by the dialog, not the user
    // In-place renaming: a click on the row that was
    // already selected opens the editor once the double-click time has
    // passed, unless a double-click (the rename dialog) came first.
    QTimer m_labelEditTimer;
    QTreeWidgetItem* m_clickedSelected = nullptr; // pressed while already selected
};
