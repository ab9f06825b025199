// The connector's state machine on the scripted desktop: what the client's
// screen shows against the messages the main window gets and the clicks
// that go into the client.
#include "connector.h"

#include "book_trace.h"
#include "fake_link_desktop.h"
#include "messages.h"
#include "profile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = qApp ? qApp : new QCoreApplication(argc, argv);
    return app;
}

// Stands in for the main window: keeps every message and may answer it.
class CReceiver : public QObject {
public:
    std::vector<CMessage> messages;
    std::function<void(const CMessage&)> onMessage;

    bool event(QEvent* e) override
    {
        if (e->type() != CMessageEvent::EventType()) return QObject::event(e);
        const CMessage m = static_cast<CMessageEvent*>(e)->message;
        messages.push_back(m);
        if (onMessage) onMessage(m);
        e->accept();
        return true;
    }
    int Count(unsigned msg) const
    {
        int n = 0;
        for (const CMessage& m : messages) n += m.msg == msg;
        return n;
    }
    const CMessage* Last(unsigned msg) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->msg == msg) return &*it;
        return nullptr;
    }
};

MoveCode Move(const char* iccs) { return IccsToMove(iccs); }

std::string FenAfter(const char* fen, std::initializer_list<const char*> moves)
{
    CBoardState b;
    BoardFromFen(b, fen);
    for (const char* m : moves) BoardMakeMove(b, Move(m));
    return BoardToFen(b);
}

const char kMiddle[] = "r1bakab1r/9/1cn3nc1/p1p1p1p1p/9/6P2/P1P1P3P/1C2C1N2/9/RNBAKAB1R w";
const char kMiddleBlack[] = "r1bakab1r/9/1cn3nc1/p1p1p1p1p/9/6P2/P1P1P3P/1C2C1N2/9/RNBAKAB1R b";

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath(m_dir.filePath("Velmora.ini").toStdString());
        m_savedTable = g_linkSchemes;
        InitLinkSchemeTable();
        g_linkSchemes.count = 1;
        g_linkSchemes.schemes[0] = FakeLinkScheme("fake", LINK_SEND_DRAG);
        SetDebugTraceSink([this](const char* line) { m_trace += line; });
        Reset();
    }
    // A new connector on a new desktop.
    void Reset()
    {
        c.reset();
        auto desktop = std::make_unique<CFakeLinkDesktop>();
        d = desktop.get();
        c = std::make_unique<CConnector>(&r, 0, std::move(desktop));
        c->SetTickSource([this] { return m_now; });
        r.messages.clear();
    }
    void TearDown() override
    {
        c.reset();
        SetDebugTraceSink({});
        g_linkSchemes = m_savedTable;
        SetProfilePath("");
    }

    void SetScheme(int sendMode, int autoJoin = 0, int titleCheck = 0)
    {
        g_linkSchemes.schemes[0].sendMode = static_cast<std::uint8_t>(sendMode);
        g_linkSchemes.schemes[0].autoJoin = static_cast<std::uint8_t>(autoJoin);
        g_linkSchemes.schemes[0].clientTitleCheck = static_cast<std::uint8_t>(titleCheck);
    }
    bool Start(int hint, const std::string& fen, int flip)
    {
        d->Present();
        d->Show(fen.c_str(), flip);
        return c->StartLink(hint);
    }
    void Scan() { c->OnTimer(IDT_LINK_SCAN); }
    void Show(const std::string& fen, int flip) { d->Show(fen.c_str(), flip); }
    std::string StartedFen() const
    {
        const CMessage* m = r.Last(WM_LINK_GAME_START);
        return m ? m->text : std::string("(none)");
    }
    // The squares clicked by the last click sequence, as ICCS.
    std::string LastClickedMove() const
    {
        if (d->clicks.empty()) return "(none)";
        const auto& k = d->clicks.back();
        const int from = CFakeLinkDesktop::PointToSquare(c->m_scheme, k.from, c->m_flip);
        const int to = CFakeLinkDesktop::PointToSquare(c->m_scheme, k.to, c->m_flip);
        return MoveToIccs(MakeMoveCode(from, to));
    }

    QTemporaryDir m_dir;
    LinkSchemeTable m_savedTable{};
    std::string m_trace;
    std::uint32_t m_now = 100000;
    CReceiver r;
    CFakeLinkDesktop* d = nullptr;
    std::unique_ptr<CConnector> c;
};

// ---------------------------------------------------------------- starting

TEST_F(ConnectorTest, NoClientNoLink)
{
    d->Show(StartFen, 0);
    EXPECT_FALSE(c->StartLink(-1));
    EXPECT_EQ(c->m_active, 0);
    EXPECT_FALSE(c->ScanTimerRunning());
    EXPECT_TRUE(r.messages.empty());
    // A scheme without keywords finds nothing either.
    SetFieldText(g_linkSchemes.schemes[0].titleKeywords, 128, "");
    d->Present();
    EXPECT_FALSE(c->StartLink(-1));
}

// The side to move of the first announced game, by what the screen shows and the hint.
TEST_F(ConnectorTest, AnnouncedSideToMove)
{
    struct Case {
        const char* what;
        std::string fen;
        int flip;
        int hint;
        char side;
    };
    const std::string afterOne = FenAfter(StartFen, {"h2e2"});
    const Case cases[] = {
        {"start, hint black", StartFen, 0, 1, 'w'},
        {"start, turned, hint -1", StartFen, 1, -1, 'w'},
        {"one move in, hint red", afterOne, 0, 0, 'b'},
        {"one move in, turned", afterOne, 1, -1, 'b'},
        {"middle game, black first", kMiddle, 0, 1, 'b'},
        {"middle game, red first", kMiddle, 1, 0, 'w'},
        {"middle game, decide, red below", kMiddle, 0, -1, 'w'},
        {"middle game, decide, black below", kMiddle, 1, -1, 'b'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Reset();
        ASSERT_TRUE(Start(k.hint, k.fen, k.flip));
        ASSERT_EQ(r.Count(WM_LINK_GAME_START), 1);
        const std::string fen = StartedFen();
        EXPECT_EQ(fen.back(), k.side) << fen;
        EXPECT_EQ(fen.substr(0, fen.size() - 2), k.fen.substr(0, k.fen.find(' ')));
        EXPECT_EQ(r.Last(WM_LINK_GAME_START)->lParam, k.flip);
        EXPECT_EQ(c->m_waitingForOpponent, 1);
        EXPECT_EQ(c->m_shadowBoard.moveCount, 0);
        EXPECT_TRUE(c->ScanTimerRunning());
    }
}

// Auto-connect (hint -1) on the position the last game left keeps that game's side.
TEST_F(ConnectorTest, ReconnectKeepsTheShadowSide)
{
    ASSERT_TRUE(Start(-1, StartFen, 1)); // black at the bottom: ours
    Show(FenAfter(StartFen, {"b2e2"}), 1);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_MOVE), 1);
    c->SendLinkMove(Move("h9g7"));
    Show(FenAfter(StartFen, {"b2e2", "h9g7"}), 1);
    Scan();
    EXPECT_EQ(c->m_LastMove, 0);
    c->StopLink();
    r.messages.clear();
    ASSERT_TRUE(c->StartLink(-1));
    ASSERT_EQ(r.Count(WM_LINK_GAME_START), 1);
    EXPECT_EQ(StartedFen().back(), 'w'); // the game's own side, not the bottom side
}

// ---------------------------------------------------------------- new games

TEST_F(ConnectorTest, ClientRestartAnnouncesOnTheNextScan)
{
    ASSERT_TRUE(Start(-1, kMiddle, 0));
    Show(StartFen, 0);
    Scan();
    EXPECT_EQ(r.Count(WM_LINK_GAME_START), 1);
    EXPECT_EQ(c->m_tracking, 0);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_GAME_START), 2);
    EXPECT_EQ(StartedFen(), std::string(StartFen));
}

TEST_F(ConnectorTest, TurnedBoardAnnouncesANewGame)
{
    ASSERT_TRUE(Start(-1, kMiddle, 0));
    Show(kMiddle, 1);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_GAME_START), 2);
    EXPECT_EQ(r.Last(WM_LINK_GAME_START)->lParam, 1);
    EXPECT_EQ(c->m_flip, 1);
}

// The announced side was wrong: a move of the other side shows up first.
TEST_F(ConnectorTest, WrongAnnouncedSideIsCorrected)
{
    ASSERT_TRUE(Start(0, kMiddle, 0)); // red to move, says the hint
    Show(FenAfter(kMiddleBlack, {"b7b0"}), 0);
    Scan();
    EXPECT_EQ(r.Count(WM_LINK_MOVE), 0);
    EXPECT_EQ(c->m_tracking, 0);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_GAME_START), 2);
    EXPECT_EQ(StartedFen().back(), 'w');
}

// A read that fails, or a picture with no position, changes nothing.
TEST_F(ConnectorTest, UnreadableScreensAreIgnored)
{
    ASSERT_TRUE(Start(-1, StartFen, 0));
    d->readFails = true;
    Scan();
    d->readFails = false;
    std::fill(std::begin(d->cells), std::end(d->cells), -1);
    Scan();
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(c->m_tracking, 1);
}

// A board that reads, for kLinkLostAfterMs, as no position of the game and
// none a legal move reaches is said to the main window once (WM_LINK_LOST);
// a board that shows the game, or cannot be read at all, says nothing. The
// program (red, at the bottom) has played h0g2, and the scans run as the
// clock goes on.
TEST_F(ConnectorTest, ABoardThatReadsAsNoPositionOfTheGameIsSaidOnce)
{
    const std::string afterKnight = FenAfter(StartFen, {"h0g2"});
    const std::string answered = FenAfter(StartFen, {"h0g2", "h9g7"});
    constexpr int kG2 = 7 * 9 + 6, kRedKing = 9 * 9 + 4;
    struct Case {
        const char* what;
        std::function<void()> show;
        int said;
    };
    const Case cases[] = {
        {"the knight reads as an empty point off the bottom row",
         [&] {
             Show(afterKnight, 0);
             d->cells[kG2] = -1;
         },
         1},
        {"the answer shows, the knight still unread",
         [&] {
             Show(answered, 0);
             d->cells[kG2] = -1;
         },
         1},
        {"a picture with no king: no position at all",
         [&] {
             Show(afterKnight, 0);
             d->cells[kRedKing] = -1;
         },
         1},
        {"the move shown", [&] { Show(afterKnight, 0); }, 0},
        {"the opponent's answer", [&] { Show(answered, 0); }, 0},
        {"our move not shown yet", [&] { Show(StartFen, 0); }, 0},
        {"a move of the wrong side", [&] { Show(FenAfter(afterKnight.c_str(), {"b0c2"}), 0); }, 0},
        {"a board that cannot be read", [&] { d->readFails = true; }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Reset();
        ASSERT_TRUE(Start(-1, StartFen, 0));
        c->SendLinkMove(Move("h0g2"));
        k.show();
        const std::uint32_t from = m_now;
        for (const std::uint32_t step : {0u, kLinkLostAfterMs - 1, 1u, 5000u, 60000u}) {
            m_now += step;
            Scan();
            const int expected = m_now - from < kLinkLostAfterMs ? 0 : k.said;
            EXPECT_EQ(r.Count(WM_LINK_LOST), expected) << "after " << m_now - from << " ms";
        }
        EXPECT_EQ(c->m_active, 1);
    }

    // Lost, found again, lost again: said each time it lasts.
    Reset();
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("h0g2"));
    const auto lostFor = [&](std::uint32_t ms) {
        Show(afterKnight, 0);
        d->cells[kG2] = -1;
        Scan();
        m_now += ms;
        Scan();
    };
    lostFor(kLinkLostAfterMs);
    EXPECT_EQ(r.Count(WM_LINK_LOST), 1);
    Show(afterKnight, 0);
    Scan();
    lostFor(kLinkLostAfterMs - 1);
    EXPECT_EQ(r.Count(WM_LINK_LOST), 1);
    Show(afterKnight, 0);
    Scan();
    lostFor(kLinkLostAfterMs);
    EXPECT_EQ(r.Count(WM_LINK_LOST), 2);
    // A link started again counts afresh.
    c->StopLink();
    ASSERT_TRUE(c->StartLink(-1));
    m_now += 1;
    Scan();
    EXPECT_EQ(r.Count(WM_LINK_LOST), 2);
}

// ---------------------------------------------------------------- opponent moves

TEST_F(ConnectorTest, OpponentMovesAreReportedOnce)
{
    ASSERT_TRUE(Start(-1, StartFen, 1)); // we play black, red moves first
    Show(FenAfter(StartFen, {"b2e2"}), 1);
    Scan();
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_MOVE), 1);
    EXPECT_EQ(r.Last(WM_LINK_MOVE)->wParam, Move("b2e2"));
    EXPECT_EQ(c->m_waitingForOpponent, 0);
    // While it is our turn, a change no move explains is ignored.
    Show(FenAfter(StartFen, {"b2e2", "h9g7", "h0g2"}), 1);
    Scan();
    EXPECT_EQ(r.Count(WM_LINK_MOVE), 1);
}

TEST_F(ConnectorTest, WatchModeReportsBothSides)
{
    c->m_watchOnly = 1;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    Show(FenAfter(StartFen, {"h2e2"}), 0);
    Scan();
    Show(FenAfter(StartFen, {"h2e2", "h9g7"}), 0);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_MOVE), 2);
    c->SendLinkMove(Move("h0g2"));
    EXPECT_TRUE(d->clicks.empty());
}

// ---------------------------------------------------------------- our moves

// The program's answer is clicked at the sample points of its squares, in the scheme's mode.
TEST_F(ConnectorTest, OurMoveIsClickedAtItsPoints)
{
    struct Case {
        int flip;
        int mode;
        const char* opening; // the opponent's first move, "" when we start
        const char* ours;
    };
    for (const Case k : {Case{0, LINK_SEND_DRAG, "", "h2e2"}, Case{1, LINK_SEND_HX, "b2e2", "h9g7"},
                         Case{0, LINK_SEND_QQ, "", "b0c2"}}) {
        SCOPED_TRACE(k.ours);
        SetScheme(k.mode);
        c->StopLink();
        d->clicks.clear();
        ASSERT_TRUE(Start(-1, StartFen, k.flip));
        if (*k.opening) {
            Show(FenAfter(StartFen, {k.opening}), k.flip);
            Scan();
            ASSERT_EQ(r.Last(WM_LINK_MOVE)->wParam, Move(k.opening));
        }
        c->SendLinkMove(Move(k.ours));
        ASSERT_EQ(d->clicks.size(), 1u);
        EXPECT_EQ(LastClickedMove(), k.ours);
        EXPECT_EQ(d->clicks.back().mode, k.mode);
        EXPECT_EQ(d->clicks.back().board, d->windows.board);
        LinkPoint p{};
        ASSERT_TRUE(SquareToBlockPoint(c->m_scheme, MoveSrc(Move(k.ours)), k.flip, p));
        EXPECT_EQ(d->clicks.back().from.x, p.x);
        EXPECT_EQ(d->clicks.back().from.y, p.y);
        EXPECT_EQ(c->m_waitingForOpponent, 1);
        EXPECT_EQ(c->m_lastSendTick, m_now);
    }
}

// An unconfirmed move is clicked again after more than 2000 ms, not before.
TEST_F(ConnectorTest, ResendAfterTwoSeconds)
{
    ASSERT_TRUE(Start(-1, StartFen, 1));
    Show(FenAfter(StartFen, {"b2e2"}), 1);
    Scan();
    c->SendLinkMove(Move("h9g7"));
    ASSERT_EQ(d->clicks.size(), 1u);
    m_now += 2000;
    Scan();
    EXPECT_EQ(d->clicks.size(), 1u);
    m_now += 1;
    Scan();
    ASSERT_EQ(d->clicks.size(), 2u);
    EXPECT_EQ(LastClickedMove(), "h9g7");
    EXPECT_NE(m_trace.find("SendMoveToClientDirect(m_LastMove) Again;"), std::string::npos);
    // Once the client shows it, nothing more is sent.
    Show(FenAfter(StartFen, {"b2e2", "h9g7"}), 1);
    Scan();
    EXPECT_EQ(c->m_LastMove, 0);
    m_now += 5000;
    Scan();
    EXPECT_EQ(d->clicks.size(), 2u);
}

TEST_F(ConnectorTest, ResendAcrossTickWrap)
{
    m_now = 0xFFFFFF00u;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("h2e2"));
    m_now += 2101; // wraps past zero
    Scan();
    EXPECT_EQ(d->clicks.size(), 2u);
}

// A delayed move is clicked only when its timer fires, never resent while it waits.
TEST_F(ConnectorTest, DelayedMoveWaitsForItsTimer)
{
    c->m_moveDelay = 500;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("h2e2")); // red from the start position
    EXPECT_TRUE(c->DelayTimerRunning());
    EXPECT_EQ(c->m_pendingMove, Move("h2e2"));
    EXPECT_EQ(BoardToFen(c->m_shadowBoard), FenAfter(StartFen, {"h2e2"}));
    m_now += 3000;
    Scan(); // the screen still shows the start position
    EXPECT_TRUE(d->clicks.empty());
    EXPECT_EQ(r.Count(WM_LINK_GAME_START), 1); // and that is no restart
    c->OnTimer(IDT_LINK_DELAYED_MOVE);
    ASSERT_EQ(d->clicks.size(), 1u);
    EXPECT_EQ(LastClickedMove(), "h2e2");
    EXPECT_EQ(c->m_pendingMove, 0);
    c->OnTimer(IDT_LINK_DELAYED_MOVE);
    EXPECT_EQ(d->clicks.size(), 1u);
}

// Playing red from the start: the start position stays on screen until the
// click lands. That is not the client starting a new game.
TEST_F(ConnectorTest, FirstMoveFromTheStartIsNoRestart)
{
    c->m_moveDelay = 100;
    r.onMessage = [this](const CMessage& m) {
        if (m.msg != WM_LINK_GAME_START) return;
        EXPECT_FALSE(c->ScanTimerRunning()); // no scan while the main window sets up
        c->SendLinkMove(Move("h2e2"));       // answered inside the message
    };
    ASSERT_TRUE(Start(-1, StartFen, 0));
    for (int i = 0; i < 5; ++i) Scan();
    EXPECT_EQ(r.Count(WM_LINK_GAME_START), 1);
    c->OnTimer(IDT_LINK_DELAYED_MOVE);
    ASSERT_EQ(d->clicks.size(), 1u);
    EXPECT_EQ(LastClickedMove(), "h2e2");
    Show(FenAfter(StartFen, {"h2e2"}), 0);
    Scan();
    EXPECT_EQ(r.Count(WM_LINK_GAME_START), 1);
    EXPECT_EQ(r.Count(WM_LINK_MOVE), 0); // our own move is no opponent move
    EXPECT_EQ(c->m_LastMove, 0);
}

// Moves of another game are never clicked.
TEST_F(ConnectorTest, OnlyMovesOfTheTrackedGameAreClicked)
{
    c->SendLinkMove(Move("h2e2")); // no link
    EXPECT_NE(m_trace.find("no game is tracked"), std::string::npos);
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("a0a5")); // the rook cannot pass its pawn
    EXPECT_TRUE(d->clicks.empty());
    EXPECT_NE(m_trace.find("is not a move of the client's game"), std::string::npos);

    // A delayed move still waiting when a new game shows up is dropped.
    c->StopLink();
    d->clicks.clear();
    c->m_moveDelay = 1000;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("h2e2"));
    Show(kMiddle, 1); // the client turned to another game
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_GAME_START), 3);
    EXPECT_FALSE(c->DelayTimerRunning());
    c->OnTimer(IDT_LINK_DELAYED_MOVE);
    EXPECT_TRUE(d->clicks.empty());
}

TEST_F(ConnectorTest, NoOrientationNoClick)
{
    c->m_active = 1; // active, but no game announced yet
    c->m_tracking = 1;
    c->SendLinkMove(Move("h2e2"));
    EXPECT_TRUE(d->clicks.empty());
    EXPECT_NE(m_trace.find("no game is tracked"), std::string::npos);
    c->m_active = 0;
}

// An answer given inside WM_LINK_MOVE leaves the connector waiting for the
// opponent, so the game goes on.
TEST_F(ConnectorTest, AnswerInsideTheMoveMessage)
{
    r.onMessage = [this](const CMessage& m) {
        if (m.msg == WM_LINK_MOVE) c->SendLinkMove(Move("h9g7"));
    };
    ASSERT_TRUE(Start(-1, StartFen, 1));
    Show(FenAfter(StartFen, {"b2e2"}), 1);
    Scan();
    ASSERT_EQ(d->clicks.size(), 1u);
    EXPECT_EQ(c->m_waitingForOpponent, 1);
    r.onMessage = nullptr;
    Show(FenAfter(StartFen, {"b2e2", "h9g7"}), 1);
    Scan();
    Show(FenAfter(StartFen, {"b2e2", "h9g7", "h0g2"}), 1);
    Scan();
    ASSERT_EQ(r.Count(WM_LINK_MOVE), 2);
    EXPECT_EQ(r.Last(WM_LINK_MOVE)->wParam, Move("h0g2"));
}

// The real pointer waits for a covered board to come up after raising the
// client, and clicks nothing when it does not; sent events click anyway.
TEST_F(ConnectorTest, CoveredBoard)
{
    struct Case {
        int mode;
        bool uncovers;
        bool clicked;
        int paused;
    };
    for (const Case k : {Case{LINK_SEND_DRAG, true, true, 0}, Case{LINK_SEND_HX, false, true, 0},
                         Case{LINK_SEND_DRAG, false, false, 300}}) {
        SCOPED_TRACE(k.mode);
        SetScheme(k.mode);
        c->StopLink();
        d->clicks.clear();
        d->raises = 0;
        d->pausedMs = 0;
        ASSERT_TRUE(Start(-1, StartFen, 0));
        d->covered = true;
        d->raiseUncovers = k.uncovers;
        c->SendLinkMove(Move("h2e2"));
        EXPECT_EQ(d->raises, 1);
        EXPECT_EQ(d->clicks.size(), k.clicked ? 1u : 0u);
        EXPECT_GE(d->pausedMs, k.paused);
        EXPECT_LE(d->pausedMs, 300);
        d->covered = false;
    }
    // The unclicked move is tried again by the resend rule.
    m_now += 2001;
    Scan();
    EXPECT_EQ(d->clicks.size(), 1u);
}

// What the program does while a send waits for the covered board (its
// events are handled meanwhile) keeps the link in order: a scan reads
// nothing, a stop ends the send, and a move asked for meanwhile goes after
// the one under way.
TEST_F(ConnectorTest, EventsDuringASendWait)
{
    enum Event { kScan, kStop, kRestart, kNextMove };
    for (const Event event : {kScan, kStop, kRestart, kNextMove}) {
        SCOPED_TRACE(event);
        Reset();
        ASSERT_TRUE(Start(-1, StartFen, 0));
        d->covered = true;
        d->raiseUncovers = false;
        int pauses = 0;
        int readsInside = 0;
        d->onPause = [&](int) {
            if (++pauses == 3) d->covered = false; // the board comes up a little later
            if (pauses != 1) return;
            const int before = d->reads;
            switch (event) {
            case kScan: Scan(); break;
            case kStop: c->StopLink(); break;
            case kRestart:
                c->StopLink();
                c->StartLink(-1);
                break;
            case kNextMove: c->SendLinkMove(Move("h9g7")); break;
            }
            readsInside = d->reads - before;
            EXPECT_TRUE(c->Sending());
        };
        c->SendLinkMove(Move("h2e2"));
        EXPECT_FALSE(c->Sending());
        EXPECT_EQ(readsInside, 0) << "the screen was read in the middle of a send";
        switch (event) {
        case kScan:
            EXPECT_EQ(LastClickedMove(), "h2e2");
            break;
        case kStop:
        case kRestart:
            EXPECT_TRUE(d->clicks.empty()) << "a send went on after the link stopped";
            break;
        case kNextMove:
            ASSERT_EQ(d->clicks.size(), 1u);
            EXPECT_EQ(LastClickedMove(), "h2e2");
            EXPECT_TRUE(c->DelayTimerRunning());
            QElapsedTimer t;
            t.start();
            while (d->clicks.size() < 2 && t.elapsed() < 1000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(2);
            }
            ASSERT_EQ(d->clicks.size(), 2u);
            EXPECT_EQ(LastClickedMove(), "h9g7");
            break;
        }
        d->onPause = nullptr;
    }
}

// ---------------------------------------------------------------- stopping

TEST_F(ConnectorTest, ExactlyOneStop)
{
    ASSERT_TRUE(Start(-1, StartFen, 0));
    d->boardExists = false;
    Scan();
    EXPECT_EQ(c->m_active, 0);
    EXPECT_FALSE(c->ScanTimerRunning());
    Scan();
    c->StopLink();
    c->StopLink();
    EXPECT_EQ(r.Count(WM_LINK_STOP), 1);
    const CMessage* stop = r.Last(WM_LINK_STOP);
    EXPECT_EQ(stop->wParam, 0u);
    EXPECT_EQ(stop->lParam, 0);
}

TEST_F(ConnectorTest, StopDropsAPendingMove)
{
    c->m_moveDelay = 500;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    c->SendLinkMove(Move("h2e2"));
    c->StopLink();
    EXPECT_FALSE(c->DelayTimerRunning());
    c->OnTimer(IDT_LINK_DELAYED_MOVE);
    EXPECT_TRUE(d->clicks.empty());
}

TEST_F(ConnectorTest, ScanPeriod)
{
    EXPECT_EQ(c->m_scanPeriod, 100);
    c->SetScanPeriod(200);
    EXPECT_FALSE(c->ScanTimerRunning());
    ASSERT_TRUE(Start(-1, StartFen, 0));
    EXPECT_EQ(c->ScanTimerInterval(), 200);
    c->SetScanPeriod(50);
    EXPECT_TRUE(c->ScanTimerRunning());
    EXPECT_EQ(c->ScanTimerInterval(), 50);
    c->SetScanPeriod(50);
    EXPECT_EQ(c->ScanTimerInterval(), 50);
}

// ---------------------------------------------------------------- auto-connect

TEST_F(ConnectorTest, AutoConnectClosesPopups)
{
    c->m_autoConnect = 1;
    ASSERT_TRUE(Start(-1, StartFen, 0));
    d->popup = 77;
    Scan();
    EXPECT_EQ(d->closedPopups, std::vector<LinkWindow>{77});
    d->popup = d->windows.board; // never the board or the client itself
    Scan();
    EXPECT_EQ(d->closedPopups.size(), 1u);
    c->m_autoConnect = 0;
    d->popup = 78;
    Scan();
    EXPECT_EQ(d->closedPopups.size(), 1u);
}

// The start and join buttons by their state and the title's status words.
TEST_F(ConnectorTest, StartOrJoinByTitle)
{
    constexpr LinkWindow kStart = 10, kJoin = 11;
    struct Case {
        const char* what;
        bool join, start, check;
        const char* title;
        std::vector<LinkWindow> clicked;
        bool scanned; // the board was read
    };
    const Case cases[] = {
        {"join, no check", true, false, false, "Room", {kJoin}, true},
        {"join, idle", true, false, true, "Room 空闲", {kJoin}, true},
        {"join, not idle", true, false, true, "Room 对局", {}, true},
        {"start, no check", false, true, false, "Room 等候", {kStart}, false},
        {"start, waiting", false, true, true, "Room 等候", {}, false},
        {"start, idle", false, true, true, "Room 空闲", {}, false},
        {"start, opponent here", false, true, true, "Room 对手", {kStart}, false},
        {"both: join first", true, true, true, "Room 空闲", {kJoin}, false},
        {"neither", false, false, true, "Room", {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetScheme(LINK_SEND_DRAG, 1, k.check);
        c->StopLink();
        c->m_autoConnect = 1;
        d->buttonClicks.clear();
        d->Present(kStart, kJoin);
        d->viewable[kJoin] = k.join;
        d->viewable[kStart] = k.start;
        d->titles[d->windows.top] = k.title;
        d->Show(StartFen, 0);
        const int reads = d->reads;
        ASSERT_TRUE(c->StartLink(-1));
        EXPECT_EQ(d->buttonClicks, k.clicked);
        EXPECT_EQ(d->reads > reads, k.scanned);
        if (std::find(k.clicked.begin(), k.clicked.end(), kStart) != k.clicked.end()) {
            EXPECT_EQ(c->m_tracking, 0);
        }
    }
    // Without autoJoin the buttons are not even looked up.
    SetScheme(LINK_SEND_DRAG, 0, 0);
    c->StopLink();
    d->buttonClicks.clear();
    d->viewable[kStart] = true;
    ASSERT_TRUE(c->StartLink(-1));
    EXPECT_EQ(c->m_hStartButton, 0u);
    EXPECT_TRUE(d->buttonClicks.empty());
}

} // namespace
