// The main frame's side of the board view: the frame's board steps
// (CreateBoardView, ApplyBoardSettings, SetBoardShowArrows, SetBoardPosition)
// live in board_frame.cpp, together with the flip, piece-size and background
// commands and the host through which the view reaches the game.
//
// The view's host hands the legal-move tree and the user's moves to the game
// controller through the plugs below (CMainFrame::PlugIntoBoardView fills
// them), and shows the board menu and the engine arrows itself. Where a plug
// is empty it stands in: the tree's top-level moves are the legal moves of
// the frame's game in generation order (the tree's own order), and a user
// move is played straight onto the game.
#pragma once

#include "board.h"

#include <functional>
#include <vector>

class CMainFrame;
class CBoardView;
class QMenu;

struct BoardFramePlugs {
    // The game controller's OnUserMove.
    std::function<void(MoveCode)> userMove;
    // The legal-move tree pane: its top-level moves, selecting one, and its
    // add-to-book command for the selected item.
    std::function<std::vector<MoveCode>()> treeMoves;
    std::function<void(int)> selectTreeItem;
    std::function<void()> treeBookAdd;
    // The engine orchestration's pondered move (0 when not pondering).
    std::function<MoveCode()> ponderedMove;
    // The thinking board, redrawn with the view's orientation after a flip.
    std::function<void(bool flipped)> flipThinkBoard;
};
BoardFramePlugs& BoardPlugs();

// Fills the board menu (menu 133, submenu "命令") of the frame into menu:
// the menu's own actions, carrying the command ids, with the texts of the
// frame's actions, else of the language file, else the built-in ones; then
// menu 176 "對打(&A)" as a submenu.
void FillBoardMenu(QMenu& menu, const CMainFrame& frame);

// The frame's ShowThinkProgressOnBoard.
void ShowThinkProgressOnBoard(CMainFrame* frame, int side, double range, double unused);
