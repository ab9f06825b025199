/*
 * Runs the builder's window: it takes the folder, output choice and numbers from the controls,
 * starts a build on a worker thread and shows its reports. OnMake checks the input and starts,
 * pauses or resumes; a start copies the values into a settings struct for the worker. The worker's
 * reports go into CObserver's pending batch, which ApplyUpdates empties on the window's thread,
 * and the queued OnBuildFinished joins the thread and resets the window. In the other direction
 * the build asks the observer for the atomic cancel, pause and frequency values. Until that join
 * Building() stays true, and closing the window turns into a cancel that completes in
 * OnBuildFinished.
 */
#include "tomewright_dlg.h"

#include "file_dialog_language.h"
#include "game_info_build.h"
#include "profile.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The hook lives in a function-local static, so it is constructed on first use. It has no lock,
// unlike the phase hook, because ShowMessage is called from the window's own handlers and not from
// the worker.
CTomewrightDlg::MessageHook& MessageHookSlot()
{
    static CTomewrightDlg::MessageHook hook;
    return hook;
}

// The phase hook is set on the window's thread and called on the worker's:
// the worker calls a copy taken under the lock, so a hook replaced meanwhile
// stays whole until its call returns.
std::mutex g_phaseHookLock;
CTomewrightDlg::PhaseHook g_phaseHook;

// The return value is copied before the lock guard is destroyed, so the caller holds its own hook
// and can run it for any length of time without blocking SetPhaseHook.
CTomewrightDlg::PhaseHook PhaseHookCopy()
{
    std::lock_guard<std::mutex> lock(g_phaseHookLock);
    return g_phaseHook;
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
// FromPath and ToPath convert between the file-system bytes kept in the members and settings and
// the QString the widgets show. Paths go through this pair and not through Text, which assumes
// UTF-8.
QString FromPath(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
std::string ToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Reads an unsigned number the way the dialog's edits take it: digits with
// blanks around them, nothing else, at most UINT_MAX.
bool ParseUnsigned(const QString& text, unsigned& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    unsigned long long v = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        // The limit is tested after each digit, so v is at most UINT_MAX before the next
        // multiplication and the 64-bit value cannot wrap, however long the input. With a 32-bit
        // unsigned, "4294967296" reaches 429496729 after nine digits and fails on the tenth. A
        // false return leaves out untouched.
        v = v * 10 + static_cast<unsigned>(c.unicode() - '0');
        if (v > UINT_MAX) return false;
    }
    out = static_cast<unsigned>(v);
    return true;
}

} // namespace

const char* const CTomewrightDlg::kCaption = "青弦开局库制作工具";

// What the build reports, kept until the window takes it: the worker posts
// one queued call when the first report of a batch arrives, and the window
// applies the latest values of the batch at once.
class CTomewrightDlg::CObserver : public IBuildObserver {
public:
    explicit CObserver(CTomewrightDlg* dlg) : m_dlg(dlg) {}

    void OnPhase(BuildPhase phase) override
    {
        // The phase is queued for the window before the hook runs. A hook that blocks therefore
        // holds the build at this phase while the window can already show it.
        Change([&](Pending& p) { p.phases.push_back(phase); });
        if (const PhaseHook hook = PhaseHookCopy()) hook(phase);
    }
    void OnProgressRange(int maximum) override { Change([&](Pending& p) { p.range = maximum; }); }
    void OnProgress(int position) override { Change([&](Pending& p) { p.progress = position; }); }
    void OnStatusText(const std::string& text) override { Change([&](Pending& p) { p.status = text; }); }
    void OnCaption(const std::string& text) override { Change([&](Pending& p) { p.caption = text; }); }
    bool CancelRequested() override { return m_dlg->m_cancel.load(); }
    bool PauseRequested() override { return m_dlg->m_pause.load(); }
    // The argument is ignored: the answer is the number OnMake stored last, so a frequency changed
    // during a book build reaches the worker at its next question, after the button has been
    // pressed again.
    unsigned MinFrequency(unsigned) override { return m_dlg->m_frequencyNow.load(); }

    // One batch of reports. Phases are kept in full and in order because ApplyPhase acts on each
    // of them; of the other values just the latest matters, and an empty optional means nothing
    // was reported since the last Take.
    struct Pending {
        std::vector<BuildPhase> phases;
        std::optional<int> range, progress;
        std::optional<std::string> status, caption;
    };

    Pending Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Cleared under the same lock that empties the batch. A report made after this finds
        // m_posted false and posts a new call, so it cannot be left waiting in a batch that nobody
        // fetches.
        m_posted = false;
        Pending p = std::move(m_pending);
        // The reset is needed after the move: a moved-from std::optional still counts as holding a
        // value, so without it an old range would be applied again with the next batch and set the
        // bar back to 0.
        m_pending = {};
        return p;
    }

private:
    // Records one report under the lock and posts a call only if none is outstanding. If positions
    // 10, 20 and 30 arrive before the window gets to run, the first posts the call, the other two
    // just overwrite the value, and the window goes straight to 30.
    template <typename F>
    void Change(F&& f)
    {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            f(m_pending);
            post = !m_posted;
            m_posted = true;
        }
        // Posted after the lock is released. The lambda captures the dialog and not the observer,
        // so the queued call does not depend on the observer still existing; ApplyUpdates checks
        // for that itself.
        if (post) QMetaObject::invokeMethod(m_dlg, [dlg = m_dlg] { dlg->ApplyUpdates(); }, Qt::QueuedConnection);
    }

    CTomewrightDlg* m_dlg;
    std::mutex m_lock;
    Pending m_pending;
    // True from the posting of an ApplyUpdates call until Take empties the batch; guarded by
    // m_lock.
    bool m_posted = false;
};

// The order matters: the units come from the font and BuildLayout converts every position with
// them, and OnInitDialog fills widgets that BuildLayout has created.
CTomewrightDlg::CTomewrightDlg(CProfile& profile, QWidget* parent) : QDialog(parent), m_profile(profile)
{
    setObjectName(QStringLiteral("TomewrightDlg102"));
    // With CustomizeWindowHint the title bar gets just the parts listed here. There is no maximize
    // button, in keeping with the fixed size set in BuildLayout.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The template's "宋体" 9 pt.
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPointSize(9);
    setFont(font);
    m_units = DialogBaseUnitsOf(font);
    BuildLayout();
    OnInitDialog();
}

CTomewrightDlg::~CTomewrightDlg()
{
    // Destroying a joinable std::thread ends the program, and the worker uses the observer and the
    // atomics of this object, so it must be gone before the members are. The pause is lifted as
    // well, so that a paused build can go on to see the cancel.
    if (m_worker.joinable()) {
        m_cancel = true;
        m_pause = false;
        m_worker.join();
    }
}

// Creates the controls at positions given in dialog units, which place converts to pixels. A
// control with an id gets the object name "Control" plus that number, such as Control1001 for the
// make button; id 0 leaves the name empty.
void CTomewrightDlg::BuildLayout()
{
    setFixedSize(DialogXToPixels(215, m_units), DialogYToPixels(333, m_units));
    const auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setGeometry(DialogRectToPixels(QRect(x, y, cx, cy), m_units));
        if (id != 0) w->setObjectName(QStringLiteral("Control%1").arg(id));
    };
    const auto label = [&](const char* text, int x, int y, int cx, int cy) {
        auto* l = new QLabel(Text(text), this);
        place(l, 0, x, y, cx, cy);
        return l;
    };
    const auto edit = [&](int id, int x, int y, int cx, int cy) {
        auto* e = new QLineEdit(this);
        place(e, id, x, y, cx, cy);
        return e;
    };
    const auto button = [&](const char* text, int id, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(Text(text), this);
        // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one
        // would then take the Enter key. Switched off here, Enter goes to the make button, which
        // is set as the default below.
        b->setAutoDefault(false);
        place(b, id, x, y, cx, cy);
        return b;
    };

    label("棋谱(*.pgn;*.xqf;*.mxq)文件目录", 7, 7, 201, 8);
    m_folderEdit = edit(IDC_GAME_FOLDER, 7, 19, 184, 14);
    m_folderEdit->setMaxLength(260);
    m_browseButton = button("...", IDC_BROWSE, 191, 19, 17, 14);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    place(m_progressBar, IDC_PROGRESS, 7, 39, 201, 10);
    // As wide as the window: the output is shown with its whole path.
    m_outputLabel = label("", 7, 57, 201, 8);
    // The label helper passes id 0 to place, so labels that have a template id get their object
    // name separately.
    m_outputLabel->setObjectName(QStringLiteral("Control%1").arg(IDC_OUTPUT_LABEL));
    label("提取几个回合？", 7, 73, 62, 8);
    m_roundsEdit = edit(IDC_ROUNDS, 69, 71, 26, 12);
    label("最少谱长", 103, 73, 36, 8);
    m_lengthEdit = edit(IDC_MIN_LENGTH, 140, 71, 40, 12);
    label("回合", 183, 73, 19, 8);
    label("出现频率，至少几次？", 7, 91, 83, 8);
    m_frequencyEdit = edit(IDC_MIN_FREQUENCY, 94, 89, 26, 12);
    place(new QGroupBox(this), 0, 7, 102, 201, 130);
    const auto radio = [&](const char* text, int id, int x, int y, int cx, int cy) {
        auto* r = new QRadioButton(Text(text), this);
        place(r, id, x, y, cx, cy);
        return r;
    };
    m_generalRadio = radio("制作综合开局库", IDC_GENERAL_BOOK, 14, 128, 184, 10);
    m_redRadio = radio("制作红好开局库", IDC_RED_GOOD_BOOK, 14, 156, 182, 10);
    m_blackRadio = radio("制作黑好开局库", IDC_BLACK_GOOD_BOOK, 14, 184, 182, 10);
    m_infoRadio = radio("制作对局信息库", IDC_GAME_INFO_BOOK, 14, 214, 152, 10);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {m_generalRadio, m_redRadio, m_blackRadio, m_infoRadio}) group->addButton(r);
    m_infoText = new QPlainTextEdit(this);
    m_infoText->setReadOnly(true);
    m_infoText->setFrameShape(QFrame::NoFrame);
    // A read-only text on the dialog's own background, like a static text.
    QPalette plain = m_infoText->palette();
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    m_infoText->setPalette(plain);
    m_infoText->setFocusPolicy(Qt::NoFocus);
    place(m_infoText, IDC_INFO_TEXT, 7, 240, 201, 21);
    m_statusText = label("", 7, 264, 201, 8);
    m_statusText->setObjectName(QStringLiteral("Control%1").arg(IDC_STATUS));
    m_timeInfoText = label("", 7, 282, 201, 8);
    m_timeInfoText->setObjectName(QStringLiteral("Control%1").arg(IDC_TIME_INFO));
    m_analysisText = label("", 7, 296, 201, 8);
    m_analysisText->setObjectName(QStringLiteral("Control%1").arg(IDC_ANALYSIS));
    m_mergeButton = button("合并", IDC_MERGE, 7, 312, 50, 14);
    m_makeButton = button("制作", IDC_MAKE, 105, 312, 50, 14);
    m_makeButton->setDefault(true);
    m_closeButton = button("关闭", IDC_CLOSE, 158, 312, 50, 14);

    connect(m_makeButton, &QPushButton::clicked, this, [this] { OnMake(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_mergeButton, &QPushButton::clicked, this, [this] { OnMerge(); });
    connect(m_browseButton, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    // The clicked signal comes from the user's click and not from setChecked, so code that checks
    // a radio button must call its handler too, as OnInitDialog does.
    connect(m_generalRadio, &QRadioButton::clicked, this, [this] { OnGeneralBook(); });
    connect(m_redRadio, &QRadioButton::clicked, this, [this] { OnRedGoodBook(); });
    connect(m_blackRadio, &QRadioButton::clicked, this, [this] { OnBlackGoodBook(); });
    connect(m_infoRadio, &QRadioButton::clicked, this, [this] { OnGameInfoBook(); });
    // Unlike clicked, textChanged also fires when code changes the text. The folder shown by
    // ShowData and the one picked in OnBrowseFolder therefore reach OnChangeGameFolder without a
    // call of their own.
    connect(m_folderEdit, &QLineEdit::textChanged, this, [this] { OnChangeGameFolder(); });
    setTabOrder(m_folderEdit, m_browseButton);
    setTabOrder(m_browseButton, m_roundsEdit);
    setTabOrder(m_roundsEdit, m_lengthEdit);
    setTabOrder(m_lengthEdit, m_frequencyEdit);
    setTabOrder(m_frequencyEdit, m_generalRadio);
    setTabOrder(m_generalRadio, m_mergeButton);
    setTabOrder(m_mergeButton, m_makeButton);
    setTabOrder(m_makeButton, m_closeButton);
}

void CTomewrightDlg::OnInitDialog()
{
    // Read before ShowData, which copies the member into the folder edit.
    m_gameFolder = m_profile.GetString("setting", "qipu_dir", "");
    m_statusText->clear();
    m_infoText->clear();
    m_timeInfoText->clear();
    m_analysisText->clear();
    setWindowTitle(Text(kCaption));
    setWindowIcon(TomewrightIcon());
    ShowData();
    m_runFlag = 1;
    m_generalRadio->setChecked(true);
    // Sets the output path and label and enables the rounds and frequency edits; checking the
    // radio button alone does none of this.
    OnGeneralBook();
    m_folderEdit->setFocus();
}

QWidget* CTomewrightDlg::Control(int id) const
{
    switch (id) {
    case IDC_GAME_FOLDER: return m_folderEdit;
    case IDC_MAKE: return m_makeButton;
    case IDC_PROGRESS: return m_progressBar;
    case IDC_STATUS: return m_statusText;
    case IDC_MERGE: return m_mergeButton;
    case IDC_ROUNDS: return m_roundsEdit;
    case IDC_MIN_LENGTH: return m_lengthEdit;
    case IDC_MIN_FREQUENCY: return m_frequencyEdit;
    case IDC_INFO_TEXT: return m_infoText;
    case IDC_TIME_INFO: return m_timeInfoText;
    case IDC_ANALYSIS: return m_analysisText;
    case IDC_OUTPUT_LABEL: return m_outputLabel;
    case IDC_BROWSE: return m_browseButton;
    case IDC_GAME_INFO_BOOK: return m_infoRadio;
    case IDC_GENERAL_BOOK: return m_generalRadio;
    case IDC_RED_GOOD_BOOK: return m_redRadio;
    case IDC_BLACK_GOOD_BOOK: return m_blackRadio;
    case IDC_CLOSE: return m_closeButton;
    default: return nullptr;
    }
}

std::string CTomewrightDlg::OutputFolder() { return ToPath(QDir::homePath()); }

void CTomewrightDlg::SetMessageHook(MessageHook hook) { MessageHookSlot() = std::move(hook); }
void CTomewrightDlg::SetPhaseHook(PhaseHook hook)
{
    std::lock_guard<std::mutex> lock(g_phaseHookLock);
    g_phaseHook = std::move(hook);
}

// Shows a modal box and returns when it is closed. With a hook set no box opens and the call
// returns as soon as the hook does.
void CTomewrightDlg::ShowMessage(const QString& text, const QString& caption, MessageKind kind)
{
    if (MessageHookSlot()) {
        MessageHookSlot()(text, caption, kind);
        return;
    }
    const QMessageBox::Icon icon = kind == MessageKind::Information ? QMessageBox::Information
                                   : kind == MessageKind::Warning   ? QMessageBox::Warning
                                                                    : QMessageBox::Critical;
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, this);
    // The button is added with its own text instead of as a standard button, so its label does not
    // depend on Qt's translation.
    box.setDefaultButton(box.addButton(Text("确定"), QMessageBox::AcceptRole));
    box.exec();
}

void CTomewrightDlg::ShowData()
{
    m_folderEdit->setText(FromPath(m_gameFolder));
    m_roundsEdit->setText(QString::number(m_rounds));
    m_lengthEdit->setText(QString::number(m_minGameLength));
    m_frequencyEdit->setText(QString::number(m_minFrequency));
}

// Stores the number only if it passes; on failure value keeps its old content, and the text is
// selected so that typing replaces it. With ranged set both ends are allowed: 5 and 200 pass, 4
// and 201 do not.
bool CTomewrightDlg::TakeNumber(QLineEdit* edit, unsigned& value, bool ranged)
{
    unsigned v = 0;
    if (!ParseUnsigned(edit->text(), v)) {
        ShowMessage(Text("请输入一个无符号整数。"), Text(kCaption), MessageKind::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    if (ranged && (v < 5 || v > 200)) {
        ShowMessage(Text("请输入5到200之间的整数。"), Text(kCaption), MessageKind::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

bool CTomewrightDlg::UpdateData()
{
    m_gameFolder = ToPath(m_folderEdit->text());
    // The chain stops at the first bad number, so the user gets one message at a time. Values
    // before it are already stored: with rounds "30" and length "abc", m_rounds becomes 30,
    // m_minGameLength keeps its value and the frequency is not read.
    return TakeNumber(m_roundsEdit, m_rounds, true) && TakeNumber(m_lengthEdit, m_minGameLength, false) &&
           TakeNumber(m_frequencyEdit, m_minFrequency, false);
}

void CTomewrightDlg::SetOutput(const char* fileName, bool gameInfo)
{
    m_outputFile = OutputFolder() + "/" + fileName;
    m_outputLabel->setText(Text("输出文件 -> ") + FromPath(m_outputFile));
    m_outputLabel->setToolTip(FromPath(m_outputFile));
    EnableBookOptions(gameInfo);
}

void CTomewrightDlg::OnGeneralBook() { SetOutput("nbook.bin", false); }
void CTomewrightDlg::OnRedGoodBook() { SetOutput("rbook.bin", false); }
void CTomewrightDlg::OnBlackGoodBook() { SetOutput("bbook.bin", false); }
void CTomewrightDlg::OnGameInfoBook() { SetOutput("bookinfo.bin", true); }

// The frequency edit is not in this list, so it stays open during a book build and OnMake can pass
// a new value to the running worker. The game-information build, which takes no frequency,
// switches it off separately.
void CTomewrightDlg::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_folderEdit, m_roundsEdit, m_generalRadio, m_redRadio,
                                                      m_blackRadio, m_infoRadio, m_mergeButton})
        w->setEnabled(enable);
}

// The enabled state of the rounds edit is more than looks: OnMake reads it to decide which of the
// two builds to start.
void CTomewrightDlg::EnableBookOptions(bool gameInfo)
{
    m_roundsEdit->setEnabled(!gameInfo);
    m_frequencyEdit->setEnabled(!gameInfo);
}

void CTomewrightDlg::OnChangeGameFolder()
{
    // Only the folder is taken: checking the numbers here would complain while
    // the user types.
    m_gameFolder = ToPath(m_folderEdit->text());
    m_profile.WriteString("setting", "qipu_dir", m_gameFolder);
}

void CTomewrightDlg::OnBrowseFolder()
{
    QFileDialog dlg(this, QString(), m_folderEdit->text());
    dlg.setObjectName(QStringLiteral("FolderBrowser"));
    UseFileDialogLanguage(dlg);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const QString folder = dlg.selectedFiles().first();
    if (folder.isEmpty()) return;
    // Setting the text is enough: textChanged leads to OnChangeGameFolder, which takes the folder
    // and writes it to the profile. A cancelled chooser returns earlier and changes nothing.
    m_folderEdit->setText(folder);
}

// One button with three jobs, chosen by m_buildState: 0 starts a build, 1 pauses it, 2 resumes it.
// The numbers are checked on every press, so an invalid one shows its message and the state stays
// as it was.
void CTomewrightDlg::OnMake()
{
    if (!UpdateData()) return;
    // Published before the state is looked at, so pausing or resuming also hands the worker the
    // current frequency. Rounds and minimum length were copied at the start and stay fixed for the
    // whole build.
    m_frequencyNow = m_minFrequency;
    if (m_buildState == 1) {
        m_buildState = 2;
        m_makeButton->setText(Text("继续"));
        m_pause = true;
        return;
    }
    if (m_buildState == 2) {
        m_buildState = 1;
        m_makeButton->setText(Text("暂停"));
        m_pause = false;
        return;
    }
    // Catches a running game-information build, which leaves m_buildState at 0. It also keeps
    // StartWorker from assigning to a thread that is still joinable, which would end the program.
    if (Building()) return;
    if (m_roundsEdit->isEnabled())
        StartBookBuild();
    else
        StartGameInfoBuild();
}

void CTomewrightDlg::StartBookBuild()
{
    OpeningBookSettings s;
    s.gameFolder = m_gameFolder;
    s.outputPath = m_outputFile;
    s.logPath = OutputFolder() + "/tomewright.log";
    s.rounds = m_rounds;
    s.minGameLength = m_minGameLength;
    s.minFrequency = m_minFrequency;
    s.kind = m_redRadio->isChecked() ? BookKind::RedGood : m_blackRadio->isChecked() ? BookKind::BlackGood
                                                                                    : BookKind::General;
    m_makeButton->setText(Text("暂停"));
    setWindowTitle(Text("状态: 转换棋谱"));
    m_buildState = 1;
    EnableControls(false);
    // The settings are captured by value, so the worker does not read the window's plain members
    // while the user edits them.
    StartWorker([s](IBuildObserver& obs) { return BuildOpeningBook(s, obs); },
                [](std::int64_t) { return std::string("制作完成。"); });
}

// m_buildState stays 0 because this build offers no pause. Rounds and frequency are not handed
// over, matching the edits that EnableBookOptions switches off.
void CTomewrightDlg::StartGameInfoBuild()
{
    GameInfoBookSettings s;
    s.gameFolder = m_gameFolder;
    s.outputPath = m_outputFile;
    s.logPath = OutputFolder() + "/tomewright.log";
    s.minGameLength = m_minGameLength;
    // The caption and the button's text stay; the button is off until the end.
    EnableControls(false);
    m_frequencyEdit->setEnabled(false);
    m_makeButton->setEnabled(false);
    StartWorker([s](IBuildObserver& obs) { return BuildGameInfoBook(s, obs); }, &GameInfoDoneText);
}

void CTomewrightDlg::StartWorker(std::function<BuildOutcome(IBuildObserver&)> build,
                                 std::function<std::string(std::int64_t ms)> doneText)
{
    // The flags may still be set from an earlier build, and the worker uses the observer at once,
    // so both are put in order before the thread starts.
    m_cancel = false;
    m_pause = false;
    m_observer = std::make_unique<CObserver>(this);
    m_worker = std::thread([this, build = std::move(build), doneText = std::move(doneText)] {
        // A steady clock is not moved by changes of the system time. The span covers the whole
        // build call, so time spent paused counts too.
        const auto start = std::chrono::steady_clock::now();
        const BuildOutcome r = build(*m_observer);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const std::string text = doneText(ms);
        // The last thing the worker does. The outcome and text are copied into the queued call
        // because the worker's locals are gone by the time the window's thread runs it.
        QMetaObject::invokeMethod(this, [this, r, text] { OnBuildFinished(r, text); }, Qt::QueuedConnection);
    });
}

// Runs on the window's thread, from the queued call of a batch or directly from OnBuildFinished.
// Once the observer has been dropped there is nothing to take and it returns.
void CTomewrightDlg::ApplyUpdates()
{
    if (!m_observer) return;
    const CObserver::Pending p = m_observer->Take();
    for (BuildPhase phase : p.phases) ApplyPhase(phase);
    if (p.range) {
        // A range of 0 to 0 would make QProgressBar show its busy animation, so a maximum of 0 or
        // less becomes 1. The range is applied before the position because it resets the bar: a
        // batch with range 500 and position 120 ends at 120.
        m_progressBar->setRange(0, *p.range > 0 ? *p.range : 1);
        m_progressBar->setValue(0);
    }
    // QProgressBar ignores a value outside its range, so a position past the end is cut to the
    // maximum: 120 with a maximum of 100 shows a full bar.
    if (p.progress) m_progressBar->setValue(std::min(*p.progress, m_progressBar->maximum()));
    if (p.caption) setWindowTitle(QString::fromStdString(*p.caption));
    if (p.status && m_statusText->text() != QString::fromStdString(*p.status))
        m_statusText->setText(QString::fromStdString(*p.status));
}

void CTomewrightDlg::ApplyPhase(BuildPhase phase)
{
    switch (phase) {
    case BuildPhase::Collecting:
    case BuildPhase::Entries:
        // Once closing has been asked for, reject has switched the button off. A phase report that
        // was still queued must not switch it on again.
        m_makeButton->setEnabled(!m_closeWhenDone);
        break;
    case BuildPhase::Converting:
        m_makeButton->setEnabled(false);
        break;
    case BuildPhase::Writing:
        // Nothing pauses from here on.
        m_makeButton->setEnabled(false);
        // Stays on until OnBuildFinished unsets it.
        setCursor(Qt::BusyCursor);
        break;
    case BuildPhase::GameInfo:
        EnableControls(false);
        m_frequencyEdit->setEnabled(false);
        m_makeButton->setEnabled(false);
        break;
    }
}

void CTomewrightDlg::OnBuildFinished(const BuildOutcome& outcome, const std::string& doneText)
{
    // The worker posted this call as its last step, so the join waits just for the thread to end.
    // From here Building() is false and the window can close in the normal way.
    if (m_worker.joinable()) m_worker.join();
    // Fetches what is left in the batch while the observer still exists. It comes before the
    // controls are reset because a late phase could otherwise disable the make button again.
    ApplyUpdates();
    m_observer.reset();
    // The radio buttons were disabled during the build, so the checked one is still the choice the
    // build was started with.
    const bool gameInfo = m_infoRadio->isChecked();
    m_makeButton->setText(Text("制作"));
    m_makeButton->setEnabled(true);
    EnableControls(true);
    // Must follow EnableControls(true), which enables the rounds edit for every output; this
    // switches it off again for the game-information book.
    EnableBookOptions(gameInfo);
    setWindowTitle(Text(kCaption));
    m_buildState = 0;
    m_pause = false;
    // The close that reject put off happens here, without a message whatever the outcome.
    if (m_closeWhenDone) {
        unsetCursor();
        done(QDialog::Rejected);
        return;
    }
    // Only Done and Failed show a message; any other status returns the window to idle silently.
    if (outcome.status == BuildOutcome::Status::Done)
        ShowMessage(QString::fromStdString(CompletionMessage(outcome, doneText)), Text("提示"), MessageKind::Information);
    else if (outcome.status == BuildOutcome::Status::Failed)
        ShowMessage(QString::fromStdString(outcome.error), Text("错误"), MessageKind::Error);
    unsetCursor();
}

void CTomewrightDlg::reject()
{
    m_runFlag = 0;
    if (Building()) {
        // The build stops at its next check; the window closes when it has.
        m_cancel = true;
        // A paused build has to run again to reach the point where it sees the cancel.
        m_pause = false;
        m_closeWhenDone = true;
        m_makeButton->setEnabled(false);
        m_closeButton->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void CTomewrightDlg::closeEvent(QCloseEvent* event)
{
    m_runFlag = 0;
    if (Building()) {
        // Ignoring the event keeps the window open while the worker still needs it; reject then
        // requests the cancel, and OnBuildFinished closes the window.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

QIcon TomewrightIcon()
{
    QIcon icon;
    // Each size is drawn afresh instead of scaled from one picture, which keeps the edges sharp.
    // Coordinates are on a 32-unit grid and s scales them: at 48 pixels s is 1.5, so the 20 by 26
    // cover becomes 30 by 39.
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 32.0;
        // A closed book ...
        p.setPen(QPen(QColor(70, 30, 10), 1.2 * s));
        p.setBrush(QColor(150, 40, 30));
        p.drawRoundedRect(QRectF(5 * s, 3 * s, 20 * s, 26 * s), 2 * s, 2 * s);
        p.setBrush(QColor(245, 235, 210));
        p.drawRect(QRectF(22 * s, 5 * s, 4 * s, 22 * s));
        // ... with a piece on its cover.
        p.setPen(QPen(QColor(120, 20, 20), 1.4 * s));
        p.setBrush(QColor(240, 215, 160));
        p.drawEllipse(QPointF(14 * s, 16 * s), 7 * s, 7 * s);
        p.setPen(QPen(QColor(170, 20, 20), 1.6 * s));
        p.drawLine(QPointF(10.5 * s, 16 * s), QPointF(17.5 * s, 16 * s));
        p.drawLine(QPointF(14 * s, 12.5 * s), QPointF(14 * s, 19.5 * s));
        // Painting has to end before the pixmap is handed to the icon, since a pixmap should not
        // be copied while a painter is active on it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
