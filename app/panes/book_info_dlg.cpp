/*
 * Shows the opening book's moves for the current position and, beneath them, the games of
 * bookinfo.bin that pass through a position. The book rows live in the main frame's m_bookModel,
 * while the games rows belong to this pane and are rebuilt by FillBookGames through FindBookGames.
 * A click on a book move lists the games after that move; the refresh button, the result filter
 * and a change to the books or the file list them for the board itself. Each games row keeps its
 * number in m_bookInfo, so reloading that file must be followed by a refill. m_listedKey remembers
 * which position the rows belong to.
 */
#include "book_info_dlg.h"

#include "book_move_dlg.h"
#include "book_query.h"
#include "codepage.h"
#include "column_texts.h"
#include "dialog_units.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "message_box.h"
#include "mirror.h"
#include "notation.h"
#include "profile.h"
#include "program_folder.h"
#include "regular_files.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

namespace {

// The template of the pane, in dialog units of its 9-point font.
struct Place {
    int x, y, w, h;
};
// These are only starting places: the constructor turns them into pixels, and OnSize then
// stretches both lists, the name filter and the refresh button to the pane's width.
constexpr Place kBookListPlace{4, 1, 198, 150};
constexpr Place kCaptionPlace{1, 153, 138, 10};
constexpr Place kResultLabelPlace{1, 166, 43, 8};
constexpr Place kResultFilterPlace{47, 164, 44, 12};
constexpr Place kNameLabelPlace{93, 166, 38, 8};
constexpr Place kNameFilterPlace{132, 164, 55, 12};
constexpr Place kRefreshPlace{189, 163, 15, 12};
constexpr Place kGamesListPlace{0, 185, 204, 119};

// Unlike the places above, these widths are pixels. SetBookPaneTitles hands them to
// FitColumnWidths together with sample texts.
constexpr int kBookColumnWidths[5] = {85, 60, 45, 45, 50};
constexpr int kGamesColumnWidths[2] = {45, 400};
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const std::vector<PaneMenuItem>& BookMoveMenu()
{
    static const std::vector<PaneMenuItem> items = {{ID_BOOK_MODIFY, "修改"}, {ID_BOOK_DELETE, "删除"}};
    return items;
}

const std::vector<PaneMenuItem>& BookGamesMenu()
{
    static const std::vector<PaneMenuItem> items = {
        {ID_BOOKGAME_SMALL_BOARD, "小棋盤查看"}, {ID_BOOKGAME_REPLAY, "打譜"}, {0, nullptr}, {ID_BOOKGAME_DELETE, "删除"}};
    return items;
}

// A result that is neither a red nor a black win reads as a draw.
QString ResultText(std::uint8_t result)
{
    if (result == kBookInfoRedWon) return ResString(IDS_RESULT_RED_WINS);
    if (result == kBookInfoBlackWon) return ResString(IDS_RESULT_BLACK_WINS);
    return ResString(IDS_RESULT_DRAW);
}

// The summary format with its three counts and its label put in: "%d" takes
// the counts in turn, "%s" the label, "%%" is a percent sign; anything else
// stays as written (the format comes from a language file).
QString FormatSummary(const QString& format, const int (&counts)[3], const QString& label)
{
    // With the counts 12, 5, 3 and the label "X", "勝 %d 和 %d 負 %d (%s)" becomes "勝 12 和 5 負 3
    // (X)". Only the format is scanned, so a percent sign inside the label is never taken for a
    // placeholder.
    QString out;
    int next = 0;
    bool labelUsed = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format has no letter after it and is copied as it stands.
        // So is one before a fourth "%d" or a second "%s", because the counts and the label are
        // each used once.
        if (format[i] == u'%' && i + 1 < format.size()) {
            const QChar c = format[i + 1];
            if (c == u'd' && next < 3) {
                out += QString::number(counts[next++]);
                // Skips the letter after the percent sign; the loop's own step then passes on from
                // there.
                ++i;
                continue;
            }
            if (c == u's' && !labelUsed) {
                out += label;
                labelUsed = true;
                ++i;
                continue;
            }
            if (c == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace

void CBookGamesModel::SetRows(std::vector<BookGameRow> rows)
{
    // The rows are swapped only between the two reset calls, so whatever follows the model is told
    // before the old rows go and after the new ones stand.
    BeginReset();
    m_rows = std::move(rows);
    EndReset();
}

// The order matters. The games file is loaded first because OnInitDialog already fills the games
// list, the controls are made before OnInitDialog uses them, and the signals are connected last so
// that this first set-up does not run the handlers.
CBookInfoDlg::CBookInfoDlg(CMainFrame& frame, QWidget* parent) : CPaneDialog(IDD_BOOK_PANE, parent), m_frame(frame)
{
    LoadBookInfoFile();

    // The places are measured in a 9-point font, so the base units come from a copy of the pane's
    // font at that size, whatever size the pane itself uses.
    QFont templateFont = font();
    templateFont.setPointSize(9);
    const DialogBaseUnits base = DialogBaseUnitsOf(templateFont);
    auto place = [&](QWidget* w, const Place& p) { w->setGeometry(DialogRectToPixels(QRect(p.x, p.y, p.w, p.h), base)); };

    m_bookList = new CCheckListCtrl(this);
    m_bookList->setObjectName(QStringLiteral("list%1").arg(IDC_BOOK_MOVE_LIST));
    place(m_bookList, kBookListPlace);
    m_caption = new QLabel(DialogText(IDD_BOOK_PANE, IDC_BOOK_CAPTION, "開局庫信息"), this);
    m_caption->setObjectName(QStringLiteral("static%1").arg(IDC_BOOK_CAPTION));
    place(m_caption, kCaptionPlace);
    m_resultLabel = new QLabel(this);
    m_resultLabel->setObjectName(QStringLiteral("static%1").arg(IDC_RESULT_FILTER_LABEL));
    place(m_resultLabel, kResultLabelPlace);
    m_resultCombo = new QComboBox(this);
    m_resultCombo->setObjectName(QStringLiteral("combo%1").arg(IDC_RESULT_FILTER));
    place(m_resultCombo, kResultFilterPlace);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("static%1").arg(IDC_NAME_FILTER_LABEL));
    m_nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_nameLabel, kNameLabelPlace);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("edit%1").arg(IDC_NAME_FILTER));
    place(m_nameEdit, kNameFilterPlace);
    m_refresh = new QPushButton(QStringLiteral("->"), this);
    m_refresh->setObjectName(QStringLiteral("button%1").arg(IDC_BOOK_REFRESH));
    // Qt makes push buttons in a dialog auto-default, which lets Enter in another field press
    // them. Switched off, Enter in the name filter does not start a search.
    m_refresh->setAutoDefault(false);
    place(m_refresh, kRefreshPlace);
    m_gamesList = new CCheckListCtrl(this);
    m_gamesList->setObjectName(QStringLiteral("list%1").arg(IDC_BOOK_GAMES_LIST));
    place(m_gamesList, kGamesListPlace);
    // Each control's bottom edge keeps it on screen in a short pane.
    setMinimumSize(0, 0);

    OnInitDialog();

    connect(m_bookList, &QAbstractItemView::doubleClicked, this, [this] { OnBookMoveDblClk(); });
    // The clicked signal carries no modifier keys, so the list is asked for those held when the
    // mouse was pressed.
    connect(m_bookList, &QAbstractItemView::clicked, this,
            [this] { OnBookMoveClick(m_bookList->PressModifiers() & Qt::ControlModifier); });
    connect(m_bookList, &CCheckListCtrl::contextMenuAt, this, [this](const QPoint& at, Qt::KeyboardModifiers mods) {
        OnBookMoveRClick(mods & Qt::ControlModifier, at);
    });
    connect(m_gamesList, &QAbstractItemView::doubleClicked, this, [this] { ReplayBookGame(); });
    connect(m_gamesList, &CCheckListCtrl::contextMenuAt, this,
            [this](const QPoint& at, Qt::KeyboardModifiers) { OnBookGamesRClick(at); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnBookPaneRefresh(); });
    // This signal also fires when code changes the box. Without the m_filling test, rebuilding the
    // items would save a passing index to the profile and refill the games list.
    connect(m_resultCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) OnResultFilterChange();
    });
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) OnNameFilterChange();
    });

    // The caption follows the model (RefreshMoveLists sets it with the rows).
    std::function<void()> previous = m_frame.m_bookModel.onChanged;
    // The handler found here is kept and called first, so whoever installed it still hears of
    // changes.
    m_frame.m_bookModel.onChanged = [this, previous] {
        if (previous) previous();
        SetBookPaneCaption(QString::fromStdString(m_frame.m_bookModel.caption));
    };

    MapPaneCommand(ID_BOOK_MODIFY, [this] { ModifyBookMove(); });
    MapPaneCommand(ID_BOOK_DELETE, [this] { DeleteBookMove(); });
    MapPaneCommand(ID_BOOKGAME_SMALL_BOARD, [this] { ShowBookGameBoard(); });
    MapPaneCommand(ID_BOOKGAME_REPLAY, [this] { ReplayBookGame(); });
    MapPaneCommand(ID_BOOKGAME_DELETE, [this] { DeleteBookGame(); });
}

// Qt deletes child widgets in the base class destructor, when m_gamesModel is already gone, and
// the two adapters were given no parent. Hence all four are deleted by hand while the models still
// exist.
CBookInfoDlg::~CBookInfoDlg()
{
    // The views go before the adapters, the adapters before the models.
    delete m_bookList;
    delete m_gamesList;
    delete m_bookTable;
    delete m_gamesTable;
}

// Builds the adapters between models and lists, then the titles, then the saved filters.
// SetBookPaneTitles has to come before the saved result is selected, since it creates the items of
// that box.
void CBookInfoDlg::OnInitDialog()
{
    m_bookList->m_toggleSwitch = 0;
    const QFont listFont = m_frame.font();

    m_bookTable = new CListTableModel(m_frame.m_bookModel, 5, [this](int r, int c, int role) -> QVariant {
        const BookMoveRow& row = m_frame.m_bookModel.rows[static_cast<std::size_t>(r)];
        if (role == Qt::DisplayRole) {
            switch (c) {
            case 0: return QString::fromStdString(row.text);
            case 1: return QString::number(row.wins);
            case 2: return QString::number(row.draws);
            case 3: return QString::number(row.losses);
            default: return QString::number(row.score);
            }
        }
        // The check mark, its icon and the move code belong to the first column only; for these
        // roles the number columns give an empty value.
        if (c != 0) return {};
        // Icon 0 is the checked picture and icon 1 the unchecked one, in the order they are loaded
        // below.
        if (role == Qt::DecorationRole) return m_checkIcons[row.checked ? 0 : 1];
        if (role == kCheckStateRole) return row.checked;
        if (role == Qt::UserRole) return static_cast<int>(row.move);
        return {};
    });
    // Titles stay empty here; SetBookPaneTitles puts them in.
    for (int c = 0; c < 5; ++c) m_bookTable->SetColumn(c, QString(), c == 0 ? kLeft : kRight);
    m_bookList->setModel(m_bookTable);
    // The model's selected row (e.g. a move the move pane found listed) is
    // selected and shown here; the user's choice is the model's too.
    connect(m_bookTable, &CListTableModel::rowSelected, m_bookList, [this](int row) { m_bookList->SelectRow(row); });
    connect(m_bookTable, &CListTableModel::rowMadeVisible, m_bookList, [this](int row) {
        if (row >= 0) m_bookList->scrollTo(m_bookTable->index(row, 0));
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(m_bookList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_frame.m_bookModel.selected = m_bookList->SelectedRow(); });
    m_bookList->setFont(listFont);
    for (int c = 0; c < 5; ++c) m_bookList->setColumnWidth(c, kBookColumnWidths[c]);

    m_gamesTable = new CListTableModel(m_gamesModel, 2, [this](int r, int c, int role) -> QVariant {
        if (role != Qt::DisplayRole) return {};
        const BookGameRow& row = m_gamesModel.Row(r);
        return c == 0 ? row.result : row.title;
    });
    for (int c = 0; c < 2; ++c) m_gamesTable->SetColumn(c, QString(), kLeft);
    m_gamesList->setModel(m_gamesTable);
    m_gamesList->setFont(listFont);
    for (int c = 0; c < 2; ++c) m_gamesList->setColumnWidth(c, kGamesColumnWidths[c]);
    // Rows are at least 18 pixels high and grow with the font: a text height of 12 gives 18, one
    // of 20 gives 24. The list font has to be set before this.
    for (CCheckListCtrl* list : {m_bookList, m_gamesList})
        list->verticalHeader()->setDefaultSectionSize(std::max(18, list->fontMetrics().height() + 4));

    SetBookPaneTitles();

    m_checkIcons[0] = LoadIconFile(QString::fromStdString(ProgramPath("res/150.png")));
    m_checkIcons[1] = LoadIconFile(QString::fromStdString(ProgramPath("res/151.png")));

    // Restoring the saved filters must neither write them back to the profile nor start a search.
    m_filling = true;
    // The box has four items, 0 to 3, so a stored 7 selects the last and a stored -2 the first.
    m_resultCombo->setCurrentIndex(std::clamp(GetProfileInt("BOOKINFO", "result", 0), 0, 3));
    m_nameEdit->setText(FromCodePage(GetProfileString("BOOKINFO", "name", ""), CP_GBK));
    m_filling = false;
    m_maxShownCount = GetProfileInt("BOOKINFO", "MaxShownCount", 100);
}

// Can be run again when the texts change: the chosen result filter is kept, and the games are
// listed anew because their result texts and the summary are made from the same string resources.
void CBookInfoDlg::SetBookPaneTitles()
{
    m_gamesTable->SetColumnTitle(0, ResString(22452, "結果"));
    static const struct { int id; const char* text; } kTitles[5] = {
        {21482, "開局棋步"}, {21483, "勝"}, {21484, "和"}, {21485, "負"}, {21453, "分數"}};
    for (int c = 0; c < 5; ++c) m_bookTable->SetColumnTitle(c, ResString(kTitles[c].id, kTitles[c].text));
    // The move beside its check mark, counts of up to five digits (65,536
    // games), the score; the result column each result.
    FitColumnWidths(*m_bookList, std::vector<int>(std::begin(kBookColumnWidths), std::end(kBookColumnWidths)),
                    {MoveColumn(false, true), NumberColumn(5), NumberColumn(5), NumberColumn(5), NumberColumn(5, true)});
    // Only the result column is fitted; the title column keeps the width it has.
    FitColumnWidths(*m_gamesList, {kGamesColumnWidths[0]},
                    {QStringList{ResString(IDS_RESULT_RED_WINS), ResString(IDS_RESULT_DRAW), ResString(IDS_RESULT_BLACK_WINS)}});
    setWindowTitle(ResString(IDS_MOVE_INFO, "棋步信息"));
    m_resultLabel->setText(ResString(22468, "勝負過濾"));
    m_nameLabel->setText(ResString(22469, "名字過濾"));

    m_filling = true;
    // Read before clear(), which drops the selection.
    const int selected = m_resultCombo->currentIndex();
    m_resultCombo->clear();
    // The items must stay in the order of BookGamesResultFilter, because FillBookGames passes the
    // index on as the filter: index 2 is the draw item and kBookGamesDraw is 2.
    m_resultCombo->addItem(ResString(22467, "全部"));
    m_resultCombo->addItem(ResString(IDS_RESULT_RED_WINS));
    m_resultCombo->addItem(ResString(IDS_RESULT_DRAW));
    m_resultCombo->addItem(ResString(IDS_RESULT_BLACK_WINS));
    m_resultCombo->setCurrentIndex(selected);
    m_filling = false;

    FillBookGames(m_frame.m_game, true, -1);
}

void CBookInfoDlg::SetBookPaneCaption(const QString& text) { m_caption->setText(text); }

void CBookInfoDlg::resizeEvent(QResizeEvent* e)
{
    CPaneDialog::resizeEvent(e);
    OnSize(e->size().width(), e->size().height());
}

void CBookInfoDlg::OnSize(int cx, int cy)
{
    // A resize can arrive before the constructor has made the controls.
    if (!m_bookList) return;
    m_bookList->setGeometry(0, 0, cx, m_bookList->height());
    const int top = m_gamesList->y();
    // The games list takes what is left below its top edge, and no height at all in a pane shorter
    // than that.
    m_gamesList->setGeometry(0, top, cx, std::max(0, cy - top));
    const QRect edit = m_nameEdit->geometry();
    // The edit ends one pixel short of the 24-pixel button at the right edge. With cx 300 and the
    // edit at 198, it is 77 wide and covers 198 to 274, and the button starts at 276.
    m_nameEdit->setGeometry(edit.x(), edit.y(), std::max(0, cx - 25 - edit.x()), edit.height());
    m_refresh->setGeometry(cx - 24, edit.y(), 24, edit.height());
}

// ---------------------------------------------------------------- book moves

void CBookInfoDlg::OnBookMoveDblClk()
{
    const int row = m_bookList->SelectedRow();
    if (row < 0) return;
    m_frame.OnUserMove(m_frame.m_bookModel.rows[static_cast<std::size_t>(row)].move);
}

// Lists the games that go through the position after the clicked move. With m_autoLoadBookInfo at
// 0 the games list is emptied instead. A click with Ctrl held is left alone and returns false.
bool CBookInfoDlg::OnBookMoveClick(bool ctrl)
{
    if (ctrl) return false;
    const int row = m_bookList->SelectedRow();
    if (row < 0) return true;
    // The move is made on a copy, so the game on the board does not change.
    auto after = std::make_unique<CBoardState>(m_frame.m_game);
    BoardMakeMove(*after, m_frame.m_bookModel.rows[static_cast<std::size_t>(row)].move);
    FillBookGames(*after, m_frame.m_autoLoadBookInfo != 0, row);
    return true;
}

bool CBookInfoDlg::OnBookMoveRClick(bool ctrl, const QPoint& globalPos)
{
    if (ctrl) return false;
    TrackPaneMenu(IDR_BOOK_MOVE_MENU, BookMoveMenu(), this, globalPos);
    return true;
}

void CBookInfoDlg::ModifyBookMove()
{
    const int row = m_bookList->SelectedRow();
    if (row < 0) return;
    // What the list showed when the dialog opened: the engine may move the
    // board while the dialog is open.
    const BookMoveRow move = m_frame.m_bookModel.rows[static_cast<std::size_t>(row)];
    auto position = std::make_unique<CBoardState>(m_frame.m_game);
    const int book = g_currentBookIndex;

    CBookMoveDlg dlg(&m_frame);
    // Negative counts become 0 before the cast; a -1 would otherwise turn into 4294967295.
    dlg.m_wins = static_cast<std::uint32_t>(std::max(move.wins, 0));
    dlg.m_draws = static_cast<std::uint32_t>(std::max(move.draws, 0));
    dlg.m_losses = static_cast<std::uint32_t>(std::max(move.losses, 0));
    dlg.m_score = move.score;
    dlg.m_moveText = QString::fromStdString(move.text);
    dlg.m_enabled = m_bookList->GetCheckState(row);
    if (dlg.exec() != QDialog::Accepted) return;

    // The current book may have changed while the dialog was open, so the one the row was read
    // under is set again before the records are written.
    g_currentBookIndex = book;
    ModifyBookRecord(*position, dlg.Record(position->key, move.move));
    // The same values are also written for the left-right mirrored position, with its own key and
    // the mirrored move, so that both forms of the position agree.
    auto mirror = std::make_unique<CBoardState>();
    MirrorPosition(*position, *mirror);
    ModifyBookRecord(*mirror, dlg.Record(mirror->key, MirrorMove(move.move)));
    m_frame.RefreshMoveLists();
}

// Works as ModifyBookMove does: move, position and book are noted before the question is asked,
// and the record goes from the position and from its mirror.
void CBookInfoDlg::DeleteBookMove()
{
    const int row = m_bookList->SelectedRow();
    if (row < 0) return;
    const MoveCode move = m_frame.m_bookModel.rows[static_cast<std::size_t>(row)].move;
    auto position = std::make_unique<CBoardState>(m_frame.m_game);
    const int book = g_currentBookIndex;
    if (!AskDelete()) return;

    g_currentBookIndex = book;
    DeleteBookRecord(*position, move);
    auto mirror = std::make_unique<CBoardState>();
    MirrorPosition(*position, *mirror);
    DeleteBookRecord(*mirror, MirrorMove(move));
    m_frame.RefreshMoveLists();
}

bool CBookInfoDlg::AskDelete()
{
    // No is the default button, so a stray Enter deletes nothing.
    return ShowMessageBox(&m_frame, QMessageBox::Question, ResString(21460, "詢問"), ResString(22447, "確定要刪除嗎？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------- book games

void CBookInfoDlg::LoadBookInfoFile()
{
    // Cleared first, so that no game of an earlier load remains if the file cannot be read.
    // Pointers from GetSelectedBookGame and the game numbers in the rows do not outlive this call.
    m_bookInfo.Clear();
    m_bookInfo.Load(ProgramPath("bookinfo.bin"));
}

QString CBookInfoDlg::DisplayTitle(const std::string& gbk) const
{
    // Titles are stored in GBK. When the notation uses Big5 they are converted to it before
    // decoding, so they match the script of the moves.
    if (NotationCodePage() == CP_BIG5) return FromCodePage(GbkToBig5(gbk), CP_BIG5);
    return FromCodePage(gbk, CP_GBK);
}

QString CBookInfoDlg::GamesSummary() const
{
    // Reads back the summary that FillBookGames put into the title column's heading.
    return m_gamesTable->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Does the search and rebuilds rows and summary. Without a loaded file nothing changes; with fill
// false the rows are dropped. bookMoveRow only chooses the label in the summary, and -1 stands for
// no particular move.
void CBookInfoDlg::FillBookGames(const CBoardState& position, bool fill, int bookMoveRow)
{
    if (!m_bookInfo.Loaded()) return;
    if (!fill) {
        m_listedKey = 0;
        if (m_gamesModel.RowCount() > 0) {
            m_gamesModel.Clear();
            m_gamesTable->SetColumnTitle(1, QString());
        }
        return;
    }
    // Kept for ShowBookGameBoard, which needs it to tell whether a game reached this position as
    // stored or mirrored.
    m_listedKey = position.key;
    BookGamesQuery query;
    // Titles are compared as GBK bytes, so the typed name is converted too, and its blanks are
    // dropped: "a b" searches for "ab".
    query.nameGbk = BookGamesNameFilter(ToCodePage(m_nameEdit->text(), CP_GBK));
    query.resultFilter = m_resultCombo->currentIndex();
    query.maxRows = m_maxShownCount;
    const BookGamesList list = FindBookGames(m_bookInfo, position, query);

    std::vector<BookGameRow> rows;
    rows.reserve(list.games.size());
    for (int k : list.games) {
        const BookInfoGame& g = m_bookInfo.Games()[static_cast<std::size_t>(k)];
        rows.push_back({k, ResultText(g.result), DisplayTitle(g.title)});
    }
    m_gamesModel.SetRows(std::move(rows));

    QString label = ResString(22467, "全部");
    if (bookMoveRow >= 0 && bookMoveRow < m_frame.m_bookModel.RowCount())
        label = QString::fromStdString(m_frame.m_bookModel.rows[static_cast<std::size_t>(bookMoveRow)].text);
    // The order must match the three "%d" of the format. The counts cover each matching game, not
    // just the rows: with 250 matches and a limit of 100, the list has 100 rows and the counts are
    // taken over 250 games.
    const int counts[3] = {list.redWins, list.draws, list.blackWins};
    m_gamesTable->SetColumnTitle(1, FormatSummary(ResString(22470, "(紅方) 勝 %d 和 %d 負 %d (%s)"), counts, label));
}

void CBookInfoDlg::OnBookPaneRefresh() { FillBookGames(m_frame.m_game, true, -1); }

void CBookInfoDlg::OnResultFilterChange()
{
    WriteProfileInt("BOOKINFO", "result", m_resultCombo->currentIndex());
    OnBookPaneRefresh();
}

void CBookInfoDlg::OnNameFilterChange()
{
    // Typing only saves the filter, in the code page OnInitDialog reads it in; the list follows at
    // the next refill, such as a press of the refresh button.
    WriteProfileString("BOOKINFO", "name", ToCodePage(m_nameEdit->text(), CP_GBK));
}

void CBookInfoDlg::OnBookGamesRClick(const QPoint& globalPos)
{
    TrackPaneMenu(IDR_BOOK_GAMES_MENU, BookGamesMenu(), this, globalPos);
}

// Null when no row is selected or the row's number lies outside the loaded games. The pointer
// leads into m_bookInfo and is good only until the file is loaded again.
const BookInfoGame* CBookInfoDlg::GetSelectedBookGame() const
{
    const int row = m_gamesList->SelectedRow();
    if (row < 0) return nullptr;
    const int k = m_gamesModel.Row(row).game;
    if (k < 0 || static_cast<std::size_t>(k) >= m_bookInfo.Games().size()) return nullptr;
    return &m_bookInfo.Games()[static_cast<std::size_t>(k)];
}

void CBookInfoDlg::ShowBookGameBoard()
{
    const BookInfoGame* g = GetSelectedBookGame();
    if (!g) return;
    const std::unique_ptr<CBoardState> board = BookGameBoard(*g, m_listedKey);
    // The 64-bit key travels as its low and then its high half: 0x1122334455667788 goes as
    // 0x55667788 and 0x11223344. The board stays owned here and is destroyed on return.
    m_frame.ShowSmallBoard(DisplayTitle(g->title), board.get(), static_cast<std::uint32_t>(m_listedKey),
                           static_cast<std::uint32_t>(m_listedKey >> 32));
}

void CBookInfoDlg::ReplayBookGame()
{
    const BookInfoGame* g = GetSelectedBookGame();
    if (!g) return;
    // Copied, because the commands below run other parts of the program while the moves are still
    // needed.
    const std::vector<MoveCode> stored = g->moves;
    const BoardMoveRecord& opening = m_frame.m_game.history[0];
    // Read before the new game replaces the one on the board. BookGameReplayMoves compares it with
    // the stored first move and mirrors the whole line when they differ.
    const MoveCode first = MakeMoveCode(opening.src & 0xFF, opening.dst & 0xFF);

    // The game is replayed only onto a new game: while the engine is being
    // stopped the new game would be refused and the moves would land on the
    // game on the board.
    if (m_frame.EngineStopping()) return;
    // An accepted command is not enough: the board must also be without moves, or the line would
    // be added to an existing game.
    if (!m_frame.OnCommand(ID_FILE_NEW) || m_frame.m_game.moveCount != 0) return;
    for (MoveCode m : BookGameReplayMoves(stored, first))
        if (!m_frame.PlayMove(m, true)) break; // an illegal move ends the replay
    m_frame.RebuildRecordList();
    // FindBookGames counts only positions with a move still to come, so after a full replay the
    // game just played can be absent from the list.
    FillBookGames(m_frame.m_game, true, -1);
}

void CBookInfoDlg::DeleteBookGame()
{
    const int row = m_gamesList->SelectedRow();
    if (row < 0 || !GetSelectedBookGame()) return;
    // The number is noted before the question, since the selection may change while the box is
    // open.
    const int k = m_gamesModel.Row(row).game;
    if (!AskDelete()) return;
    // Refused (file untouched) when bookinfo.bin changed since it was loaded.
    m_bookInfo.DeleteGame(ProgramPath("bookinfo.bin"), k);
    // Loaded again whether or not the deletion went through, so that the list shows what the file
    // now holds. The refill then replaces rows whose numbers belong to the earlier load.
    LoadBookInfoFile();
    FillBookGames(m_frame.m_game, true, -1);
}
