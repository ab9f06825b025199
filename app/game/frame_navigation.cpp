// Moving through the game that has been played, taking moves back, and the
// end of a game with its result.
#include "main_frame.h"

#include "board_view.h"
#include "game_plugs.h"
#include "messages.h"
#include "profile.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "time_frame.h"

#include <QThread>

namespace {
constexpr int ID_GAME_REDO = 32811;

// Before a step through the game: the engine is stopped and the computer
// plays neither side; false while the engine cannot be stopped yet.
bool StopForStep(CMainFrame& f)
{
    if (f.EngineStopping()) return false;
    f.StopEngine();
    // The close met in the wait ends the step here.
    if (f.Closing() || f.m_engine.m_bThinking) return false;
    // Cleared after both early returns, so a refused step does not reach this. A caller that wants
    // the sides back must copy them first, as OnTakeBack does.
    f.m_computerBlack = 0;
    f.m_computerRed = 0;
    return true;
}

// After a step: the record, the move lists, the book games and a running
// analysis follow the game.
void ShowStep(CMainFrame& f)
{
    f.SelectRecordRow(f.m_game);
    f.RefreshMoveLists();
    FillBookGames(f.m_game);
    if (f.m_analysis) f.StartAnalysis();
}
} // namespace

// Plies left to replay: the whole line minus what is on the board. With 40 plies in the line and
// 36 played the result is 4. During analysis the line comes from m_savedEngineBoard.
int CMainFrame::RedoCount() const
{
    const CBoardState& line = m_analysis ? m_savedEngineBoard : m_engine.m_engineBoard;
    return line.moveCount - m_game.moveCount;
}

// Turns an absolute ply into a relative step: at ply 30, GotoPly(24) calls StepBack(6) and
// GotoPly(33) calls StepForward(3). The current ply does nothing, not even stop the engine.
void CMainFrame::GotoPly(int ply)
{
    if (ply < m_game.moveCount) StepBack(m_game.moveCount - ply);
    else if (ply > m_game.moveCount) StepForward(ply - m_game.moveCount);
}

// Undoes up to n plies, newest first, and stops at the start of the game. The loop shortens m_game
// alone; StepForward reads the moves to replay from the engine's board.
void CMainFrame::StepBack(int n)
{
    if (!StopForStep(*this)) return;
    for (int i = 0; i < n && m_game.moveCount > 0; ++i) {
        const BoardMoveRecord& last = m_game.history[m_game.moveCount - 1];
        BoardUndoMove(m_game, MakeMoveCode(last.src, last.dst));
        if (m_pBoardView) {
            m_pBoardView->m_selectedSquare = 0;
            MoveCode mark = 0;
            if (m_game.moveCount > 0) {
                const BoardMoveRecord& now = m_game.history[m_game.moveCount - 1];
                mark = MakeMoveCode(now.src, now.dst);
            }
            m_pBoardView->m_lastMoveMark = mark;
        }
    }
    ShowStep(*this);
}

void CMainFrame::StepForward(int n)
{
    if (!StopForStep(*this)) return;
    const CBoardState& line = m_engine.m_engineBoard;
    // The next move sits at index m_game.moveCount of the longer line: after 36 plies that is
    // history[36], the 37th move.
    for (int i = 0; i < n && m_game.moveCount < line.moveCount; ++i) {
        const BoardMoveRecord& next = line.history[m_game.moveCount];
        const MoveCode move = MakeMoveCode(next.src, next.dst);
        // The redo line was played from this game, so its moves fit; a line
        // that no longer does is not followed.
        if (!IsLegalMove(m_game, move)) break;
        BoardMakeMove(m_game, move);
        if (m_pBoardView) {
            m_pBoardView->m_selectedSquare = 0;
            m_pBoardView->m_lastMoveMark = move;
        }
    }
    ShowStep(*this);
}

void CMainFrame::OnTakeBack()
{
    if (EngineStopping()) return;
    // StepBack zeroes both flags through StopForStep, so they are copied first. Two plies, one by
    // each side, leave the same side to move; with one ply played, one is undone.
    const bool red = m_computerRed != 0, black = m_computerBlack != 0;
    StepBack(2);
    if (m_closing) return;
    if (red) OnComputerRed();
    if (black) OnComputerBlack();
    if (m_pBoardView) m_pBoardView->update();
}

// The sign of result names the winner: above 0 red, below 0 black, 0 a draw. StartNextAutoGame
// chooses the next sides from the computer flags, so they must still be set when it is called.
void CMainFrame::EndGame(int result)
{
    if (m_closing) return;
    m_resultText = ResultTag(result);
    const QString shown = result > 0   ? ResString(IDS_RESULT_RED_WINS)
                          : result < 0 ? ResString(IDS_RESULT_BLACK_WINS)
                                       : ResString(IDS_RESULT_DRAW);
    SaveLastGame();
    ::StopBothClocks(*this);
    ShowEngineMessage(shown);
    if (m_autoNewGame) {
        StartNextAutoGame();
    } else {
        if (m_computerRed) OnComputerRed();
        if (m_computerBlack) OnComputerBlack();
    }
}

// Swaps the computer's colour along with the flipped board: red alone becomes black, black alone
// becomes red, and both stay both.
void CMainFrame::StartNextAutoGame()
{
    if (LinkActive() || (!m_computerRed && !m_computerBlack)) return;
    const bool red = m_computerRed != 0, black = m_computerBlack != 0;
    if (m_pBoardView) ::OnFlipBoard(*m_pBoardView);
    OnFileNew();
    // repaint() draws at once; update() would only queue the paint, and the sleep blocks this
    // thread before it could be handled.
    if (m_pBoardView) m_pBoardView->repaint();
    QThread::msleep(100);
    if (red) {
        if (black) OnComputerRed();
        OnComputerBlack();
    } else if (black) {
        OnComputerRed();
    }
}

void CMainFrame::OnAutoNewGame()
{
    m_autoNewGame = !m_autoNewGame;
    WriteProfileInt("SETTINGS", "AutoNewGame", m_autoNewGame);
}

void CMainFrame::ClearEngineState()
{
    SetStatusText(QString());
    m_engineOutput.Clear();
    m_analysis = m_computerBlack = m_computerRed = 0;
}

void CMainFrame::MapNavigationCommands()
{
    // Off while the computer plays a side; take-back has no such test, because OnTakeBack brings
    // those sides back.
    auto canStepBack = [this](CCommandState& ui) {
        ui.Enable(!m_computerRed && !m_computerBlack && m_game.moveCount > 0 && !EngineStopping());
    };
    auto canStepForward = [this](CCommandState& ui) {
        ui.Enable(!m_computerRed && !m_computerBlack && !EngineStopping() && RedoCount() > 0);
    };
    // 2048 means all the way, since the step loops stop at either end. The steps set the view's
    // marks without repainting, so these commands call update() themselves.
    MapCommand(ID_NAV_FIRST, [this] { StepBack(2048); if (m_pBoardView) m_pBoardView->update(); }, canStepBack);
    MapCommand(ID_NAV_BACK4, [this] { StepBack(4); if (m_pBoardView) m_pBoardView->update(); }, canStepBack);
    MapCommand(ID_NAV_BACK, [this] { StepBack(1); if (m_pBoardView) m_pBoardView->update(); }, canStepBack);
    MapCommand(ID_NAV_FORWARD, [this] { StepForward(1); if (m_pBoardView) m_pBoardView->update(); }, canStepForward);
    MapCommand(ID_NAV_FORWARD4, [this] { StepForward(4); if (m_pBoardView) m_pBoardView->update(); }, canStepForward);
    MapCommand(ID_NAV_LAST, [this] { StepForward(2048); if (m_pBoardView) m_pBoardView->update(); }, canStepForward);
    MapCommand(ID_TAKE_BACK, [this] { OnTakeBack(); },
               [this](CCommandState& ui) { ui.Enable(m_game.moveCount > 0 && !EngineStopping()); });
    MapCommand(ID_GAME_REDO, {}, [this](CCommandState& ui) {
        ui.Enable(m_engine.m_engineBoard.moveCount - m_game.moveCount >= 0 && !EngineStopping());
    });
    MapCommand(ID_AUTO_NEW_GAME, [this] { OnAutoNewGame(); }, [this](CCommandState& ui) { ui.SetCheck(m_autoNewGame ? 1 : 0); });
    MapCommand(ID_RESULT_RED_WINS, [this] { EndGame(1); });
    MapCommand(ID_RESULT_BLACK_WINS, [this] { EndGame(-1); });
    MapCommand(ID_RESULT_DRAW, [this] { EndGame(0); });
}
