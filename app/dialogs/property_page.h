// CPropertyPage and CPropertySheet: a tabbed dialog of pages with the rules
// users know from property sheets, which QTabWidget alone does not give:
//  - a page fills its controls the first time it is shown (OnInitDialog);
//    filling them does not mark it modified, only user input does;
//  - leaving a page (another tab, OK, Apply) first reads and checks its
//    fields (OnKillActive); a refused field keeps that page in front with
//    the message and the field focused;
//  - OK and Apply call OnApply of the pages that have been shown, and of no
//    other; the first change of any page enables Apply, Apply disables it
//    again; a page's modified flag stays set while the sheet lives.
//
//   class CMyPage : public CPropertyPage {
//       void InitPage() override { ...fill the controls under m_filling... }
//       bool UpdateData(bool save) override { ...ExchangeInt(...)... }
//       bool OnApply() override { if (!UpdateData(true)) return false; ...write...; return true; }
//   };
//   connect(edit, &QLineEdit::textChanged, this, [this] { OnPageChange(); });
//
//   CPropertySheet sheet(caption, parent);
//   sheet.AddPage(&page);               // tab text: the page's window title
//   if (sheet.exec() == QDialog::Accepted && page.IsPageModified()) ...
//
// Pages may be members of a sheet's subclass (destroyed before the sheet)
// or children it deletes: once a page or the sheet begins destruction, the
// sheet no longer follows its tabs, so no page is asked to leave, filled or
// focused while the pages are taken down.
#pragma once

#include "field_check.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CPropertySheet;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(QWidget* parent = nullptr);
    ~CPropertyPage() override;

    // Fills the controls. Runs by itself the first time the page is shown;
    // later calls do nothing.
    void OnInitDialog();
    bool IsInitialized() const { return m_initialized; }
    // Controls to values (with checks) or values to controls. Returns false
    // when a field is refused; the message has been shown and the field has
    // the focus.
    virtual bool UpdateData(bool saveAndValidate);
    // The sheet leaves the page: read and check the controls.
    virtual bool OnKillActive() { return UpdateData(true); }
    // OK or Apply on a page that has been shown: read the controls and
    // write the page's settings; false keeps the sheet open.
    virtual bool OnApply() { return UpdateData(true); }

    bool IsPageModified() const { return m_pageModified; }

    // Where refusal messages go; by default a warning box over the page.
    void SetMessageHandler(FieldMessageHandler handler) { m_message = std::move(handler); }

signals:
    // The page became modified: the sheet enables its Apply button.
    void modified();

protected:
    // The page's own initialisation, once, when it is first shown.
    virtual void InitPage() {}
    // The change handler of the page's controls: user input marks the page
    // modified; filling the controls (m_filling) does not.
    void OnPageChange();
    void SetPageModified();

    // Reads an integer edit into value; on refusal shows the message, puts
    // the focus on the edit and returns false (value unchanged).
    bool ExchangeInt(QLineEdit* edit, const IntField& field, int& value);

    void showEvent(QShowEvent* e) override;

    FieldMessageHandler m_message;
    bool m_filling = false;

private:
    friend class CPropertySheet;
    bool m_pageModified = false;
    bool m_initialized = false;
    CPropertySheet* m_sheet = nullptr;  // the sheet the page was added to, while it lives
    bool m_sheetClosing = false;        // its pages are being destroyed: shown, the page stays empty
};

// A drop-down list that shows a stored value: item index = value + offset.
// A stored value without an item shows no selection, and it is kept as it is
// unless the user picks an item.
int ComboIndexForValue(int value, int offset, int itemCount);
int ComboValueForIndex(int index, int offset, int storedValue);
// The same over a combo box.
void SelectComboValue(QComboBox* combo, int value, int offset);
int ComboValue(const QComboBox* combo, int offset, int storedValue);

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);
    ~CPropertySheet() override;

    // Adds a page as the next tab; the tab text is the page's window title.
    void AddPage(CPropertyPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* Page(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
    CPropertyPage* ActivePage() const;
    // Brings a page to the front after the current one accepted leaving;
    // false when the current page refused.
    bool SetActivePage(int index);
    // The page has been in front of the user (and so takes part in OK and
    // Apply).
    bool PageShown(const CPropertyPage* page) const;

    // The Apply button: checks the current page, applies every shown page,
    // and disables itself. False when a page refused.
    bool OnApplyNow();

    // The texts of OK, Cancel and Apply (by default Qt's).
    void SetButtonTexts(const QString& ok, const QString& cancel, const QString& apply);

    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;
    QPushButton* ApplyButton() const;

public slots:
    // OK: the same checks and applies as Apply, then the sheet closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    friend class CPropertyPage;
    void OnTabChanged(int index);
    // A page begins destruction: the sheet forgets it and closes.
    void OnPageDestroyed(CPropertyPage* page);
    // The sheet no longer follows its tabs (a page's removal from them
    // switches the current tab), and a page brought to the front as
    // another goes no longer fills its controls.
    void BeginClosing();
    // The next page (step 1) or the one before (-1), round the ends.
    void StepPage(int step);
    bool ApplyPages();
    void MarkShown();

    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<CPropertyPage*> m_pages;
    std::vector<bool> m_shown;
    int m_current = 0;
    bool m_switching = false;
    bool m_closing = false;
};
