#include "property_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------- page

CPropertyPage::CPropertyPage(QWidget* parent) : QWidget(parent) {}

CPropertyPage::~CPropertyPage()
{
    if (m_sheet) m_sheet->OnPageDestroyed(this);
}

void CPropertyPage::OnInitDialog()
{
    if (m_initialized) return;
    m_initialized = true;
    InitPage();
}

bool CPropertyPage::UpdateData(bool) { return true; }

void CPropertyPage::showEvent(QShowEvent* e)
{
    if (!m_sheetClosing) OnInitDialog();
    QWidget::showEvent(e);
}

void CPropertyPage::OnPageChange()
{
    if (m_filling) return;
    SetPageModified();
}

void CPropertyPage::SetPageModified()
{
    m_pageModified = true;
    emit modified();
}

bool CPropertyPage::ExchangeInt(QLineEdit* edit, const IntField& field, int& value)
{
    long long v = 0;
    const QString refusal = CheckIntField(edit->text(), field, v);
    if (!refusal.isEmpty()) return RefuseField(edit, refusal, m_message);
    value = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------- drop-down lists

int ComboIndexForValue(int value, int offset, int itemCount)
{
    const long long index = static_cast<long long>(value) + offset;
    return index >= 0 && index < itemCount ? static_cast<int>(index) : -1;
}

int ComboValueForIndex(int index, int offset, int storedValue)
{
    return index < 0 ? storedValue : index - offset;
}

void SelectComboValue(QComboBox* combo, int value, int offset)
{
    combo->setCurrentIndex(ComboIndexForValue(value, offset, combo->count()));
}

int ComboValue(const QComboBox* combo, int offset, int storedValue)
{
    return ComboValueForIndex(combo->currentIndex(), offset, storedValue);
}

// ---------------------------------------------------------------- sheet

namespace {

void FocusFirstControl(QWidget* page)
{
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // Every tab in sight: the sheet is as wide as its tabs.
    m_tabs->tabBar()->setUsesScrollButtons(false);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    OkButton()->setObjectName(QStringLiteral("button1"));
    CancelButton()->setObjectName(QStringLiteral("button2"));
    ApplyButton()->setObjectName(QStringLiteral("button12321"));
    ApplyButton()->setEnabled(false);
    OkButton()->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
    connect(ApplyButton(), &QPushButton::clicked, this, [this] { OnApplyNow(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
    // Ctrl+PgDn and Ctrl+PgUp move along the tabs wherever the keyboard is
    // in the sheet (Ctrl+Tab and Ctrl+Shift+Tab are the tab widget's own).
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(next, &QShortcut::activated, this, [this] { StepPage(1); });
    connect(previous, &QShortcut::activated, this, [this] { StepPage(-1); });
}

// Pages that outlive the sheet's own part (children of its tabs) no
// longer tell it when they go.
CPropertySheet::~CPropertySheet()
{
    BeginClosing();
    for (CPropertyPage* page : m_pages) page->m_sheet = nullptr;
}

void CPropertySheet::BeginClosing()
{
    m_closing = true;
    disconnect(m_tabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
    for (CPropertyPage* page : m_pages) page->m_sheetClosing = true;
}

void CPropertySheet::OnPageDestroyed(CPropertyPage* page)
{
    BeginClosing();
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] != page) continue;
        m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(i));
        m_shown.erase(m_shown.begin() + static_cast<std::ptrdiff_t>(i));
        const int index = static_cast<int>(i);
        if (index == m_current)
            m_current = -1;
        else if (index < m_current)
            --m_current;
        return;
    }
}

QPushButton* CPropertySheet::OkButton() const { return m_buttons->button(QDialogButtonBox::Ok); }
QPushButton* CPropertySheet::CancelButton() const { return m_buttons->button(QDialogButtonBox::Cancel); }
QPushButton* CPropertySheet::ApplyButton() const { return m_buttons->button(QDialogButtonBox::Apply); }

void CPropertySheet::SetButtonTexts(const QString& ok, const QString& cancel, const QString& apply)
{
    OkButton()->setText(ok);
    CancelButton()->setText(cancel);
    ApplyButton()->setText(apply);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    m_shown.push_back(false);
    page->m_sheet = this;
    m_switching = true;  // the first tab becomes current without a leave
    m_tabs->addTab(page, page->windowTitle());
    m_switching = false;
    m_current = m_tabs->currentIndex();
    connect(page, &CPropertyPage::modified, this, [this] { ApplyButton()->setEnabled(true); });
}

CPropertyPage* CPropertySheet::ActivePage() const
{
    return m_current >= 0 && m_current < PageCount() ? m_pages[static_cast<std::size_t>(m_current)] : nullptr;
}

// The tab widget has already switched when it tells: the page left is put
// back in front for its check, so a refusal shows over it, and the new page
// comes only once it passed. (A page that flashed up meanwhile may have
// filled its controls; it counts as shown only once it stays in front.)
void CPropertySheet::OnTabChanged(int index)
{
    if (m_switching || index == m_current) return;
    const int target = index;
    m_switching = true;
    m_tabs->setCurrentIndex(m_current);
    m_switching = false;
    SetActivePage(target);
}

bool CPropertySheet::SetActivePage(int index)
{
    if (index == m_current) return true;
    CPropertyPage* leaving = ActivePage();
    if (leaving && PageShown(leaving) && !leaving->OnKillActive()) return false;
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    m_current = m_tabs->currentIndex();
    MarkShown();
    // The keyboard goes on in the new page, at its first control, unless
    // the user is moving along the tabs themselves.
    CPropertyPage* page = ActivePage();
    QWidget* focus = QApplication::focusWidget();
    if (page && isVisible() && focus != m_tabs->tabBar() && !page->isAncestorOf(focus)) FocusFirstControl(page);
    return true;
}

void CPropertySheet::StepPage(int step)
{
    const int count = PageCount();
    if (m_closing || count < 2 || m_current < 0) return;
    SetActivePage(((m_current + step) % count + count) % count);
}

bool CPropertySheet::PageShown(const CPropertyPage* page) const
{
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page) return m_shown[static_cast<std::size_t>(i)];
    return false;
}

void CPropertySheet::MarkShown()
{
    if (m_current < 0 || m_current >= PageCount() || !isVisible()) return;
    m_shown[static_cast<std::size_t>(m_current)] = true;
    Page(m_current)->OnInitDialog();
}

void CPropertySheet::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_current = m_tabs->currentIndex();
    MarkShown();
    // The keyboard starts in the page, not on the tabs.
    if (CPropertyPage* page = ActivePage(); page && !page->isAncestorOf(focusWidget())) FocusFirstControl(page);
}

bool CPropertySheet::ApplyPages()
{
    CPropertyPage* active = ActivePage();
    if (active && PageShown(active) && !active->OnKillActive()) return false;
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage* page = Page(i);
        if (!PageShown(page)) continue;  // never shown: writes nothing
        if (!page->OnApply()) {
            // A page checked when it was left refuses only if its settings
            // changed meanwhile; it comes to the front with its message.
            m_switching = true;
            m_tabs->setCurrentIndex(i);
            m_switching = false;
            m_current = i;
            MarkShown();
            return false;
        }
    }
    return true;
}

bool CPropertySheet::OnApplyNow()
{
    if (!ApplyPages()) return false;
    ApplyButton()->setEnabled(false);
    return true;
}

void CPropertySheet::accept()
{
    if (!ApplyPages()) return;
    QDialog::accept();
}
