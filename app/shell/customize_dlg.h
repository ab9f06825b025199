// The customize sheet of the command bars: which toolbars show, and the
// keyboard shortcuts of every command. Modal; OK applies the changes.
#pragma once

#include <QDialog>

#include <map>

class CMainFrame;
class QCheckBox;
class QKeySequenceEdit;
class QTableWidget;

class CCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizeDlg(CMainFrame* frame);
    // Writes the choices into the frame.
    void Apply();

    QTableWidget* CommandTable() const { return m_table; }
    QKeySequenceEdit* ShortcutEdit(int commandId) const;
    QCheckBox* ToolbarCheck(int toolbarId) const;

private:
    CMainFrame* m_frame;
    QTableWidget* m_table = nullptr;
    std::map<int, QKeySequenceEdit*> m_edits;
    std::map<int, QCheckBox*> m_bars;
};
