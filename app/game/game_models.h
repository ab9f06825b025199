// The lists the main window writes while a game is played, kept apart from
// the panes that show them: the record rows, the book-move rows, the
// legal-move tree, the engine-output text and the search-information rows.
// Each model tells its view about changes through one callback; a model
// without a view simply holds its data (the frame and the tests read it).
//
// Also here: the game rules the controller applies around a move (the draw
// limits, repetition, legality of outside moves and lines) and the texts of
// a record row.
#pragma once

#include "board.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------- models

class CListModelBase;

// Row-level notices of a list model, for a view that follows it row by row
// (the panes' table adapters, the score chart). The "about to" notices come
// before the rows change, the others after; rows are model rows. A listener
// overrides what it needs. It stops listening when either side goes.
class CListModelListener {
public:
    CListModelListener() = default;
    virtual ~CListModelListener();
    CListModelListener(const CListModelListener&) = delete;
    CListModelListener& operator=(const CListModelListener&) = delete;

    // Starts listening to model (null: stops).
    void Listen(CListModelBase* model);
    CListModelBase* Listened() const { return m_listened; }

    virtual void RowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void RowsInserted(int /*first*/, int /*last*/) {}
    virtual void RowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void RowsRemoved(int /*first*/, int /*last*/) {}
    // Cells of rows first..last changed; column -1: every column.
    virtual void CellsChanged(int /*firstRow*/, int /*lastRow*/, int /*column*/) {}
    // The model's selected row (-1: none), and the row it asks to scroll into view.
    virtual void RowSelected(int /*row*/) {}
    virtual void RowMadeVisible(int /*row*/) {}
    // Everything may have changed (also the end of SetRedraw(false)...(true)).
    virtual void ModelAboutToBeReset() {}
    virtual void ModelReset() {}

private:
    friend class CListModelBase;
    CListModelBase* m_listened = nullptr;
};

// Change notification of a model. onChanged is the coarse form: called after
// every change unless redrawing is switched off, and once more when it is
// switched on again. Listeners get the precise form; switching redrawing off
// and on again reaches them as one reset.
class CListModelBase {
public:
    CListModelBase() = default;
    virtual ~CListModelBase();
    CListModelBase(const CListModelBase&) = delete;
    CListModelBase& operator=(const CListModelBase&) = delete;

    std::function<void()> onChanged;
    void SetRedraw(bool on);
    bool RedrawOn() const { return m_redraw; }
    int ChangeCount() const { return m_changes; }
    // The rows a view shows.
    virtual int RowCount() const = 0;

protected:
    // A change that is no row's (e.g. a caption): the coarse notice only.
    void Changed();
    // Around a change of rows: the listeners' notices, then Changed()
    // (left out with coarse false, for the first step of a change that
    // reports itself once at its end).
    void BeginInsertRows(int first, int last);
    void EndInsertRows();
    void BeginRemoveRows(int first, int last);
    void EndRemoveRows(bool coarse = true);
    void BeginReset();
    void EndReset();
    void CellsChanged(int firstRow, int lastRow, int column);
    void RowSelected(int row, bool coarse = true);
    void RowMadeVisible(int row);

private:
    friend class CListModelListener;
    template <class F> void Notify(F f);
    bool m_redraw = true;
    bool m_pending = false;
    int m_changes = 0;
    int m_first = 0, m_last = -1;  // the rows of the open insertion or removal
    std::vector<CListModelListener*> m_listeners;
};

// The record pane's move list: one row per ply, seven text columns and the
// row's move as item data.
constexpr int kRecordColumns = 7;
struct RecordRow {
    std::string columns[kRecordColumns];
    MoveCode move = 0;
    // The side to move (0 red, 1 black) when the row's scores were given: a
    // number in columns 2 and 6 is from red's side already, a mate text
    // ("mate 3") speaks for this side.
    int scoreSide = 0;
};

class CRecordModel : public CListModelBase {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    int RowCount() const override { return Count(); }
    const RecordRow& Row(int r) const { return m_rows[static_cast<std::size_t>(r)]; }
    std::string Text(int r, int c) const;
    MoveCode ItemData(int r) const;
    // Inserts a row at r (r past the end appends) with column 0; returns its index.
    int InsertRow(int r, const std::string& column0);
    void SetText(int r, int c, const std::string& text);
    void SetItemData(int r, MoveCode move);
    void SetScoreSide(int r, int side);
    void DeleteRowsFrom(int r);
    void DeleteAll() { DeleteRowsFrom(0); }
    // The selected row (-1: none); selecting scrolls it into view.
    void Select(int r);
    int Selected() const { return m_selected; }
    // The row last scrolled into view (-1: none).
    int Visible() const { return m_visible; }
    void EnsureVisible(int r);

private:
    std::vector<RecordRow> m_rows;
    int m_selected = -1;
    int m_visible = -1;
};

// One row of the book-move list: the move in notation, wins, draws, losses,
// score, and the check box (the record is enabled).
struct BookMoveRow {
    MoveCode move = 0;
    std::string text;
    int wins = 0, draws = 0, losses = 0, score = 0;
    bool checked = false;
};

class CBookMoveModel : public CListModelBase {
public:
    std::vector<BookMoveRow> rows;
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string caption;  // the book pane's caption
    int selected = -1;    // the selected row (-1: none); its view shows it
    void Clear();
    void Add(const BookMoveRow& row);
    void SetCaption(const std::string& text);
    void Select(int index);
    // The first row holding move, -1 when none does.
    int Find(MoveCode move) const;
};

// The legal-move tree: one top-level item per legal move, in the
// generator's order (the board view's clicks look moves up here).
struct TreeItem {
    MoveCode move = 0;
    std::string text;
    bool checked = true;
};

class CMoveTreeModel : public CListModelBase {
public:
    std::vector<TreeItem> items;
    int selected = -1;
    int RowCount() const override { return static_cast<int>(items.size()); }
    void Clear();
    void Add(const TreeItem& item);
    void Select(int index);
    int Find(MoveCode move) const;
    // An item's check mark, and every item's at once.
    void SetChecked(int index, bool checked);
    void CheckAll(bool checked);
};

// Colours of the engine-output pane (0x00BBGGRR values).
constexpr std::uint32_t kEngineTextColour = 0xFF0000;  // the engine's own text: blue
constexpr std::uint32_t kMessageColour = 0x0000FF;     // the program's messages: red

struct OutputLine {
    std::string text;
    std::uint32_t colour = kEngineTextColour;
};

// The engine-output text: one piece per Append, oldest first. Only the last
// kMaxLines pieces are kept, so an engine that prints without end costs a
// bounded amount of memory.
class COutputModel : public CListModelBase {
public:
    static constexpr int kMaxLines = 2000;
    int Count() const { return static_cast<int>(m_lines.size()); }
    int RowCount() const override { return Count(); }
    const OutputLine& Line(int i) const { return m_lines[static_cast<std::size_t>(i)]; }
    void Clear();
    // Appends a piece in O(1); past kMaxLines the oldest goes.
    void Append(const std::string& text, std::uint32_t colour);
    // The whole text, lines joined as appended.
    std::string Text() const;
    // True when some piece of text holds needle (tests and the pane's search).
    bool Contains(const std::string& needle, std::uint32_t colour) const;

private:
    std::deque<OutputLine> m_lines;
};

// The search-information list: newest row first.
struct SearchInfoRow {
    std::string depth, bound, score, time, line;
};

// Stored oldest first with O(1) appends; rows are counted from the newest
// (row 0). Only the newest kMaxRows rows are kept; a dropped row's line text
// goes with it.
class CSearchInfoModel : public CListModelBase {
public:
    static constexpr int kMaxRows = 5000;
    int Count() const { return static_cast<int>(m_entries.size()); }
    int RowCount() const override { return Count(); }
    // Row r, 0 the newest.
    const SearchInfoRow& Row(int r) const { return At(r).row; }
    // The line text kept with row r (0 the newest).
    const std::string& LineText(int r) const { return At(r).lineText; }
    void Clear();
    // Adds the newest row, shown on top, with its line text (the row's line
    // when none is given); past kMaxRows the oldest row goes.
    void AddTop(const SearchInfoRow& row);
    void AddTop(const SearchInfoRow& row, std::string lineText);

private:
    struct Entry {
        SearchInfoRow row;
        std::string lineText;
    };
    const Entry& At(int r) const { return m_entries[m_entries.size() - 1 - static_cast<std::size_t>(r)]; }
    std::deque<Entry> m_entries; // oldest first
};

// ---------------------------------------------------------------- rules

// Why a move is refused before it is made.
enum class DrawRule {
    None,
    PlyLimit,     // 2047 plies or more are played already
    NoCapture,    // automatic games: more than 160 plies, more than 180 without capture
};

// Plies since the last capture, counted from the newest history entry down,
// stopping at the first capture; entry 0 is never examined.
int CaptureFreePlies(const CBoardState& game);
DrawRule DrawRuleBeforeMove(const CBoardState& game, bool autoNewGame);

// The position occurred before in the game (its key equals a saved key).
bool PositionRepeated(const CBoardState& game);

// A move of the side to move that the rules allow in board.
bool IsLegalMove(const CBoardState& board, MoveCode move);
// How many leading moves of a line (terminated by count or a 0) are legal
// when played in turn from board.
int LegalLinePrefix(const CBoardState& board, const std::int32_t* moves, int count);

// The side that moved first in the game (0 red, 1 black).
int StartSide(const CBoardState& game);

// Column 0 of a record row for the board after the move: "N." on a red move,
// empty on a black one (N = (plies + start side + 1) / 2).
std::string RecordNumberText(const CBoardState& after, int startSide);
// Column 1: the move in notation in the position before it, "!" after a capture.
std::string RecordMoveText(const CBoardState& after, MoveCode move);

// The result texts: 1 red wins, -1 black wins, 0 draw.
const char* ResultTag(int result);   // "1-0", "0-1", "1/2-1/2"
std::string ResultShownText(int result);  // "紅勝", "黑勝", "和棋" (UTF-8)
