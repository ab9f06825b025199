/*
 * Holds the lists shown during a game and tells their views about changes, then applies game rules
 * and formats record texts. A model's writer brackets a change of rows with a Begin and an End
 * call, so listeners hear of it before and after the data moves, and Changed() then fires the
 * coarse callback. Switching redraw off silences both forms until one reset on switching it on.
 * The rule functions leave the caller's board alone: those that must play or undo moves work on a
 * copy.
 */
#include "game_models.h"

#include "movegen.h"
#include "notation.h"

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------- models

CListModelListener::~CListModelListener() { Listen(nullptr); }

// Leaves the old model before joining the new one, so a listener is in one list at a time.
// Listening again to the same model returns early and adds no duplicate entry.
void CListModelListener::Listen(CListModelBase* model)
{
    if (m_listened == model) return;
    if (m_listened) {
        auto& l = m_listened->m_listeners;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    m_listened = model;
    if (model) model->m_listeners.push_back(this);
}

// Clears the back pointers, so a listener that outlives the model does not reach into it from its
// own destructor.
CListModelBase::~CListModelBase()
{
    for (CListModelListener* l : m_listeners) l->m_listened = nullptr;
}

template <class F> void CListModelBase::Notify(F f)
{
    if (!m_redraw) return;
    // A listener may stop listening from inside its notice.
    const std::vector<CListModelListener*> listeners = m_listeners;
    // Walks the copy but looks each pointer up in the live list before the call, so a listener
    // that left during this notice is skipped. One that joined during it waits for the next.
    for (CListModelListener* l : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end()) f(*l);
}

// Notify is silent while m_redraw is false, so the flag falls after the first notice and rises
// before the second. Three Add calls in between raise ChangeCount by 3, yet listeners get one
// reset and onChanged runs once. With no change in between, the reset still goes out but onChanged
// does not run.
void CListModelBase::SetRedraw(bool on)
{
    if (on == m_redraw) return;
    if (!on) {
        Notify([](CListModelListener& l) { l.ModelAboutToBeReset(); });
        m_redraw = false;
        return;
    }
    m_redraw = true;
    Notify([](CListModelListener& l) { l.ModelReset(); });
    if (m_pending) {
        m_pending = false;
        if (onChanged) onChanged();
    }
}

void CListModelBase::Changed()
{
    ++m_changes;
    if (!m_redraw) {
        m_pending = true;
        return;
    }
    if (onChanged) onChanged();
}

void CListModelBase::BeginInsertRows(int first, int last)
{
    m_first = first;
    m_last = last;
    Notify([&](CListModelListener& l) { l.RowsAboutToBeInserted(first, last); });
}

void CListModelBase::EndInsertRows()
{
    // Copied to locals, so a listener that changes the model inside its notice cannot alter the
    // range given to the next one.
    const int first = m_first, last = m_last;
    Notify([&](CListModelListener& l) { l.RowsInserted(first, last); });
    Changed();
}

void CListModelBase::BeginRemoveRows(int first, int last)
{
    m_first = first;
    m_last = last;
    Notify([&](CListModelListener& l) { l.RowsAboutToBeRemoved(first, last); });
}

void CListModelBase::EndRemoveRows(bool coarse)
{
    const int first = m_first, last = m_last;
    Notify([&](CListModelListener& l) { l.RowsRemoved(first, last); });
    if (coarse) Changed();
}

void CListModelBase::BeginReset()
{
    Notify([](CListModelListener& l) { l.ModelAboutToBeReset(); });
}

void CListModelBase::EndReset()
{
    Notify([](CListModelListener& l) { l.ModelReset(); });
    Changed();
}

void CListModelBase::CellsChanged(int firstRow, int lastRow, int column)
{
    Notify([&](CListModelListener& l) { l.CellsChanged(firstRow, lastRow, column); });
    Changed();
}

void CListModelBase::RowSelected(int row, bool coarse)
{
    Notify([&](CListModelListener& l) { l.RowSelected(row); });
    if (coarse) Changed();
}

void CListModelBase::RowMadeVisible(int row)
{
    Notify([&](CListModelListener& l) { l.RowMadeVisible(row); });
    Changed();
}

std::string CRecordModel::Text(int r, int c) const
{
    if (r < 0 || r >= Count() || c < 0 || c >= kRecordColumns) return {};
    return m_rows[static_cast<std::size_t>(r)].columns[c];
}

MoveCode CRecordModel::ItemData(int r) const
{
    if (r < 0 || r >= Count()) return 0;
    return m_rows[static_cast<std::size_t>(r)].move;
}

int CRecordModel::InsertRow(int r, const std::string& column0)
{
    if (r < 0) r = 0;
    if (r > Count()) r = Count();
    RecordRow row;
    row.columns[0] = column0;
    BeginInsertRows(r, r);
    m_rows.insert(m_rows.begin() + r, row);
    // The marks stay on their rows: with row 3 selected, inserting at 2 makes it 4, and inserting
    // at 4 leaves it 3. No RowSelected notice is sent for the shift.
    if (m_selected >= r) ++m_selected;
    if (m_visible >= r) ++m_visible;
    EndInsertRows();
    return r;
}

void CRecordModel::SetText(int r, int c, const std::string& text)
{
    if (r < 0 || r >= Count() || c < 0 || c >= kRecordColumns) return;
    m_rows[static_cast<std::size_t>(r)].columns[c] = text;
    CellsChanged(r, r, c);
}

void CRecordModel::SetItemData(int r, MoveCode move)
{
    if (r < 0 || r >= Count()) return;
    m_rows[static_cast<std::size_t>(r)].move = move;
    CellsChanged(r, r, -1);
}

void CRecordModel::SetScoreSide(int r, int side)
{
    if (r < 0 || r >= Count()) return;
    // Not shown in the table; the chart reads it at its next paint.
    m_rows[static_cast<std::size_t>(r)].scoreSide = side == 1 ? 1 : 0;
}

// Cuts the tail: of 10 rows, DeleteRowsFrom(6) removes 6 to 9, and a selection at 7 becomes -1.
// The marks are reset before the End call, so listeners find them valid. The later RowSelected
// skips the coarse notice, which the removal has already given.
void CRecordModel::DeleteRowsFrom(int r)
{
    if (r < 0) r = 0;
    if (r >= Count()) return;
    const bool unselect = m_selected >= r;
    BeginRemoveRows(r, Count() - 1);
    m_rows.resize(static_cast<std::size_t>(r));
    if (unselect) m_selected = -1;
    if (m_visible >= r) m_visible = -1;
    EndRemoveRows();
    if (unselect) RowSelected(-1, false);
}

void CRecordModel::Select(int r)
{
    m_selected = (r >= 0 && r < Count()) ? r : -1;
    if (m_selected >= 0) m_visible = m_selected;
    RowSelected(m_selected);
}

// A row out of range keeps the old m_visible, while listeners are told -1.
void CRecordModel::EnsureVisible(int r)
{
    if (r >= 0 && r < Count()) m_visible = r;
    RowMadeVisible(r >= 0 && r < Count() ? r : -1);
}

void CBookMoveModel::Clear()
{
    BeginReset();
    rows.clear();
    selected = -1;
    EndReset();
}

void CBookMoveModel::Add(const BookMoveRow& row)
{
    const int r = RowCount();
    BeginInsertRows(r, r);
    rows.push_back(row);
    EndInsertRows();
}

void CBookMoveModel::SetCaption(const std::string& text)
{
    caption = text;
    Changed();
}

// A valid index reports twice, once for the selection and once for the scrolling, so onChanged
// runs twice with redraw on.
void CBookMoveModel::Select(int index)
{
    selected = (index >= 0 && index < static_cast<int>(rows.size())) ? index : -1;
    RowSelected(selected);
    if (selected >= 0) RowMadeVisible(selected);
}

int CBookMoveModel::Find(MoveCode move) const
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].move == move) return static_cast<int>(i);
    return -1;
}

void CMoveTreeModel::Clear()
{
    BeginReset();
    items.clear();
    selected = -1;
    EndReset();
}

void CMoveTreeModel::Add(const TreeItem& item)
{
    const int r = RowCount();
    BeginInsertRows(r, r);
    items.push_back(item);
    EndInsertRows();
}

void CMoveTreeModel::Select(int index)
{
    selected = (index >= 0 && index < static_cast<int>(items.size())) ? index : -1;
    RowSelected(selected);
}

int CMoveTreeModel::Find(MoveCode move) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].move == move) return static_cast<int>(i);
    return -1;
}

void CMoveTreeModel::SetChecked(int index, bool checked)
{
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    items[static_cast<std::size_t>(index)].checked = checked;
    CellsChanged(index, index, 0);
}

void CMoveTreeModel::CheckAll(bool checked)
{
    for (TreeItem& item : items) item.checked = checked;
    // An empty list would give the range 0 to -1, so nothing is sent.
    if (!items.empty()) CellsChanged(0, static_cast<int>(items.size()) - 1, 0);
}

void COutputModel::Clear()
{
    BeginReset();
    m_lines.clear();
    EndReset();
}

void COutputModel::Append(const std::string& text, std::uint32_t colour)
{
    if (m_lines.size() >= static_cast<std::size_t>(kMaxLines)) {
        // Dropping the oldest piece stays out of the coarse notice, so a full list still reports
        // one change per Append. The new row's index is taken after the drop: 2000 pieces become
        // 1999, and the new one is row 1999.
        BeginRemoveRows(0, 0);
        m_lines.pop_front();
        EndRemoveRows(false);
    }
    const int r = Count();
    BeginInsertRows(r, r);
    m_lines.push_back({text, colour});
    EndInsertRows();
}

std::string COutputModel::Text() const
{
    std::string all;
    for (const OutputLine& l : m_lines) all += l.text;
    return all;
}

// Searches piece by piece, so text split over two Append calls is not found.
bool COutputModel::Contains(const std::string& needle, std::uint32_t colour) const
{
    for (const OutputLine& l : m_lines)
        if (l.colour == colour && l.text.find(needle) != std::string::npos) return true;
    return false;
}

void CSearchInfoModel::Clear()
{
    BeginReset();
    m_entries.clear();
    EndReset();
}

void CSearchInfoModel::AddTop(const SearchInfoRow& row) { AddTop(row, row.line); }

void CSearchInfoModel::AddTop(const SearchInfoRow& row, std::string lineText)
{
    // The oldest row is the last one shown.
    if (m_entries.size() >= static_cast<std::size_t>(kMaxRows)) {
        // Rows count from the newest, so the front of the deque is the last row and push_back
        // creates row 0.
        BeginRemoveRows(Count() - 1, Count() - 1);
        m_entries.pop_front();
        EndRemoveRows(false);
    }
    BeginInsertRows(0, 0);
    m_entries.push_back({row, std::move(lineText)});
    EndInsertRows();
}

// ---------------------------------------------------------------- rules

int CaptureFreePlies(const CBoardState& game)
{
    int count = 0;
    for (int i = game.moveCount - 1; i > 0; --i) {
        if (game.history[i].captured) break;
        ++count;
    }
    return count;
}

DrawRule DrawRuleBeforeMove(const CBoardState& game, bool autoNewGame)
{
    if (game.moveCount >= kMaxGamePlies) return DrawRule::PlyLimit;
    // CaptureFreePlies is at most moveCount - 1, so more than 180 needs at least 182 plies; the
    // test against 160 just spares shorter games the count.
    if (autoNewGame && game.moveCount > 160 && CaptureFreePlies(game) > 180) return DrawRule::NoCapture;
    return DrawRule::None;
}

// One earlier match is enough; occurrences are not counted.
bool PositionRepeated(const CBoardState& game)
{
    const int n = game.moveCount < kMaxHistory ? game.moveCount : kMaxHistory;
    for (int i = 0; i < n; ++i)
        if (game.history[i].savedKey == game.key) return true;
    return false;
}

bool IsLegalMove(const CBoardState& board, MoveCode move)
{
    if (move == 0) return false;
    CMoveList list;
    GenerateLegalMoves(list, board);
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i] == move) return true;
    return false;
}

// Plays the line on a copy and stops at the first move that fails: if the third of five is
// illegal, the result is 2.
int LegalLinePrefix(const CBoardState& board, const std::int32_t* moves, int count)
{
    if (!moves || count <= 0) return 0;
    CBoardState scratch = board;
    int n = 0;
    for (; n < count; ++n) {
        const std::int32_t m = moves[n];
        // Tested before the cast, which could turn an oversized value into a different move.
        if (m <= 0 || m > 0xFFFF) break;
        if (scratch.moveCount >= kMaxGamePlies) break;
        if (!IsLegalMove(scratch, static_cast<MoveCode>(m))) break;
        BoardMakeMove(scratch, static_cast<MoveCode>(m));
    }
    return n;
}

// With black to move after 7 plies, (1 + 7) & 1 is 0: red began.
int StartSide(const CBoardState& game)
{
    // Each ply changes the side to move.
    return (game.side + game.moveCount) & 1;
}

// Side 1 to move means red has just moved. If red began, plies 1 and 3 give "1." and "2."; if
// black began, red's first move is ply 2 and gives (2 + 1 + 1) / 2 = "2.".
std::string RecordNumberText(const CBoardState& after, int startSide)
{
    if (after.side != 1) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.", (after.moveCount + startSide + 1) / 2);
    return buf;
}

// The move must be the last one played, because it is undone on a copy to get the position the
// notation is written from.
std::string RecordMoveText(const CBoardState& after, MoveCode move)
{
    if (after.moveCount <= 0) return {};
    CBoardState before = after;
    BoardUndoMove(before, move);
    std::string text = MoveListToText(before, &move, 1);
    if (after.history[after.moveCount - 1].captured) text += "!";
    return text;
}

// Only the sign counts. The pointers are to string literals, so they stay valid and must not be
// freed.
const char* ResultTag(int result)
{
    if (result > 0) return "1-0";
    if (result < 0) return "0-1";
    return "1/2-1/2";
}

std::string ResultShownText(int result)
{
    if (result > 0) return "紅勝";
    if (result < 0) return "黑勝";
    return "和棋";
}
