/*
 * Edits two profile numbers, the move count for following the book and the index of the chosen
 * book. InitPage reads them into members, and UpdateData moves them between members and widgets in
 * the direction its flag gives. OnApply reads the widgets first and writes the profile only when
 * that succeeds.
 */
#include "book_page.h"

#include "profile.h"
#include "res_strings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

CBookPage::CBookPage(QWidget* parent) : CPropertyPage(parent)
{
    setWindowTitle(DialogText(IDD_BOOK_PAGE, 0, "開局庫"));
    setObjectName(QStringLiteral("CBookPage"));

    m_countEdit = new QLineEdit(this);
    m_countEdit->setObjectName(QStringLiteral("edit%1").arg(IDC_FOLLOW_BOOK_COUNT));
    m_countEdit->setMaximumWidth(64);
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("combo%1").arg(IDC_BOOK_CHOICE));

    auto* form = new QFormLayout(this);
    auto* countLabel = new QLabel(DialogText(IDD_BOOK_PAGE, 3001, "幾個回合強制脫譜?"), this);
    countLabel->setBuddy(m_countEdit);
    form->addRow(countLabel, m_countEdit);
    auto* choiceLabel = new QLabel(DialogText(IDD_BOOK_PAGE, 3002, "選擇開局庫"), this);
    choiceLabel->setBuddy(m_choice);
    form->addRow(choiceLabel, m_choice);

    connect(m_countEdit, &QLineEdit::textChanged, this, [this] { OnPageChange(); });
    // QComboBox emits activated only for a user's choice, so selecting an item from code does not
    // reach OnPageChange.
    connect(m_choice, &QComboBox::activated, this, [this] { OnPageChange(); });
}

void CBookPage::InitPage()
{
    // The item order fixes the stored BookIndex: with offset 0 the first item stores 0 and the
    // second 1.
    m_choice->addItem(ResString(IDS_BOOK_GENERAL, "綜合"));
    m_choice->addItem(ResString(IDS_BOOK_AUTO, "自動"));
    m_followBookCount = GetProfileInt("SETTINGS", "FollowBookCount", 20);
    m_bookChoice = GetProfileInt("SETTINGS", "BookIndex", 0);
    UpdateData(false);
}

bool CBookPage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // setText emits textChanged, which calls OnPageChange, so the flag must cover the whole
        // filling.
        m_filling = true;
        m_countEdit->setText(QString::number(m_followBookCount));
        SelectComboValue(m_choice, m_bookChoice, 0);
        m_filling = false;
        return true;
    }
    // Exchanged through a copy, so a refused count leaves both members as they were.
    int count = m_followBookCount;
    if (!ExchangeInt(m_countEdit, {IntFieldKind::Signed}, count)) return false;
    m_followBookCount = count;
    m_bookChoice = ComboValue(m_choice, 0, m_bookChoice);
    return true;
}

bool CBookPage::OnApply()
{
    if (!UpdateData(true)) return false;
    SaveBookSettings();
    return true;
}

void CBookPage::SaveBookSettings() const
{
    WriteProfileInt("SETTINGS", "FollowBookCount", m_followBookCount);
    WriteProfileInt("SETTINGS", "BookIndex", m_bookChoice);
}
