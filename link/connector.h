// CConnector: plays the game shown in another client's window on behalf of
// the main program. Once started it scans the client's board at a fixed
// rate, keeps its own copy of the client's game (the shadow board), tells
// the main window about each new game and each opponent move, and clicks
// the program's own moves into the client. It reaches the desktop only
// through an ILinkDesktop.
//
// Messages to the main window are sent (delivered at once), so the window's
// handlers run inside the scan:
//   WM_LINK_GAME_START  text: FEN with side letter, lParam: m_flip
//   WM_LINK_MOVE        wParam: the opponent's MoveCode
//   WM_LINK_STOP
//   WM_LINK_LOST        the board has read for kLinkLostAfterMs as no position
//                       of the game and none a legal move reaches (once,
//                       until the board shows the game again)
#pragma once

#include "board.h"
#include "link_desktop.h"
#include "link_messages.h"
#include "link_scheme.h"
#include "movegen.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr int IDT_LINK_SCAN = 10;
constexpr int IDT_LINK_DELAYED_MOVE = 11;
// How long the client's board may read as no position of the game before
// the main window hears of it.
constexpr std::uint32_t kLinkLostAfterMs = 3000;

class CConnector : public QObject {
    Q_OBJECT
public:
    // target receives the messages; desktop nullptr uses the X display with
    // ownWindow as the program's own window.
    explicit CConnector(QObject* target, LinkWindow ownWindow = 0, std::unique_ptr<ILinkDesktop> desktop = nullptr,
                        QObject* parent = nullptr);
    ~CConnector() override;

    // Side hint: 0 red first, 1 black first, -1 decide. False when the
    // client is not found (the link stays inactive).
    bool StartLink(int hint);
    void StopLink();
    // The program's move for its side in the tracked game.
    void SendLinkMove(MoveCode move);
    void SetScanPeriod(int ms);
    // The scheme in use from SETTINGS/CONNECT_MODE and g_linkSchemes.
    void LoadLinkScheme();
    // Both timers land here; tests call it directly.
    void OnTimer(int id);

    // The desktop (tests and the frame's tests put a fake in).
    void SetDesktop(std::unique_ptr<ILinkDesktop> desktop);
    ILinkDesktop& Desktop() { return *m_desktop; }
    // The clock of the resend rule (TickCount unless replaced).
    void SetTickSource(std::function<std::uint32_t()> tick);
    bool ScanTimerRunning() const { return m_scanTimer.isActive(); }
    int ScanTimerInterval() const { return m_scanTimer.interval(); }
    int ScanTimerRemaining() const { return m_scanTimer.remainingTime(); }
    bool DelayTimerRunning() const { return m_delayTimer.isActive(); }
    // A send is under way (its waits are handling events).
    bool Sending() const { return m_sending > 0; }
    // The program's say over the link's clicks (none: always yes). Once it
    // answers false (the main window closing), a send under way stops at
    // its next wait and presses nothing more, and no send starts.
    void SetSendsAllowed(std::function<bool()> allowed) { m_sendsAllowed = std::move(allowed); }

    // Read and written by the main window.
    int m_autoConnect = 0;
    std::uint64_t m_startKey = 0;
    std::uint64_t m_keyBeforeLastMove = 0;
    MoveCode m_LastMove = 0;
    std::uint32_t m_lastSendTick = 0;
    std::string m_fen;
    LinkScheme m_scheme{};
    int m_waitingForOpponent = 0;
    int m_scanPeriod = 100;
    int m_moveDelay = 0;
    LinkWindow m_hClientTop = 0;
    LinkWindow m_hClientBoard = 0;
    LinkWindow m_hJoinButton = 0;
    LinkWindow m_hStartButton = 0;
    CBoardState m_screenBoard;
    CBoardState m_shadowBoard;
    int m_tracking = 0;
    int m_sideToMoveHint = -1;
    MoveCode m_pendingMove = 0;
    int m_flip = -1;
    int m_cells[90] = {};
    CMoveList m_legalMoves;
    int m_watchOnly = 0;
    int m_active = 0;

private:
    void Scan();
    // True when the screen shows the tracked game (or a new one).
    bool TrackClientBoard(int flip);
    // The screen is a position of the tracked game or one legal move from its
    // last position (of either side).
    bool ScreenBelongsToTheGame() const;
    // A scan that read the board: it showed the game, or it did not.
    void NoteBoardRead(bool showsGame);
    void AnnounceLinkGame();
    void ReportOpponentMove(MoveCode move);
    void SendMoveToClientDirect(MoveCode move);
    bool SquareToClientPoint(int square, LinkPoint& out) const;
    bool RealSendMove(LinkPoint from, LinkPoint to, const std::function<bool()>& goOn = {});
    void ClickStartOrJoin();
    void NotifyLinkStopped();
    // The first legal move of board (made on it) whose result shows keyNoSide; 0 when none.
    MoveCode MakeMoveLeadingTo(CBoardState& board, std::uint64_t keyNoSide);
    void DropPendingMove();

    QObject* m_target;
    // Shared so that a send under way keeps its desktop, whatever happens
    // to the connector while the send waits.
    std::shared_ptr<ILinkDesktop> m_desktop;
    // While a send runs (its waits handle the program's events): scans and
    // other sends wait their turn.
    int m_sending = 0;
    // Grows when the link stops, starts or announces a game: a send of an
    // older generation clicks nothing more.
    std::uint64_t m_sendGeneration = 0;
    // Lives as long as the connector (a send checks it after each wait).
    std::shared_ptr<char> m_life = std::make_shared<char>();
    std::function<std::uint32_t()> m_tick;
    // Since when the board has read as no position of the game; said once.
    bool m_lost = false;
    bool m_lostSaid = false;
    std::uint32_t m_lostSince = 0;
    std::function<bool()> m_sendsAllowed;
    QTimer m_scanTimer;
    QTimer m_delayTimer;
};
