// The frame's "編輯局面" (Game menu, toolbar, board menu "編輯"): the user
// sets a position up in CEditBoardDlg and a new game starts from it.
#include "main_frame.h"

#include "edit_board_dlg.h"
#include "resource_ids.h"

#include <memory>

void CMainFrame::OnEditPosition()
{
    auto dlg = std::make_unique<CEditBoardDlg>(this);
    dlg->SetInitialFen(BoardToFen(m_game));
    if (dlg->exec() != QDialog::Accepted) return;
    const std::string fen = dlg->GetResultFen();
    // The dialog hands back only positions with both kings; anything else
    // leaves the game as it is.
    if (!EditFenPlayable(fen)) return;
    ArchiveLastGame();
    SetPosition(fen.c_str());
    SaveLastGame();
}

void CMainFrame::MapEditPositionCommand()
{
    MapCommand(ID_EDIT_POSITION, [this] { OnEditPosition(); });
}
