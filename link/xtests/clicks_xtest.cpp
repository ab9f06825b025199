// Clicking moves into linkclient in the three send modes.
#include "link_xtest_support.h"

#include "board.h"
#include "link_desktop.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using lx::CalibratedScheme;
using lx::CLinkClientProcess;

namespace {

// Puts the real pointer somewhere (on the test's own connection).
void MovePointer(int x, int y)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

class LinkClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        m_desktop = MakeXcbLinkDesktop(0);
    }
    // Clicks a move (red at the bottom) and answers whether the client played it.
    bool ClickMove(CLinkClientProcess& client, const LinkScheme& s, const char* iccs, int mode)
    {
        const MoveCode m = IccsToMove(iccs);
        LinkPoint from{}, to{};
        EXPECT_TRUE(SquareToBlockPoint(s, MoveSrc(m), 0, from));
        EXPECT_TRUE(SquareToBlockPoint(s, MoveDst(m), 0, to));
        const std::size_t before = client.Count("move ");
        m_desktop->ClickPoints(client.info().board, from, to, mode);
        lx::WaitFor([&] { return client.Count("move ") > before; }, 1500);
        client.Sync();
        return client.Count("move ") > before && client.Moves().back() == iccs;
    }

    std::unique_ptr<ILinkDesktop> m_desktop;
};

TEST_F(LinkClicks, EachModeMovesAPiece)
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
        MovePointer(700, 600);
        EXPECT_EQ(ClickMove(client, s, "h2e2", k.mode), k.moved);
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
TEST_F(LinkClicks, PointsOffTheBoardClickNothing)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "OffBoard", "--play", "none"}));
    const LinkScheme s = CalibratedScheme(client.info(), "OffBoard", LINK_SEND_DRAG);
    LinkPoint from{}, to{};
    ASSERT_TRUE(SquareToBlockPoint(s, MoveSrc(IccsToMove("h2e2")), 0, from));
    ASSERT_TRUE(SquareToBlockPoint(s, MoveDst(IccsToMove("h2e2")), 0, to));
    const LinkPoint off[] = {{-5, to.y}, {to.x, 100000}, {10 * s.cellSize + 1, to.y}};
    MovePointer(650, 650);
    for (int mode : {LINK_SEND_HX, LINK_SEND_QQ, LINK_SEND_DRAG})
        for (const LinkPoint p : off) {
            EXPECT_FALSE(m_desktop->ClickPoints(client.info().board, from, p, mode));
            EXPECT_FALSE(m_desktop->ClickPoints(client.info().board, p, to, mode));
        }
    ASSERT_TRUE(client.Sync());
    lx::Pump(100);
    EXPECT_EQ(client.Count("move "), 0u);
    // Nothing was even selected: a proper click now plays the move at once.
    EXPECT_TRUE(ClickMove(client, s, "h2e2", LINK_SEND_HX));
    LinkPoint pointer{};
    ASSERT_TRUE(LinkPointerPosition(pointer));
    EXPECT_EQ(pointer.x, 650);
    EXPECT_EQ(pointer.y, 650);
}

// A covered board: the point is not over it until the client is raised.
TEST_F(LinkClicks, RaisingUncoversTheBoard)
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
    EXPECT_TRUE(lx::WaitFor([&] { return m_desktop->PointOverBoard(client.info().board, p); }, 300));
    EXPECT_FALSE(m_desktop->PointOverBoard(client.info().board, {-1, 0}));
}

} // namespace
