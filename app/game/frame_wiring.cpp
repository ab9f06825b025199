// Where the game controller meets the board view: the legal-move tree its
// clicks look moves up in, the user-move sink and the pondered move.
#include "main_frame.h"

#include "board_frame.h"
#include "game_plugs.h"
#include "board_view.h"
#include "codepage.h"
#include "notation.h"
#include "profile.h"
#include "program_text.h"
#include "resource_ids.h"

namespace {



} // namespace

GamePlugs& GameControllerPlugs()
{
    static GamePlugs plugs;
    return plugs;
}

bool LinkActive()
{
    const GamePlugs& p = GameControllerPlugs();
    return p.linkActive && p.linkActive();
}

void FillBookGames(const CBoardState& game)
{
    if (GameControllerPlugs().fillBookGames) GameControllerPlugs().fillBookGames(game);
}

void InvalidateScoreChart()
{
    if (GameControllerPlugs().invalidateScoreChart) GameControllerPlugs().invalidateScoreChart();
}

int NotationByteCodePage() { return ProgramCodePage(); }

std::string NotationUtf8(const std::string& notation)
{
    if (notation.empty()) return notation;
    return FromCodePage(notation, NotationByteCodePage()).toStdString();
}

void CMainFrame::PlugIntoBoardView()
{
    BoardFramePlugs& plugs = BoardPlugs();
    plugs.userMove = [this](MoveCode move) { OnUserMove(move); };
    plugs.treeMoves = [this] {
        std::vector<MoveCode> moves;
        for (const TreeItem& item : m_treeModel.items) moves.push_back(item.move);
        return moves;
    };
    plugs.selectTreeItem = [this](int index) { m_treeModel.Select(index); };
    plugs.ponderedMove = [this] { return m_ponderedMove; };
    // A new tree is a new set of moves for the clicks: the view repaints.
    m_treeModel.onChanged = [this] {
        if (m_pBoardView) m_pBoardView->update();
    };
}
