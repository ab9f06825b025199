// Clicking moves into linkclient in the three send modes, with no window
// manager and under a reparenting one (openbox), and real clicks that stop
// when a step cannot be confirmed.
#include "link_xtest_support.h"

#include "board.h"
#include "link_desktop.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using lx::CalibratedScheme;
using lx::CLinkClientProcess;

namespace {

// The parameter names the window manager: "none" or "openbox".
class LinkClicks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        if (std::string(GetParam()) == "openbox") {
            ASSERT_TRUE(m_wm.Start()) << m_wm.Failure();
        }
        m_desktop = MakeXcbLinkDesktop(0);
    }
    // Clicks a move (red at the bottom) and answers whether the client
    // played it, waiting up to ms for the move (shorter where none is to come).
    bool ClickMove(CLinkClientProcess& client, const LinkScheme& s, const char* iccs, int mode, int ms = lx::kPatienceMs)
    {
        const MoveCode m = IccsToMove(iccs);
        LinkPoint from{}, to{};
        EXPECT_TRUE(SquareToBlockPoint(s, MoveSrc(m), 0, from));
        EXPECT_TRUE(SquareToBlockPoint(s, MoveDst(m), 0, to));
        const std::size_t before = client.Count("move ");
        m_desktop->ClickPoints(client.info().board, from, to, mode);
        lx::WaitFor([&] { return client.Count("move ") > before; }, ms);
        client.Sync();
        return client.Count("move ") > before && client.Moves().back() == iccs;
    }

    // Starts client titled title at 100,50, playing nothing, with a scheme
    // for real clicks calibrated on it and the points of the move h2e2.
    static void StartForH2E2(CLinkClientProcess& client, const char* title, LinkScheme& s, LinkPoint (&points)[2])
    {
        ASSERT_TRUE(client.Start({"--title", title, "--play", "none", "--pos", "100,50"}));
        s = CalibratedScheme(client.info(), title, LINK_SEND_DRAG);
        const MoveCode m = IccsToMove("h2e2");
        ASSERT_TRUE(SquareToBlockPoint(s, MoveSrc(m), 0, points[0]));
        ASSERT_TRUE(SquareToBlockPoint(s, MoveDst(m), 0, points[1]));
    }

    lx::CWindowManager m_wm;
    std::unique_ptr<ILinkDesktop> m_desktop;
};

TEST_P(LinkClicks, EachModeMovesAPiece)
{
    struct Case {
        int mode;
        bool ignoreSynthetic;
        bool moved;
    };
    const Case cases[] = {
        {LINK_SEND_DRAG, false, true}, {LINK_SEND_HX, false, true}, {LINK_SEND_QQ, false, true},
        {LINK_SEND_DRAG, true, true},  {LINK_SEND_HX, true, false}, {LINK_SEND_QQ, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << (k.ignoreSynthetic ? " ignoring synthetic" : ""));
        CLinkClientProcess client;
        QStringList args{"--title", "Clicks", "--play", "none", "--pos", "100,50"};
        if (k.ignoreSynthetic) args << "--ignore-synthetic";
        ASSERT_TRUE(client.Start(args));
        const LinkScheme s = CalibratedScheme(client.info(), "Clicks", k.mode);
        // A window under the parked pointer: the link must never click it.
        CLinkClientProcess logger;
        ASSERT_TRUE(logger.StartLogger(600, 500, 200, 200));
        lx::ParkPointer(700, 600);
        EXPECT_EQ(ClickMove(client, s, "h2e2", k.mode, k.moved ? lx::kPatienceMs : 1500), k.moved);
        ASSERT_TRUE(logger.Sync());
        EXPECT_EQ(logger.Count("logged"), 0u);
        if (k.ignoreSynthetic && !k.moved) {
            EXPECT_GT(client.Count("ignored synthetic"), 0u);
        }
        LinkPoint pointer{};
        ASSERT_TRUE(LinkPointerPosition(pointer));
        EXPECT_EQ(pointer.x, 700);
        EXPECT_EQ(pointer.y, 600);
        // The client's board shows the move to the link as well.
        if (k.moved) {
            CBoardState b;
            int flip = -1;
            ASSERT_TRUE(ReadClientPosition(b, s, client.info().board, &flip));
            EXPECT_EQ(lx::FenBoard(BoardToFen(b)), lx::FenBoard(client.LastFen()));
        }
    }
}

// A point outside the board window is never clicked, in any mode.
TEST_P(LinkClicks, PointsOffTheBoardClickNothing)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "OffBoard", "--play", "none"}));
    const LinkScheme s = CalibratedScheme(client.info(), "OffBoard", LINK_SEND_DRAG);
    LinkPoint from{}, to{};
    ASSERT_TRUE(SquareToBlockPoint(s, MoveSrc(IccsToMove("h2e2")), 0, from));
    ASSERT_TRUE(SquareToBlockPoint(s, MoveDst(IccsToMove("h2e2")), 0, to));
    const LinkPoint off[] = {{-5, to.y}, {to.x, 100000}, {10 * s.cellSize + 1, to.y}};
    lx::ParkPointer(650, 650);
    for (int mode : {LINK_SEND_HX, LINK_SEND_QQ, LINK_SEND_DRAG})
        for (const LinkPoint p : off) {
            EXPECT_FALSE(m_desktop->ClickPoints(client.info().board, from, p, mode));
            EXPECT_FALSE(m_desktop->ClickPoints(client.info().board, p, to, mode));
        }
    ASSERT_TRUE(lx::LinkRoundTrip());
    ASSERT_TRUE(client.Settled());
    EXPECT_EQ(client.Count("move "), 0u);
    // Nothing was even selected: a proper click now plays the move at once.
    EXPECT_TRUE(ClickMove(client, s, "h2e2", LINK_SEND_HX));
    LinkPoint pointer{};
    ASSERT_TRUE(LinkPointerPosition(pointer));
    EXPECT_EQ(pointer.x, 650);
    EXPECT_EQ(pointer.y, 650);
}

// A covered board: the point is not over it until the client is raised.
TEST_P(LinkClicks, RaisingUncoversTheBoard)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "Raise", "--play", "none"}));
    const LinkScheme s = CalibratedScheme(client.info(), "Raise", LINK_SEND_DRAG);
    // Another client on top of this one.
    CLinkClientProcess other;
    ASSERT_TRUE(other.Start({"--title", "OnTop", "--play", "none"}));
    LinkPoint p{};
    ASSERT_TRUE(SquareToBlockPoint(s, 0x3B, 0, p));
    EXPECT_FALSE(m_desktop->PointOverBoard(client.info().board, p));
    m_desktop->Raise(client.info().top);
    EXPECT_TRUE(lx::WaitFor([&] { return m_desktop->PointOverBoard(client.info().board, p); }, lx::kPatienceMs));
    EXPECT_FALSE(m_desktop->PointOverBoard(client.info().board, {-1, 0}));
}

// A real click is made only when each step is confirmed: the pointer at
// the point over the board with nobody holding it, then the press and
// release seen through. A step that is not confirmed stops the run at once,
// within its bound; the rest is not clicked, nothing else is clicked, and
// the pointer goes back, unless another program holds it to the end.
TEST_P(LinkClicks, RealClicksStopWhenAStepIsNotConfirmed)
{
    enum Obstacle { kCoveredTo, kForeignGrab, kFrozenOnPress };
    struct Case {
        Obstacle obstacle;
        LinkClickEnd end;
        int clicked;
        bool putBack; // false: the other program held the pointer to the end, so it stays on the board
    };
    const Case cases[] = {
        {kCoveredTo, LinkClickEnd::NotOverWindow, 1, true},
        {kForeignGrab, LinkClickEnd::PointerBusy, 0, true},
        {kFrozenOnPress, LinkClickEnd::NotProcessed, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "obstacle " << k.obstacle);
        CLinkClientProcess client;
        LinkScheme s{};
        LinkPoint points[2]{};
        ASSERT_NO_FATAL_FAILURE(StartForH2E2(client, "Unconfirmed", s, points));
        CLinkClientProcess parked, cover;
        ASSERT_TRUE(parked.StartLogger(600, 500, 200, 200));
        lx::ParkPointer(700, 600);
        // Another program's connection, holding the pointer in its own way.
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        if (k.obstacle == kCoveredTo) {
            // A window lying over the destination point only.
            LinkPoint to{};
            ASSERT_TRUE(LinkTranslatePoint(client.info().board, LinkRootWindow(), points[1], to));
            ASSERT_TRUE(cover.StartLogger(to.x - 8, to.y - 8, 24, 24, true));
        } else if (k.obstacle == kForeignGrab) {
            std::free(xcb_grab_pointer_reply(other,
                                             xcb_grab_pointer(other, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                              XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                             nullptr));
        } else {
            // A passive grab that freezes the pointer on the press and is
            // never let go, as a window manager that stopped answering.
            xcb_grab_button(other, 0, client.info().board, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                            XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
        }
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

        // The bound is the behaviour: stretched by the load of the machine.
        lx::CLoadGauge load;
        load.Sample();
        QElapsedTimer clock;
        clock.start();
        const LinkClicksResult r = LinkRealClicks(client.info().board, points, 2);
        const qint64 took = clock.elapsed();
        load.Sample();
        EXPECT_LT(took, load.Bound(2000)) << "the waits are bounded";
        EXPECT_EQ(r.end, k.end) << LinkClickEndText(r.end);
        EXPECT_EQ(r.clicked, k.clicked);
        xcb_disconnect(other); // lets go of the grabs
        // The server has let them go, and the client handled what came of it.
        ASSERT_TRUE(lx::WaitPointerFree(lx::kPatienceMs));
        ASSERT_TRUE(client.Settled());
        EXPECT_EQ(client.Count("move "), 0u);
        for (CLinkClientProcess* logger : {&parked, &cover})
            if (logger->Running()) {
                ASSERT_TRUE(logger->Sync());
                EXPECT_EQ(logger->Count("logged"), 0u);
            }
        LinkPoint pointer{}, from{};
        ASSERT_TRUE(LinkTranslatePoint(client.info().board, LinkRootWindow(), points[0], from));
        const LinkPoint expected = k.putBack ? LinkPoint{700, 600} : from;
        EXPECT_TRUE(lx::WaitFor(
            [&] { return LinkPointerPosition(pointer) && pointer.x == expected.x && pointer.y == expected.y; }, lx::kPatienceMs));
        // With the obstacle gone the same move goes through.
        cover.Kill();
        EXPECT_TRUE(ClickMove(client, s, "h2e2", LINK_SEND_DRAG));
    }
}

// The waits of a run of real clicks handle the program's events, and those
// may drop the link's connection (the link reset, or set to another
// display). Here the caller stops the run once a press is held by another
// program's grab that is never let go, and the connection goes while the
// run waits for the pointer to be let go before it puts it back: the run
// ends there, touching neither the closed connection nor a new one, and
// the link works again afterwards.
TEST_P(LinkClicks, ARunWhoseConnectionGoesInAWaitEndsCleanly)
{
    struct Case {
        const char* name;
        const char* display; // where the link connects next (nullptr: DISPLAY again)
    } cases[] = {
        {"the display cannot be reached", "/nonexistent/kovelmora-test-display:0"},
        {"a new connection to the same display", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CLinkClientProcess client;
        LinkScheme s{};
        LinkPoint points[2]{};
        ASSERT_NO_FATAL_FAILURE(StartForH2E2(client, "Dropped", s, points));
        lx::ParkPointer(700, 600);
        // Another program freezes the pointer on the press and never lets it go.
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(other));
        xcb_grab_button(other, 0, client.info().board, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

        // The wait: the run goes on until the press reaches the grab, is
        // then asked to stop, and in its next wait the connection goes.
        bool pressed = false, dropped = false;
        int waitsAfterDrop = 0;
        const LinkClickWait wait = [&](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (dropped) {
                ++waitsAfterDrop;
                return true;
            }
            if (!pressed) {
                while (xcb_generic_event_t* e = xcb_poll_for_event(other)) {
                    pressed = pressed || (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
                    std::free(e);
                }
                return !pressed;
            }
            ResetLinkDisplay(k.display);
            dropped = true;
            return true;
        };
        const LinkClicksResult r = LinkRealClicks(client.info().board, points, 2, 5000, wait);
        EXPECT_TRUE(pressed) << "the press never reached the other program's grab";
        EXPECT_TRUE(dropped) << "the run did not wait to put the pointer back";
        EXPECT_EQ(waitsAfterDrop, 0) << "the run went on waiting on a connection that had gone";
        EXPECT_EQ(r.end, LinkClickEnd::Stopped) << LinkClickEndText(r.end);
        EXPECT_EQ(r.clicked, 0);
        xcb_disconnect(other); // lets go of the grab
        ResetLinkDisplay(nullptr);
        ASSERT_TRUE(LinkDisplayAvailable());
        ASSERT_TRUE(lx::WaitPointerFree(5000));
        ASSERT_TRUE(client.Settled());
        EXPECT_EQ(client.Count("move "), 0u);
        EXPECT_TRUE(ClickMove(client, s, "h2e2", LINK_SEND_DRAG)) << "the link does not click after the run";
    }
}

INSTANTIATE_TEST_SUITE_P(, LinkClicks, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
