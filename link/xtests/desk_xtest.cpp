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
#include "messages.h"
#include "profile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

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
            if (m_trace.size() < 200) m_trace.emplace_back(line);
        });
        if (std::string(GetParam()) == "openbox") {
            ASSERT_TRUE(m_wm.Start()) << "openbox did not start";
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
    // `plies` or the game is over. Every move the client got is the
    // player's move at that ply; nothing of the client but its board points
    // was pressed.
    void PlayAGame(const QStringList& extraArgs, std::size_t plies, int ms)
    {
        CLinkClientProcess client;
        QStringList args{"--title", "Desk", "--play", "none", "--think", "20", "--seed", "11", "--pos", "100,50"};
        ASSERT_TRUE(client.Start(args + extraArgs));
        UseScheme(CalibratedScheme(client.info(), "Desk", LINK_SEND_DRAG));
        CPlayer player;
        CConnector c(&player, 0);
        player.connector = &c;
        c.SetScanPeriod(50);
        ASSERT_TRUE(c.StartLink(-1));
        ASSERT_EQ(player.Count(WM_LINK_GAME_START), 1);
        client.Command("play black");
        const bool done = lx::WaitFor([&] { return client.Moves().size() >= plies || client.Count("over") > 0; }, ms);
        c.StopLink();
        const std::vector<std::string> record = client.Moves();
        const std::size_t n = std::min(record.size(), player.moves.size());
        EXPECT_EQ(std::vector<std::string>(record.begin(), record.begin() + static_cast<long>(n)),
                  std::vector<std::string>(player.moves.begin(), player.moves.begin() + static_cast<long>(n)))
            << "a move the player did not choose reached the client";
        std::string trace;
        for (const std::string& l : m_trace) trace += l;
        EXPECT_TRUE(done) << "plies: " << record.size() << "\n" << trace;
        // The presses that went astray, with where they landed, for the failure message.
        std::string astray;
        for (const std::string& l : client.Lines())
            if (l.rfind("offboard press", 0) == 0 || l.rfind("stray press", 0) == 0) astray += l + "\n";
        EXPECT_EQ(client.Count("offboard press"), 0u) << "a press landed on the client off its board\n" << astray << trace;
        EXPECT_EQ(client.Count("stray press"), 0u) << "a press landed on the board away from its points\n" << astray;
        EXPECT_EQ(player.Count(WM_LINK_GAME_START), 1);
        m_clientLines = client.Lines();
    }

    QTemporaryDir m_dir;
    LinkSchemeTable m_saved{};
    int m_errors = 0;
    lx::CWindowManager m_wm;
    std::vector<std::string> m_clientLines;
    std::vector<std::string> m_trace; // the link's debug lines (the first 200)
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
    EXPECT_GT(std::count_if(m_clientLines.begin(), m_clientLines.end(),
                            [](const std::string& l) { return l.rfind("hopped", 0) == 0; }),
              5);
}

// The client's window moves one cell right and back again every 10 ms
// through a whole game.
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
