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

void CMainFrame::CreatePaneWindows()
{
    RegisterPaneStrings();
    m_recordPane = new CMoveRecordDlg(this, m_recordModel);
    SetPaneWidget(ID_PANE_RECORD, m_recordPane);
    m_enginePane = new CMessagePane(this, m_engineOutput);
    SetPaneWidget(ID_PANE_ENGINE, m_enginePane);
    m_searchList = new CSearchInfoList(this, m_searchInfo);
    SetPaneWidget(ID_PANE_SEARCH, m_searchList);
    GameControllerPlugs().invalidateScoreChart = [this] {
        if (m_recordPane) m_recordPane->Chart()->update();
    };

    // The book pane: book moves of the position and the games of bookinfo.bin.
    m_bookPane = new CBookInfoDlg(*this);
    SetPaneWidget(ID_PANE_BOOK, m_bookPane);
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
    MapMessage(WM_HIGHLIGHT_SQUARE, [this](const CMessage& m) {
        HighlightSquareMoves(m.wParam <= 0xFF ? static_cast<int>(m.wParam) : 0);
    });

    MapCommand(ID_THINK_BOARD, [this] { OnThinkBoard(); });
    MapCommand(ID_SMALL_BOARD, [this] { OnSmallBoard(); }, [this](CCmdUI& ui) { ui.Enable(m_game.moveCount >= 1); });
}

void CMainFrame::DestroyPaneWindows()
{
    GameControllerPlugs().invalidateScoreChart = nullptr;
    GameControllerPlugs().fillBookGames = nullptr;
    BoardPlugs().treeBookAdd = nullptr;
    BoardPlugs().flipThinkBoard = nullptr;
    delete m_thinkBoard;
    m_thinkBoard = nullptr;
    delete m_recordPane;
    m_recordPane = nullptr;
    delete m_enginePane;
    m_enginePane = nullptr;
    delete m_searchList;
    m_searchList = nullptr;
}
