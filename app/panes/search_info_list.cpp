/*
 * Turns an engine info record into a row of texts and shows the rows in a table of five columns.
 * BuildSearchInfoRow makes the texts, the free AddSearchInfoRow puts them at the top of the model,
 * and the table reads its cells from there when it needs them. Double-click and copy join the
 * selected row's line to the FEN of the frame's game, so both need a frame and a selected row. The
 * view also holds its headers to its own font and gives the last column the free width.
 */
#include "search_info_list.h"

#include "clipboard_text.h"
#include "column_texts.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "notation.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <cstdio>
#include <cstring>

namespace {

const std::vector<PaneMenuItem>& SearchInfoMenu()
{
    static const std::vector<PaneMenuItem> items = {{ID_EDIT_COPY, "复制"}};
    return items;
}

struct ColumnDef {
    int title;
    Qt::Alignment alignment;
};
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const ColumnDef kColumns[5] = {{IDS_COLUMN_DEPTH, kRight}, {IDS_COLUMN_BOUND, kRight}, {IDS_COLUMN_SCORE, kRight},
                               {IDS_COLUMN_TIME, kRight}, {IDS_COLUMN_MOVE, kLeft}};

} // namespace

SearchInfoRowTexts BuildSearchInfoRow(const EngineInfoRecord& record, const CBoardState& searched,
                                      const CBoardState& game, MoveCode pondered, bool pondering)
{
    SearchInfoRowTexts row;
    char buf[64];
    // At least two digits: depth 7 gives "07" and 12 gives "12".
    std::snprintf(buf, sizeof buf, "%-2.2d", record.depth);
    row.depth = buf;
    row.bound = record.bound == 0 ? "Exact" : record.bound == 1 ? "Lower" : record.bound == 2 ? "Upper" : "";
    // The length stops at the end of the array, so a score that fills it without a closing zero is
    // still read within bounds.
    row.score = std::string(record.score, strnlen(record.score, sizeof record.score));
    // Milliseconds to seconds with two decimals: 1234 gives "1.23".
    std::snprintf(buf, sizeof buf, "%.2f", record.elapsedMs * 0.001);
    row.time = buf;

    // The line belongs to the game position, or (while pondering) to the
    // position after the expected reply: then the row starts with that reply.
    const std::uint64_t key = static_cast<std::uint64_t>(record.keyHi) << 32 | record.keyLo;
    // This count bounds the reads of record.pv below: a negative one becomes 0, one above 256
    // becomes 256.
    const int count = std::clamp(record.pvCount, 0, 256);
    const bool ponderRow = key != game.key && pondering;
    // The move reported to the caller: the expected reply on a ponder row, else the first move of
    // the line, or 0 when the line is empty.
    row.result.shown = ponderRow ? pondered : (count > 0 ? static_cast<MoveCode>(record.pv[0]) : 0);
    std::vector<MoveCode> moves(record.pv, record.pv + count);
    row.result.line = count > 0 ? MoveListToText(searched, moves.data(), count) : std::string();
    row.stored = row.result.line;
    // Each part is written from the position it is played in: the reply from game, the rest from
    // searched. With reply A and line B C the row reads A B C, which can be played from game. A
    // pondered move of 0 adds nothing.
    if (ponderRow && pondered) row.stored = MoveListToText(game, &pondered, 1) + " " + row.result.line;
    row.line = NotationUtf8(row.stored);
    return row;
}

CSearchInfoList::CSearchInfoList(CMainFrame* frame, CSearchInfoModel& model, QWidget* parent)
    : QTableView(parent), m_frame(frame), m_model(model)
{
    setObjectName(QStringLiteral("SearchInfoList%1").arg(IDC_SEARCH_INFO_LIST));
    m_table = new CListTableModel(model, 5, [this](int r, int c, int role) -> QVariant {
        if (role != Qt::DisplayRole) return {};
        const SearchInfoRow& row = m_model.Row(r);
        // Same order as kColumns, which gives the titles and alignments; change both together.
        const std::string* texts[5] = {&row.depth, &row.bound, &row.score, &row.time, &row.line};
        return QString::fromStdString(*texts[c]);
    }, this);
    for (int c = 0; c < 5; ++c) m_table->SetColumn(c, ResString(kColumns[c].title), kColumns[c].alignment);
    setModel(m_table);

    // A font change of a header goes to the header, not to this view's event(), so a filter has to
    // watch for it.
    horizontalHeader()->installEventFilter(this);
    verticalHeader()->installEventFilter(this);
    if (frame) setFont(frame->PaneFont());
    SetUpRowList(*this);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The move column takes the rest of the width (SearchInfoOnSize).
    setColumnWidth(4, kColumnWidths[4]);
    FitColumnWidths(*this, std::vector<int>(std::begin(kColumnWidths), std::begin(kColumnWidths) + 4),
                    {NumberColumn(2), QStringList{QStringLiteral("Exact"), QStringLiteral("Lower"), QStringLiteral("Upper")},
                     ScoreColumn(), SecondsColumn(2)});

    connect(this, &QAbstractItemView::doubleClicked, this, [this] { SearchInfoOnDblClk(); });
    MapPaneCommand(ID_EDIT_COPY, [this] { SearchInfoOnCopy(); });
}

CSearchInfoList::~CSearchInfoList() = default;

SearchInfoResult AddSearchInfoRow(CSearchInfoModel& model, const EngineInfoRecord& record, const CBoardState& searched,
                                  const CBoardState& game, MoveCode pondered)
{
    // The global pondering flag is read here, which leaves BuildSearchInfoRow to work from its
    // arguments alone.
    SearchInfoRowTexts t = BuildSearchInfoRow(record, searched, game, pondered, g_bPondering);
    model.AddTop({t.depth, t.bound, t.score, t.time, t.line}, t.stored);
    return t.result;
}

SearchInfoResult CSearchInfoList::AddSearchInfoRow(const EngineInfoRecord& record, const CBoardState& searched,
                                                   const CBoardState& game, MoveCode pondered)
{
    // The leading :: is needed, since inside the class the member's name hides the free function.
    return ::AddSearchInfoRow(m_model, record, searched, game, pondered);
}

void CSearchInfoList::ClearSearchInfo() { m_model.Clear(); }

int CSearchInfoList::SelectedRow() const
{
    // There is no selection model until setModel has run. As rows come in no fixed order, the
    // topmost selected one is used.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    int first = -1;
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first) first = i.row();
    return first < m_model.RowCount() ? first : -1;
}

void CSearchInfoList::SearchInfoOnSize()
{
    int sum = 0;
    for (int c = 0; c < 4; ++c) sum += columnWidth(c);
    const int width = viewport()->width();
    // With a viewport of 500 and the first four columns taking 200, the move column gets 300. When
    // those four already fill the viewport it keeps its width, and the table scrolls sideways.
    if (sum < width) setColumnWidth(4, width - sum);
}

void CSearchInfoList::SearchInfoOnDblClk()
{
    const int r = SelectedRow();
    if (r < 0 || !m_frame) return;
    QString title = ResString(ID_PANE_SEARCH);
    // Only the part before the first line feed becomes the title; a text without one is kept
    // whole.
    title = title.left(title.indexOf(QLatin1Char('\n')));
    // The board gets one string: the FEN of the frame's game at the click, the word "moves", then
    // the row's line.
    m_frame->ShowThinkBoard(title, BoardToFen(m_frame->m_game) + " moves " + m_model.LineText(r), 0, 0);
}

void CSearchInfoList::SearchInfoOnCopy()
{
    const int r = SelectedRow();
    if (r < 0 || !m_frame) return;
    // The line follows the closing bracket directly. The code page goes along because the text is
    // handed over as bytes.
    SetClipboardBytes("[FEN \"" + BoardToFen(m_frame->m_game) + "\"]" + m_model.LineText(r), NotationByteCodePage());
}

void CSearchInfoList::SearchInfoOnContextMenu(const QPoint& globalPos)
{
    TrackPaneMenu(IDR_SEARCH_INFO_MENU, SearchInfoMenu(), this, globalPos);
}

bool CSearchInfoList::event(QEvent* e)
{
    // Commands posted by the context menu are run here, before the table sees the event.
    if (HandleCommandEvent(e)) return true;
    // Rows as high as the font (the skin's, which changes at run time), the
    // column titles in it too.
    if (e->type() == QEvent::FontChange) {
        KeepHeaderFont(horizontalHeader());
        KeepHeaderFont(verticalHeader());
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    }
    return QTableView::event(e);
}

bool CSearchInfoList::eventFilter(QObject* watched, QEvent* e)
{
    // Repolishing under the application's style sheet gives a header the
    // application's font again.
    if (e->type() == QEvent::FontChange && (watched == horizontalHeader() || watched == verticalHeader()))
        KeepHeaderFont(static_cast<QHeaderView*>(watched));
    return QTableView::eventFilter(watched, e);
}

void CSearchInfoList::KeepHeaderFont(QHeaderView* header)
{
    // Also ends the recursion: setFont below raises another FontChange, the filter calls back
    // here, and this time nothing differs. The mask is tested on its own because equal fonts can
    // differ in which parts were set explicitly.
    if (header->font() == font() && header->font().resolveMask() == QFont::AllPropertiesResolved) return;
    // Given whole: a font that names none of its parts is the application's.
    QFont titles = font();
    titles.setResolveMask(QFont::AllPropertiesResolved);
    header->setFont(titles);
}

void CSearchInfoList::resizeEvent(QResizeEvent* e)
{
    // The base class settles the view's geometry first, since SearchInfoOnSize reads the
    // viewport's width.
    QTableView::resizeEvent(e);
    SearchInfoOnSize();
}

void CSearchInfoList::contextMenuEvent(QContextMenuEvent* e)
{
    SearchInfoOnContextMenu(e->globalPos());
    // Accepted, so the request does not travel on to the parent widget.
    e->accept();
}
