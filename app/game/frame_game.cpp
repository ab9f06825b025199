// The game controller of the main window: every move of the program passes
// through PlayMove, which writes the record, runs the clocks, refreshes the
// lists and decides what the engine does next.
#include "main_frame.h"

#include "board_progress.h"
#include "board_view.h"
#include "game_plugs.h"
#include "book_query.h"
#include "messages.h"
#include "movegen.h"
#include "notation.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "sound.h"
#include "resource_ids.h"
#include "time_frame.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <utility>

// Set while PlayMove runs: a nested call (through a message pump) does nothing.
unsigned char g_bInPlayMove = 0;

namespace {

struct InPlayMove {
    InPlayMove() { g_bInPlayMove = 1; }
    ~InPlayMove() { g_bInPlayMove = 0; }
    InPlayMove(const InPlayMove&) = delete;
    InPlayMove& operator=(const InPlayMove&) = delete;
};

std::string Format(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string FormatInt(int value) { return std::to_string(value); }

} // namespace

bool CMainFrame::PlayMove(MoveCode move, bool replaying)
{
    // A closing window plays no move: not one that comes after the close,
    // nor the rest of one whose wait for the engine met the close.
    if (m_closing) return false;
    if (DrawRuleBeforeMove(m_game, m_autoNewGame != 0) != DrawRule::None) {
        PostCommand(this, ID_RESULT_DRAW);
        return false;
    }
    if (g_bInPlayMove) return false;
    // Moves come from clicks, panes, books, files, peers and the engine: only
    // a legal move of the side to move is ever made.
    if (!IsLegalMove(m_game, move)) return false;
    InPlayMove inPlayMove;

    if (m_pBoardView) m_pBoardView->m_selectedSquare = 0;
    m_gameChanged = 1;
    const int mover = m_game.side;
    BoardMakeMove(m_game, move);
    if (m_pBoardView) m_pBoardView->m_lastMoveMark = move;

    if (replaying) {
        m_engine.m_engineBoard = m_game;
        return true;
    }

    AddRecordRow(m_game, move, StartSide(m_engine.m_engineBoard), false);

    const int r = m_game.moveCount - 1;
    // Seconds since the last "go"; none since the engine was reset: "0".
    const std::string seconds =
        m_engine.m_goTick != 0 ? Format("%.3f", static_cast<double>(EngineTickCount() - m_engine.m_goTick) * 0.001)
                               : std::string("0");
    if (m_lastInfo.depth != 0) {
        char score[sizeof m_lastInfo.score + 1] = {};
        std::memcpy(score, m_lastInfo.score, sizeof m_lastInfo.score);
        m_recordModel.SetText(r, 2, score);
        m_recordModel.SetScoreSide(r, m_lastInfo.side);
        m_recordModel.SetText(r, 3, FormatInt(m_lastInfo.depth));
        m_recordModel.SetText(r, 4, seconds);
        m_lastInfo.elapsedMs = 0;
        m_lastInfo.depth = 0;
        m_lastInfo.bound = 0;
        m_lastInfo.knps = 0;
        m_lastInfo.pvCount = 0;
    } else {
        m_recordModel.SetText(r, 4, seconds);
    }
    m_recordModel.DeleteRowsFrom(r + 1);

    const bool moverIsComputer = mover == 0 ? m_computerRed != 0 : m_computerBlack != 0;
    ::RunClocksAfterMove(*this, mover);
    if (moverIsComputer && GameControllerPlugs().sendMoveToPeer) GameControllerPlugs().sendMoveToPeer(move);

    PlayMoveSound(m_game.history[m_game.moveCount - 1].captured != 0);
    if (m_pBoardView) m_pBoardView->repaint();

    if (!RefreshMoveLists()) {
        // The game is over (its result is posted): the chart shows the last row too.
        InvalidateScoreChart();
        return false;
    }

    const bool bookMove = TryBookMove();
    if (m_closing) return false;
    std::string go;
    if (!bookMove) {
        if (move == m_ponderedMove && m_ponderedMove != 0 && m_ponderSearchOpen && m_engine.m_bThinking) {
            m_ponderedMove = 0;
            m_ponderSearchOpen = false;
            m_infiniteSearchOpen = false;
            m_engine.SendPonderHit();
            CheckPreStepDepth();
        } else {
            StopEngine();
            if (m_closing) return false;
            m_engine.m_engineBoard = m_game;
            if (m_computerRed && m_game.side == 0) go = ::BuildGoCommand(*this, 0);
            else if (m_computerBlack && m_game.side == 1) go = ::BuildGoCommand(*this, 1);
            if (go.size() >= 1024) go.resize(1023);
        }
    }

    FillBookGames(m_game);
    if (m_pBoardView) m_pBoardView->update();
    InvalidateScoreChart();
    SaveLastGame();

    if (!go.empty()) SendEngineCommand(go);
    else if (m_analysis) StartAnalysis();

    if (m_pBoardView) m_pBoardView->update();
    return !bookMove;
}

void CMainFrame::OnUserMove(MoveCode move)
{
    const bool ok = PlayMove(move, false);
    if (m_computerRed || m_computerBlack || m_analysis) {
        if (ok && !m_engine.m_bThinking) {
            if (m_engine.m_depth >= 5 && !g_bPondering && move == m_engine.m_bestMove) StartPonder(m_engine.m_ponderMove);
            else StartAnalysis();
        }
    } else if (m_autoNewGame) {
        if (m_game.side == 0) OnComputerRed();
        else OnComputerBlack();
    }
}

void CMainFrame::SetPosition(const char* text)
{
    TraceStep("app:SetPosition");
    std::string game = text ? text : "";
    m_gameChanged = 0;
    RestartEngine();
    if (m_closing) return;  // the close met in the engine's restart ends the game here

    SetStatusText(QString());
    m_engineOutput.Clear();
    m_analysis = m_computerBlack = m_computerRed = 0;
    // The engine's load error stays in view: it tells why the computer
    // commands are off.
    if (!m_engine.m_bRunning) ShowEngineMessage(ResString(1011, "裝載引擎錯誤，不能進行對弈。"));
    // So does a replaced game that could not be kept in the log.
    if (!m_archiveFailure.isEmpty()) ShowEngineMessage(std::exchange(m_archiveFailure, QString()));

    // A text whose position does not read gives the start position.
    const std::size_t movesAt = game.find(" moves");
    const std::string fen = (movesAt != std::string::npos && movesAt > 0) ? game.substr(0, movesAt) : game;
    CBoardState probe;
    if (!BoardFromFen(probe, fen.c_str())) {
        if (!game.empty())
            ShowEngineMessage(ResString(IDS_BAD_POSITION).arg(QString::fromLatin1(fen.substr(0, 120).c_str())));
        game = StartFen;
    }

    BoardFromFenMoves(m_engine.m_engineBoard, ("fen " + game).c_str());
    const std::size_t at = game.find(" moves");
    if (at != std::string::npos && at > 0) {
        BoardFromFen(m_game, game.substr(0, at).c_str());
        const CBoardState copy = m_engine.m_engineBoard;
        // The replay makes each move on m_game and copies it over m_engineBoard.
        m_engine.m_engineBoard = m_game;
        for (int i = 0; i < copy.moveCount && i < kMaxGamePlies; ++i)
            PlayMove(MakeMoveCode(copy.history[i].src, copy.history[i].dst), true);
    }

    if (m_pBoardView) {
        m_pBoardView->m_redProgress->hide();
        m_pBoardView->m_blackProgress->hide();
    }
    ResetGameInfo(game.c_str());
    RebuildRecordList();
    m_engine.SendNewGame();
    FillBookGames(m_game);
    m_resultText = "*";
    m_searchInfo.Clear();
}

void CMainFrame::ResetGameInfo(const char* text)
{
    const std::string game = text ? text : "";
    ApplyTimeSettings(nullptr);
    m_lastInfo = EngineInfoRecord{};
    m_ponderedMove = 0;
    m_ponderSearchOpen = false;
    m_infiniteSearchOpen = false;
    if (m_pBoardView) {
        m_pBoardView->m_lastMoveMark = 0;
        m_pBoardView->m_selectedSquare = 0;
    }
    ResetGameHeader(m_gameHeader);
    SetHeaderText(m_gameHeader, game);
    m_game = m_engine.m_engineBoard;
    const std::size_t at = game.find(" moves");
    m_engine.m_startFen = at == std::string::npos ? game : game.substr(0, at);
    m_recordModel.DeleteAll();
}

void CMainFrame::RebuildRecordList()
{
    if (m_pBoardView) {
        m_pBoardView->m_redProgress->hide();
        m_pBoardView->m_blackProgress->hide();
    }
    m_earlyMoveCounter = 5;
    m_game = m_engine.m_engineBoard;
    RefreshMoveLists();

    if (m_pBoardView && m_game.moveCount > 0) {
        const BoardMoveRecord& last = m_game.history[m_game.moveCount - 1];
        m_pBoardView->m_lastMoveMark = MakeMoveCode(last.src, last.dst);
    }
    // The moves of the game, then a copy taken back to its start.
    std::vector<MoveCode> moves;
    for (int i = 0; i < m_game.moveCount; ++i)
        moves.push_back(MakeMoveCode(m_game.history[i].src, m_game.history[i].dst));
    CBoardState copy = m_game;
    for (int i = m_game.moveCount - 1; i >= 0; --i) BoardUndoMove(copy, moves[static_cast<std::size_t>(i)]);
    const int startSide = copy.side;

    m_recordModel.SetRedraw(false);
    m_recordModel.DeleteAll();
    for (MoveCode m : moves) {
        BoardMakeMove(copy, m);
        AddRecordRow(copy, m, startSide, true);
    }
    SelectRecordRow(copy);
    if (m_recordModel.Count() > 0) m_recordModel.SetText(0, 0, "1.");
    m_recordModel.SetRedraw(true);
    if (m_pBoardView) m_pBoardView->update();
    InvalidateScoreChart();
}

void CMainFrame::AddRecordRow(const CBoardState& board, MoveCode move, int startSide, bool rebuild)
{
    const int r = board.moveCount - 1;
    if (r < 0) return;
    const std::string number = RecordNumberText(board, startSide);
    if (rebuild) {
        m_recordModel.InsertRow(r, number);
        m_recordModel.SetItemData(r, move);
    } else {
        if (m_recordModel.Count() <= r) {
            m_recordModel.InsertRow(r, number);
            m_recordModel.EnsureVisible(r);
        }
        m_recordModel.SetItemData(r, move);
    }
    m_recordModel.SetText(r, 1, NotationUtf8(RecordMoveText(board, move)));
    // Scores read back from a game's comments were given before the row's
    // move, with its mover to move.
    m_recordModel.SetScoreSide(r, board.side == 1 ? 0 : 1);
    if (rebuild) return;
    m_recordModel.SetText(r, 2, "0");
    m_recordModel.SetText(r, 3, "0");
    m_recordModel.SetText(r, 4, "0");
    m_recordModel.SetText(r, 5, "?");
    m_recordModel.SetText(r, 6, "?");
    SelectRecordRow(board);
}

void CMainFrame::SelectRecordRow(const CBoardState& board)
{
    const int row = board.moveCount - 1 < 0 ? 0 : board.moveCount - 1;
    m_recordModel.Select(row);
}

bool CMainFrame::RefreshMoveLists()
{
    // The book's moves for this position (the query also caches them for
    // the book move of a computer side).
    int count = 0;
    const BookRecord* results = QueryBookMoves(m_game, count);
    m_bookModel.SetRedraw(false);
    m_bookModel.Clear();
    for (int i = 0; results && i < count; ++i) {
        const BookRecord& rec = results[i];
        BookMoveRow row;
        row.move = rec.move;
        row.text = NotationUtf8(MoveListToText(m_game, &row.move, 1));
        row.wins = rec.wins;
        row.draws = static_cast<int>(rec.games) - rec.wins - rec.losses;
        row.losses = rec.losses;
        row.score = rec.score;
        row.checked = (rec.flags & kBookMoveDisabled) == 0;
        m_bookModel.Add(row);
    }
    m_bookModel.SetRedraw(true);

    CMoveList legal;
    GenerateLegalMoves(legal, m_game);
    m_treeModel.SetRedraw(false);
    m_treeModel.Clear();
    for (int i = 0; i < legal.count; ++i) {
        TreeItem item;
        item.move = legal.moves[i];
        item.text = NotationUtf8(MoveListToText(m_game, &item.move, 1));
        m_treeModel.Add(item);
    }
    if (legal.count == 0) PostCommand(this, m_game.side == 1 ? ID_RESULT_RED_WINS : ID_RESULT_BLACK_WINS);
    m_treeModel.Select(-1);
    m_treeModel.SetRedraw(true);

    const char* which = g_currentBookIndex == 0 ? "紅好" : g_currentBookIndex == 1 ? "黑好" : "綜合";
    const int whichId = g_currentBookIndex == 0 ? 22449 : g_currentBookIndex == 1 ? 22450 : 22451;
    QString caption = ResString(22448, "選用'%s'開局庫");
    caption.replace(QStringLiteral("%s"), ResString(whichId, which));
    m_bookModel.SetCaption(caption.toStdString());
    return legal.count > 0;
}

void CMainFrame::PlayMoveSound(bool captured)
{
    if (GetProfileInt("SETTINGS", "PlaySound", 1) == 0) return;
    const char* name = m_lastBestMoveCheck ? "check.Wav" : captured ? "eat.Wav" : "go.Wav";
    const std::string path = ProgramPath(name);
    // A missing file plays nothing.
    if (!QFileInfo::exists(QString::fromStdString(path))) return;
    m_lastSoundFile = name;
    PlaySoundFile(path, true);
}

void CMainFrame::ShowEngineMessage(const QString& text)
{
    m_engineOutput.Append(text.toStdString(), kMessageColour);
    SetStatusText(text);
}
