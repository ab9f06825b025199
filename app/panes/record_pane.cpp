/*
 * Builds the record table and the score chart over one CRecordModel and keeps the view's selection
 * equal to the model's. A row chosen in the view is written to the model, a row chosen in the
 * model is selected in the view, and m_syncing stops either change from echoing. A double-click,
 * the locate command and a click in the chart all end in GotoRecordRow, which moves the frame's
 * game. Without a frame the table still shows its rows, but these actions do nothing.
 */
#include "record_pane.h"

#include "column_texts.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "pane_strings.h"
#include "record_export.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "score_chart.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

namespace {

const std::vector<PaneMenuItem>& RecordMenu()
{
    static const std::vector<PaneMenuItem> items = {
        {ID_RECORD_LOCATE, "定位"}, {ID_RECORD_EXPORT, "導出..."}, {0, nullptr}, {ID_SMALL_BOARD, "小棋盤查看"}};
    return items;
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kAlignments[kRecordColumns] = {kLeft, kLeft, kRight, kLeft, kRight, kLeft, kRight};

} // namespace

QColor RecordCellBackground(const CRecordModel& model, int row, int column)
{
    const std::string move = model.Text(row, 1), review = model.Text(row, 5);
    // Tested before the column, so all cells of such a row get the tint. A "?" on either side
    // leaves nothing to compare, and the row keeps its plain grounds.
    if (move != review && move != "?" && review != "?") return QColor(221, 237, 245);
    return column <= 4 ? QColor(255, 255, 255) : QColor(244, 244, 244);
}

CMoveRecordDlg::CMoveRecordDlg(CMainFrame* frame, CRecordModel& model, QWidget* parent)
    : CPaneDialog(IDD_RECORD_PANE, parent), m_frame(frame), m_model(model)
{
    // Must come before SetRecordColumnTitles, which reads these texts.
    RegisterPaneStrings();
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("RecordList%1").arg(IDC_RECORD_LIST));
    // Called for a cell and a role; the text is read from the record model at that moment, so the
    // table holds no copy of the game. Other roles get an empty value.
    m_table = new CListTableModel(model, kRecordColumns, [this](int r, int c, int role) -> QVariant {
        if (role == Qt::DisplayRole) return QString::fromStdString(m_model.Text(r, c));
        if (role == Qt::BackgroundRole) return RecordCellBackground(m_model, r, c);
        // The cells' grounds are light in every skin, so their text is black.
        if (role == Qt::ForegroundRole) return QColor(Qt::black);
        return {};
    }, this);
    for (int c = 0; c < kRecordColumns; ++c) m_table->SetColumn(c, QString(), kAlignments[c]);
    SetRecordColumnTitles();
    // setModel gives the view a new selection model, so the selectionChanged connection below has
    // to come after it.
    m_list->setModel(m_table);

    if (frame) m_list->setFont(frame->font());
    SetUpRowList(*m_list);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Measured after the font is set: a font 14 pixels high gives rows of 18.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Number, move (with the capture's "!"), score, depth, seconds, review
    // move and review score.
    FitColumnWidths(*m_list, std::vector<int>(std::begin(kColumnWidths), std::end(kColumnWidths)),
                    {MoveNumberColumn(), MoveColumn(true), ScoreColumn(), NumberColumn(2), SecondsColumn(3),
                     MoveColumn(true), ScoreColumn()});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    m_chart = new CChartWnd(model, this);
    // Asked again at each click, so a change of who plays counts at once.
    m_chart->computerPlays = [this] { return m_frame && (m_frame->m_computerRed || m_frame->m_computerBlack); };
    m_chart->gotoRow = [this](int row) { GotoRecordRow(row); };

    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnRecordDblClk(); });
    // A scroll area reports this point in viewport coordinates, so the viewport maps it; mapping
    // from the table would be off by the header's height.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { OnRecordRClick(m_list->viewport()->mapToGlobal(p)); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The user's choice becomes the model's selection; the model's own
        // changes come back here equal and stop.
        const int row = SelectedRow();
        if (m_syncing || row == m_model.Selected()) return;
        // While this is set, a rowSelected signal that comes back from the model returns at once
        // in ShowModelSelection, so the chart is refreshed by the call below instead.
        m_syncing = true;
        m_model.Select(row);
        m_syncing = false;
        OnRecordItemChanged();
    });
    connect(m_table, &CListTableModel::rowSelected, this, [this](int row) { ShowModelSelection(row); });
    connect(m_table, &CListTableModel::rowMadeVisible, this, [this](int row) {
        if (row >= 0) m_list->scrollTo(m_table->index(row, 0));
    });
    // A model reset drops the view's selection without a selectionChanged signal, so it is set
    // again from the record model.
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { ShowModelSelection(m_model.Selected()); });

    MapPaneCommand(ID_RECORD_LOCATE, [this] { OnRecordLocate(); });
    MapPaneCommand(ID_RECORD_EXPORT, [this] {
        if (m_frame) ExportRecord(m_model, m_frame->m_engine.m_startFen, this);
    });
    MapPaneCommand(ID_SMALL_BOARD, [this] { OnRecordSmallBoard(); }, [this](CCommandState& ui) {
        // The frame decides whether there is a game to show.
        if (m_frame) ui.Enable(m_frame->QueryCommandUI(ID_SMALL_BOARD).enabled);
    });
    // The signals report later changes only; a selection the model already has is taken over here.
    ShowModelSelection(m_model.Selected());
}

CMoveRecordDlg::~CMoveRecordDlg() = default;

void CMoveRecordDlg::SetRecordColumnTitles()
{
    // Column c uses the id IDS_COLUMN_ROUND + c, so the title ids must be consecutive and in
    // column order: column 2 reads IDS_COLUMN_ROUND + 2, the score.
    for (int c = 0; c < kRecordColumns; ++c) m_table->SetColumnTitle(c, ResString(IDS_COLUMN_ROUND + c));
}

int CMoveRecordDlg::SelectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    int first = -1;
    // The list has no promised order, so the smallest row is taken: 7, 4 and 9 give 4. An empty
    // selection leaves -1, and a row past the model's end also counts as none.
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first) first = i.row();
    return first < m_model.Count() ? first : -1;
}

void CMoveRecordDlg::ShowModelSelection(int row)
{
    if (m_syncing) return;
    m_syncing = true;
    QItemSelectionModel* sel = m_list->selectionModel();
    if (row >= 0 && row < m_model.Count()) {
        const QModelIndex index = m_table->index(row, 0);
        // Replaces the old selection by the whole row. The selectionChanged signal this raises
        // finds m_syncing set and does not write back to the model.
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
    } else {
        sel->clearSelection();
    }
    m_syncing = false;
    OnRecordItemChanged();
}

void CMoveRecordDlg::GotoRecordRow(int row)
{
    if (!m_frame || m_model.Text(row, 1).empty()) return;
    // A row stands for the position after its move, so row 0 goes to ply 1. A row without move
    // text was turned away above.
    m_frame->GotoPly(row + 1);
    if (m_frame->m_pBoardView) m_frame->m_pBoardView->update();
}

void CMoveRecordDlg::DeleteRowsFrom(int first) { m_model.DeleteRowsFrom(first); }

void CMoveRecordDlg::OnRecordDblClk()
{
    const int row = SelectedRow();
    if (row >= 0) GotoRecordRow(row);
}

void CMoveRecordDlg::OnRecordLocate() { OnRecordDblClk(); }

void CMoveRecordDlg::OnRecordSmallBoard()
{
    if (m_frame) m_frame->OnCommand(ID_SMALL_BOARD);
}

void CMoveRecordDlg::OnRecordRClick(const QPoint& globalPos) { TrackPaneMenu(IDR_RECORD_MENU, RecordMenu(), this, globalPos); }

void CMoveRecordDlg::OnRecordKeyDown() { m_chart->update(); }

void CMoveRecordDlg::OnRecordItemChanged()
{
    // While the computer plays a side, a new selection asks for no repaint here; a key press in
    // the table still does, through OnRecordKeyDown.
    if (m_frame && (m_frame->m_computerRed || m_frame->m_computerBlack)) return;
    m_chart->update();
}

void CMoveRecordDlg::resizeEvent(QResizeEvent* e)
{
    CPaneDialog::resizeEvent(e);
    const int cx = width(), cy = height();
    // At a height of 300 the table takes 0 to 199 and the chart 202 to 299, with a gap of two
    // pixels. Below 100 the table's height stays 0 instead of going negative.
    m_list->setGeometry(0, 0, cx, std::max(cy - 100, 0));
    m_chart->setGeometry(0, cy - 98, cx, 98);
}

bool CMoveRecordDlg::eventFilter(QObject* watched, QEvent* e)
{
    // CPaneDialog installs this filter on the table as its child. The table has not handled the
    // key yet, but update() only queues the paint, which then finds the row the key led to.
    if (watched == m_list && e->type() == QEvent::KeyPress) OnRecordKeyDown();
    return CPaneDialog::eventFilter(watched, e);
}
