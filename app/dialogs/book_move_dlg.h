// CBookMoveDlg: the modal dialog that edits one opening-book move: its wins,
// losses and draws, its score and whether it is enabled. The book pane uses it
// to change a listed move, the legal-move tree pane to add one.
//
//   CBookMoveDlg dlg(parent);
//   dlg.m_wins = 3; ...; dlg.m_moveText = "炮二平五";
//   dlg.m_caption = "...";              // empty: the template's caption
//   if (dlg.exec() == QDialog::Accepted) record = dlg.Record(key, move);
//
// The members are exchanged with the controls in the order wins, losses,
// draws, score, enabled. OK refuses a field that is not a number (or a count
// above 2147483647, or counts whose sum passes 4294967295) with a message,
// puts the focus on it and keeps the dialog open.
#pragma once

#include "book_file.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Template and control ids; a control's object name is "edit<id>",
// "check<id>", "static<id>" or "button<id>". In the language file an edit's
// id keys the text of its label ("109/1028=...").
enum BookMoveDlgControl {
    IDD_BOOK_MOVE = 109,
    IDC_BOOK_WINS = 1028,
    IDC_BOOK_DRAWS = 1029,
    IDC_BOOK_LOSSES = 1031,
    IDC_BOOK_SCORE = 1032,
    IDC_BOOK_OK = 1033,
    IDC_BOOK_CANCEL = 1034,
    IDC_BOOK_MOVE_TEXT = 1036,
    IDC_BOOK_ENABLED = 1069,
};

class CBookMoveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBookMoveDlg(QWidget* parent = nullptr);

    std::uint32_t m_wins = 0;
    std::uint32_t m_losses = 0;
    std::uint32_t m_draws = 0;
    std::int32_t m_score = 0;
    bool m_enabled = true;
    QString m_moveText;  // shown above the fields
    QString m_caption;   // the window title when not empty

    // wins + draws + losses (fits 32 bits once OK accepted the fields).
    std::uint32_t Games() const;
    // The book record of the dialog's values for a position key and move:
    // games = wins + draws + losses, flags bit 0 set when not enabled.
    BookRecord Record(std::uint64_t key, MoveCode move) const;

    // Fills the controls from the members (the caption and the move text
    // included). Runs by itself when the dialog is first shown.
    void OnInitDialog();
    // Controls to members with checks (true) or members to controls (false).
    // False when a field is refused: its message was shown and it has the focus.
    bool UpdateData(bool saveAndValidate);

    QLineEdit* Edit(int id) const;
    QCheckBox* EnabledBox() const { return m_enabledBox; }
    QLabel* MoveLabel() const { return m_moveLabel; }
    QPushButton* OkButton() const { return m_ok; }

    // Where refusal messages go; by default a warning box over the dialog.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }

public slots:
    // OK: exchange and validate; closes only when every field is accepted.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::map<int, QLineEdit*> m_edits;
    QCheckBox* m_enabledBox = nullptr;
    QLabel* m_moveLabel = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_initialized = false;
    std::function<void(const QString&)> m_message;
};
