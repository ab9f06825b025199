// The one place where the frame makes the windows of its docked panes and
// wires them to itself. Each pane is its own class (panes/, link/, ...) over
// the models and the frame's public interface; here it is created, put into
// its docking pane with SetPaneWidget and given the plugs it serves.
#include "main_frame.h"

#include "book_info_dlg.h"
#include "game_plugs.h"
#include "resource_ids.h"

#include <QPointer>

void CMainFrame::CreatePaneWindows()
{
    // The book pane: book moves of the position and the games of bookinfo.bin.
    m_bookPane = new CBookInfoDlg(*this);
    SetPaneWidget(ID_PANE_BOOK, m_bookPane);
    QPointer<CBookInfoDlg> bookPane = m_bookPane;
    GameControllerPlugs().fillBookGames = [this, bookPane](const CBoardState& game) {
        if (bookPane) bookPane->FillBookGames(game, m_autoLoadBookInfo != 0, -1);
    };
}
