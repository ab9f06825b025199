// The real connector against linkclient: pop-ups and buttons, whole games
// in both orientations and the three send modes with no window manager and
// under a reparenting one, and a client that dies.
#include "link_xtest_support.h"

#include "board.h"
#include "connector.h"
#include "messages.h"
#include "movegen.h"
#include "profile.h"

#include <QTemporaryDir>

using lx::CalibratedScheme;
using lx::CLinkClientProcess;
using lx::CPlayer;

namespace {

class LinkConnector : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath(m_dir.filePath("Velmora.ini").toStdString());
        m_saved = g_linkSchemes;
        m_errors = LinkUnexpectedXErrors();
    }
    void TearDown() override
    {
        g_linkSchemes = m_saved;
        SetProfilePath("");
        EXPECT_EQ(LinkUnexpectedXErrors(), m_errors);
    }
    // The client's scheme becomes the one in use.
    void UseScheme(const LinkScheme& s)
    {
        InitLinkSchemeTable();
        g_linkSchemes.count = 1;
        g_linkSchemes.schemes[0] = s;
    }

    QTemporaryDir m_dir;
    LinkSchemeTable m_saved{};
    int m_errors = 0;
};

// Auto-connect closes the client's pop-ups and presses its buttons by the title's words.
TEST_F(LinkConnector, PopupsAndButtons)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "Buttons", "--play", "none", "--buttons"}));
    LinkScheme s = CalibratedScheme(client.info(), "Buttons", LINK_SEND_QQ);
    s.autoJoin = 1;
    s.clientTitleCheck = 1;
    UseScheme(s);
    CPlayer player;
    CConnector c(&player, 0);
    c.m_autoConnect = 1;
    ASSERT_TRUE(c.StartLink(-1));
    EXPECT_EQ(c.m_hJoinButton, client.info().join);
    EXPECT_EQ(c.m_hStartButton, client.info().start);
    // Idle: "加入" is pressed; the client then waits ("等候") with "开始" enabled.
    ASSERT_FALSE(client.WaitLine("clicked join").empty());
    ASSERT_TRUE(client.Sync());
    // Waiting for an opponent: "开始" stays unpressed.
    c.OnTimer(IDT_LINK_SCAN);
    ASSERT_TRUE(lx::LinkRoundTrip());
    ASSERT_TRUE(client.Settled());
    EXPECT_EQ(client.Count("clicked start"), 0u);
    // The opponent is there: "开始" is pressed and a game begins.
    client.Command("word 对手");
    ASSERT_TRUE(client.Sync());
    ASSERT_FALSE(client.WaitLine("clicked start").empty());
    // A pop-up is asked to close; one that cannot be asked stays.
    client.Command("popup");
    ASSERT_FALSE(client.WaitLine("popup closed").empty());
    client.Command("popup nodelete");
    ASSERT_TRUE(client.Sync());
    // A scan that finds it, all its requests done and handled by the client.
    c.OnTimer(IDT_LINK_SCAN);
    ASSERT_TRUE(lx::LinkRoundTrip());
    ASSERT_TRUE(client.Settled());
    EXPECT_EQ(client.Count("popup closed"), 1u);
    EXPECT_TRUE(client.Running());
    c.StopLink();
}

struct GameCase {
    const char* wm; // "none" or "openbox"
    const char* bottom;
    int mode;
    int delay;
    bool ignoreSynthetic; // the client drops sent events: only real clicks reach it
};

class LinkWholeGame : public LinkConnector, public ::testing::WithParamInterface<GameCase> {};

// The connector and linkclient play 40 plies (or to the end); both records
// agree. A window lies under the pointer, parked away from the client: no
// click of the link reaches it, and the pointer stays where it was.
TEST_P(LinkWholeGame, RecordsAgree)
{
    const GameCase k = GetParam();
    lx::CWindowManager wm;
    if (std::string(k.wm) == "openbox") {
        ASSERT_TRUE(wm.Start()) << wm.Failure();
    }
    CLinkClientProcess client;
    QStringList args{"--title", "WholeGame", "--play", "none", "--think", "20", "--seed", "11"};
    if (k.ignoreSynthetic) args << "--ignore-synthetic";
    ASSERT_TRUE(client.Start(args));
    CLinkClientProcess logger;
    ASSERT_TRUE(logger.StartLogger(1100, 600, 300, 200));
    lx::ParkPointer(1250, 700);
    UseScheme(CalibratedScheme(client.info(), "WholeGame", k.mode));
    client.Command(std::string("bottom ") + k.bottom);
    ASSERT_TRUE(client.Sync());
    CPlayer player;
    CConnector c(&player, 0);
    player.connector = &c;
    c.m_moveDelay = k.delay;
    c.SetScanPeriod(50);
    ASSERT_TRUE(c.StartLink(-1));
    ASSERT_EQ(player.Count(WM_LINK_GAME_START), 1);
    EXPECT_EQ(player.messages[0].lParam, std::string(k.bottom) == "black" ? 1 : 0);
    // The client plays the top side from now on.
    client.Command(std::string("play ") + (std::string(k.bottom) == "black" ? "red" : "black"));
    const bool done = lx::WaitFor([&] { return client.Moves().size() >= 40 || client.Count("over") > 0; }, 60000);
    ASSERT_TRUE(done) << "plies: " << client.Moves().size();
    const std::size_t plies = client.Moves().size();
    // The connector reports the client's last move on its next scan.
    ASSERT_TRUE(lx::WaitFor([&] { return player.moves.size() >= plies; }, lx::kPatienceMs));
    const std::vector<std::string> record = client.Moves();
    EXPECT_EQ(std::vector<std::string>(player.moves.begin(), player.moves.begin() + static_cast<long>(plies)),
              std::vector<std::string>(record.begin(), record.begin() + static_cast<long>(plies)));
    EXPECT_EQ(player.Count(WM_LINK_GAME_START), 1);
    EXPECT_TRUE(player.answeredInside);
    // Every move of the player's side reached the client by clicks.
    std::size_t clicked = 0;
    for (const std::string& l : client.Lines())
        clicked += l.rfind("move ", 0) == 0 && l.size() > 6 && l.substr(l.size() - 5) == "click";
    EXPECT_GE(clicked, plies / 2);
    EXPECT_EQ(client.Count("ignored synthetic"), 0u);
    c.StopLink();
    ASSERT_TRUE(logger.Sync());
    EXPECT_EQ(logger.Count("logged"), 0u);
    LinkPoint pointer{};
    ASSERT_TRUE(LinkPointerPosition(pointer));
    EXPECT_EQ(pointer.x, 1250);
    EXPECT_EQ(pointer.y, 700);
}

INSTANTIATE_TEST_SUITE_P(
    , LinkWholeGame,
    ::testing::Values(GameCase{"none", "red", LINK_SEND_DRAG, 0, false}, GameCase{"none", "black", LINK_SEND_DRAG, 0, false},
                      GameCase{"none", "red", LINK_SEND_DRAG, 0, true}, GameCase{"none", "red", LINK_SEND_DRAG, 100, false},
                      GameCase{"none", "red", LINK_SEND_HX, 0, false}, GameCase{"none", "black", LINK_SEND_HX, 0, false},
                      GameCase{"none", "red", LINK_SEND_QQ, 0, false},
                      GameCase{"openbox", "red", LINK_SEND_DRAG, 0, false},
                      GameCase{"openbox", "black", LINK_SEND_DRAG, 0, false},
                      GameCase{"openbox", "red", LINK_SEND_DRAG, 0, true},
                      GameCase{"openbox", "red", LINK_SEND_DRAG, 100, false},
                      GameCase{"openbox", "red", LINK_SEND_HX, 0, false},
                      GameCase{"openbox", "black", LINK_SEND_QQ, 0, false}),
    [](const auto& info) {
        const GameCase& k = info.param;
        return std::string(k.wm) + "_" + k.bottom + "_mode" + std::to_string(k.mode) + "_delay" +
               std::to_string(k.delay) + (k.ignoreSynthetic ? "_realonly" : "");
    });

// A scheme whose sample block reaches past the pieces (4 pixels left of
// each point's centre at cell 30, as calibration took it before it looked
// where the pictures lie): a knight off the bottom row reads as an empty
// point, the link no longer follows the game, and within a few seconds it
// says so (WM_LINK_LOST) instead of waiting without a word.
TEST_F(LinkConnector, ABlockPastThePiecesLosesTheGameAndSaysSo)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "PastThePieces", "--play", "none", "--cell", "30", "--think", "20", "--seed",
                              "11"}));
    LinkScheme s = CalibratedScheme(client.info(), "PastThePieces", LINK_SEND_QQ);
    s.boardY = client.info().originY;
    LinkPoint points[90];
    std::uint32_t grid[90];
    SchemeBlockPoints(s, points);
    ASSERT_TRUE(LinkReadBlockSignatures(client.info().board, points, 90, grid));
    CBoardState start;
    ASSERT_TRUE(CalibrateFromStartGrid(grid, s.pieceSignature, start)); // the start position reads as itself
    UseScheme(s);
    lx::CLinkedPlayer linked;
    CPlayer& player = linked.player;
    CConnector& c = linked.link;
    ASSERT_TRUE(c.StartLink(-1));
    client.Command("play black");
    ASSERT_TRUE(lx::WaitFor([&] { return player.Count(WM_LINK_LOST) > 0; }, lx::kPatienceMs))
        << "plies followed: " << player.moves.size();
    EXPECT_EQ(player.Count(WM_LINK_LOST), 1);
    // The client's last move never reached the player, and what did agrees.
    const std::vector<std::string> record = client.Moves();
    ASSERT_LT(player.moves.size(), record.size());
    EXPECT_EQ(player.moves, std::vector<std::string>(record.begin(), record.begin() + static_cast<long>(player.moves.size())));
    EXPECT_TRUE(c.m_active);
    c.StopLink();
}

// The client dies in the middle of a game: one WM_LINK_STOP, no crash, no stray X error.
TEST_F(LinkConnector, ClientKilledMidGame)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "Killed", "--play", "none", "--think", "10"}));
    UseScheme(CalibratedScheme(client.info(), "Killed", LINK_SEND_HX));
    CPlayer player;
    CConnector c(&player, 0);
    player.connector = &c;
    c.SetScanPeriod(50);
    ASSERT_TRUE(c.StartLink(-1));
    client.Command("play black");
    ASSERT_TRUE(lx::WaitFor([&] { return client.Moves().size() >= 8; }, lx::kPatienceMs));
    client.Kill();
    ASSERT_TRUE(lx::WaitFor([&] { return player.Count(WM_LINK_STOP) > 0; }, lx::kPatienceMs));
    // Stopped: no scan runs any more, and what was posted is delivered.
    EXPECT_FALSE(c.ScanTimerRunning());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.Count(WM_LINK_STOP), 1);
    EXPECT_EQ(c.m_active, 0);
    // Scanning a vanished board directly is just a failed read.
    CBoardState b;
    EXPECT_FALSE(ReadClientPosition(b, c.m_scheme, c.m_hClientBoard, nullptr));
    c.OnTimer(IDT_LINK_SCAN);
    EXPECT_EQ(player.Count(WM_LINK_STOP), 1);
}

} // namespace
