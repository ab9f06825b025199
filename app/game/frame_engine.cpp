// Engine orchestration of the main window: when the engine searches and what
// it is told, the wait for the end of a search, the book move of a computer
// side, and the engine's three reports.
//
// The engine is another program and may be wrong: its best move, its ponder
// move and every line it reports are used only when legal in the position
// they belong to.
#include "main_frame.h"

#include "board_view.h"
#include "book_file.h"
#include "book_query.h"
#include "codepage.h"
#include "game_plugs.h"
#include "engine_ini.h"
#include "message_pane.h"
#include "messages.h"
#include "movegen.h"
#include "notation.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "search_info_list.h"
#include "resource_ids.h"
#include "time_control.h"
#include "time_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Set while StopEngine waits: a nested call does nothing.
unsigned char g_bInStopEngine = 0;
// Set by the first engine line whose first move is not legal in the game.
unsigned char g_bIllegalLineSeen = 0;
// SETTINGS/Usebook.
int g_bUseBook = 1;

namespace {

QString EngineFailedText() { return ResString(1011, "裝載引擎錯誤，不能進行對弈。"); }
QString EngineDiedText() { return ResString(1004, "引擎異常退出"); }

bool ComputerToMove(const CMainFrame& f)
{
    return (f.m_game.side == 0 && f.m_computerRed) || (f.m_game.side == 1 && f.m_computerBlack);
}

} // namespace

bool CMainFrame::EngineStopping() const { return m_engine.m_bStopping != 0 || g_bInStopEngine != 0; }

void CMainFrame::RestartEngine()
{
    StopEngine();
    m_engine.QuitEngineProcess();
    m_ponderSearchOpen = false;
    m_infiniteSearchOpen = false;
    // A close request handled inside the wait above ended the engine for
    // good: none is started for a window that is going.
    if (m_closing) return;

    const std::string setting = GetProfileString("ENGINE", "ENGINE", "nimbalt.exe");
    const std::string path = setting.empty() ? std::string() : EngineExecutablePath(setting);
    m_engineOutput.Clear();
    m_engine.StartEngineProcess(this, path);
    if (!m_engine.m_bRunning) ShowEngineMessage(EngineFailedText());

    CInputHoldingPump pump;
    for (int i = 0; i < 10 && !m_closing; ++i) {
        pump.PumpWaiting();
        QThread::msleep(10);
    }
}

void CMainFrame::SendEngineCommand(const std::string& command)
{
    if (m_closing) return;
    SetStatusText(QString());
    if (command.rfind("go ", 0) == 0) {
        m_ponderSearchOpen = command.find(" ponder") != std::string::npos;
        m_infiniteSearchOpen = command.find(" infinite") != std::string::npos;
    }
    m_engine.SendEngineCommandLine(command);
}

void CMainFrame::StartAnalysis()
{
    if (m_engine.m_bThinking || (!m_analysis && !m_computerPonder)) return;
    if (!m_engine.m_bRunning) return;
    m_lastInfo = EngineInfoRecord{};
    m_savedEngineBoard = m_engine.m_engineBoard;
    m_engine.m_engineBoard = m_game;
    SendEngineCommand("go infinite");
}

void CMainFrame::StartPonder(MoveCode reply)
{
    m_ponderedMove = 0;
    if (!m_computerPonder) return;
    if ((m_computerRed != 0) == (m_computerBlack != 0)) return;
    const int computer = m_computerRed ? 0 : 1;
    CBoardState& board = m_engine.m_engineBoard;
    if (board.side == computer || reply == 0) return;
    // The pondered reply must be a legal move of the opponent, and one more
    // ply must fit in the game record.
    if (board.moveCount >= kMaxGamePlies || !IsLegalMove(board, reply)) return;
    m_ponderedMove = reply;
    BoardMakeMove(board, reply);
    SendEngineCommand(::BuildGoCommand(*this, board.side) + " ponder");
}

void CMainFrame::StopEngine()
{
    if (!m_engine.m_bThinking) return;
    if (g_bInStopEngine) return;
    g_bInStopEngine = 1;
    m_engine.m_bStopping = 1;
    m_ponderedMove = 0;
    m_ponderSearchOpen = false;
    m_infiniteSearchOpen = false;
    if (g_bInfiniteSearch && !g_bPondering) m_engine.m_engineBoard = m_savedEngineBoard;
    SendEngineCommand("stop");

    // Wait for the final "bestmove" (it only clears the thinking state while
    // stopping). Commands met meanwhile are discarded; the user's input is
    // held until the wait is over. An engine that ends, or neither answers
    // nor ends within m_stopWaitMs, is given up. A close request met in the
    // wait ends the engine and the wait with it.
    CInputHoldingPump pump;
    QElapsedTimer waited;
    waited.start();
    bool gone = false;
    while (m_engine.m_bThinking && !m_closing) {
        const bool alive = m_engine.IsEngineAlive();
        if (alive && waited.elapsed() < m_stopWaitMs) {
            pump.PumpWaiting();
            if (m_engine.m_bThinking) QThread::usleep(200);
            continue;
        }
        if (alive) m_engine.QuitEngineProcess(); // hung: it is ended like a dead one
        gone = true;
        break;
    }
    // The reader may have seen the engine's output end first: its report,
    // taken by the pump above, ended the engine and the wait. That is the
    // same death (unless the window is closing and quit the engine itself).
    if (!gone && !m_engine.m_bRunning && !m_closing) gone = true;
    if (gone) {
        m_engine.m_bThinking = 0;
        ShowEngineMessage(EngineDiedText());
        m_analysis = m_computerRed = m_computerBlack = 0;
        ::StopBothClocks(*this);
    }

    m_engine.m_bStopping = 0;
    m_ponderedMove = 0;
    m_lastInfo.elapsedMs = 0;
    m_lastInfo.depth = 0;
    m_lastInfo.bound = 0;
    m_lastInfo.knps = 0;
    m_lastInfo.pvCount = 0;
    g_bInStopEngine = 0;
    if (!m_copyDataQueue.empty()) PostMessage(this, RegisterProcessCopyDataMessage());
}

void CMainFrame::MoveNow()
{
    if (!m_engine.m_bThinking || EngineStopping()) return;
    if (LinkActive() && GameControllerPlugs().linkWatchOnly && GameControllerPlugs().linkWatchOnly()) return;
    if (!(ComputerToMove(*this) || m_analysis)) return;
    if (m_engine.m_bestMove != 0) SendEngineCommand("stop");
}

void CMainFrame::CheckPreStepDepth()
{
    const int p = FrameTimeControl(*this).Settings().preStepDepth;
    if (p > 0 && m_lastInfo.depth >= p && m_ponderedMove == 0 && m_engine.m_bThinking && !EngineStopping() &&
        ComputerToMove(*this))
        MoveNow();
}

bool CMainFrame::TryBookMove()
{
    if (!g_bUseBook) return false;
    if (m_game.moveCount / 2 >= m_followBookCount) return false;
    if (!ComputerToMove(*this)) return false;
    if (PositionRepeated(m_game)) return false;
    const MoveCode move = PickBookMove(m_game);
    if (move == 0 || !IsLegalMove(m_game, move)) return false;

    m_engine.m_goTick = EngineTickCount();
    StopEngine();
    if (m_closing) return false;
    m_ponderedMove = 0;
    m_engine.m_bestMove = 0;
    m_engine.m_ponderMove = 0;
    m_engine.m_engineBoard = m_game;
    return m_engine.PostBookBestMove(move);
}

// ---------------------------------------------------------------- reports

void CMainFrame::OnEngineEvent(const EngineEvent& event)
{
    switch (event.kind) {
    case EngineEventKind::Line:
        // Every line goes to the engine, stale ones too: it counts them
        // handled, and its reader reads on only while fewer than 256 wait.
        m_engine.OnEngineLine(event);
        break;
    case EngineEventKind::Text:
        if (event.serial == m_engine.ProcessSerial())
            m_engineOutput.Append(EngineTextUtf8(event.text, NotationCodePage()), kEngineTextColour);
        break;
    case EngineEventKind::Exited:
        // Noticed at once, not only when the search is stopped.
        if (m_engine.HandleEngineExit(event) && !EngineStopping()) OnEngineDied();
        break;
    }
}

void CMainFrame::OnEngineDied()
{
    m_engine.m_bThinking = 0;
    m_ponderedMove = 0;
    m_ponderSearchOpen = false;
    m_infiniteSearchOpen = false;
    ShowEngineMessage(EngineDiedText());
    m_analysis = m_computerRed = m_computerBlack = 0;
    ::StopBothClocks(*this);
}

void CMainFrame::OnEngineInfo(const EngineInfoRecord* info)
{
    if (!info) return;
    // Only the legal start of the line is kept: it is shown and stored as
    // the line of the searched position.
    EngineInfoRecord record = *info;
    const int reported = std::clamp(record.pvCount, 0, 256);
    const int legal = LegalLinePrefix(m_engine.m_engineBoard, record.pv, reported);
    record.pvCount = legal;
    record.pv[legal] = 0;
    m_lastInfo = record;
    if (reported == 0) return; // no line: nothing to show or check

    // The search-information row, and the move the line starts with in the game.
    const SearchInfoResult added =
        m_searchList ? m_searchList->AddSearchInfoRow(record, m_engine.m_engineBoard, m_game, m_ponderedMove)
                     : AddSearchInfoRow(m_searchInfo, record, m_engine.m_engineBoard, m_game, m_ponderedMove);
    const MoveCode shown = added.shown;

    if (shown != 0 && m_treeModel.Find(shown) >= 0) {
        if (GameControllerPlugs().sendLineToPeer) GameControllerPlugs().sendLineToPeer(added.line);
        if (m_pBoardView && m_pBoardView->m_showArrows) m_pBoardView->update();
        CheckPreStepDepth();
    } else if (!g_bIllegalLineSeen) {
        g_bIllegalLineSeen = 1;
        m_computerRed = m_computerBlack = 0;
    }
}

void CMainFrame::OnEngineCurrMove(const EngineProgressRecord* record)
{
    if (!record) return;
    const int i = record->currMoveIndex;
    const int n = record->legalMoveCount;
    if (i > n) return;
    const MoveCode move = static_cast<MoveCode>(record->move);
    std::string moveText;
    if (IsLegalMove(record->board, move)) moveText = MoveListToText(record->board, &move, 1);
    if (record->board.side == 1) moveText = "... " + moveText;
    moveText = NotationUtf8(moveText);
    const char* marker = g_bInfiniteSearch ? "?" : "*";
    const int movesToGo = FrameTimeControl(*this).MovesToGoUsed();
    // String 129 of the language in force, checked against its conversions.
    const std::string format = CheckedFormat(m_lineFormats[0], IDS_LINE_PROGRESS);
    char buf[512];
    std::snprintf(buf, sizeof buf, format.c_str(), record->depth,
                  record->elapsedMs * 0.001, i == 0 ? 1 : i, n, marker,
                  std::string(m_engine.m_scoreText, strnlen(m_engine.m_scoreText, sizeof m_engine.m_scoreText)).c_str(),
                  (record->board.moveCount + 2) / 2, moveText.c_str(), record->knps, movesToGo);
    std::string text = buf;
    if (g_bPondering && m_ponderedMove) {
        const std::string ponder = "?(" + NotationUtf8(MoveListToText(m_game, &m_ponderedMove, 1)) + ")";
        std::string out;
        for (char c : text) {
            if (c == '?') out += ponder;
            else out += c;
        }
        text = out;
    }
    SetStatusText(QString::fromStdString(text));
}

void CMainFrame::OnEngineBestMove(MoveCode best, MoveCode ponder, bool check)
{
    if (m_closing) return;
    m_lastBestMoveCheck = check ? 1 : 0;
    if (m_engine.m_bStopping) return;
    if (m_ponderSearchOpen) {
        // A ponder search may end only after "ponderhit" or "stop": its move
        // answers a reply that was not played. It is dropped; the next move
        // starts a fresh search.
        m_ponderSearchOpen = false;
        m_infiniteSearchOpen = false;
        m_ponderedMove = 0;
        m_engine.m_engineBoard = m_game;
        return;
    }
    if (m_infiniteSearchOpen) {
        m_infiniteSearchOpen = false;
        if (!m_analysis) {
            // The open search on the user's turn (pondering without an
            // expected reply) may end only with "stop": its move would be
            // the user's. It is dropped like a stopped one.
            m_engine.m_engineBoard = m_savedEngineBoard;
            return;
        }
    }
    if (best == 0) {
        PostCommand(this, ID_RESULT_DRAW);
        return;
    }
    SetStatusText(QString());
    if (m_pBoardView) m_pBoardView->m_selectedSquare = 0;
    m_engine.m_bestMove = 0;
    m_engine.m_ponderMove = 0;
    if (m_pBoardView) m_pBoardView->update();
    m_engine.m_engineBoard = m_game;

    if (!IsLegalMove(m_game, best)) {
        ShowEngineMessage(ResString(1005, "引擎給出不合法的著法 %1，電腦停止走棋。")
                              .arg(QString::fromStdString(MoveToIccs(best))));
        m_analysis = m_computerRed = m_computerBlack = 0;
        ::StopBothClocks(*this);
        return;
    }
    if (PlayMove(best, false) && ponder != 0) StartPonder(ponder);
    if (LinkActive() && GameControllerPlugs().sendLinkMove) GameControllerPlugs().sendLinkMove(best);
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnComputerRed()
{
    m_engine.m_engineBoard = m_game;
    m_computerRed = !m_computerRed;
    IGameClock* red = FrameTimeControl(*this).Clock(0);
    IGameClock* black = FrameTimeControl(*this).Clock(1);
    const int mode = FrameTimeControl(*this).Settings().timeMode;
    if (m_computerRed) {
        m_analysis = 0;
        if (m_game.side == 0) {
            StopEngine();
            if (m_closing) return;
            m_engine.m_engineBoard = m_game;
            m_recordModel.DeleteRowsFrom(m_engine.m_engineBoard.moveCount);
            if (!TryBookMove()) SendEngineCommand(::BuildGoCommand(*this, 0));
            if (black) black->StopClock(mode, 0);
            if (red) {
                red->StopClock(mode, 0);
                red->StartClock();
            }
        } else if (!m_computerBlack) {
            StopEngine();
            if (m_closing) return;
            StartAnalysis();
            if (black) black->StopClock(mode, 0);
            if (red) red->StopClock(mode, 0);
            if (black) black->StartClock();
        }
    } else {
        if (m_engine.m_engineBoard.side == 0 || g_bInfiniteSearch) StopEngine();
        if (m_closing) return;
        if (!m_computerBlack) {
            if (red) red->StopClock(mode, 0);
            if (black) black->StopClock(mode, 0);
        }
    }
}

void CMainFrame::OnComputerBlack()
{
    m_engine.m_engineBoard = m_game;
    m_computerBlack = !m_computerBlack;
    IGameClock* red = FrameTimeControl(*this).Clock(0);
    IGameClock* black = FrameTimeControl(*this).Clock(1);
    const int mode = FrameTimeControl(*this).Settings().timeMode;
    if (m_computerBlack) {
        m_analysis = 0;
        if (m_game.side == 1) {
            StopEngine();
            if (m_closing) return;
            m_engine.m_engineBoard = m_game;
            if (red) red->StopClock(mode, 0);
            if (black) {
                black->StopClock(mode, 0);
                black->StartClock();
            }
            m_recordModel.DeleteRowsFrom(m_engine.m_engineBoard.moveCount);
            if (!TryBookMove()) SendEngineCommand(::BuildGoCommand(*this, 1));
        } else if (!m_computerRed) {
            StopEngine();
            if (m_closing) return;
            StartAnalysis();
            if (black) black->StopClock(mode, 0);
            if (red) red->StopClock(mode, 0);
            if (red) red->StartClock();
        }
    } else {
        if (m_engine.m_engineBoard.side == 1 || g_bInfiniteSearch) StopEngine();
        if (m_closing) return;
        if (!m_computerRed) {
            if (red) red->StopClock(mode, 0);
            if (black) black->StopClock(mode, 0);
        }
    }
}

void CMainFrame::OnAnalysisMode()
{
    m_ponderedMove = 0;
    if (m_computerRed) OnComputerRed();
    if (m_computerBlack) OnComputerBlack();
    m_analysis = !m_analysis;
    if (m_analysis) {
        StartAnalysis();
    } else {
        StopEngine();
        if (m_closing) return;
        ::StopBothClocks(*this);
    }
}

void CMainFrame::OnTogglePonder()
{
    m_computerPonder = !m_computerPonder;
    WriteProfileInt("SETTINGS", "ComputerPonder", m_computerPonder);
    ShowEngineMessage(m_computerPonder ? ResString(21474, "開啟後台思考.") : ResString(21475, "停止後台思考."));
}

void CMainFrame::OnToggleUseBook()
{
    const int v = GetProfileInt("SETTINGS", "Usebook", 1);
    WriteProfileInt("SETTINGS", "Usebook", !v);
    g_bUseBook = !v;
    ShowEngineMessage(g_bUseBook ? ResString(21476, "使用開局庫.") : ResString(21477, "不使用開局庫."));
}

void CMainFrame::OnEnableAllBookMoves()
{
    // The book whose moves the list shows; without one nothing is written.
    EnableAllBookMoves();
    RefreshMoveLists();
}

void CMainFrame::OnEvaluatePosition()
{
    if (m_engine.m_bThinking) return;
    m_engine.SendEngineCommandLine("position fen " + BoardToFen(m_game));
    m_engine.SendEngineCommandLine("score");
}

void CMainFrame::OnRestartEngine()
{
    const bool analysis = m_analysis != 0, red = m_computerRed != 0, black = m_computerBlack != 0;
    RestartEngine();
    if (analysis) {
        m_analysis = 0;
        OnAnalysisMode();
    }
    if (red) {
        m_computerRed = 0;
        OnComputerRed();
    }
    if (black) {
        m_computerBlack = 0;
        OnComputerBlack();
    }
}

void CMainFrame::SetUseBook(int on) { g_bUseBook = on; }

// The three opening books of the program folder.
void CMainFrame::OpenBooks()
{
    TraceStep("frame:OpenBooks");
    ::OpenBooks(ProgramFolder());
}

void CMainFrame::CloseBooks()
{
    TraceStep("frame:CloseBooks");
    ::CloseBooks();
}

void CMainFrame::SetBookIndexMode(int mode) { g_bookIndexMode = mode; }

// ---------------------------------------------------------------- wiring

void CMainFrame::StartEngineReader()
{
    m_engine.SetNotify(
        [this](EngineEvent ev) {
            PostMessage(this, WM_ENGINE_LINE, static_cast<std::uintptr_t>(ev.kind), static_cast<std::intptr_t>(ev.serial),
                        std::move(ev.text));
        },
        [this] {
            if (m_searchList) m_searchList->ClearSearchInfo();
            else m_searchInfo.Clear();
            WindowProc(CMessage{WM_CLEAR_THINK_LIST, 0, 0, {}});
        });
    m_engine.StartReaderThread();
    MapMessage(WM_ENGINE_LINE, [this](const CMessage& m) {
        OnEngineEvent(EngineEvent{static_cast<EngineEventKind>(m.wParam), m.text, static_cast<std::uint32_t>(m.lParam)});
    });
    // Engine text handed over inside this process: appended to the engine's
    // line buffer as if the engine had written it.
    MapMessage(RegisterWindowMessage("WM_NIMBALT_INFO"), [this](const CMessage& m) {
        m_engine.AppendEngineOutput(m.text.data(), m.text.size());
    });
}

void CMainFrame::QuitEngineProcess()
{
    m_engine.m_bThinking = 0;
    m_engine.QuitEngineProcess();
}

void CMainFrame::StopEngineReader() { m_engine.StopReaderThread(); }

void CMainFrame::MapGameCommands()
{
    auto engineUsable = [this](CCommandState& ui) { ui.Enable(!LinkActive() && m_engine.m_bRunning && !EngineStopping()); };
    MapCommand(ID_COMPUTER_RED, [this] { OnComputerRed(); }, [this, engineUsable](CCommandState& ui) {
        engineUsable(ui);
        ui.SetCheck(m_computerRed ? 1 : 0);
    });
    MapCommand(ID_COMPUTER_BLACK, [this] { OnComputerBlack(); }, [this, engineUsable](CCommandState& ui) {
        engineUsable(ui);
        ui.SetCheck(m_computerBlack ? 1 : 0);
    });
    MapCommand(ID_ANALYSIS_MODE, [this] { OnAnalysisMode(); }, [this, engineUsable](CCommandState& ui) {
        engineUsable(ui);
        ui.SetCheck(m_analysis ? 1 : 0);
    });
    MapCommand(ID_MOVE_NOW, [this] { MoveNow(); }, [this](CCommandState& ui) {
        if (EngineStopping()) ui.Enable(false);
        else if (m_ponderedMove) ui.Enable(m_game.moveCount == m_engine.m_engineBoard.moveCount);
        else ui.Enable((ComputerToMove(*this) || m_analysis) && m_engine.m_bestMove != 0);
    });
    MapCommand(ID_PONDER, [this] { OnTogglePonder(); }, [this](CCommandState& ui) { ui.SetCheck(m_computerPonder ? 1 : 0); });
    MapCommand(ID_USE_BOOK, [this] { OnToggleUseBook(); }, [](CCommandState& ui) { ui.SetCheck(g_bUseBook ? 1 : 0); });
    MapCommand(ID_ENABLE_ALL_BOOK_MOVES, [this] { OnEnableAllBookMoves(); });
    MapCommand(ID_ENGINE_CTRL_F12, [this] { OnEvaluatePosition(); });
    MapCommand(ID_RESTART_ENGINE, [this] { OnRestartEngine(); });
    MapNavigationCommands();
    PlugIntoBoardView();
}
