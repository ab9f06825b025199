// The one place where the frame makes the windows of its docked panes and
// wires them to itself. Each pane is its own class (panes/, link/, ...) over
// the models and the frame's public interface; here it is created, put into
// its docking pane with SetPaneWidget and given the plugs it serves.
#include "main_frame.h"

#include "board_frame.h"
#include "book_info_dlg.h"
#include "game_plugs.h"
#include "legal_move_tree_dlg.h"
#include "messages.h"
#include "message_pane.h"
#include "pane_strings.h"
#include "record_pane.h"
#include "resource_ids.h"
#include "score_chart.h"
#include "search_info_list.h"
#include "think_board.h"

#include <QPointer>
#include <QTableView>
#include <QTableWidget>

// Runs from OnCreate after CreateDockingPanes, since SetPaneWidget does nothing for an id that has
// no container yet. The plugs set here are objects outside the frame that keep lambdas pointing
// into it, so DestroyPaneWindows has to empty them again.
void CMainFrame::CreatePaneWindows()
{
    RegisterPaneStrings();
    m_recordPane = new CMoveRecordDlg(this, m_recordModel);
    SetPaneWidget(ID_PANE_RECORD, m_recordPane);
    m_enginePane = new CMessagePane(this, m_engineOutput);
    SetPaneWidget(ID_PANE_ENGINE, m_enginePane);
    m_searchList = new CSearchInfoList(this, m_searchInfo);
    SetPaneWidget(ID_PANE_SEARCH, m_searchList);
    // The lambda holds the frame, not the pane, and tests m_recordPane at each call; a call made
    // after the pane is deleted and its pointer nulled does nothing.
    GameControllerPlugs().invalidateScoreChart = [this] {
        if (m_recordPane) m_recordPane->Chart()->update();
    };

    // The book pane: book moves of the position and the games of bookinfo.bin.
    m_bookPane = new CBookInfoDlg(*this);
    SetPaneWidget(ID_PANE_BOOK, m_bookPane);
    // DestroyPaneWindows does not delete this pane; it goes with its Qt parent, the container. The
    // QPointer turns null at that moment, so the lambda can tell.
    QPointer<CBookInfoDlg> bookPane = m_bookPane;
    GameControllerPlugs().fillBookGames = [this, bookPane](const CBoardState& game) {
        if (bookPane) bookPane->FillBookGames(game, m_autoLoadBookInfo != 0, -1);
    };

    // The move pane: the legal moves, played or added to the book (also by
    // the board's Ctrl+click).
    m_treePane = new CLegalMoveTreeDlg(*this);
    SetPaneWidget(ID_PANE_TREE, m_treePane);
    QPointer<CLegalMoveTreeDlg> treePane = m_treePane;
    BoardPlugs().treeBookAdd = [treePane] {
        if (treePane) treePane->RunPaneCommand(ID_BOOK_ADD);
    };
    // A wParam above 0xFF is handed on as 0: 0x100 gives 0, while 0xFF still gives 255.
    MapMessage(WM_HIGHLIGHT_SQUARE, [this](const CMessage& m) {
        HighlightSquareMoves(m.wParam <= 0xFF ? static_cast<int>(m.wParam) : 0);
    });

    MapCommand(ID_THINK_BOARD, [this] { OnThinkBoard(); });
    // The update rule greys the command until the game has its first move. ID_THINK_BOARD has no
    // rule and is enabled by having a handler.
    MapCommand(ID_SMALL_BOARD, [this] { OnSmallBoard(); }, [this](CCommandState& ui) { ui.Enable(m_game.moveCount >= 1); });
}

// The frame's destructor calls this while the models given to the panes (m_recordModel,
// m_engineOutput, m_searchInfo) still exist. The plugs are emptied first, so that no callback
// arrives while a pane is being deleted.
void CMainFrame::DestroyPaneWindows()
{
    GameControllerPlugs().invalidateScoreChart = nullptr;
    GameControllerPlugs().fillBookGames = nullptr;
    BoardPlugs().treeBookAdd = nullptr;
    BoardPlugs().flipThinkBoard = nullptr;
    // Deleting a null pointer does nothing, so a board that was not opened needs no test. Each
    // pointer is nulled after its delete because other methods test it.
    delete m_thinkBoard;
    m_thinkBoard = nullptr;
    delete m_recordPane;
    m_recordPane = nullptr;
    delete m_enginePane;
    m_enginePane = nullptr;
    delete m_searchList;
    m_searchList = nullptr;
}

namespace {

// Turns a rectangle in w's own coordinates into "x y width height" on the screen. With w's corner
// at (500, 300), a 100x20 rectangle at (0, 20) gives "500 320 100 20".
std::string ScreenRect(const QWidget* w, const QRect& r)
{
    const QPoint at = w->mapToGlobal(r.topLeft());
    return std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(r.width()) + " " +
           std::to_string(r.height());
}

// Where the first rows of a table are on the screen (those in view).
std::string RowPlaces(const char* name, const QTableView* view, int rows)
{
    std::string s;
    for (int r = 0; r < rows && r < view->model()->rowCount(); ++r) {
        const QRect cell = view->visualRect(view->model()->index(r, 1));
        // Hidden cells have no valid rectangle. The centre decides for the others, so a row
        // scrolled more than half out of view is left out.
        if (!cell.isValid() || !view->viewport()->rect().contains(cell.center())) continue;
        // visualRect answers in viewport coordinates, so the viewport is the widget to map from;
        // the view itself would shift the result by its headers and frame.
        s += std::string(name) + "=" + std::to_string(r) + " " + ScreenRect(view->viewport(), cell) + "\n";
    }
    return s;
}

} // namespace

std::string CMainFrame::DescribePanes() const
{
    std::string s;
    auto place = [&](const char* name, const QWidget* w) {
        // A widget can count as visible while nothing of it can be painted, for example when it is
        // wholly clipped; the region test leaves it out.
        if (w && w->isVisible() && !w->visibleRegion().isEmpty())
            s += std::string("place=") + name + " " + ScreenRect(w, w->rect()) + "\n";
    };
    place("record-list", m_recordPane ? m_recordPane->RecordList() : nullptr);
    place("chart", m_recordPane ? m_recordPane->Chart() : nullptr);
    place("engine-pane", m_enginePane);
    place("search-list", m_searchList);
    if (m_recordPane) {
        s += "record-selected=" + std::to_string(m_recordPane->SelectedRow()) + "\n";
        if (m_recordPane->RecordList()->isVisible()) s += RowPlaces("record-row", m_recordPane->RecordList(), 40);
    }
    s += "search-rows=" + std::to_string(m_searchInfo.Count()) + "\n";
    // At most three rows are written out, though search-rows above gives the full count.
    for (int r = 0; r < m_searchInfo.Count() && r < 3; ++r) {
        const SearchInfoRow& row = m_searchInfo.Row(r);
        s += "search-row=" + std::to_string(r) + "\t" + row.depth + "\t" + row.bound + "\t" + row.score + "\t" +
             row.time + "\t" + row.line + "\n";
    }
    if (m_searchList && m_searchList->isVisible()) s += RowPlaces("search-place", m_searchList, 3);
    if (m_thinkBoard && m_thinkBoard->isVisible()) {
        const CBoardState& line = m_thinkBoard->LineBoard();
        std::string moves;
        // The space goes before each move but the first, so the line neither starts nor ends with
        // one.
        for (int i = 0; i < line.moveCount; ++i)
            moves += (i ? " " : "") + MoveToIccs(MakeMoveCode(line.history[i].src, line.history[i].dst));
        s += "think-board=" + m_thinkBoard->windowTitle().toStdString() + "\n";
        s += "think-place=" + ScreenRect(m_thinkBoard, m_thinkBoard->rect()) + "\n";
        s += "think-rows=" + std::to_string(m_thinkBoard->MoveList()->rowCount()) + " selected=" +
             std::to_string(m_thinkBoard->SelectedRow()) + " flipped=" + std::to_string(m_thinkBoard->m_flipped ? 1 : 0) +
             "\n";
        s += "think-line=" + moves + "\n";
        s += "think-list=" + ScreenRect(m_thinkBoard->MoveList(), m_thinkBoard->MoveList()->rect()) + "\n";
    }
    return s;
}
