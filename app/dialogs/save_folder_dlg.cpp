/*
 * Lets the user enter two player names, a result and a folder, and keeps them in the profile
 * section SAVEINFO. A run starts in BrowseForSaveFolder(), which fills the controls from the
 * profile and enters the modal loop; accept() stores the fields and ends the run if they pass. The
 * tree fills in the background, so model signals and the m_follow timer repeat the selection until
 * its row has settled. The state they share is m_following: while it is empty, their handlers
 * return at once.
 */
#include "save_folder_dlg.h"

#include "main_frame.h"
#include "message_box.h"
#include "profile.h"
#include "program_folder.h"
#include "program_text.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kMaxNameLength = 1024;
// How long the tree's selection follows the loading levels at most.
constexpr int kFollowLoadingMs = 10000;

// Profile text is kept in the program's own encoding; accept() converts the other way with
// ToProgramText().
QString ProfileText(const char* key, const char* def) { return FromProgramText(GetProfileString("SAVEINFO", key, def)); }

QLabel* Label(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// The owner argument counts just when there is no main frame. The names get the defaults "RED" and
// "BLACK" here, while OnInitialized() leaves the edit fields empty when nothing is stored.
CSaveFolderDlg::CSaveFolderDlg(QWidget* owner)
    : QDialog(MainFrame() ? static_cast<QWidget*>(MainFrame()) : owner)
{
    setObjectName(QStringLiteral("SaveFolderDlg"));
    m_redName = ProfileText("RED", "RED");
    m_blackName = ProfileText("BLACK", "BLACK");
    BuildControls();
}

CSaveFolderDlg::~CSaveFolderDlg() = default;

void CSaveFolderDlg::BuildControls()
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* top = new QGridLayout;
    m_redEdit = new QLineEdit(this);
    m_redEdit->setObjectName(QStringLiteral("1001"));
    m_redEdit->setMaxLength(kMaxNameLength);
    m_blackEdit = new QLineEdit(this);
    m_blackEdit->setObjectName(QStringLiteral("1002"));
    m_blackEdit->setMaxLength(kMaxNameLength);
    m_resultCombo = new QComboBox(this);
    m_resultCombo->setObjectName(QStringLiteral("1003"));
    top->addWidget(Label(ResString(IDS_RED), this, "1000"), 0, 0);
    top->addWidget(m_redEdit, 0, 1);
    top->addWidget(Label(ResString(IDS_BLACK), this, "1000"), 0, 2);
    top->addWidget(m_blackEdit, 0, 3);
    top->addWidget(Label(ResString(IDS_RESULT), this, "1000"), 1, 0);
    top->addWidget(m_resultCombo, 1, 1);
    top->addWidget(Label(ResString(IDS_CHOOSE_FOLDER), this, "1000"), 2, 0, 1, 4);

    m_titleLabel = Label(QString(), this, "title");
    m_titleLabel->hide();

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setModel(m_model);
    // Column 0 holds the folder name; the remaining columns are file details.
    for (int c = 1; c < m_model->columnCount(); ++c) m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_tree->setMinimumSize(360, 260);
    // This must come after setModel(), which gives the view a new selection model; a connection to
    // the earlier one would report nothing.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnSelChanged(current); });
    // The selection is made again once the tree has taken in what changed
    // (rows added and sorted after a level loaded).
    m_follow = new QTimer(this);
    // With a zero interval, several start() calls made before control returns to the event loop
    // end in a single FollowSelection().
    m_follow->setSingleShot(true);
    m_follow->setInterval(0);
    connect(m_follow, &QTimer::timeout, this, &CSaveFolderDlg::FollowSelection);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &CSaveFolderDlg::OnDirectoryLoaded);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &CSaveFolderDlg::OnTreeSorted);
    // A click, a key or the wheel in the tree: the user has taken over.
    for (QObject* o : {static_cast<QObject*>(m_tree), static_cast<QObject*>(m_tree->viewport()),
                       static_cast<QObject*>(m_tree->verticalScrollBar()),
                       static_cast<QObject*>(m_tree->horizontalScrollBar())})
        o->installEventFilter(this);

    m_pathLine = Label(QString(), this, "1004");
    m_pathLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveFolderDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveFolderDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_pathLine);
    layout->addWidget(buttons);
}

void CSaveFolderDlg::OnInitialized()
{
    setWindowTitle(ResString(IDS_SAVE_INFO));
    m_titleLabel->setText(m_title);
    m_titleLabel->setVisible(!m_title.isEmpty());
    // The same dialog object can run more than once; without clear() the four results would be
    // added again.
    m_resultCombo->clear();
    // The order is the meaning: accept() stores the index as the result, so index 0 must stay "red
    // wins" and 3 "unknown".
    for (int id : {IDS_RESULT_RED_WINS, IDS_RESULT_DRAW, IDS_RESULT_BLACK_WINS, IDS_RESULT_UNKNOWN})
        m_resultCombo->addItem(ResString(id));
    m_resultCombo->setCurrentIndex(1);

    // The preset selection goes before the stored ROOTDIR. If the one chosen is not an existing
    // directory, the program folder is taken, without trying the other.
    QString folder = m_selection;
    if (folder.isEmpty()) folder = QFile::decodeName(QByteArray::fromStdString(GetProfileString("SAVEINFO", "ROOTDIR", "")));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QFile::decodeName(QByteArray::fromStdString(ProgramFolder()));
    SelectFolder(folder);

    m_redEdit->setText(ProfileText("RED", ""));
    m_blackEdit->setText(ProfileText("BLACK", ""));
    const int result = GetProfileInt("SAVEINFO", "RESULT", 1);
    // The combo has four entries, so a stored 3 is used as it is, while 4 or -1 falls back to 1, a
    // draw.
    m_resultCombo->setCurrentIndex(result >= 0 && result < m_resultCombo->count() ? result : 1);
}

void CSaveFolderDlg::SelectFolder(const QString& folder)
{
    m_following = QDir::cleanPath(folder);
    m_levelsToLoad.clear();
    // Collects the parents from the top down. For "/data/games/red" the list becomes "/", "/data",
    // "/data/games"; the loop ends at "/", whose parent is itself. The folder is left out, since
    // its own contents need not load for its row to be shown.
    for (QString level = m_following; !level.isEmpty();) {
        const QString up = QFileInfo(level).path();
        if (up == level) break;
        m_levelsToLoad.prepend(up);
        level = up;
    }
    m_sortedSinceLoaded = false;
    m_followingSince.start();
    const QModelIndex index = m_model->index(m_following);
    if (!index.isValid()) {
        m_following.clear();
        return;
    }
    ShowSelection();
    // The same folder again gives no change notice: take it here.
    OnSelChanged(index);
}

// Looks the index up from the path on every call, because rows may have moved since the last one.
// If the current index changes, the view's signal leads on to OnSelChanged().
void CSaveFolderDlg::ShowSelection()
{
    const QModelIndex index = m_model->index(m_following);
    if (!index.isValid()) return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) m_tree->expand(p);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void CSaveFolderDlg::OnDirectoryLoaded(const QString& path)
{
    if (m_following.isEmpty()) return;
    // The path is cleaned so that it compares equal to the stored levels. A directory that is not
    // on the way removes nothing and starts no timer.
    if (m_levelsToLoad.removeAll(QDir::cleanPath(path))) m_follow->start();
}

void CSaveFolderDlg::OnTreeSorted()
{
    // A sort that comes while levels are still missing repeats the selection but does not count as
    // the final one.
    if (m_following.isEmpty()) return;
    // The model sorts what it added a moment after a level has loaded.
    if (m_levelsToLoad.isEmpty()) m_sortedSinceLoaded = true;
    m_follow->start();
}

void CSaveFolderDlg::FollowSelection()
{
    if (m_following.isEmpty()) return;
    // The limit is tested when the timer fires, not by a clock of its own: after more than 10
    // seconds a late load or sort ends the following and leaves the selection where it is.
    if (m_followingSince.elapsed() > kFollowLoadingMs) {
        m_following.clear();
        return;
    }
    ShowSelection();
    if (m_levelsToLoad.isEmpty() && m_sortedSinceLoaded) m_following.clear();
}

void CSaveFolderDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Laid out now: scroll again with the tree's real height.
    if (!m_following.isEmpty()) m_follow->start();
}

bool CSaveFolderDlg::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // Without this, a level that loads late would pull the selection back from where the user
        // has moved. A timer already started then finds m_following empty and does nothing. The
        // event itself still goes on to the tree.
        m_following.clear();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs on the view's signal and directly from SelectFolder(). ROOTDIR is written at once, so
// Cancel does not bring the earlier folder back. An invalid index keeps the last folder.
void CSaveFolderDlg::OnSelChanged(const QModelIndex& item)
{
    const QString path = item.isValid() ? m_model->filePath(item) : QString();
    if (path.isEmpty()) return;
    m_folder = path;
    WriteProfileString("SAVEINFO", "ROOTDIR", QFile::encodeName(path).toStdString());
    m_pathLine->setText(path);
}

// The values are stored before the checks, so a refused OK has already changed the members and the
// profile. Warn() returns void, which lets "return Warn(...)" show one message and leave before
// QDialog::accept() closes the window.
void CSaveFolderDlg::accept()
{
    m_redName = m_redEdit->text();
    m_blackName = m_blackEdit->text();
    m_result = m_resultCombo->currentIndex();
    WriteProfileString("SAVEINFO", "RED", ToProgramText(m_redName));
    WriteProfileString("SAVEINFO", "BLACK", ToProgramText(m_blackName));
    WriteProfileString("SAVEINFO", "ROOTDIR", QFile::encodeName(m_folder).toStdString());
    WriteProfileInt("SAVEINFO", "RESULT", m_result);
    if (m_redName.isEmpty()) return Warn(IDS_ENTER_RED_NAME);
    if (m_blackName.isEmpty()) return Warn(IDS_ENTER_BLACK_NAME);
    if (m_folder.isEmpty()) return Warn(IDS_CHOOSE_FOLDER);
    QDialog::accept();
}

void CSaveFolderDlg::Warn(int stringId)
{
    ShowMessageBox(this, QMessageBox::Warning, ResString(IDS_NOTICE), ResString(stringId), QMessageBox::Ok,
                   QMessageBox::NoButton, QStringLiteral("SaveFolderWarning"));
}

bool CSaveFolderDlg::BrowseForSaveFolder()
{
    m_running = true;
    // Drops the folder of an earlier run, so that it cannot be returned as the choice of this one.
    m_folder.clear();
    OnInitialized();
    const bool ok = exec() == QDialog::Accepted;
    m_running = false;
    return ok && !m_folder.isEmpty();
}

void CSaveFolderDlg::SetBrowseOwner(QWidget* owner)
{
    if (m_running) return;
    // The flags are passed along because setParent() with the owner alone clears the window flags
    // and would turn the dialog into a child widget inside the owner.
    setParent(owner, windowFlags());
}

void CSaveFolderDlg::SetBrowseFlags(unsigned flags)
{
    if (!m_running) m_flags = flags;
}

void CSaveFolderDlg::SetBrowseTitle(const QString& title)
{
    if (!m_running) m_title = title;
}

// On false the earlier title stays.
bool CSaveFolderDlg::SetBrowseTitleId(int id)
{
    if (id <= 0 || m_running) return false;
    const QString text = ResString(id);
    if (text.isEmpty()) return false;
    m_title = text;
    return true;
}

// Not blocked during a run, but read just in OnInitialized(), so it takes effect at the next one.
// It stays set for later runs too, and goes before ROOTDIR until an empty string is given.
void CSaveFolderDlg::SetBrowseSelection(const QString& folder) { m_selection = folder; }
