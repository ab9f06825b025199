#include "connector.h"

#include "book_trace.h"
#include "messages.h"
#include "profile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kResendAfterMs = 2000;
// After raising the client, how long a real-pointer click waits for the
// board to come up under the click points.
constexpr int kRaiseWaitMs = 300;
constexpr int kRaiseWaitStepMs = 20;
// A move that comes while a send is under way is sent after it: the
// delayed-move timer looks again this often.
constexpr int kSendQueueRetryMs = 20;
// A send still waiting after this long (say, behind a modal dialog opened
// meanwhile) clicks nothing more; the resend takes over.
constexpr std::uint32_t kSendBoundMs = 5000;

// Words of the client's title (UTF-8): the player is idle, or waits for an opponent.
constexpr char kTitleIdle[] = "空闲";
constexpr char kTitleWaiting[] = "等候";

void Trace(const std::string& line) { DebugTrace((line + "\n").c_str()); }

} // namespace

CConnector::CConnector(QObject* target, LinkWindow ownWindow, std::unique_ptr<ILinkDesktop> desktop, QObject* parent)
    : QObject(parent), m_target(target), m_desktop(desktop ? std::move(desktop) : MakeXcbLinkDesktop(ownWindow)),
      m_tick(TickCount)
{
    BoardFromFen(m_screenBoard, StartFen);
    m_startKey = m_screenBoard.keyNoSide;
    BoardFromFen(m_shadowBoard, StartFen);
    m_legalMoves.count = 0;
    m_scanTimer.setSingleShot(false);
    m_delayTimer.setSingleShot(true);
    connect(&m_scanTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_LINK_SCAN); });
    connect(&m_delayTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_LINK_DELAYED_MOVE); });
    LoadLinkScheme();
}

CConnector::~CConnector() = default;

void CConnector::SetDesktop(std::unique_ptr<ILinkDesktop> desktop)
{
    if (desktop) m_desktop = std::move(desktop);
}

void CConnector::SetTickSource(std::function<std::uint32_t()> tick) { m_tick = tick ? std::move(tick) : TickCount; }

void CConnector::LoadLinkScheme()
{
    const std::string name = GetProfileString("SETTINGS", "CONNECT_MODE", "");
    if (const LinkScheme* s = FindLinkSchemeByName(g_linkSchemes, name)) m_scheme = *s;
}

// ---------------------------------------------------------------- start, stop

bool CConnector::StartLink(int hint)
{
    m_sideToMoveHint = hint;
    m_tracking = 0;
    LoadLinkScheme();
    LinkClientWindows found;
    if (!m_desktop->FindClient(m_scheme, found)) {
        m_hClientBoard = 0;
        return false;
    }
    m_hClientTop = found.top;
    m_hClientBoard = found.board;
    m_hStartButton = found.start;
    m_hJoinButton = found.join;
    m_lost = false;
    m_lostSaid = false;
    ++m_sendGeneration;
    m_active = 1;
    m_scanTimer.start(m_scanPeriod);
    OnTimer(IDT_LINK_SCAN);
    return true;
}

void CConnector::StopLink()
{
    if (!m_active) return;
    m_active = 0;
    ++m_sendGeneration;
    m_scanTimer.stop();
    DropPendingMove();
    NotifyLinkStopped();
}

void CConnector::NotifyLinkStopped() { SendMessage(m_target, WM_LINK_STOP, 0, 0); }

void CConnector::SetScanPeriod(int ms)
{
    if (ms == m_scanPeriod) return;
    m_scanPeriod = ms;
    if (m_active) m_scanTimer.start(m_scanPeriod);
}

void CConnector::DropPendingMove()
{
    m_delayTimer.stop();
    m_pendingMove = 0;
}

// ---------------------------------------------------------------- timers

void CConnector::OnTimer(int id)
{
    if (id == IDT_LINK_SCAN) {
        Scan();
    } else if (id == IDT_LINK_DELAYED_MOVE) {
        if (m_sending) {
            m_delayTimer.start(kSendQueueRetryMs);
            return;
        }
        m_delayTimer.stop();
        const MoveCode move = m_pendingMove;
        m_pendingMove = 0;
        if (move != 0 && m_active) SendMoveToClientDirect(move);
    }
}

void CConnector::Scan()
{
    // Not while a send waits: what the client shows then is half a move.
    if (!m_active || m_sending) return;
    if (!m_desktop->WindowExists(m_hClientBoard)) {
        StopLink();
        return;
    }
    if (m_autoConnect) {
        const LinkWindow popup = m_desktop->FindPopup(m_hClientTop);
        if (popup != 0 && popup != m_hClientTop && popup != m_hClientBoard) m_desktop->ClosePopup(popup);
        if (m_scheme.autoJoin) ClickStartOrJoin();
    }
    // An enabled start button: the client is between games.
    if (m_hStartButton != 0 && m_desktop->ButtonViewable(m_hStartButton)) return;
    // A board that cannot be read at all (hidden, cut off by the screen)
    // says nothing; one that reads, but as no position of the game, is
    // counted: a scheme whose pictures no longer match, or a board covered
    // by another window.
    int flip = 0;
    if (!m_desktop->ReadCells(m_scheme, m_hClientBoard, m_cells)) return;
    if (!BuildBoardFromCells(m_screenBoard, m_cells, &flip, -1)) {
        NoteBoardRead(false);
        return;
    }
    const bool showsGame = TrackClientBoard(flip);
    if (m_active) NoteBoardRead(showsGame);
}

void CConnector::NoteBoardRead(bool showsGame)
{
    if (showsGame) {
        m_lost = false;
        m_lostSaid = false;
        return;
    }
    const std::uint32_t now = m_tick();
    if (!m_lost) {
        m_lost = true;
        m_lostSince = now;
        return;
    }
    if (m_lostSaid || static_cast<std::uint32_t>(now - m_lostSince) < kLinkLostAfterMs) return;
    m_lostSaid = true;
    Trace("CConnector: the client's board reads as no position of the game");
    SendMessage(m_target, WM_LINK_LOST, 0, 0);
}

// ---------------------------------------------------------------- tracking

MoveCode CConnector::MakeMoveLeadingTo(CBoardState& board, std::uint64_t keyNoSide)
{
    GenerateLegalMoves(m_legalMoves, board);
    for (int i = 0; i < m_legalMoves.count; ++i) {
        const MoveCode m = m_legalMoves.moves[i];
        if (!BoardMakeMove(board, m)) continue;
        if (board.keyNoSide == keyNoSide) return m;
        BoardUndoMove(board, m);
    }
    return 0;
}

bool CConnector::ScreenBelongsToTheGame() const
{
    const std::uint64_t screen = m_screenBoard.keyNoSide;
    if (screen == m_shadowBoard.keyNoSide || screen == m_startKey) return true;
    if (m_keyBeforeLastMove != 0 && screen == m_keyBeforeLastMove) return true;
    const int played = std::min(m_shadowBoard.moveCount, kMaxHistory);
    for (int i = 0; i < played; ++i)
        if (m_shadowBoard.history[i].savedKeyNoSide == screen) return true;
    for (int side = 0; side < 2; ++side) {
        CBoardState board = m_shadowBoard;
        if (side == 1) BoardSwitchSide(board);
        CMoveList moves;
        GenerateLegalMoves(moves, board);
        for (int i = 0; i < moves.count; ++i) {
            if (!BoardMakeMove(board, moves.moves[i])) continue;
            if (board.keyNoSide == screen) return true;
            BoardUndoMove(board, moves.moves[i]);
        }
    }
    return false;
}

bool CConnector::TrackClientBoard(int flip)
{
    const std::uint64_t screen = m_screenBoard.keyNoSide;
    if (!m_tracking || flip != m_flip) {
        // A new game.
        m_flip = flip;
        m_tracking = 1;
        if (m_sideToMoveHint < 0 && screen == m_shadowBoard.keyNoSide) m_sideToMoveHint = m_shadowBoard.side;
        if (screen == m_startKey) {
            m_sideToMoveHint = 0;
            m_screenBoard.side = 0;
        } else {
            BoardFromFen(m_shadowBoard, StartFen);
            if (MakeMoveLeadingTo(m_shadowBoard, screen) != 0) m_sideToMoveHint = 1;
            if (m_sideToMoveHint == 0 || m_sideToMoveHint == 1) m_screenBoard.side = m_sideToMoveHint;
        }
        BoardComputeKeys(m_screenBoard);
        // The shadow board holds the new game before the main window hears
        // of it, so a move it plays at once is checked against this game.
        m_shadowBoard = m_screenBoard;
        m_shadowBoard.moveCount = 0;
        AnnounceLinkGame();
        return true;
    }

    // The client shows what we expect.
    if (screen == m_shadowBoard.keyNoSide) {
        m_keyBeforeLastMove = 0;
        m_LastMove = 0;
        return true;
    }
    // The start position again: the client began a new game. Not while it
    // still shows the start position before our own first move lands.
    if (screen == m_startKey && screen != m_keyBeforeLastMove) {
        m_tracking = 0;
        return true;
    }
    if (m_waitingForOpponent || m_watchOnly) {
        if (const MoveCode m = MakeMoveLeadingTo(m_shadowBoard, screen)) {
            m_keyBeforeLastMove = 0;
            m_LastMove = 0;
            ReportOpponentMove(m);
            return true;
        }
        if (m_shadowBoard.moveCount == 0) {
            // Nothing since the announcement: perhaps the other side was to move.
            BoardSwitchSide(m_shadowBoard);
            if (MakeMoveLeadingTo(m_shadowBoard, screen) != 0) {
                m_sideToMoveHint = m_shadowBoard.side;
                m_tracking = 0;
                return true;
            }
            BoardSwitchSide(m_shadowBoard);
            CBoardState start;
            BoardFromFen(start, StartFen);
            if (MakeMoveLeadingTo(start, screen) != 0) {
                m_tracking = 0;
                return true;
            }
        }
    }
    // Our move has not shown up: click it again now and then, but not while
    // it still waits for its delay.
    if (m_keyBeforeLastMove != 0 && screen == m_keyBeforeLastMove && m_pendingMove == 0 &&
        static_cast<std::uint32_t>(m_tick() - m_lastSendTick) > kResendAfterMs) {
        SendMoveToClientDirect(m_LastMove);
        Trace("SendMoveToClientDirect(m_LastMove) Again;");
    }
    return ScreenBelongsToTheGame();
}

void CConnector::AnnounceLinkGame()
{
    char fen[128];
    BoardToFen(m_screenBoard, fen);
    m_fen = fen;
    m_scanTimer.stop();
    // A move of the old game must not reach the new one, and whatever the
    // main window answers inside the message belongs to the new game.
    DropPendingMove();
    ++m_sendGeneration;
    m_keyBeforeLastMove = 0;
    m_LastMove = 0;
    m_waitingForOpponent = 1;
    SendMessage(m_target, WM_LINK_GAME_START, 0, m_flip, m_fen);
    if (m_active) m_scanTimer.start(m_scanPeriod);
}

void CConnector::ReportOpponentMove(MoveCode move)
{
    // Cleared first: the main window may answer inside the message.
    m_waitingForOpponent = 0;
    SendMessage(m_target, WM_LINK_MOVE, move, 0);
}

// ---------------------------------------------------------------- our moves

void CConnector::SendLinkMove(MoveCode move)
{
    if (m_watchOnly) return;
    if (!m_active || !m_tracking || m_flip < 0) {
        Trace("CConnector::SendLinkMove: no game is tracked, move " + MoveToIccs(move) + " not sent");
        return;
    }
    GenerateLegalMoves(m_legalMoves, m_shadowBoard);
    bool legal = false;
    for (int i = 0; i < m_legalMoves.count && !legal; ++i) legal = m_legalMoves.moves[i] == move;
    if (!legal) {
        Trace("CConnector::SendLinkMove: " + MoveToIccs(move) + " is not a move of the client's game");
        return;
    }
    m_keyBeforeLastMove = m_shadowBoard.keyNoSide;
    m_LastMove = move;
    BoardMakeMove(m_shadowBoard, move);
    if (m_moveDelay <= 0) {
        SendMoveToClientDirect(move);
    } else {
        m_pendingMove = move;
        m_delayTimer.start(m_moveDelay);
    }
}

bool CConnector::SquareToClientPoint(int square, LinkPoint& out) const
{
    return SquareToBlockPoint(m_scheme, square, m_flip, out);
}

void CConnector::SendMoveToClientDirect(MoveCode move)
{
    if (m_sending) {
        // One send at a time, in the order asked: this one goes next.
        m_pendingMove = move;
        m_delayTimer.start(kSendQueueRetryMs);
        return;
    }
    if (m_sendsAllowed && !m_sendsAllowed()) return;
    m_lastSendTick = m_tick();
    LinkPoint from{}, to{};
    if (!SquareToClientPoint(MoveSrc(move), from) || !SquareToClientPoint(MoveDst(move), to)) {
        Trace("CConnector::SendMoveToClientDirect: no click points for " + MoveToIccs(move));
        return;
    }
    // The waits below handle the program's events: the desktop stays while
    // the send runs, and the connector is looked at again only while it lives.
    const std::shared_ptr<ILinkDesktop> desktop = m_desktop;
    const std::weak_ptr<char> life = m_life;
    const std::uint64_t generation = m_sendGeneration;
    const std::uint32_t started = m_tick();
    auto goOn = [this, life, generation, started] {
        return !life.expired() && m_active && m_sendGeneration == generation &&
               static_cast<std::uint32_t>(m_tick() - started) < kSendBoundMs && (!m_sendsAllowed || m_sendsAllowed());
    };
    ++m_sending;
    struct SendingScope {
        CConnector* c;
        std::weak_ptr<char> life;
        ~SendingScope()
        {
            if (!life.expired()) --c->m_sending;
        }
    } scope{this, life};

    bool over = desktop->PointOverBoard(m_hClientBoard, from) && desktop->PointOverBoard(m_hClientBoard, to);
    if (!over) {
        desktop->Raise(m_hClientTop);
        // The real pointer clicks whatever lies under it: wait for the
        // board to come up, and click nothing if it does not.
        if (m_scheme.sendMode == LINK_SEND_DRAG) {
            for (int waited = 0; !over && waited < kRaiseWaitMs; waited += kRaiseWaitStepMs) {
                desktop->Pause(kRaiseWaitStepMs);
                if (!goOn()) return;
                over = desktop->PointOverBoard(m_hClientBoard, from) && desktop->PointOverBoard(m_hClientBoard, to);
            }
            if (!over) {
                Trace("CConnector::SendMoveToClientDirect: the board is covered, " + MoveToIccs(move) + " not clicked");
                m_waitingForOpponent = 1;
                return;
            }
        }
    }
    RealSendMove(from, to, goOn);
    if (life.expired() || m_sendGeneration != generation) return;
    m_waitingForOpponent = 1;
}

bool CConnector::RealSendMove(LinkPoint from, LinkPoint to, const std::function<bool()>& goOn)
{
    const std::shared_ptr<ILinkDesktop> desktop = m_desktop;
    return desktop->ClickPoints(m_hClientBoard, from, to, m_scheme.sendMode, goOn);
}

void CConnector::ClickStartOrJoin()
{
    const bool check = m_scheme.clientTitleCheck != 0;
    if (m_hJoinButton != 0 && m_desktop->ButtonViewable(m_hJoinButton)) {
        if (check && m_desktop->WindowTitle(m_hClientTop).find(kTitleIdle) == std::string::npos) return;
        m_desktop->ClickButton(m_hJoinButton);
        return;
    }
    if (m_hStartButton != 0 && m_desktop->ButtonViewable(m_hStartButton)) {
        if (check && m_hJoinButton != 0) {
            const std::string title = m_desktop->WindowTitle(m_hClientTop);
            if (title.find(kTitleWaiting) != std::string::npos || title.find(kTitleIdle) != std::string::npos) return;
        }
        m_desktop->ClickButton(m_hStartButton);
        m_tracking = 0;
    }
}
