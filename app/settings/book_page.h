// CBookPage: the "開局庫" page of the settings sheet: how many moves the book
// is followed, and which book the book list shows (the general one, or the
// red-good/black-good one by the side to move).
#pragma once

#include "property_page.h"

class QComboBox;
class QLineEdit;

enum BookPageControl {
    IDD_BOOK_PAGE = 108,
    IDC_FOLLOW_BOOK_COUNT = 1033,  // edit, integer
    IDC_BOOK_CHOICE = 1046,        // drop-down: 綜合, 自動
};

enum : int {
    IDS_BOOK_AUTO = 22465,     // 自動
    IDS_BOOK_GENERAL = 22466,  // 綜合
};

class CBookPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CBookPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    // Reads the controls, then writes FollowBookCount and BookIndex.
    bool OnApply() override;
    void SaveBookSettings() const;

    int FollowBookCount() const { return m_followBookCount; }
    int BookChoice() const { return m_bookChoice; }
    QLineEdit* CountEdit() const { return m_countEdit; }
    QComboBox* ChoiceCombo() const { return m_choice; }

protected:
    void InitPage() override;

private:
    QComboBox* m_choice = nullptr;
    QLineEdit* m_countEdit = nullptr;
    int m_followBookCount = 20;
    int m_bookChoice = 0;
};
