// The Link menu of the real main window, with the connector on the scripted
// desktop and the test engine: the choices and their settings, the scheme
// list, watch mode, the connector's messages reaching the game, the link's
// end, auto-connect at start, and what happens without an X display.
#include "fake_link_desktop.h"
#include "frame_link.h"
#include "frame_test_support.h"
#include "game_plugs.h"
#include "link_scheme.h"
#include "messages.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "x_display.h"

#include "code_page.h"

#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using apptest::WaitFor;

// The window on the test engine with the given schemes in the table; the
// connector reaches the scripted desktop, which counts as a display.
class LinkMenuTest : public apptest::FrameTest {
protected:
    void SetUp() override
    {
        apptest::FrameTest::SetUp();
        m_savedSchemes = g_linkSchemes;
        InitLinkSchemeTable();
        SetLinkDisplayCheck([] { return true; });
    }
    void TearDown() override
    {
        apptest::FrameTest::TearDown();
        SetLinkDisplayCheck({});
        g_linkSchemes = m_savedSchemes;
    }

    void SetSchemes(const std::vector<LinkScheme>& schemes)
    {
        InitLinkSchemeTable();
        g_linkSchemes.count = static_cast<std::int32_t>(schemes.size());
        for (std::size_t i = 0; i < schemes.size(); ++i) g_linkSchemes.schemes[i] = schemes[i];
    }

    // Starts the window with one scheme (unless others were set) and puts
    // the scripted desktop in with a client on it.
    void StartLinked()
    {
        if (g_linkSchemes.count == 0) SetSchemes({FakeLinkScheme("fake", LINK_SEND_DRAG)});
        Start();
        auto fake = std::make_unique<CFakeLinkDesktop>();
        m_desk = fake.get();
        m_frame->m_connector->SetDesktop(std::move(fake));
        m_desk->Present();
    }
    CConnector& Link() { return *m_frame->m_connector; }

    // The items of a command range that the update rules check.
    std::vector<int> Checked(int first, int last)
    {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            if (m_frame->QueryCommandUI(id).check) ids.push_back(id);
        return ids;
    }

    int Count(const std::string& text) const
    {
        const std::string all = m_frame->m_engineOutput.Text();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    LinkSchemeTable m_savedSchemes{};
    CFakeLinkDesktop* m_desk = nullptr;
};

constexpr char kAfterCannon[] = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b";

// ---------------------------------------------------------------- scan rate and move delay

TEST_F(LinkMenuTest, AScanRateChangeWhileActiveRestartsTheTimerAndTheSameRateDoesNothing)
{
    StartLinked();
    m_desk->readFails = true; // active, nothing announced
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_TRUE(Link().m_active);
    EXPECT_EQ(Link().ScanTimerInterval(), 500) << "the stored default";

    ASSERT_TRUE(m_frame->OnCommand(ID_SCAN_RATE_FIRST + 3));
    EXPECT_EQ(Link().m_scanPeriod, 50);
    EXPECT_EQ(Link().ScanTimerInterval(), 50);
    EXPECT_EQ(GetProfileInt("SETTINGS", "SCAN_TICK", -1), 3);
    EXPECT_EQ(Checked(ID_SCAN_RATE_FIRST, ID_SCAN_RATE_LAST), std::vector<int>{ID_SCAN_RATE_FIRST + 3});

    ASSERT_TRUE(m_frame->OnCommand(ID_SCAN_RATE_FIRST));
    EXPECT_EQ(Link().ScanTimerInterval(), 500);
    EXPECT_GT(Link().ScanTimerRemaining(), 300) << "restarted at the new period";
    // Once the timer has run down below 300 ms, the same rate again.
    QElapsedTimer waited;
    waited.start();
    while (Link().ScanTimerRemaining() >= 300 && waited.elapsed() < 5000) QThread::msleep(5);
    ASSERT_TRUE(m_frame->OnCommand(ID_SCAN_RATE_FIRST));
    EXPECT_TRUE(Link().ScanTimerRunning());
    EXPECT_LT(Link().ScanTimerRemaining(), 300) << "the same rate leaves the running timer alone";
    EXPECT_EQ(GetProfileInt("SETTINGS", "SCAN_TICK", -1), 0);
}

struct StoredChoices {
    int scanTick, delayTick;
    int period, delayMs;
    std::vector<int> checkedScan, checkedDelay;
};

class LinkStoredChoicesTest : public LinkMenuTest, public ::testing::WithParamInterface<StoredChoices> {};

TEST_P(LinkStoredChoicesTest, StartUpAppliesTheStoredChoices)
{
    const StoredChoices& c = GetParam();
    WriteProfileInt("SETTINGS", "SCAN_TICK", c.scanTick);
    WriteProfileInt("SETTINGS", "DELAY_TICK", c.delayTick);
    StartLinked();
    EXPECT_EQ(Link().m_scanPeriod, c.period);
    EXPECT_EQ(Link().m_moveDelay, c.delayMs);
    EXPECT_EQ(Checked(ID_SCAN_RATE_FIRST, ID_SCAN_RATE_LAST), c.checkedScan);
    EXPECT_EQ(Checked(ID_MOVE_DELAY_FIRST, ID_MOVE_DELAY_LAST), c.checkedDelay);
    // An out-of-range value stays stored as it was.
    EXPECT_EQ(GetProfileInt("SETTINGS", "SCAN_TICK", -1), c.scanTick);
    EXPECT_EQ(GetProfileInt("SETTINGS", "DELAY_TICK", -1), c.delayTick);
    // The link starts at the chosen period.
    m_desk->readFails = true;
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_BLACK_FIRST));
    EXPECT_EQ(Link().ScanTimerInterval(), c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LinkStoredChoicesTest,
    ::testing::Values(StoredChoices{0, 0, 500, 0, {ID_SCAN_RATE_FIRST}, {ID_MOVE_DELAY_FIRST}},
                      StoredChoices{3, 4, 50, 2000, {ID_SCAN_RATE_FIRST + 3}, {ID_MOVE_DELAY_FIRST + 4}},
                      StoredChoices{1, 2, 200, 500, {ID_SCAN_RATE_FIRST + 1}, {ID_MOVE_DELAY_FIRST + 2}},
                      StoredChoices{7, 9, 100, 0, {}, {}}, StoredChoices{-1, -1, 100, 0, {}, {}},
                      StoredChoices{2147483647, -2147483647, 100, 0, {}, {}}));

TEST_F(LinkMenuTest, AMoveDelayChoiceReachesTheConnectorAndIsStored)
{
    StartLinked();
    for (int i : {4, 1, 0, 3}) {
        ASSERT_TRUE(m_frame->OnCommand(ID_MOVE_DELAY_FIRST + i));
        EXPECT_EQ(Link().m_moveDelay, LinkMoveDelayMs(i));
        EXPECT_EQ(GetProfileInt("SETTINGS", "DELAY_TICK", -1), i);
        EXPECT_EQ(Checked(ID_MOVE_DELAY_FIRST, ID_MOVE_DELAY_LAST), std::vector<int>{ID_MOVE_DELAY_FIRST + i});
    }
}

// ---------------------------------------------------------------- schemes

TEST_F(LinkMenuTest, ChoosingASchemeWritesItsNameAndTheLastOfEqualNamesIsUsed)
{
    LinkScheme first = FakeLinkScheme("alpha"), second = FakeLinkScheme("beta");
    LinkScheme third = FakeLinkScheme("gamma"), fourth = FakeLinkScheme("gamma");
    third.cellSize = 41;
    fourth.cellSize = 44;
    LinkScheme chinese = FakeLinkScheme("x");
    const std::string gbkName = ConvertCodePage("方案一", CP_UTF8, CP_GBK);
    SetFieldText(chinese.name, sizeof chinese.name, gbkName);
    SetSchemes({first, second, third, fourth, chinese});
    StartLinked();
    EXPECT_EQ(LinkSchemeName(Link().m_scheme), "alpha") << "no CONNECT_MODE: the first entry";

    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_SCHEME_FIRST + 2));
    EXPECT_EQ(GetProfileString("SETTINGS", "CONNECT_MODE", "?"), "gamma");
    EXPECT_EQ(Link().m_scheme.cellSize, 44) << "of two equal names the later one";
    EXPECT_EQ(Checked(ID_LINK_SCHEME_FIRST, ID_LINK_SCHEME_LAST),
              (std::vector<int>{ID_LINK_SCHEME_FIRST + 2, ID_LINK_SCHEME_FIRST + 3}));

    // The name's own bytes go to the settings.
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_SCHEME_FIRST + 4));
    EXPECT_EQ(GetProfileString("SETTINGS", "CONNECT_MODE", "?"), gbkName);
    EXPECT_EQ(LinkSchemeName(Link().m_scheme), gbkName);
    EXPECT_EQ(Checked(ID_LINK_SCHEME_FIRST, ID_LINK_SCHEME_LAST), std::vector<int>{ID_LINK_SCHEME_FIRST + 4});

    // An id past the table does nothing.
    EXPECT_FALSE(m_frame->OnCommand(ID_LINK_SCHEME_FIRST + 5));
    EXPECT_EQ(GetProfileString("SETTINGS", "CONNECT_MODE", "?"), gbkName);
}

TEST_F(LinkMenuTest, TheSchemeListIsFilledWhenItOpens)
{
    StartLinked(); // one scheme, "fake"
    QMenu* menu = m_frame->MenuAt("128/4/8");
    ASSERT_NE(menu, nullptr);
    struct Item {
        QString text;
        bool enabled, checked;
        int id;
    };
    auto items = [&] {
        Q_EMIT menu->aboutToShow();
        std::vector<Item> out;
        for (QAction* a : menu->actions())
            out.push_back({a->text(), a->isEnabled(), a->isChecked(), a->data().isValid() ? a->data().toInt() : 0});
        return out;
    };

    g_linkSchemes.count = 0;
    std::vector<Item> shown = items();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "-");
    EXPECT_FALSE(shown[0].enabled);

    // 101 entries: names in UTF-8, the 101st listed but disabled, the one
    // in use checked.
    std::vector<LinkScheme> many;
    for (int i = 0; i < 101; ++i) many.push_back(FakeLinkScheme(("s" + std::to_string(i)).c_str()));
    SetFieldText(many[7].name, sizeof many[7].name, ConvertCodePage("象棋&橋", CP_UTF8, CP_GBK));
    SetSchemes(many);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_SCHEME_FIRST + 7));
    shown = items();
    ASSERT_EQ(shown.size(), 101u);
    EXPECT_EQ(shown[0].text, "s0");
    EXPECT_EQ(shown[7].text, QString::fromUtf8("象棋&&橋"));
    EXPECT_EQ(shown[99].text, "s99");
    EXPECT_EQ(shown[100].text, "s100");
    for (int i = 0; i < 101; ++i) {
        EXPECT_EQ(shown[i].enabled, i < 100) << i;
        EXPECT_EQ(shown[i].checked, i == 7) << i;
        if (i < 100) {
            EXPECT_EQ(shown[i].id, ID_LINK_SCHEME_FIRST + i);
        }
    }
    // Choosing from the list.
    menu->actions()[3]->trigger();
    EXPECT_EQ(GetProfileString("SETTINGS", "CONNECT_MODE", "?"), "s3");
    EXPECT_EQ(LinkSchemeName(Link().m_scheme), "s3");

    // Fewer schemes again: the list shrinks.
    SetSchemes({FakeLinkScheme("only")});
    shown = items();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "only");
    EXPECT_TRUE(shown[0].enabled);
}

// ---------------------------------------------------------------- watch mode

struct WatchOff {
    int flip;
    bool black;
};

class LinkWatchOffTest : public LinkMenuTest, public ::testing::WithParamInterface<WatchOff> {};

TEST_P(LinkWatchOffTest, TurningWatchModeOffGivesTheComputerTheBottomSide)
{
    StartLinked();
    m_desk->readFails = true;
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_TRUE(Link().m_active);
    Link().m_watchOnly = 1;
    Link().m_flip = GetParam().flip;
    Link().m_waitingForOpponent = 0;
    EXPECT_EQ(m_frame->QueryCommandUI(ID_LINK_WATCH).check, 1);

    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_WATCH));
    EXPECT_EQ(Link().m_watchOnly, 0);
    EXPECT_EQ(Link().m_waitingForOpponent, 1);
    EXPECT_EQ(m_frame->m_computerBlack, GetParam().black ? 1 : 0);
    EXPECT_EQ(m_frame->m_computerRed, GetParam().black ? 0 : 1);
    EXPECT_EQ(m_frame->QueryCommandUI(ID_LINK_WATCH).check, 0);
}

INSTANTIATE_TEST_SUITE_P(Flips, LinkWatchOffTest,
                         ::testing::Values(WatchOff{1, true}, WatchOff{-1, true}, WatchOff{0, false}));

TEST_F(LinkMenuTest, WatchModeOnWhileLinkedTurnsAnalysisOnAndWithoutALinkOnlyToggles)
{
    StartLinked();
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_WATCH));
    EXPECT_EQ(Link().m_watchOnly, 1);
    EXPECT_EQ(m_frame->m_analysis, 0) << "not linked";
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_WATCH));
    EXPECT_EQ(Link().m_watchOnly, 0);
    EXPECT_EQ(m_frame->m_computerRed + m_frame->m_computerBlack, 0);

    m_desk->readFails = true;
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    const std::size_t before = Lines().size();
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_WATCH));
    EXPECT_EQ(m_frame->m_analysis, 1);
    EXPECT_TRUE(WaitFor([&] {
        for (std::size_t i = before; i < Lines().size(); ++i)
            if (Lines()[i] == "go infinite") return true;
        return false;
    }));
}

// ---------------------------------------------------------------- the connector's messages

TEST_F(LinkMenuTest, ANewGameInWatchModeIsAnalysed)
{
    StartLinked();
    Link().m_watchOnly = 1;
    m_desk->Show(kAfterCannon, 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_TRUE(Link().m_active);
    EXPECT_EQ(BoardToFen(m_frame->m_game), BoardToFen(Link().m_shadowBoard));
    EXPECT_EQ(m_frame->m_game.side, 1);
    EXPECT_EQ(m_frame->m_analysis, 1);
    EXPECT_EQ(m_frame->m_computerRed + m_frame->m_computerBlack, 0);
    EXPECT_FALSE(m_frame->m_pBoardView->m_flipped);
    EXPECT_TRUE(WaitFor([&] { return CountLine("go infinite") == 1; }));
}

// A game with black at the bottom: the board turns, the game is replaced
// (the changed one kept in log/), and the computer plays black. The
// opponent's move reaches the engine, and its answer is clicked into the
// client at the right points.
TEST_F(LinkMenuTest, AGameWithBlackAtTheBottomIsPlayedByTheComputerAsBlack)
{
    std::filesystem::create_directories(m_dir + "log");
    StartLinked();
    m_frame->OnUserMove(IccsToMove("b2e2")); // a changed game, replaced by the link's
    ASSERT_EQ(m_frame->m_gameChanged, 1);
    m_desk->Show(StartFen, 1);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_TRUE(Link().m_active);
    EXPECT_TRUE(m_frame->m_pBoardView->m_flipped);
    EXPECT_EQ(m_frame->m_computerBlack, 1);
    EXPECT_EQ(m_frame->m_computerRed, 0);
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_EQ(BoardToFen(m_frame->m_game), BoardToFen(Link().m_shadowBoard));
    std::size_t archived = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir + "log")) archived += e.is_regular_file();
    EXPECT_EQ(archived, 1u) << "the replaced game is kept";

    // The opponent (red) plays h2e2 on the client (once the new game's
    // engine has its first lines).
    ASSERT_TRUE(WaitFor([&] { return CountLine("isready") == 2; }));
    const std::size_t before = Lines().size();
    m_desk->Show(kAfterCannon, 1);
    Link().OnTimer(IDT_LINK_SCAN);
    ASSERT_EQ(m_frame->m_game.moveCount, 1);
    EXPECT_EQ(MoveToIccs(MakeMoveCode(m_frame->m_game.history[0].src, m_frame->m_game.history[0].dst)), "h2e2");
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    std::vector<std::string> sent = Lines();
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "position fen rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1 moves h2e2");
    EXPECT_EQ(sent[1].rfind("go", 0), 0u) << sent[1];

    // The engine's answer, clicked where the flipped client shows it.
    const BoardMoveRecord& answer = m_frame->m_game.history[1];
    ASSERT_EQ(m_desk->clicks.size(), 1u);
    EXPECT_EQ(CFakeLinkDesktop::PointToSquare(Link().m_scheme, m_desk->clicks[0].from, 1), answer.src);
    EXPECT_EQ(CFakeLinkDesktop::PointToSquare(Link().m_scheme, m_desk->clicks[0].to, 1), answer.dst);
    EXPECT_EQ(m_desk->clicks[0].mode, LINK_SEND_DRAG);
    EXPECT_EQ(Link().m_shadowBoard.keyNoSide, m_frame->m_game.keyNoSide);
}

// ---------------------------------------------------------------- a board the link has lost

struct LostCase {
    const char* name;
    const char* languageFile; // null: the built-in texts
    const char* says;         // the start of what the user is told
};

class LinkLostTest : public LinkMenuTest, public ::testing::WithParamInterface<LostCase> {};

// The computer plays red; then the client's board reads, for seconds, as no
// position of the game (a knight whose picture no longer matches). The user
// is told once, on the status line and in red in the engine pane, what to
// do: keep the board uncovered, or calibrate again.
TEST_P(LinkLostTest, ABoardThatReadsAsNoPositionOfTheGameIsSaidWithWhatToDo)
{
    const LostCase& k = GetParam();
    CLanguageTable table;
    if (k.languageFile) {
        ASSERT_TRUE(table.Load((std::string(KOV_BIN_DIR "/") + k.languageFile).c_str()));
        SetLanguageTable(&table);
    }
    struct Restore {
        ~Restore() { SetLanguageTable(nullptr); }
    } builtIn;
    StartLinked();
    std::uint32_t now = 1000;
    Link().SetTickSource([&] { return now; });
    m_desk->Show(StartFen, 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_EQ(m_frame->m_computerRed, 1);
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 1; })) << "the computer did not play";
    ASSERT_EQ(m_desk->clicks.size(), 1u);

    const QString says = QString::fromUtf8(k.says);
    auto told = [&] {
        int n = 0;
        const COutputModel& pane = m_frame->m_engineOutput;
        for (int i = 0; i < pane.Count(); ++i)
            n += pane.Line(i).colour == kMessageColour && QString::fromStdString(pane.Line(i).text).startsWith(says);
        return n;
    };
    m_desk->Show(BoardToFen(m_frame->m_game).c_str(), 0);
    m_desk->cells[1] = -1; // black's left knight, unread
    Link().OnTimer(IDT_LINK_SCAN);
    now += kLinkLostAfterMs - 1;
    Link().OnTimer(IDT_LINK_SCAN);
    EXPECT_EQ(told(), 0);
    now += 1;
    Link().OnTimer(IDT_LINK_SCAN);
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(m_frame->StatusText().startsWith(says)) << m_frame->StatusText().toStdString();
    now += 10000;
    Link().OnTimer(IDT_LINK_SCAN);
    EXPECT_EQ(told(), 1);
    // The link runs on: the board read again, the game goes on.
    EXPECT_TRUE(Link().m_active);
    EXPECT_EQ(m_frame->m_computerRed, 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkLostTest,
                         ::testing::Values(LostCase{"builtin", nullptr, "連線讀不出對方棋盤上的本局局面"},
                                           LostCase{"english", "eng.lang", "The link cannot read this game"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the link's end

struct StopCase {
    const char* name;
    bool watch;      // analysis instead of a computer side
    bool stopping;   // the engine is stopping when the link ends
};

class LinkStopTest : public LinkMenuTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LinkStopTest, TheEndOfTheLinkTurnsTheComputerAndAnalysisOff)
{
    const StopCase& c = GetParam();
    StartLinked();
    Link().m_watchOnly = c.watch ? 1 : 0;
    m_desk->Show(StartFen, 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_BLACK_FIRST));
    ASSERT_TRUE(Link().m_active);
    EXPECT_EQ(m_frame->m_analysis, c.watch ? 1 : 0);
    EXPECT_EQ(m_frame->m_computerRed, c.watch ? 0 : 1);
    EXPECT_TRUE(m_frame->QueryCommandUI(ID_LINK_DISCONNECT).enabled);

    // A message with another wParam changes nothing.
    SendMessage(m_frame, WM_LINK_STOP, 1, 0);
    EXPECT_EQ(m_frame->m_analysis + m_frame->m_computerRed, 1);

    if (c.stopping) m_frame->m_engine.m_bStopping = 1;
    m_desk->boardExists = false; // the client's window goes
    Link().OnTimer(IDT_LINK_SCAN);
    m_frame->m_engine.m_bStopping = 0;
    EXPECT_FALSE(Link().m_active);
    EXPECT_FALSE(LinkActive());
    EXPECT_EQ(m_frame->m_analysis, 0);
    EXPECT_EQ(m_frame->m_computerRed, 0);
    EXPECT_EQ(m_frame->m_computerBlack, 0);
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_LINK_DISCONNECT).enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkStopTest,
                         ::testing::Values(StopCase{"ComputerRed", false, false}, StopCase{"Analysis", true, false},
                                           StopCase{"ComputerRedWhileStopping", false, true},
                                           StopCase{"AnalysisWhileStopping", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkMenuTest, DisconnectStopsTheLinkOnce)
{
    StartLinked();
    m_desk->Show(StartFen, 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_RED_FIRST));
    ASSERT_EQ(m_frame->m_computerRed, 1);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_DISCONNECT));
    EXPECT_FALSE(Link().m_active);
    EXPECT_EQ(m_frame->m_computerRed, 0);
    EXPECT_FALSE(m_frame->OnCommand(ID_LINK_DISCONNECT)) << "disabled once stopped";
    // Without a client the start fails quietly.
    m_desk->present = false;
    EXPECT_TRUE(m_frame->OnCommand(ID_LINK_BLACK_FIRST));
    EXPECT_FALSE(Link().m_active);
    EXPECT_EQ(Count("沒有 X 顯示，不能連線。"), 0) << "a failed start is silent";
}

// ---------------------------------------------------------------- auto-connect

TEST_F(LinkMenuTest, AutoConnectIsRestoredAtStartAndTriesEveryTwoSeconds)
{
    WriteProfileInt("SETTINGS", "AUTO_CONNECT", 1);
    StartLinked();
    ASSERT_NE(m_frame->m_autoConnectTimer, nullptr);
    EXPECT_EQ(Link().m_autoConnect, 1);
    EXPECT_TRUE(m_frame->m_autoConnectTimer->isActive());
    EXPECT_EQ(m_frame->m_autoConnectTimer->interval(), 2000);
    EXPECT_EQ(GetProfileInt("SETTINGS", "AUTO_CONNECT", -1), 1);
    EXPECT_EQ(m_frame->QueryCommandUI(ID_LINK_AUTO_CONNECT).check, 1);

    // A tick starts the link with the side left to the screen.
    m_desk->Show(kAfterCannon, 0);
    m_frame->OnAutoConnectTimer();
    ASSERT_TRUE(Link().m_active);
    EXPECT_EQ(Link().m_sideToMoveHint, 1);
    const int finds = m_desk->finds;
    m_frame->OnAutoConnectTimer();
    EXPECT_EQ(m_desk->finds, finds) << "an active link is left alone";

    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_AUTO_CONNECT));
    EXPECT_EQ(Link().m_autoConnect, 0);
    EXPECT_FALSE(m_frame->m_autoConnectTimer->isActive());
    EXPECT_EQ(GetProfileInt("SETTINGS", "AUTO_CONNECT", -1), 0);
}

TEST_F(LinkMenuTest, AutoConnectStoredOffStaysOff)
{
    StartLinked();
    EXPECT_EQ(Link().m_autoConnect, 0);
    EXPECT_FALSE(m_frame->m_autoConnectTimer->isActive());
    EXPECT_EQ(GetProfileInt("SETTINGS", "AUTO_CONNECT", -1), 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_AUTO_CONNECT));
    EXPECT_TRUE(m_frame->m_autoConnectTimer->isActive());
    EXPECT_EQ(GetProfileInt("SETTINGS", "AUTO_CONNECT", -1), 1);
}

// ---------------------------------------------------------------- no X display

// DISPLAY unset while it lives; the link's connection follows.
class NoDisplay {
public:
    NoDisplay()
    {
        if (const char* d = std::getenv("DISPLAY")) m_saved = d;
        unsetenv("DISPLAY");
        ResetLinkDisplay();
    }
    ~NoDisplay()
    {
        if (m_saved) setenv("DISPLAY", m_saved->c_str(), 1);
        ResetLinkDisplay();
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(LinkMenuTest, WithoutADisplayEachCommandSaysSoOnceAndTheLinkStaysInactive)
{
    NoDisplay noDisplay;
    SetLinkDisplayCheck({});
    ASSERT_FALSE(LinkCanStart());
    StartLinked();
    m_desk->Show(StartFen, 0); // a client the scripted desktop would find
    const std::string message = "沒有 X 顯示，不能連線。";

    int expected = 0;
    for (int id : {ID_LINK_RED_FIRST, ID_LINK_BLACK_FIRST, ID_LINK_SCHEMES, ID_LINK_AUTO_CONNECT}) {
        ASSERT_TRUE(m_frame->OnCommand(id)) << id;
        EXPECT_EQ(Count(message), ++expected) << id;
        EXPECT_FALSE(Link().m_active) << id;
    }
    EXPECT_TRUE(m_frame->StatusText().contains(QString::fromStdString(message)));
    // Auto-connect is on (and stored), but its timer neither connects nor speaks.
    EXPECT_EQ(Link().m_autoConnect, 1);
    EXPECT_EQ(GetProfileInt("SETTINGS", "AUTO_CONNECT", -1), 1);
    m_frame->OnAutoConnectTimer();
    m_frame->OnAutoConnectTimer();
    EXPECT_EQ(Count(message), expected);
    EXPECT_FALSE(Link().m_active);
    EXPECT_EQ(m_desk->finds, 0);
    // Switching it off says nothing.
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_AUTO_CONNECT));
    EXPECT_EQ(Count(message), expected);
}

} // namespace
