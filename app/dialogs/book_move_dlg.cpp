#include "book_move_dlg.h"

#include "dialog_units.h"
#include "field_check.h"
#include "res_strings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>

namespace {

// The template, in dialog units.
struct ControlPlace {
    int id;
    int x, y, w, h;
};
constexpr ControlPlace kMoveText{IDC_BOOK_MOVE_TEXT, 7, 7, 100, 9};
constexpr ControlPlace kLabels[] = {
    {IDC_BOOK_WINS, 7, 24, 38, 8},
    {IDC_BOOK_DRAWS, 7, 40, 38, 8},
    {IDC_BOOK_LOSSES, 7, 56, 38, 8},
    {IDC_BOOK_SCORE, 7, 72, 38, 8},
};
constexpr int kEditX = 48, kEditW = 52, kEditH = 12;
constexpr ControlPlace kEnabled{IDC_BOOK_ENABLED, 48, 88, 52, 10};
constexpr ControlPlace kOk{IDC_BOOK_OK, 110, 22, 50, 14};
constexpr ControlPlace kCancel{IDC_BOOK_CANCEL, 110, 40, 50, 14};
constexpr int kDialogW = 167, kDialogH = 106;

const char* LabelText(int id)
{
    switch (id) {
    case IDC_BOOK_WINS: return "勝局數";
    case IDC_BOOK_DRAWS: return "和局數";
    case IDC_BOOK_LOSSES: return "負局數";
    default: return "分  數";
    }
}

} // namespace

CBookMoveDlg::CBookMoveDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BookMoveDlg%1").arg(IDD_BOOK_MOVE));
    setWindowTitle(DialogText(IDD_BOOK_MOVE, 0, "編輯開局棋步"));
    const DialogBaseUnits base = DialogBaseUnitsOf(font());
    auto place = [&](QWidget* w, int x, int y, int cw, int ch) { w->setGeometry(DialogRectToPixels(QRect(x, y, cw, ch), base)); };

    m_moveLabel = new QLabel(DialogText(IDD_BOOK_MOVE, IDC_BOOK_MOVE_TEXT, "走法"), this);
    m_moveLabel->setObjectName(QStringLiteral("static%1").arg(IDC_BOOK_MOVE_TEXT));
    place(m_moveLabel, kMoveText.x, kMoveText.y, kMoveText.w, kMoveText.h);

    for (const ControlPlace& c : kLabels) {
        auto* label = new QLabel(DialogText(IDD_BOOK_MOVE, c.id, LabelText(c.id)), this);
        place(label, c.x, c.y, c.w, c.h);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(c.id));
        place(edit, kEditX, c.y - 2, kEditW, kEditH);
        label->setBuddy(edit);
        m_edits[c.id] = edit;
    }

    m_enabledBox = new QCheckBox(DialogText(IDD_BOOK_MOVE, IDC_BOOK_ENABLED, "有效"), this);
    m_enabledBox->setObjectName(QStringLiteral("check%1").arg(IDC_BOOK_ENABLED));
    place(m_enabledBox, kEnabled.x, kEnabled.y, kEnabled.w, kEnabled.h);

    m_ok = new QPushButton(DialogText(IDD_BOOK_MOVE, IDC_BOOK_OK, "確定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("button%1").arg(IDC_BOOK_OK));
    m_ok->setDefault(true);
    place(m_ok, kOk.x, kOk.y, kOk.w, kOk.h);
    auto* cancel = new QPushButton(DialogText(IDD_BOOK_MOVE, IDC_BOOK_CANCEL, "取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("button%1").arg(IDC_BOOK_CANCEL));
    place(cancel, kCancel.x, kCancel.y, kCancel.w, kCancel.h);
    connect(m_ok, &QPushButton::clicked, this, &CBookMoveDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBookMoveDlg::reject);

    // Tab order: the fields in the order they are shown, then the buttons.
    setTabOrder(m_edits[IDC_BOOK_WINS], m_edits[IDC_BOOK_DRAWS]);
    setTabOrder(m_edits[IDC_BOOK_DRAWS], m_edits[IDC_BOOK_LOSSES]);
    setTabOrder(m_edits[IDC_BOOK_LOSSES], m_edits[IDC_BOOK_SCORE]);
    setTabOrder(m_edits[IDC_BOOK_SCORE], m_enabledBox);
    setTabOrder(m_enabledBox, m_ok);
    setTabOrder(m_ok, cancel);

    setFixedSize(DialogRectToPixels(QRect(0, 0, kDialogW, kDialogH), base).size());
}

QLineEdit* CBookMoveDlg::Edit(int id) const
{
    auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

std::uint32_t CBookMoveDlg::Games() const
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_wins) + m_draws + m_losses);
}

BookRecord CBookMoveDlg::Record(std::uint64_t key, MoveCode move) const
{
    BookRecord r{};
    SetBookRecordKey(r, key);
    r.move = move;
    r.flags = m_enabled ? 0 : kBookMoveDisabled;
    r.games = Games();
    r.wins = static_cast<std::int32_t>(m_wins);
    r.losses = static_cast<std::int32_t>(m_losses);
    r.score = m_score;
    return r;
}

void CBookMoveDlg::showEvent(QShowEvent* e)
{
    OnInitDialog();
    QDialog::showEvent(e);
}

void CBookMoveDlg::OnInitDialog()
{
    if (m_initialized) return;
    m_initialized = true;
    UpdateData(false);
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    m_moveLabel->setText(m_moveText);
    m_edits[IDC_BOOK_WINS]->setFocus();
    m_edits[IDC_BOOK_WINS]->selectAll();
}

bool CBookMoveDlg::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_edits[IDC_BOOK_WINS]->setText(QString::number(m_wins));
        m_edits[IDC_BOOK_LOSSES]->setText(QString::number(m_losses));
        m_edits[IDC_BOOK_DRAWS]->setText(QString::number(m_draws));
        m_edits[IDC_BOOK_SCORE]->setText(QString::number(m_score));
        m_enabledBox->setChecked(m_enabled);
        return true;
    }

    auto refuse = [this](int id, const QString& message) { return RefuseField(m_edits[id], message, m_message); };
    // The counts: each stored as a signed 32-bit number in the book, their
    // sum as the unsigned game count.
    constexpr long long kMaxCount = INT32_MAX;
    constexpr long long kMaxGames = UINT32_MAX;
    long long counts[3] = {};
    const int countIds[3] = {IDC_BOOK_WINS, IDC_BOOK_LOSSES, IDC_BOOK_DRAWS};
    long long sum = 0;
    for (int i = 0; i < 3; ++i) {
        const QString refusal =
            CheckIntField(m_edits[countIds[i]]->text(), {IntFieldKind::Unsigned32, 0, kMaxCount}, counts[i]);
        if (!refusal.isEmpty()) return refuse(countIds[i], refusal);
        if (sum + counts[i] > kMaxGames) return refuse(countIds[i], IntRangeMessage(0, kMaxGames - sum));
        sum += counts[i];
    }
    long long score = 0;
    const QString refusal = CheckIntField(m_edits[IDC_BOOK_SCORE]->text(), {IntFieldKind::Signed, 1, 0}, score);
    if (!refusal.isEmpty()) return refuse(IDC_BOOK_SCORE, refusal);

    m_wins = static_cast<std::uint32_t>(counts[0]);
    m_losses = static_cast<std::uint32_t>(counts[1]);
    m_draws = static_cast<std::uint32_t>(counts[2]);
    m_score = static_cast<std::int32_t>(score);
    m_enabled = m_enabledBox->isChecked();
    return true;
}

void CBookMoveDlg::accept()
{
    if (!UpdateData(true)) return;
    QDialog::accept();
}
