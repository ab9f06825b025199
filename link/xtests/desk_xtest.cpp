// The link in drag mode while a user goes on using the desktop, with no
// window manager and under a reparenting one (openbox): another program
// moving the pointer over another window all game long, the client's window
// moving between the two clicks of a move or all the time, a button or the
// pointer held by someone else, a client board cut off by its window or by
// the screen, and the program's window answering while a send waits.
#include "link_xtest_support.h"

#include "board.h"
#include "book_trace.h"
#include "connector.h"
#include "link_desktop.h"
#include "messages.h"
#include "profile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using lx::CalibratedScheme;
using lx::CLinkClientProcess;
using lx::CPlayer;

namespace {

// Another program's own connection to the display (a user's tool).
class COtherProgram {
public:
    COtherProgram()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(m_c)) m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~COtherProgram() { xcb_disconnect(m_c); } // lets go of its grabs and buttons
    bool Ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t* Conn() const { return m_c; }
    xcb_window_t Root() const { return m_root; }
    // Everything asked so far has been handled by the server.
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, m_root, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        Sync();
    }
    // The events of a type that reached this connection so far.
    int Count(std::uint8_t type)
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            m_seen.push_back(e->response_type & 0x7F);
            std::free(e);
        }
        return static_cast<int>(std::count(m_seen.begin(), m_seen.end(), type));
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    std::vector<std::uint8_t> m_seen;
};

// The link's desktop on the X display with every send written down: the
// points it aimed at, how far it went, and the client's lines from its
// start to its end, taken once the client has had every press of it.
class CWatchedDesktop final : public ILinkDesktop {
public:
    struct Send {
        LinkPoint aimed[2]{};
        int clicked = 0;         // clicks the link counted (2 when the send went through)
        bool boardMoved = false; // the send ended as the link found the board moved
        std::string end;         // the link's word on how it ended; "" when it went through
        std::size_t firstLine = 0, endLine = 0; // the client's lines [first, end) meanwhile
    };

    // lastTrace: where the link's debug lines land, the last one kept.
    CWatchedDesktop(CLinkClientProcess& client, std::string& lastTrace)
        : m_inner(MakeXcbLinkDesktop(0)), m_client(client), m_lastTrace(lastTrace)
    {
        m_clock.start();
    }

    bool FindClient(const LinkScheme& scheme, LinkClientWindows& out) override { return m_inner->FindClient(scheme, out); }
    bool WindowExists(LinkWindow window) override { return m_inner->WindowExists(window); }
    bool ReadCells(const LinkScheme& scheme, LinkWindow board, int cells[90]) override
    {
        ++scans;
        lastScanMs = Now();
        return m_inner->ReadCells(scheme, board, cells);
    }
    LinkWindow FindPopup(LinkWindow top) override { return m_inner->FindPopup(top); }
    void ClosePopup(LinkWindow popup) override { m_inner->ClosePopup(popup); }
    bool ButtonViewable(LinkWindow button) override { return m_inner->ButtonViewable(button); }
    std::string WindowTitle(LinkWindow window) override { return m_inner->WindowTitle(window); }
    void ClickButton(LinkWindow button) override { m_inner->ClickButton(button); }
    void Raise(LinkWindow top) override { m_inner->Raise(top); }
    bool PointOverBoard(LinkWindow board, LinkPoint point) override { return m_inner->PointOverBoard(board, point); }
    void Pause(int ms) override { m_inner->Pause(ms); }
    void SetOwnWindow(LinkWindow window) override { m_inner->SetOwnWindow(window); }

    bool ClickPoints(LinkWindow board, LinkPoint from, LinkPoint to, int mode,
                     const std::function<bool()>& goOn) override
    {
        Send send;
        send.aimed[0] = from;
        send.aimed[1] = to;
        send.firstLine = m_client.Lines().size();
        m_lastTrace.clear();
        const bool through = m_inner->ClickPoints(board, from, to, mode, goOn);
        if (through) {
            send.clicked = 2;
        } else {
            // The send's last word: "CConnector::RealSendMove: 1 of 2 clicks, <how it ended>".
            send.end = m_lastTrace.empty() ? "no word\n" : m_lastTrace;
            const std::size_t colon = send.end.find(": ");
            if (colon != std::string::npos) send.clicked = std::atoi(send.end.c_str() + colon + 2);
            send.boardMoved = send.end.find(LinkClickEndText(LinkClickEnd::BoardMoved)) != std::string::npos;
        }
        // Every press of the send has reached the client: the pointer is
        // free (a press held back has been let through) and the client has
        // handled what the server held for it.
        EXPECT_TRUE(lx::WaitPointerFree(lx::kPatienceMs));
        EXPECT_TRUE(m_client.Settled());
        send.endLine = m_client.Lines().size();
        sends.push_back(send);
        return through;
    }

    // Milliseconds on the clock of the scans (also the connector's tick).
    std::uint32_t Now() const { return static_cast<std::uint32_t>(m_clock.elapsed()); }

    std::vector<Send> sends;
    std::size_t scans = 0;
    std::uint32_t lastScanMs = 0;

private:
    std::unique_ptr<ILinkDesktop> m_inner;
    CLinkClientProcess& m_client;
    std::string& m_lastTrace;
    QElapsedTimer m_clock;
};

// A press the client got: on its board at a point of the board window, or
// on its window off the board.
struct Press {
    std::size_t line = 0;
    bool onBoard = false;
    LinkPoint at{};
};

std::vector<Press> PressesIn(const std::vector<std::string>& lines, std::size_t first, std::size_t end)
{
    std::vector<Press> out;
    for (std::size_t i = first; i < end && i < lines.size(); ++i) {
        Press p;
        p.line = i;
        if (lines[i].rfind("pressed ", 0) == 0) p.onBoard = true;
        else if (lines[i].rfind("offboard press ", 0) != 0) continue;
        std::sscanf(lines[i].c_str() + lines[i].rfind(' ') + 1, "%d,%d", &p.at.x, &p.at.y);
        out.push_back(p);
    }
    return out;
}

// The resend period the README names: a move not seen is clicked again every 2 s.
constexpr std::uint32_t kResendMs = 2000;

// The parameter names the window manager: "none" or "openbox".
class LinkAtTheDesk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath(m_dir.filePath("Velmora.ini").toStdString());
        m_saved = g_linkSchemes;
        m_errors = LinkUnexpectedXErrors();
        SetDebugTraceSink([this](const char* line) {
            m_lastTrace = line;
            if (m_trace.size() < 200) m_trace.emplace_back(line);
        });
        m_managed = std::string(GetParam()) == "openbox";
        if (m_managed) {
            ASSERT_TRUE(m_wm.Start()) << m_wm.Failure();
        }
    }
    void TearDown() override
    {
        g_linkSchemes = m_saved;
        SetProfilePath("");
        SetDebugTraceSink({});
        EXPECT_EQ(LinkUnexpectedXErrors(), m_errors) << "the link made an X error nobody asked about";
    }
    void UseScheme(const LinkScheme& s)
    {
        InitLinkSchemeTable();
        g_linkSchemes.count = 1;
        g_linkSchemes.schemes[0] = s;
    }
    // The player (red, at the bottom) against the client's seeded black
    // through the connector in drag mode, until the client has played
    // `plies` or the game is over. Every press of the link is watched:
    //  - with no window manager, each lands on the point it was aimed at,
    //    nothing else of the client is pressed, every move the client got
    //    is the player's and the game is played to its end;
    //  - under one that holds presses back, the board moved between the
    //    link letting the server go and the manager letting the press
    //    through sends the press wherever the board took the point: the
    //    link finds such a move only afterwards (README, "The board link").
    //    What holds every time is what the link does with what it sees: a
    //    click it counts landed on its point; a press that went elsewhere is
    //    the last of its send, which ended as the link found the board moved;
    //    a move the player did not choose comes only of such a press, and
    //    after it the link clicks nothing more and says it lost the game. A
    //    game that no such press cut short is played to its end.
    void PlayAGame(const QStringList& extraArgs, std::size_t plies, int ms)
    {
        CLinkClientProcess client;
        QStringList args{"--title", "Desk", "--play", "none", "--think", "20", "--seed", "11", "--pos", "100,50",
                         "--log-presses"};
        ASSERT_TRUE(client.Start(args + extraArgs));
        UseScheme(CalibratedScheme(client.info(), "Desk", LINK_SEND_DRAG));
        CPlayer player;
        CConnector c(&player, 0);
        auto owned = std::make_unique<CWatchedDesktop>(client, m_lastTrace);
        CWatchedDesktop& desk = *owned;
        c.SetDesktop(std::move(owned));
        c.SetTickSource([&desk] { return desk.Now(); });
        player.connector = &c;
        c.SetScanPeriod(50);
        // The link finds the client once its window holds still for a look
        // (a moving one may be elsewhere between the look's questions), as
        // Connect does when the user asks again; then the game starts.
        ASSERT_TRUE(lx::WaitFor([&] { return c.m_active || c.StartLink(-1); }, lx::kPatienceMs));
        ASSERT_TRUE(lx::WaitFor([&] { return player.Count(WM_LINK_GAME_START) > 0; }, lx::kPatienceMs));
        client.Command("play black");

        // The first ply where the client's record leaves the player's moves.
        auto divergence = [&]() -> std::optional<std::size_t> {
            const std::vector<std::string> record = client.Moves();
            for (std::size_t i = 0; i < std::min(record.size(), player.moves.size()); ++i)
                if (record[i] != player.moves[i]) return i;
            return std::nullopt;
        };
        // Once cut short: the client has answered the move it got, the link
        // has looked at its board when a resend would be due, and it has
        // said it lost the game.
        std::optional<std::size_t> answeredAtScan;
        const bool finished = lx::WaitFor(
            [&] {
                if (client.Moves().size() >= plies || client.Count("over") > 0) return true;
                const std::optional<std::size_t> k = divergence();
                if (!k) return false;
                if (!answeredAtScan && client.Moves().size() >= *k + 2) answeredAtScan = desk.scans;
                return answeredAtScan && desk.scans > *answeredAtScan + 1 &&
                       desk.lastScanMs > c.m_lastSendTick + kResendMs && player.Count(WM_LINK_LOST) > 0;
            },
            ms);
        c.StopLink();
        m_clientLines = client.Lines();
        std::string trace;
        for (const std::string& l : m_trace) trace += l;
        const std::optional<std::size_t> cut = divergence();
        m_cutShort = cut.has_value();

        // Each send's presses: those the link counted on their points, at
        // most one more, and that one astray only when the link found the
        // board moved around it.
        std::size_t pressesInSends = 0, astray = 0, found = 0;
        std::optional<std::size_t> lastPressLine;
        for (const CWatchedDesktop::Send& send : desk.sends) {
            SCOPED_TRACE(testing::Message() << "send aimed at " << send.aimed[0].x << "," << send.aimed[0].y << " and "
                                            << send.aimed[1].x << "," << send.aimed[1].y << ": "
                                            << (send.end.empty() ? "through\n" : send.end));
            const std::vector<Press> presses = PressesIn(m_clientLines, send.firstLine, send.endLine);
            pressesInSends += presses.size();
            found += send.boardMoved;
            EXPECT_LE(presses.size(), static_cast<std::size_t>(send.clicked) + 1)
                << "the link pressed on after a click it could not see through";
            for (std::size_t i = 0; i < presses.size() && i < 2; ++i) {
                const bool onPoint = presses[i].onBoard && presses[i].at.x == send.aimed[i].x &&
                                     presses[i].at.y == send.aimed[i].y;
                astray += !onPoint;
                if (static_cast<int>(i) < send.clicked)
                    EXPECT_TRUE(onPoint) << "a click the link counted landed at " << presses[i].at.x << ","
                                         << presses[i].at.y << (presses[i].onBoard ? " on the board" : " off the board");
                else
                    EXPECT_TRUE(onPoint || (m_managed && send.boardMoved))
                        << "a press landed at " << presses[i].at.x << "," << presses[i].at.y
                        << (presses[i].onBoard ? " on the board" : " off the board") << " and the link did not find out";
            }
        }
        EXPECT_EQ(PressesIn(m_clientLines, 0, m_clientLines.size()).size(), pressesInSends)
            << "the client was pressed outside the link's sends";
        if (!m_managed) {
            std::string strays;
            for (const std::string& l : m_clientLines)
                if (l.rfind("offboard press", 0) == 0 || l.rfind("stray press", 0) == 0) strays += l + "\n";
            EXPECT_EQ(client.Count("offboard press"), 0u) << "a press landed on the client off its board\n" << strays << trace;
            EXPECT_EQ(client.Count("stray press"), 0u) << "a press landed on the board away from its points\n" << strays;
        }

        if (cut) {
            // The client's move at the ply where its record leaves the player's.
            std::size_t moveLine = 0, seen = 0;
            for (std::size_t i = 0; i < m_clientLines.size(); ++i)
                if (m_clientLines[i].rfind("move ", 0) == 0 && seen++ == *cut) {
                    moveLine = i;
                    break;
                }
            const auto madeBy = std::find_if(desk.sends.begin(), desk.sends.end(), [&](const CWatchedDesktop::Send& s) {
                return s.firstLine <= moveLine && moveLine < s.endLine;
            });
            EXPECT_TRUE(m_managed && madeBy != desk.sends.end() && madeBy->boardMoved)
                << "a move the player did not choose reached the client: " << m_clientLines[moveLine] << "\n"
                << trace;
            for (const Press& p : PressesIn(m_clientLines, moveLine, m_clientLines.size()))
                ADD_FAILURE() << "the link pressed on after the client played a move the player did not choose: "
                              << m_clientLines[p.line];
            EXPECT_TRUE(finished) << "the link did not say it lost the game after the move it did not choose";
        } else {
            EXPECT_TRUE(finished) << "plies: " << client.Moves().size() << "\n" << trace;
            EXPECT_EQ(player.Count(WM_LINK_LOST), 0) << "the link said it lost a game it followed";
        }
        EXPECT_EQ(player.Count(WM_LINK_GAME_START), 1);
        if (m_managed)
            std::printf("sends: %zu, ended finding the board moved: %zu, presses astray: %zu, game cut short: %s\n",
                        desk.sends.size(), found, astray, cut ? "yes" : "no");
    }

    QTemporaryDir m_dir;
    LinkSchemeTable m_saved{};
    int m_errors = 0;
    bool m_managed = false;
    lx::CWindowManager m_wm;
    std::vector<std::string> m_clientLines;
    bool m_cutShort = false; // a press the board's move sent astray made a move the player did not choose
    std::vector<std::string> m_trace; // the link's debug lines (the first 200)
    std::string m_lastTrace;          // the last of them
};

// Another program moves the pointer over another window every 10 ms for a
// whole game: no press of the link lands there, nor on the client off its board.
TEST_P(LinkAtTheDesk, PointerMovedByAnotherProgramThroughAWholeGame)
{
    CLinkClientProcess logger;
    ASSERT_TRUE(logger.StartLogger(900, 500, 400, 300));
    lx::CPointerWanderer wanderer;
    ASSERT_TRUE(wanderer.Start(905, 505, 390, 290, 10));
    PlayAGame({}, 40, 120000);
    wanderer.Stop();
    ASSERT_TRUE(logger.Sync());
    EXPECT_EQ(logger.Count("logged"), 0u) << "a press of the link landed in the other window";
}

// The client's window moves one cell to the side each time a click selects
// a piece, between the two clicks of a move: the second click lands on the
// right square of the window where it now is.
TEST_P(LinkAtTheDesk, WindowMovesBetweenTheTwoClicks)
{
    PlayAGame({"--hop", "40"}, 20, 60000);
    // The window hopped through the game (unless a press it sent astray cut the game short).
    if (!m_cutShort) {
        EXPECT_GT(std::count_if(m_clientLines.begin(), m_clientLines.end(),
                                [](const std::string& l) { return l.rfind("hopped", 0) == 0; }),
                  5);
    }
}

// The client's window moves one cell right and back again every 10 ms
// through a whole game. Under openbox a press now and then meets the board
// moved after the link let the server go (how often: link_bench).
TEST_P(LinkAtTheDesk, WindowMovesAllGameLong)
{
    PlayAGame({"--jiggle", "10,40"}, 40, 120000);
}

// The pointer is left alone while the user holds a button or another
// program holds the pointer, and it is not put back once someone else moved it.
TEST_P(LinkAtTheDesk, PointerLeftAlone)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "Alone", "--play", "none", "--pos", "100,50"}));
    const LinkScheme s = CalibratedScheme(client.info(), "Alone", LINK_SEND_DRAG);
    LinkPoint points[2]{};
    ASSERT_TRUE(SquareToBlockPoint(s, MoveSrc(IccsToMove("h2e2")), 0, points[0]));
    ASSERT_TRUE(SquareToBlockPoint(s, MoveDst(IccsToMove("h2e2")), 0, points[1]));
    CLinkClientProcess logger;
    ASSERT_TRUE(logger.Start({"--logger", "200,200", "--pos", "600,500", "--title", "LinkLogger", "--log-motion"}));

    {
        SCOPED_TRACE("a button held down over another window");
        lx::ParkPointer(700, 600);
        COtherProgram user;
        ASSERT_TRUE(user.Ok());
        user.Fake(XCB_BUTTON_PRESS, 1);
        ASSERT_FALSE(logger.WaitLine("logged press").empty());
        const std::size_t motions = logger.Count("motion");
        const LinkClicksResult r = LinkRealClicks(client.info().board, points, 2);
        EXPECT_EQ(r.end, LinkClickEnd::PointerBusy) << LinkClickEndText(r.end);
        EXPECT_EQ(r.clicked, 0);
        ASSERT_TRUE(logger.Sync());
        EXPECT_EQ(logger.Count("motion"), motions) << "the pointer was moved while the button was down";
        user.Fake(XCB_BUTTON_RELEASE, 1);
    }
    {
        SCOPED_TRACE("another program holds the pointer");
        lx::ParkPointer(700, 600);
        COtherProgram menu;
        ASSERT_TRUE(menu.Ok());
        xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(
            menu.Conn(),
            xcb_grab_pointer(menu.Conn(), 0, menu.Root(), XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        ASSERT_TRUE(grabbed);
        const LinkClicksResult r = LinkRealClicks(client.info().board, points, 2);
        EXPECT_EQ(r.end, LinkClickEnd::PointerBusy) << LinkClickEndText(r.end);
        menu.Sync();
        EXPECT_EQ(menu.Count(XCB_MOTION_NOTIFY), 0) << "the pointer was moved under another program's grab";
    }
    {
        SCOPED_TRACE("the user moves the pointer while the click is held back");
        lx::ParkPointer(700, 600);
        // A grab of the board's button that freezes the pointer on the
        // press; the wait of the link lets it go, after the user has
        // moved the pointer elsewhere.
        COtherProgram user;
        ASSERT_TRUE(user.Ok());
        xcb_grab_button(user.Conn(), 0, client.info().board, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
        user.Sync();
        bool moved = false;
        const LinkClicksResult r = LinkRealClicks(client.info().board, points, 1, kLinkClickStepMs, [&](int ms) {
            if (!moved && user.Count(XCB_BUTTON_PRESS) > 0) {
                moved = true;
                xcb_test_fake_input(user.Conn(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user.Root(), 650, 540, 0);
                xcb_allow_events(user.Conn(), XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
                user.Sync();
            }
            lx::Pump(ms);
            return true;
        });
        EXPECT_TRUE(moved);
        EXPECT_EQ(r.end, LinkClickEnd::Done) << LinkClickEndText(r.end);
        EXPECT_EQ(r.clicked, 1);
        LinkPoint pointer{};
        ASSERT_TRUE(LinkPointerPosition(pointer));
        EXPECT_EQ(pointer.x, 650);
        EXPECT_EQ(pointer.y, 540) << "the pointer was put back after the user had moved it";
    }
    ASSERT_TRUE(client.Sync());
    EXPECT_EQ(client.Count("move "), 0u);
    EXPECT_EQ(client.Count("stray press") + client.Count("offboard press"), 0u);
}

// A client board cut off by its own window or by the screen is not read,
// and no game starts from it; once it shows whole again, the game starts.
TEST_P(LinkAtTheDesk, ClippedBoardIsNotRead)
{
    struct Case {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"cut off by its window", "size 300 500"},
        {"cut off by the screen", "place 1400 50"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", "Clipped", "--play", "none", "--pos", "100,50"}));
        const LinkScheme s = CalibratedScheme(client.info(), "Clipped", LINK_SEND_DRAG);
        UseScheme(s);
        int cells[90];
        ASSERT_TRUE(ReadScreenBoard(cells, s, client.info().board));
        LinkRect whole{};
        ASSERT_TRUE(LinkWindowGeometry(client.info().top, whole));
        LinkPoint origin{};
        ASSERT_TRUE(LinkTranslatePoint(client.info().top, LinkRootWindow(), {0, 0}, origin));
        client.Command(k.command);
        ASSERT_TRUE(lx::WaitFor(
            [&] {
                LinkRect now{};
                LinkPoint at{};
                return (LinkWindowGeometry(client.info().top, now) && now.width < whole.width) ||
                       (LinkTranslatePoint(client.info().top, LinkRootWindow(), {0, 0}, at) && at.x > 1300);
            },
            lx::kPatienceMs));
        ASSERT_TRUE(client.Sync());
        lx::Pump(100);
        EXPECT_FALSE(ReadScreenBoard(cells, s, client.info().board));
        CBoardState b;
        EXPECT_FALSE(ReadClientPosition(b, s, client.info().board, nullptr));
        CPlayer player;
        CConnector c(&player, 0);
        c.SetScanPeriod(50);
        c.StartLink(-1);
        lx::Pump(300);
        EXPECT_EQ(player.Count(WM_LINK_GAME_START), 0) << "a game started from a board cut off";
        // Whole again: the game starts.
        client.Command(QString("size %1 %2").arg(whole.width).arg(whole.height).toStdString());
        client.Command(QString("place %1 %2").arg(origin.x).arg(origin.y).toStdString());
        EXPECT_TRUE(lx::WaitFor(
            [&] {
                if (!c.m_active) c.StartLink(-1);
                return player.Count(WM_LINK_GAME_START) == 1;
            },
            lx::kPatienceMs));
        c.StopLink();
    }
}

// While a send waits (here on a press that another program holds back and
// never lets go), the program goes on handling its events.
TEST_P(LinkAtTheDesk, WindowAnswersWhileASendWaits)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "Answers", "--play", "none", "--pos", "100,50"}));
    UseScheme(CalibratedScheme(client.info(), "Answers", LINK_SEND_DRAG));
    lx::ParkPointer(700, 600);
    CPlayer player;
    CConnector c(&player, 0);
    ASSERT_TRUE(c.StartLink(-1));
    ASSERT_EQ(player.Count(WM_LINK_GAME_START), 1);
    COtherProgram other;
    ASSERT_TRUE(other.Ok());
    xcb_grab_button(other.Conn(), 0, client.info().board, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                    XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
    other.Sync();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    c.SendLinkMove(IccsToMove("h2e2"));
    const qint64 took = clock.elapsed();
    timer.stop();
    EXPECT_GE(took, kLinkClickStepMs / 2) << "the send did not wait";
    EXPECT_GE(ticks, 5) << "no event was handled while the send waited " << took << " ms";
    c.StopLink();
}

INSTANTIATE_TEST_SUITE_P(, LinkAtTheDesk, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
