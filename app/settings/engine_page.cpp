/*
 * Shows the ENGINE settings in a grid of edits, drop-down lists and check boxes, and reads them
 * back. The constructor loads m_settings and builds the widgets, filing each input under its
 * control id in one of three maps; InitPage adds the items that depend on the processor count and
 * fills the widgets. UpdateData reads them into a copy that replaces m_settings only when both
 * number fields pass, and OnApply saves after that.
 */
#include "engine_page.h"

#include "res_strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

using Flag = int CEngineSettings::*;

// The check boxes in the order they are exchanged.
struct CheckDef {
    int id;
    // A pointer to member lets one loop show and read all the flags, so a new check box needs just
    // a table row.
    Flag member;
    const char* text;
};
constexpr CheckDef kChecks[] = {
    {IDC_ENGINE_ASP_SEARCH, &CEngineSettings::aspSearch, "渴望搜索"},
    {IDC_ENGINE_CLEAR_HASH, &CEngineSettings::clearHash, "清空hash"},
    {IDC_ENGINE_RECAP_EXTEND, &CEngineSettings::recapExtend, "兑子延伸"},
    {IDC_ENGINE_SINGLE_EXTEND, &CEngineSettings::singleExtend, "單步延伸"},
};

}  // namespace

// A count of zero or less falls back to the machine's own number.
CEnginePage::CEnginePage(QWidget* parent, int processors)
    : CPropertyPage(parent), m_processors(processors > 0 ? processors : ProcessorCount())
{
    setWindowTitle(DialogText(IDD_ENGINE_PAGE, 0, "引擎"));
    setObjectName(QStringLiteral("CEnginePage"));
    m_settings.Load();

    // Raised before use, so the labels take ids 3001, 3002 and so on in the order they are
    // created. Moving or inserting a label() call shifts the translated text of every label after
    // it.
    int staticId = 3000;
    auto label = [this, &staticId](const char* text, QWidget* buddy = nullptr) {
        auto* l = new QLabel(DialogText(IDD_ENGINE_PAGE, ++staticId, text), this);
        if (buddy) l->setBuddy(buddy);
        return l;
    };
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        m_edits[id] = e;
        connect(e, &QLineEdit::textChanged, this, [this] { OnPageChange(); });
        return e;
    };
    auto combo = [this](int id) {
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("combo%1").arg(id));
        m_combos[id] = c;
        connect(c, &QComboBox::activated, this, [this] { OnPageChange(); });
        return c;
    };

    auto* grid = new QGridLayout(this);
    QLineEdit* file = edit(IDC_ENGINE_FILE);
    grid->addWidget(label("引擎文件", file), 0, 0);
    grid->addWidget(file, 0, 1, 1, 3);

    QLineEdit* hash = edit(IDC_ENGINE_HASH);
    grid->addWidget(label("Hash表大小", hash), 1, 0);
    // Made without a parent; addLayout below hands it to the grid.
    auto* hashRow = new QHBoxLayout;
    hashRow->addWidget(hash);
    hashRow->addWidget(label("M"));
    grid->addLayout(hashRow, 1, 1);
    QComboBox* threads = combo(IDC_ENGINE_THREADS);
    grid->addWidget(label("線程數", threads), 1, 2);
    grid->addWidget(threads, 1, 3);

    QLineEdit* draw = edit(IDC_ENGINE_DRAW_SCORE);
    grid->addWidget(label("藐視因子", draw), 2, 0);
    grid->addWidget(draw, 2, 1);
    QComboBox* control = combo(IDC_ENGINE_CONTROL);
    grid->addWidget(label("控制", control), 2, 2);
    grid->addWidget(control, 2, 3);

    QComboBox* checkDepth = combo(IDC_ENGINE_CHECK_DEPTH);
    grid->addWidget(label("將軍延伸", checkDepth), 3, 0);
    grid->addWidget(checkDepth, 3, 1);
    QComboBox* pruning = combo(IDC_ENGINE_PRUNING_DEPTH);
    grid->addWidget(label("裁剪深度", pruning), 3, 2);
    grid->addWidget(pruning, 3, 3);
    // The items of these two come with the page.
    for (int i = 0; i <= 4; ++i) {
        // Item text, index and stored value are the same number here, hence the offset 0 in
        // UpdateData.
        checkDepth->addItem(QString::number(i));
        pruning->addItem(QString::number(i));
    }

    // Each check spans two columns, so the four land at (4,0), (4,2), (5,0) and (5,2), and row
    // ends at 6. The stretch then goes to the empty row 7, which keeps the controls at the top.
    int row = 4, column = 0;
    for (const CheckDef& c : kChecks) {
        auto* check = new QCheckBox(DialogText(IDD_ENGINE_PAGE, c.id, c.text), this);
        check->setObjectName(QStringLiteral("check%1").arg(c.id));
        m_checks[c.id] = check;
        connect(check, &QCheckBox::clicked, this, [this] { OnPageChange(); });
        grid->addWidget(check, row, column, 1, 2);
        column += 2;
        if (column == 4) column = 0, ++row;
    }
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

QLineEdit* CEnginePage::Edit(int id) const
{
    // find instead of operator[], so an unknown id gives null and adds no empty entry.
    auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

QComboBox* CEnginePage::Combo(int id) const
{
    auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

QCheckBox* CEnginePage::Check(int id) const
{
    auto it = m_checks.find(id);
    return it == m_checks.end() ? nullptr : it->second;
}

void CEnginePage::InitPage()
{
    // The constructor has already filed these widgets; operator[] with an id it did not file would
    // insert a null pointer.
    QComboBox* threads = m_combos[IDC_ENGINE_THREADS];
    QComboBox* control = m_combos[IDC_ENGINE_CONTROL];
    // Takes index 0, so "1" sits at index 1. With 4 processors the thread list has 4 items and
    // this one 5.
    control->addItem(QStringLiteral("-1"));
    for (int i = 1; i <= m_processors; ++i) {
        threads->addItem(QString::number(i));
        control->addItem(QString::number(i));
    }
    UpdateData(false);
}

bool CEnginePage::UpdateData(bool saveAndValidate)
{
    CEngineSettings& s = m_settings;
    if (!saveAndValidate) {
        m_filling = true;
        m_edits[IDC_ENGINE_HASH]->setText(QString::number(s.hash));
        m_edits[IDC_ENGINE_FILE]->setText(QString::fromStdString(s.engineFile));
        for (const CheckDef& c : kChecks) m_checks[c.id]->setChecked(s.*(c.member) != 0);
        // Thread count 1 selects index 1 - 1 = 0, the item "1".
        SelectComboValue(m_combos[IDC_ENGINE_THREADS], s.thread, kThreadsOffset);
        m_edits[IDC_ENGINE_DRAW_SCORE]->setText(QString::number(s.drawScore));
        SelectComboValue(m_combos[IDC_ENGINE_CHECK_DEPTH], s.checkDepth, 0);
        SelectComboValue(m_combos[IDC_ENGINE_PRUNING_DEPTH], s.pruningDepth, 0);
        SelectComboValue(m_combos[IDC_ENGINE_CONTROL], s.control, kControlOffset);
        m_filling = false;
        return true;
    }
    // Work on a copy: if the draw score is refused after the hash and file were read, m_settings
    // still holds the old set as a whole.
    CEngineSettings v = s;
    if (!ExchangeInt(m_edits[IDC_ENGINE_HASH], {IntFieldKind::Signed, 4, 4096}, v.hash)) return false;
    v.engineFile = m_edits[IDC_ENGINE_FILE]->text().toStdString();
    for (const CheckDef& c : kChecks) v.*(c.member) = m_checks[c.id]->isChecked() ? 1 : 0;
    // The old value goes in as the fallback, so a stored number without an item survives an
    // exchange in which nothing was picked.
    v.thread = ComboValue(m_combos[IDC_ENGINE_THREADS], kThreadsOffset, v.thread);
    if (!ExchangeInt(m_edits[IDC_ENGINE_DRAW_SCORE], {IntFieldKind::Signed}, v.drawScore)) return false;
    v.checkDepth = ComboValue(m_combos[IDC_ENGINE_CHECK_DEPTH], 0, v.checkDepth);
    v.pruningDepth = ComboValue(m_combos[IDC_ENGINE_PRUNING_DEPTH], 0, v.pruningDepth);
    v.control = ComboValue(m_combos[IDC_ENGINE_CONTROL], kControlOffset, v.control);
    // The only place where the widgets' values reach m_settings.
    s = v;
    return true;
}

bool CEnginePage::OnApply()
{
    if (!UpdateData(true)) return false;
    SaveEngineSettings();
    return true;
}
