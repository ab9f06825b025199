/*
 * Shows four on/off settings as check boxes, driven by one table that gives each its control id,
 * profile key, default and text. The constructor reads the stored values into m_values and builds
 * the boxes, UpdateData moves values between the two maps, and OnApply writes them back. A further
 * setting needs only a table row and its id.
 */
#include "other_page.h"

#include "profile.h"
#include "res_strings.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

struct OtherSetting {
    int id;
    const char* section;
    const char* key;
    // Used when the profile has no such key.
    int def;
    const char* text;
};

// In the order they are exchanged and written.
constexpr OtherSetting kSettings[] = {
    {IDC_PLAY_SOUND, "SETTINGS", "PlaySound", 1, "落子聲"},
    {IDC_RELOAD_LAST_GAME, "SETTINGS", "ReloadLastGame", 1, "自動續盤"},
    {IDC_SHOW_MOVE_MARK, "SETTINGS", "ShowMoveMark", 1, "顯示棋步"},
    {IDC_AUTO_LOAD_BOOK_INFO, "BOOKINFO", "AutoLoadBookInfo", 0, "自動讀取開局信息"},
};

}  // namespace

COtherPage::COtherPage(QWidget* parent) : CPropertyPage(parent)
{
    setWindowTitle(DialogText(IDD_OTHER_PAGE, 0, "雜項"));
    setObjectName(QStringLiteral("COtherPage"));
    auto* layout = new QVBoxLayout(this);
    for (const OtherSetting& s : kSettings) {
        // Read here and not in InitPage, so Value() answers before the page is first shown.
        m_values[s.id] = GetProfileInt(s.section, s.key, s.def);
        auto* check = new QCheckBox(DialogText(IDD_OTHER_PAGE, s.id, s.text), this);
        check->setObjectName(QStringLiteral("check%1").arg(s.id));
        layout->addWidget(check);
        m_checks[s.id] = check;
        // setChecked does not emit clicked, so filling the boxes needs no m_filling guard.
        connect(check, &QCheckBox::clicked, this, [this] { OnPageChange(); });
    }
    layout->addStretch(1);
}

int COtherPage::Value(int id) const
{
    auto it = m_values.find(id);
    // An id outside the table reads as 0, the same as a cleared box.
    return it == m_values.end() ? 0 : it->second;
}

QCheckBox* COtherPage::Check(int id) const
{
    auto it = m_checks.find(id);
    return it == m_checks.end() ? nullptr : it->second;
}

bool COtherPage::UpdateData(bool saveAndValidate)
{
    for (const OtherSetting& s : kSettings) {
        if (saveAndValidate)
            m_values[s.id] = m_checks[s.id]->isChecked() ? 1 : 0;
        else
            m_checks[s.id]->setChecked(m_values[s.id] != 0);
    }
    return true;
}

bool COtherPage::OnApply()
{
    // The result can be ignored, since reading check boxes has no failing case.
    UpdateData(true);
    SaveOtherSettings();
    return true;
}

void COtherPage::SaveOtherSettings() const
{
    for (const OtherSetting& s : kSettings) WriteProfileInt(s.section, s.key, Value(s.id));
}
