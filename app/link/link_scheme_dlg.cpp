/*
 * Edits the table of link schemes and finds a client's board when the user drags the finder icon
 * onto its window. Selecting a row copies its entry into m_workingScheme; UpdateData moves values
 * between the controls and the members, and SaveCurrentScheme puts the copy back into
 * g_linkSchemes when the selection changes, a finder drag starts or the dialog closes. Row numbers
 * and table indexes are the same, so adding and deleting must change both in step. m_dirty marks
 * edits not yet in the table, and m_exchanging marks changes made by the code itself, which must
 * not count as edits. The scheme file is written once, in done().
 */
#include "link_scheme_dlg.h"

#include "client_window.h"
#include "codepage.h"
#include "dialog_units.h"
#include "link_scheme_manager.h"
#include "main_frame.h"
#include "message_box.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "regular_files.h"
#include "x_display.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Stored field sizes, NUL excluded.
constexpr std::size_t kNameBytes = sizeof(LinkScheme::name) - 1;
constexpr std::size_t kKeywordBytes = sizeof(LinkScheme::titleKeywords) - 1;

// The template, in dialog units.
constexpr QRect kListRect(7, 7, 112, 98);
constexpr QRect kAddRect(7, 109, 54, 14);
constexpr QRect kDeleteRect(65, 109, 54, 14);
constexpr QRect kSendLabelRect(7, 129, 40, 8);
constexpr QRect kSendModeRect(50, 127, 69, 60);
constexpr QRect kFinderRect(7, 143, 24, 24);
constexpr QRect kAutoJoinRect(38, 144, 81, 10);
constexpr QRect kTitleCheckRect(38, 157, 81, 10);
constexpr QRect kKeywordRect(7, 172, 112, 12);
constexpr QPoint kPreviewCorner(127, 7);
// A least size: OnInitDialog enlarges the dialog when the preview board needs more room.
constexpr QSize kDialogSize(300, 191);

constexpr QRect kNameLabelRect(7, 9, 44, 8);
constexpr QRect kNameEditRect(54, 7, 130, 12);
constexpr QRect kNameOkRect(80, 26, 50, 14);
constexpr QRect kNameCancelRect(134, 26, 50, 14);
constexpr QSize kNameDialogSize(191, 47);

// A Qt text as stored GBK bytes, cut to a field without splitting a character.
std::string StoredText(const QString& text, std::size_t maxBytes)
{
    return CutGbkText(ToCodePage(text, CP_GBK), maxBytes);
}

// A window title (UTF-8) up to its first character that GBK lacks: a "?" in
// its place would make the keyword match nothing.
QString GbkPrefixOfTitle(const std::string& title)
{
    const QString text = QString::fromUtf8(title);
    int keep = 0;
    std::string unused;
    while (keep < text.size()) {
        // A surrogate pair is converted as one unit, because half of it is no character. For five
        // letters, an emoji and a digit, the loop stops at the emoji and keeps the five letters.
        const int width = text.at(keep).isHighSurrogate() && keep + 1 < text.size() ? 2 : 1;
        if (!ConvertCodePageExactly(text.mid(keep, width).toStdString(), CP_UTF8, CP_GBK, unused)) break;
        keep += width;
    }
    return text.left(keep);
}

// A point of a mouse event on the screen, in the display's pixels.
LinkPoint ScreenPointOf(const QMouseEvent* e, qreal ratio)
{
    // Qt reports the position in device-independent units, while the window search needs real
    // pixels: 100.4 at a ratio of 1.5 is 150.6, rounded to 151.
    const QPointF g = e->globalPosition() * ratio;
    return {static_cast<std::int32_t>(std::lround(g.x())), static_cast<std::int32_t>(std::lround(g.y()))};
}

} // namespace

// ---------------------------------------------------------------- rename dialog

CSchemeNameDlg::CSchemeNameDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SchemeNameDlg%1").arg(IDD_SCHEME_NAME));
    setWindowTitle(DialogText(IDD_SCHEME_NAME, 0, "方案名稱"));
    const DialogBaseUnits base = DialogBaseUnitsOf(font());
    auto place = [&](QWidget* w, const QRect& r) { w->setGeometry(DialogRectToPixels(r, base)); };

    auto* label = new QLabel(DialogText(IDD_SCHEME_NAME, IDC_SCHEME_NAME_EDIT, "方案名稱"), this);
    place(label, kNameLabelRect);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit%1").arg(IDC_SCHEME_NAME_EDIT));
    place(m_edit, kNameEditRect);
    label->setBuddy(m_edit);
    // The label as wide as its text in the font in use; the edit gives way.
    const int labelWidth = label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width() + 2 * label->margin();
    // If the label is 60 pixels wide and its text needs 75, the label grows by 15 and the edit's
    // left edge moves right by 15. The edit's right edge stays, so the dialog's width still fits.
    if (const int more = labelWidth - label->width(); more > 0) {
        label->resize(labelWidth, label->height());
        m_edit->setGeometry(m_edit->geometry().adjusted(more, 0, 0, 0));
    }
    auto* ok = new QPushButton(DialogText(IDD_SCHEME_NAME, 1, "確定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    place(ok, kNameOkRect);
    auto* cancel = new QPushButton(DialogText(IDD_SCHEME_NAME, 2, "取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    place(cancel, kNameCancelRect);
    connect(ok, &QPushButton::clicked, this, &CSchemeNameDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSchemeNameDlg::reject);
    setFixedSize(DialogRectToPixels(QRect(QPoint(0, 0), kNameDialogSize), base).size());
}

void CSchemeNameDlg::showEvent(QShowEvent* e)
{
    // The caller sets m_name between construction and exec(), so the edit can be filled no earlier
    // than here.
    m_edit->setText(m_name);
    m_edit->selectAll();
    m_edit->setFocus();
    QDialog::showEvent(e);
}

void CSchemeNameDlg::accept()
{
    // m_name changes only on acceptance; after a cancel it still holds the text the caller put in.
    m_name = m_edit->text();
    QDialog::accept();
}

// ---------------------------------------------------------------- the manager

CLinkSchemeDlg::CLinkSchemeDlg(QWidget* parent, QWidget* mainWindow) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("LinkSchemeDlg%1").arg(IDD_LINK_SCHEMES));
    setWindowTitle(DialogText(IDD_LINK_SCHEMES, 0, "連線管理"));
    const DialogBaseUnits base = DialogBaseUnitsOf(font());
    auto place = [&](QWidget* w, const QRect& r) { w->setGeometry(DialogRectToPixels(r, base)); };
    auto named = [](QWidget* w, const char* kind, int id) { w->setObjectName(QStringLiteral("%1%2").arg(kind).arg(id)); };

    m_schemeList = new QTreeWidget(this);
    named(m_schemeList, "list", IDC_SCHEME_LIST);
    m_schemeList->setColumnCount(1);
    m_schemeList->setRootIsDecorated(false);
    m_schemeList->setUniformRowHeights(true);
    m_schemeList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click renames through the dialog; F2 or a click on the
    // selected row edits in place. The list's own delayed edit on a click
    // is not used: it went on to open an editor on the row while the rename
    // dialog of a double-click was up, and left it there.
    m_schemeList->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // The filter sees a click before the list does, so eventFilter can still tell whether the row
    // was selected beforehand.
    m_schemeList->viewport()->installEventFilter(this);
    m_labelEditTimer.setSingleShot(true);
    connect(&m_labelEditTimer, &QTimer::timeout, this, [this] {
        // The selection may have changed while the timer ran, so the row is looked up and checked
        // now and not remembered from the click.
        QTreeWidgetItem* item = m_schemeList->currentItem();
        if (item && item->isSelected() && m_schemeList->indexOfTopLevelItem(item) >= 0) m_schemeList->editItem(item);
    });
    m_schemeList->header()->setStretchLastSection(true);
    place(m_schemeList, kListRect);

    auto* add = new QPushButton(DialogText(IDD_LINK_SCHEMES, IDC_SCHEME_ADD, "添加"), this);
    named(add, "button", IDC_SCHEME_ADD);
    place(add, kAddRect);
    auto* remove = new QPushButton(DialogText(IDD_LINK_SCHEMES, IDC_SCHEME_DELETE, "删除"), this);
    named(remove, "button", IDC_SCHEME_DELETE);
    place(remove, kDeleteRect);

    auto* sendLabel = new QLabel(DialogText(IDD_LINK_SCHEMES, IDC_SCHEME_SEND_MODE, "走子方式"), this);
    place(sendLabel, kSendLabelRect);
    m_sendMode = new QComboBox(this);
    named(m_sendMode, "combo", IDC_SCHEME_SEND_MODE);
    // Items are added in mode order, so a combo index is the sendMode value itself and is stored
    // without translation.
    for (int mode = 0; mode < kLinkSendModeCount; ++mode) m_sendMode->addItem(QString::fromUtf8(LinkSendModeText(mode)));
    const QRect comboRect = DialogRectToPixels(kSendModeRect, base);
    // The template's height of 60 units is not used; the closed combo takes its height from the
    // size hint.
    m_sendMode->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(), m_sendMode->sizeHint().height());
    sendLabel->setBuddy(m_sendMode);

    m_finderIcon = new QLabel(this);
    named(m_finderIcon, "static", IDC_SCHEME_FINDER);
    m_finderIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_finderIcon->setAlignment(Qt::AlignCenter);
    m_finderIcon->setPixmap(QPixmap::fromImage(LoadImageFile(BoardResourceBitmapPath(kFinderIconId))));
    // The dialog takes the finder's presses itself.
    m_finderIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect finder = DialogRectToPixels(kFinderRect, base);
    const QSize iconSize = m_finderIcon->pixmap().size().expandedTo(QSize(32, 32)) + QSize(6, 6);
    m_finderIcon->setGeometry(QRect(finder.topLeft(), finder.size().expandedTo(iconSize)));

    m_autoJoin = new QCheckBox(DialogText(IDD_LINK_SCHEMES, IDC_SCHEME_AUTO_JOIN, "自動打擂"), this);
    named(m_autoJoin, "check", IDC_SCHEME_AUTO_JOIN);
    place(m_autoJoin, kAutoJoinRect);
    m_titleCheckBox = new QCheckBox(DialogText(IDD_LINK_SCHEMES, IDC_SCHEME_TITLE_CHECK, "岚峰"), this);
    named(m_titleCheckBox, "check", IDC_SCHEME_TITLE_CHECK);
    place(m_titleCheckBox, kTitleCheckRect);
    m_keywordEdit = new QLineEdit(this);
    named(m_keywordEdit, "edit", IDC_SCHEME_KEYWORDS);
    place(m_keywordEdit, kKeywordRect);

    m_preview = new CBoardPreviewWnd(this);
    named(m_preview, "preview", IDC_SCHEME_PREVIEW);
    m_preview->hide();

    connect(add, &QPushButton::clicked, this, &CLinkSchemeDlg::OnAddScheme);
    connect(remove, &QPushButton::clicked, this, &CLinkSchemeDlg::OnDeleteScheme);
    connect(m_schemeList, &QTreeWidget::itemSelectionChanged, this, &CLinkSchemeDlg::OnSchemeChanged);
    connect(m_schemeList, &QTreeWidget::itemDoubleClicked, this, [this] { OnRenameScheme(); });
    connect(m_schemeList, &QTreeWidget::itemChanged, this, &CLinkSchemeDlg::OnItemChanged);
    auto fieldChanged = [this] {
        // The combo's activated and the boxes' clicked come from the user alone, but textChanged
        // also fires on setText. Without this test, loading a scheme into the keyword edit would
        // count as an edit.
        if (!m_exchanging) OnSchemeFieldChanged();
    };
    connect(m_sendMode, &QComboBox::activated, this, fieldChanged);
    connect(m_autoJoin, &QCheckBox::clicked, this, fieldChanged);
    connect(m_titleCheckBox, &QCheckBox::clicked, this, fieldChanged);
    connect(m_keywordEdit, &QLineEdit::textChanged, this, fieldChanged);

    // Moves must arrive with no button held, so that OnMouseMove can change the cursor over the
    // finder before a drag starts.
    setMouseTracking(true);
    setFixedSize(DialogRectToPixels(QRect(QPoint(0, 0), kDialogSize), base).size());
}

// A dialog destroyed in the middle of a drag must give back the mouse and keyboard, or other
// windows would get no input.
CLinkSchemeDlg::~CLinkSchemeDlg()
{
    if (m_dragging) {
        releaseMouse();
        releaseKeyboard();
    }
}

void CLinkSchemeDlg::showEvent(QShowEvent* e)
{
    OnInitDialog();
    QDialog::showEvent(e);
}

void CLinkSchemeDlg::OnInitDialog()
{
    // A later show must not add the rows a second time.
    if (m_initialized) return;
    m_initialized = true;
    if (m_mainWindow) m_mainWindow->hide();

    m_exchanging = true;
    m_schemeList->setHeaderLabels({ResString(IDS_SCHEME_NAME, "方案名稱")});
    // The count may come out of range from the table, so it is limited at both ends before it
    // indexes the array.
    const int count = std::clamp(g_linkSchemes.count, 0, kMaxLinkSchemes);
    for (int i = 0; i < count; ++i)
        AddRow(FromCodePage(std::string(LinkSchemeName(g_linkSchemes.schemes[i])), CP_GBK));
    m_exchanging = false;
    UpdateData(false);
    // Selecting the row fires itemSelectionChanged, and OnSchemeChanged then loads the first
    // scheme into the controls.
    if (count > 0) SelectRow(0);

    // Presses are tested against this rectangle in the dialog's own coordinates, as the icon lets
    // mouse events through.
    m_finderRect = m_finderIcon->geometry();

    // The preview at the placeholder's corner, as large as the small board.
    const DialogBaseUnits base = DialogBaseUnitsOf(font());
    const QPoint corner(DialogXToPixels(kPreviewCorner.x(), base), DialogYToPixels(kPreviewCorner.y(), base));
    // The skin comes first, because the next line takes the preview's size from the loaded board.
    m_preview->LoadBoardSkin(0);
    m_preview->setGeometry(QRect(corner, QSize(m_preview->m_boardWidth, m_preview->m_boardHeight)));
    m_preview->show();
    // The top margin is used again at the right and bottom. A preview at x 200, 300 wide and 10
    // from the top has right() 499, so the dialog needs a width of 510.
    const QSize needed(m_preview->geometry().right() + 1 + corner.y(), m_preview->geometry().bottom() + 1 + corner.y());
    setFixedSize(size().expandedTo(needed));
}

// True copies the controls into the members, false the members into the controls. The second way
// ends with m_exchanging cleared, not restored, so a caller cannot rely on its own setting lasting
// through the call.
void CLinkSchemeDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_sendModeIndex = m_sendMode->currentIndex();
        m_autoJoinCheck = m_autoJoin->isChecked() ? 1 : 0;
        m_keywords = m_keywordEdit->text();
        m_titleCheck = m_titleCheckBox->isChecked() ? 1 : 0;
        return;
    }
    m_exchanging = true;
    // A mode outside the list shows as no choice, -1. It reads back as -1 too, which
    // SaveCurrentScheme takes as a sign to leave the stored mode alone.
    m_sendMode->setCurrentIndex(m_sendModeIndex >= 0 && m_sendModeIndex < m_sendMode->count() ? m_sendModeIndex : -1);
    m_autoJoin->setChecked(m_autoJoinCheck != 0);
    // Setting the same text again would move the cursor to the end while the user is typing, so
    // equal text is left alone.
    if (m_keywordEdit->text() != m_keywords) m_keywordEdit->setText(m_keywords);
    m_titleCheckBox->setChecked(m_titleCheck != 0);
    m_exchanging = false;
}

QTreeWidgetItem* CLinkSchemeDlg::AddRow(const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // OnInitDialog adds its rows with the flag already set; restoring the old value keeps it set
    // for the rest of that loop.
    const bool was = m_exchanging;
    m_exchanging = true;
    m_schemeList->addTopLevelItem(item);
    m_exchanging = was;
    return item;
}

int CLinkSchemeDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_schemeList->selectedItems();
    if (selected.isEmpty()) return -1;
    int row = m_schemeList->topLevelItemCount();
    for (QTreeWidgetItem* item : selected) row = std::min(row, m_schemeList->indexOfTopLevelItem(item));
    return row;
}

void CLinkSchemeDlg::SelectRow(int row)
{
    QTreeWidgetItem* item = m_schemeList->topLevelItem(row);
    if (!item) return;
    m_schemeList->setCurrentItem(item);
    item->setSelected(true);
}

void CLinkSchemeDlg::OnSchemeChanged()
{
    const int row = SelectedRow();
    // Selecting the current row again must not reload it, since that would replace unsaved changes
    // in the working copy with the table's entry.
    if (row < 0 || row == m_currentIndex || row >= g_linkSchemes.count) return;
    // This has to come before m_currentIndex changes: the save uses that index both for the table
    // entry and for the row that holds the name.
    if (m_dirty && m_currentIndex >= 0) SaveCurrentScheme();
    m_currentIndex = row;
    m_workingScheme = g_linkSchemes.schemes[row];
    m_dirty = 0;
    RefreshSchemePreview();
}

// Loads the working copy into the controls, then tries to find the client and show its present
// board. The preview stays empty when there are no keywords, no window is found or the board
// cannot be read.
void CLinkSchemeDlg::RefreshSchemePreview()
{
    m_sendModeIndex = m_workingScheme.sendMode;
    m_titleCheck = m_workingScheme.clientTitleCheck;
    m_autoJoinCheck = m_workingScheme.autoJoin;
    m_keywords = FromCodePage(std::string(LinkSchemeKeywords(m_workingScheme)), CP_GBK);
    UpdateData(false);

    BoardClear(m_preview->m_board);
    if (!m_keywords.isEmpty()) {
        m_preview->m_flipped = false;
        LinkWindow top = 0;
        const LinkWindow board = FindClientWindow(m_workingScheme, &top);
        // The position is read into a separate board, so that a failed read leaves nothing half
        // filled in the preview.
        CBoardState read;
        int flip = 0;
        if (board != 0 && ReadClientPosition(read, m_workingScheme, board, &flip)) {
            m_preview->m_flipped = flip != 0;
            m_preview->m_board = read;
        }
    }
    m_preview->update();
}

void CLinkSchemeDlg::SaveCurrentScheme()
{
    if (m_currentIndex < 0 || m_currentIndex >= g_linkSchemes.count) return;
    UpdateData(true);
    // A mode the list does not hold (a damaged file) stays as it was.
    if (m_sendModeIndex >= 0) m_workingScheme.sendMode = static_cast<std::uint8_t>(m_sendModeIndex);
    m_workingScheme.autoJoin = static_cast<std::uint8_t>(m_autoJoinCheck);
    m_workingScheme.clientTitleCheck = static_cast<std::uint8_t>(m_titleCheck);
    SetFieldText(m_workingScheme.titleKeywords, sizeof m_workingScheme.titleKeywords,
                 StoredText(m_keywords, kKeywordBytes));
    // The name comes from the row and not from the working copy, because both ways of renaming
    // change just the row's text and set m_dirty.
    QTreeWidgetItem* row = m_schemeList->topLevelItem(m_currentIndex);
    if (row) {
        SetFieldText(m_workingScheme.name, sizeof m_workingScheme.name, StoredText(row->text(0), kNameBytes));
        // The row shows the name as stored.
        const QString stored = FromCodePage(std::string(LinkSchemeName(m_workingScheme)), CP_GBK);
        // A name too long for its field was cut when stored. The row is then changed to match,
        // under m_exchanging so that this does not count as a new edit.
        if (row->text(0) != stored) {
            m_exchanging = true;
            row->setText(0, stored);
            m_exchanging = false;
        }
    }
    // The whole entry is replaced, so a board geometry found by the finder reaches the table here
    // along with the edited fields.
    g_linkSchemes.schemes[m_currentIndex] = m_workingScheme;
    m_dirty = 0;
}

void CLinkSchemeDlg::OnAddScheme()
{
    if (g_linkSchemes.count >= kMaxLinkSchemes) {
        ShowMessageBox(this, QMessageBox::Warning, ResString(IDS_APP_TITLE), ResString(IDS_TOO_MANY_SCHEMES, "太多連線方案，請刪除不用的再添加"));
        return;
    }
    // A negative count is treated as an empty table. The new entry's index is also the number of
    // the row that AddRow appends.
    const int index = std::max(g_linkSchemes.count, 0);
    QString name = ResString(IDS_NEW_SCHEME, "新方案");
    if (name.isEmpty()) name = QStringLiteral("New%1").arg(index + 1);
    LinkScheme& entry = g_linkSchemes.schemes[index];
    entry = LinkScheme{};
    // The table holds the name the row shows, so the Link menu lists it
    // even before the scheme is first edited.
    SetFieldText(entry.name, sizeof entry.name, StoredText(name, kNameBytes));
    AddRow(name);
    g_linkSchemes.count = index + 1;
}

void CLinkSchemeDlg::OnDeleteScheme()
{
    const int row = SelectedRow();
    if (row < 0 || row >= g_linkSchemes.count) return;
    // The table first: a selection change while the row goes must not load
    // from entries that have not moved yet.
    for (int i = row; i + 1 < g_linkSchemes.count; ++i) g_linkSchemes.schemes[i] = g_linkSchemes.schemes[i + 1];
    // When row 1 of 4 goes, entries 2 and 3 have moved to 1 and 2. The count becomes 3, and slot
    // 3, still a copy of the last entry, is cleared.
    --g_linkSchemes.count;
    g_linkSchemes.schemes[g_linkSchemes.count] = LinkScheme{};
    // With no current index, the next selection saves nothing over the entry that moved up, and it
    // is loaded even if it has the same row number as the deleted one.
    m_currentIndex = -1;
    m_dirty = 0;
    {
        const QSignalBlocker block(m_schemeList);
        // takeTopLevelItem hands the item to the caller, so it has to be deleted here.
        delete m_schemeList->takeTopLevelItem(row);
        m_schemeList->clearSelection();
    }
    const int rows = m_schemeList->topLevelItemCount();
    if (rows > 0) {
        // The scheme that moved into the gap is selected, or the new last one if the last was
        // deleted: for row 3 of 4, min(3, 2) gives row 2.
        SelectRow(std::min(row, rows - 1));
        OnSchemeChanged(); // the selection may have moved while signals were blocked
    } else {
        m_workingScheme = LinkScheme{};
        RefreshSchemePreview();
    }
}

bool CLinkSchemeDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_schemeList->viewport()) return QDialog::eventFilter(watched, e);
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton) return false;
    QTreeWidgetItem* item = m_schemeList->itemAt(me->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        m_labelEditTimer.stop();
        // Remembers the row only if it was selected before this press, so a click that first
        // selects a row never opens its editor.
        m_clickedSelected = item && item->isSelected() && item == m_schemeList->currentItem() ? item : nullptr;
    } else if (type == QEvent::MouseButtonRelease) {
        // The edit waits for the double-click time. If a second press arrives as a double-click,
        // the timer is stopped and m_clickedSelected cleared, so the release that follows does not
        // start it again.
        if (item && item == m_clickedSelected) m_labelEditTimer.start(QApplication::doubleClickInterval());
        m_clickedSelected = nullptr;
    } else {
        // A double-click renames through the dialog only.
        m_labelEditTimer.stop();
        m_clickedSelected = nullptr;
    }
    return false; // the list handles the click as well
}

void CLinkSchemeDlg::OnRenameScheme()
{
    // Without a selection SelectedRow gives -1, for which topLevelItem returns null.
    QTreeWidgetItem* item = m_schemeList->topLevelItem(SelectedRow());
    if (!item) return;
    m_labelEditTimer.stop();
    CSchemeNameDlg dlg(this);
    dlg.m_name = item->text(0);
    if (dlg.exec() != QDialog::Accepted) return;
    // The flag keeps OnItemChanged quiet, so m_dirty is set by hand below. The new name reaches
    // the table with the next save.
    m_exchanging = true;
    item->setText(0, dlg.m_name);
    m_exchanging = false;
    m_dirty = 1;
}

// An in-place edit that was confirmed (Esc changes nothing and says nothing).
void CLinkSchemeDlg::OnItemChanged(QTreeWidgetItem*)
{
    if (!m_exchanging) m_dirty = 1;
}

// ---------------------------------------------------------------- the finder

LinkWindow CLinkSchemeDlg::OwnTopLevel()
{
    // Under another platform winId() is no X window number. The 0 returned then matches no window,
    // since the finder has already turned down a top window of 0.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return static_cast<LinkWindow>(window()->winId());
}

void CLinkSchemeDlg::mousePressEvent(QMouseEvent* e)
{
    QDialog::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
}

void CLinkSchemeDlg::OnLButtonDown(const QPoint& point)
{
    if (m_dragging || !m_finderRect.contains(point)) return;
    m_calibrated = 0;
    // Saving first puts the user's edits in the table and fills m_keywords from the edit, which
    // decides later whether a window title may take the keywords' place.
    SaveCurrentScheme();
    m_dragging = true;
    // With the mouse grabbed, moves and the release arrive even over other programs' windows; the
    // keyboard grab lets Esc end the drag there too.
    grabMouse(QCursor(Qt::PointingHandCursor));
    grabKeyboard();
}

void CLinkSchemeDlg::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(e->position().toPoint(), ScreenPointOf(e, devicePixelRatioF()));
    QDialog::mouseMoveEvent(e);
}

void CLinkSchemeDlg::OnMouseMove(const QPoint& point, LinkPoint screenPoint)
{
    if (m_dragging || m_finderRect.contains(point))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (!m_dragging) return;
    if (QWidget::mouseGrabber() != this) { // the grab was taken from us
        EndFinderDrag();
        return;
    }
    const LinkWindow window = LinkWindowAt(screenPoint);
    if (window == 0 || window == LinkRootWindow()) return;
    const LinkWindow top = LinkTopLevelOf(window);
    if (top == 0 || top == OwnTopLevel()) return;
    // The title is offered and an earlier result dropped once for each window entered, while
    // calibration below is tried at every move, because it also depends on the point.
    if (window != m_lastWindow) {
        m_lastWindow = window;
        if (m_keywords.isEmpty()) m_keywordEdit->setText(GbkPrefixOfTitle(LinkWindowTitle(top)));
        if (m_calibrated) {
            m_calibrated = 0;
            BoardClear(m_preview->m_board);
            m_preview->update();
        }
    }
    CalibrateClientBoard(window, screenPoint);
}

// Clears the preview and searches for a board at the given point. The inner call needs its "::"
// because the plain name means this member here. Only a success changes the working scheme and
// sets m_dirty, so that the geometry is saved later.
bool CLinkSchemeDlg::CalibrateClientBoard(LinkWindow window, LinkPoint screenPoint)
{
    m_preview->m_flipped = false;
    BoardClear(m_preview->m_board);
    m_preview->update();
    // Found aside: a failed attempt leaves the working scheme as it was.
    const std::optional<LinkCalibration> found = ::CalibrateClientBoard(window, screenPoint);
    if (!found) return false;
    ApplyLinkCalibration(*found, m_workingScheme);
    SetFieldText(m_workingScheme.titleKeywords, sizeof m_workingScheme.titleKeywords,
                 StoredText(GbkPrefixOfTitle(LinkWindowTitle(found->top)), kKeywordBytes));
    CBoardState shown;
    // The board found is passed on as FEN text, and the preview takes it only if that text can be
    // read back; otherwise it stays empty.
    if (BoardFromFen(shown, BoardToFen(found->board).c_str())) m_preview->m_board = shown;
    m_preview->update();
    m_calibrated = 1;
    m_dirty = 1;
    return true;
}

void CLinkSchemeDlg::mouseReleaseEvent(QMouseEvent* e)
{
    QDialog::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) EndFinderDrag();
}

void CLinkSchemeDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc ends just the drag; passed on to QDialog it would close the whole dialog. A calibration
    // already found is kept, as with a normal release.
    if (m_dragging && e->key() == Qt::Key_Escape) {
        EndFinderDrag();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CLinkSchemeDlg::EndFinderDrag()
{
    if (!m_dragging) return;
    // Cleared before the grabs are released, so that a nested call returns at once. Release, Esc,
    // a lost grab and closing all end the drag here.
    m_dragging = false;
    releaseMouse();
    releaseKeyboard();
    unsetCursor();
    OnCaptureChanged();
}

void CLinkSchemeDlg::OnCaptureChanged()
{
    // Calibration put the window's title in the keywords. Keywords the user already had are
    // written back over it, and the title stays only where there were none.
    if (!m_keywords.isEmpty())
        SetFieldText(m_workingScheme.titleKeywords, sizeof m_workingScheme.titleKeywords,
                     StoredText(m_keywords, kKeywordBytes));
    RefreshSchemePreview();
}

// ---------------------------------------------------------------- closing

void CLinkSchemeDlg::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        m_labelEditTimer.stop();
        // Ending the drag must come before the save: it settles the keywords and reloads the
        // controls, which SaveCurrentScheme then reads.
        EndFinderDrag();
        if (m_dirty && m_currentIndex >= 0) SaveCurrentScheme();
        // The file is written whatever the result, so closing with Esc keeps the changes as well.
        WriteLinkSchemeFile(LinkSchemeFilePath());
    }
    QDialog::done(result);
    if (m_mainWindow) m_mainWindow->show();
}

// ---------------------------------------------------------------- the Link menu's entry

void OpenLinkSchemeManager(CMainFrame& frame)
{
    // The frame is both the parent and the window hidden while the dialog is open. The Link menu
    // rebuilds its list from the table each time it opens, so it needs no notice of the changes.
    CLinkSchemeDlg dlg(&frame, &frame);
    dlg.exec();
}
