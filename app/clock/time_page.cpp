#include "time_page.h"

#include "field_check.h"
#include "res_strings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

struct Field {
    int id;
    int TimeSettings::*member;
    IntField check;
};

constexpr IntFieldKind kSigned = IntFieldKind::Signed;
constexpr IntFieldKind kUnsigned = IntFieldKind::Unsigned;

// Exchanged in this order; the first refused field stops the exchange.
constexpr Field kFields[] = {
    {IDC_PRESTEP_TIME, &TimeSettings::preStepTime, {kUnsigned}},
    {IDC_PRESTEP_DEPTH, &TimeSettings::preStepDepth, {kUnsigned}},
    {IDC_TOTAL_TIME, &TimeSettings::totalTime, {kUnsigned, 1, 600}},
    {IDC_TIMEOUT_SEC, &TimeSettings::timeoutSec, {kUnsigned}},
    {IDC_MOVES_TO_GO, &TimeSettings::movesToGo, {kUnsigned, 5, 40}},
    {IDC_SPAN1_MOVES, &TimeSettings::timeSpan1MoveCount, {kUnsigned}},
    {IDC_SPAN1_TIME, &TimeSettings::timeSpan1Time, {kUnsigned}},
    {IDC_SPAN2_MOVES, &TimeSettings::timeSpan2MoveCount, {kUnsigned}},
    {IDC_SPAN2_TIME, &TimeSettings::timeSpan2Time, {kUnsigned}},
    {IDC_MOVE_INC, &TimeSettings::moveInc, {kSigned}},
    {IDC_OPERATE_TIME, &TimeSettings::operateTime, {kSigned, 0, 60}},
};

// Edits whose change marks the page modified (not 1028 and 1078: their new
// values take effect with the next game).
constexpr int kMarkingEdits[] = {IDC_PRESTEP_TIME, IDC_PRESTEP_DEPTH, IDC_TOTAL_TIME, IDC_SPAN1_MOVES, IDC_SPAN1_TIME,
                                 IDC_SPAN2_MOVES, IDC_SPAN2_TIME, IDC_MOVE_INC, IDC_TIMEOUT_SEC};

}  // namespace

CTimePage::CTimePage(ITimeProfile& profile, QWidget* parent) : CPropertyPage(parent), m_profile(profile)
{
    setWindowTitle(DialogText(IDD_TIME_PAGE, 0, "時間控制"));
    setObjectName(QStringLiteral("CTimePage"));

    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        e->setMaximumWidth(64);
        m_edits[id] = e;
        return e;
    };
    // Static texts are numbered from 3000 in reading order (their keys in
    // the language file).
    // A label before an edit is its buddy (its mnemonic, when the language
    // file gives one, reaches the edit).
    int staticId = 3000;
    std::vector<std::pair<QLabel*, int>> buddies;
    auto label = [this, &staticId, &buddies](const char* text, int buddy = 0) {
        auto* l = new QLabel(DialogText(IDD_TIME_PAGE, ++staticId, text), this);
        if (buddy) buddies.emplace_back(l, buddy);
        return l;
    };

    auto* top = new QVBoxLayout(this);

    auto* search = new QGroupBox(this);
    auto* g1 = new QGridLayout(search);
    g1->addWidget(label("每步搜索時間(0為無限制)", IDC_PRESTEP_TIME), 0, 0);
    g1->addWidget(edit(IDC_PRESTEP_TIME), 0, 1);
    g1->addWidget(label("秒"), 0, 2);
    g1->addWidget(label("每步搜索層數(0為無限制)", IDC_PRESTEP_DEPTH), 1, 0);
    g1->addWidget(edit(IDC_PRESTEP_DEPTH), 1, 1);
    g1->addWidget(label("層"), 1, 2);
    g1->setColumnStretch(3, 1);
    top->addWidget(search);

    m_whole = new QRadioButton(DialogText(IDD_TIME_PAGE, IDC_TIME_MODE_WHOLE, "包干計時"), this);
    m_whole->setObjectName(QStringLiteral("radio%1").arg(IDC_TIME_MODE_WHOLE));
    m_span = new QRadioButton(DialogText(IDD_TIME_PAGE, IDC_TIME_MODE_SPAN, "分段計時"), this);
    m_span->setObjectName(QStringLiteral("radio%1").arg(IDC_TIME_MODE_SPAN));
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(m_whole, IDC_TIME_MODE_WHOLE);
    m_modeGroup->addButton(m_span, IDC_TIME_MODE_SPAN);

    auto* whole = new QGroupBox(this);
    auto* g2 = new QGridLayout(whole);
    g2->addWidget(m_whole, 0, 0);
    g2->addWidget(edit(IDC_TOTAL_TIME), 0, 1);
    g2->addWidget(label("分鐘/局"), 0, 2);
    g2->addWidget(label("超時加秒", IDC_TIMEOUT_SEC), 1, 0);
    g2->addWidget(edit(IDC_TIMEOUT_SEC), 1, 1);
    g2->addWidget(label("步數", IDC_MOVES_TO_GO), 1, 3);
    g2->addWidget(edit(IDC_MOVES_TO_GO), 1, 4);
    g2->setColumnStretch(5, 1);
    top->addWidget(whole);
    m_edits[IDC_TIMEOUT_SEC]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));

    auto* span = new QGroupBox(this);
    auto* g3 = new QGridLayout(span);
    g3->addWidget(m_span, 0, 0, 1, 5);
    g3->addWidget(label("第一時段"), 1, 0);
    g3->addWidget(edit(IDC_SPAN1_MOVES), 1, 1);
    g3->addWidget(label("步"), 1, 2);
    g3->addWidget(edit(IDC_SPAN1_TIME), 1, 3);
    g3->addWidget(label("分鐘"), 1, 4);
    g3->addWidget(label("第二時段"), 2, 0);
    g3->addWidget(edit(IDC_SPAN2_MOVES), 2, 1);
    g3->addWidget(label("步"), 2, 2);
    g3->addWidget(edit(IDC_SPAN2_TIME), 2, 3);
    g3->addWidget(label("秒"), 2, 4);
    g3->setColumnStretch(5, 1);
    top->addWidget(span);

    auto* inc = new QHBoxLayout;
    inc->addWidget(label("每步加", IDC_MOVE_INC));
    inc->addWidget(edit(IDC_MOVE_INC));
    inc->addWidget(label("秒"));
    inc->addSpacing(16);
    inc->addWidget(label("操作時間每步", IDC_OPERATE_TIME));
    inc->addWidget(edit(IDC_OPERATE_TIME));
    inc->addWidget(label("秒"));
    inc->addStretch(1);
    top->addLayout(inc);
    top->addStretch(1);
    for (const auto& [l, id] : buddies) l->setBuddy(m_edits[id]);

    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == IDC_TIME_MODE_WHOLE)
            OnTimeModeWhole();
        else
            OnTimeModeSpan();
    });
    for (int id : kMarkingEdits)
        connect(m_edits[id], &QLineEdit::textChanged, this, [this] { OnPageChange(); });
}

QLineEdit* CTimePage::Edit(int id) const
{
    auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

QRadioButton* CTimePage::Radio(int id) const
{
    return id == IDC_TIME_MODE_WHOLE ? m_whole : id == IDC_TIME_MODE_SPAN ? m_span : nullptr;
}

void CTimePage::InitPage()
{
    m_opening = {m_values.totalTime, m_values.timeMode, m_values.timeSpan1MoveCount, m_values.timeSpan1Time};
    UpdateData(false);
    (m_values.timeMode == 0 ? m_whole : m_span)->setChecked(true);
    EnableTimeModeFields(m_values.timeMode);
}

bool CTimePage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_filling = true;
        for (const Field& f : kFields) m_edits[f.id]->setText(QString::number(m_values.*(f.member)));
        m_filling = false;
        return true;
    }
    TimeSettings v = m_values;
    for (const Field& f : kFields) {
        QLineEdit* e = m_edits[f.id];
        long long value = 0;
        const QString refusal = CheckIntField(e->text(), f.check, value);
        if (!refusal.isEmpty()) {
            // A field of the other time mode cannot be reached to correct
            // it: it keeps its value instead of holding the page open.
            if (!e->isEnabled()) continue;
            return RefuseField(e, refusal, m_message);
        }
        v.*(f.member) = static_cast<int>(value);
    }
    m_values = v;
    return true;
}

bool CTimePage::OnApply()
{
    if (!IsInitialized()) return true;  // never opened: writes nothing
    if (!UpdateData(true)) return false;
    SaveTimeSettings(m_profile, m_values);
    return true;
}

void CTimePage::EnableTimeModeFields(int mode)
{
    m_edits[IDC_TIMEOUT_SEC]->setEnabled(mode == 0);
    m_edits[IDC_TOTAL_TIME]->setEnabled(mode == 0);
    for (int id : {IDC_SPAN1_MOVES, IDC_SPAN2_MOVES, IDC_SPAN1_TIME, IDC_SPAN2_TIME}) m_edits[id]->setEnabled(mode == 1);
}

void CTimePage::OnTimeModeWhole()
{
    EnableTimeModeFields(0);
    m_span->setChecked(false);
    m_values.timeMode = 0;
    SetPageModified();
}

void CTimePage::OnTimeModeSpan()
{
    EnableTimeModeFields(1);
    m_whole->setChecked(false);
    m_values.timeMode = 1;
    SetPageModified();
}
