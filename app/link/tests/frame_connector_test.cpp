// The real main window's link: connect.bin read at start-up, the connector
// made in OnCreate with the scheme named in the settings, and the game
// controller's link plugs driving it (on the scripted desktop).
#include "app_test_support.h"
#include "fake_link_desktop.h"
#include "game_plugs.h"
#include "kovelmora_app.h"
#include "link_scheme.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FrameConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        m_dir = std::string(KOV_TEST_DIR) + "/app_tmp_link_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        SetProgramFolder(m_dir);
        SetProfilePath("");
        CKovelmoraApp::SetQuiet(true);
        m_saved = g_linkSchemes;
    }
    void TearDown() override
    {
        Close();
        g_linkSchemes = m_saved;
        SetProgramFolder("");
        SetProfilePath("");
    }
    // connect.bin with the given schemes in the program folder.
    void WriteSchemes(const std::vector<LinkScheme>& schemes)
    {
        LinkSchemeTable t{};
        t.count = static_cast<std::int32_t>(schemes.size());
        for (std::size_t i = 0; i < schemes.size(); ++i) t.schemes[i] = schemes[i];
        std::ofstream(m_dir + "connect.bin", std::ios::binary).write(reinterpret_cast<const char*>(&t), sizeof t);
    }
    CMainFrame* Start()
    {
        m_app = std::make_unique<CKovelmoraApp>();
        if (!m_app->InitInstance()) return nullptr;
        QApplication::processEvents();
        return m_app->MainWnd();
    }
    // The frame started with a scheme of real clicks and its connector on a
    // scripted desktop (returned; nullptr when the frame did not start).
    CFakeLinkDesktop* StartOnAFakeDesktop()
    {
        WriteSchemes({FakeLinkScheme("fake", LINK_SEND_DRAG)});
        CMainFrame* f = Start();
        if (!f) return nullptr;
        auto fake = std::make_unique<CFakeLinkDesktop>();
        CFakeLinkDesktop* d = fake.get();
        f->m_connector->SetDesktop(std::move(fake));
        return d;
    }
    void Close()
    {
        if (!m_app) return;
        if (CMainFrame* f = m_app->MainWnd()) {
            f->close();
            delete f;
        }
        m_app.reset();
    }

    std::string m_dir;
    LinkSchemeTable m_saved{};
    std::unique_ptr<CKovelmoraApp> m_app;
};

TEST_F(FrameConnectorTest, StartUpReadsTheSchemesAndMakesTheConnector)
{
    LinkScheme a = FakeLinkScheme("first", LINK_SEND_DRAG);
    LinkScheme b = FakeLinkScheme("second", LINK_SEND_HX);
    b.cellSize = 44;
    WriteSchemes({a, b});
    std::ofstream(m_dir + "Velmora.ini") << "[SETTINGS]\nCONNECT_MODE=second\n";
    CMainFrame* f = Start();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_linkSchemes.count, 2);
    ASSERT_NE(f->m_connector, nullptr);
    EXPECT_EQ(LinkSchemeName(f->m_connector->m_scheme), "second");
    EXPECT_EQ(f->m_connector->m_scheme.cellSize, 44);
    EXPECT_EQ(f->m_connector->m_active, 0);
    EXPECT_FALSE(LinkActive());
}

// The game controller's plugs follow the frame's connector: active, watch
// mode, and the computer's move clicked into the client.
TEST_F(FrameConnectorTest, PlugsDriveTheConnector)
{
    CFakeLinkDesktop* d = StartOnAFakeDesktop();
    ASSERT_NE(d, nullptr);
    CMainFrame* f = m_app->MainWnd();
    GamePlugs& plugs = GameControllerPlugs();
    ASSERT_TRUE(plugs.linkActive && plugs.linkWatchOnly && plugs.sendLinkMove);

    plugs.sendLinkMove(IccsToMove("h2e2")); // not linked: nothing
    EXPECT_TRUE(d->clicks.empty());

    d->Present();
    d->Show(StartFen, 0);
    ASSERT_TRUE(f->m_connector->StartLink(-1));
    EXPECT_TRUE(LinkActive());
    EXPECT_FALSE(plugs.linkWatchOnly());
    plugs.sendLinkMove(IccsToMove("h2e2"));
    ASSERT_EQ(d->clicks.size(), 1u);
    EXPECT_EQ(CFakeLinkDesktop::PointToSquare(f->m_connector->m_scheme, d->clicks[0].to, 0),
              MoveDst(IccsToMove("h2e2")));
    f->m_connector->m_watchOnly = 1;
    EXPECT_TRUE(plugs.linkWatchOnly());

    // The client's window goes: the link stops and the frame hears of it.
    d->boardExists = false;
    f->m_connector->OnTimer(IDT_LINK_SCAN);
    EXPECT_FALSE(LinkActive());

    // With the frame gone, the plugs answer "no link" and send nothing.
    Close();
    EXPECT_FALSE(LinkActive());
    EXPECT_FALSE(plugs.linkWatchOnly());
    plugs.sendLinkMove(IccsToMove("h0g2"));
}

// The main window closed in a wait of a send (the waits handle the
// program's events; after the close they return at once): the send ends at
// that wait, and the client gets no further press.
TEST_F(FrameConnectorTest, AFrameClosedInASendWaitPressesNothingMore)
{
    CFakeLinkDesktop* d = StartOnAFakeDesktop();
    ASSERT_NE(d, nullptr);
    CMainFrame* f = m_app->MainWnd();
    d->Present();
    d->Show(StartFen, 0);
    ASSERT_TRUE(f->m_connector->StartLink(-1));
    d->clickWaits = true;
    int pauses = 0;
    d->onPause = [&](int) {
        if (++pauses == 2) f->close(); // in the wait after the first press
    };
    GameControllerPlugs().sendLinkMove(IccsToMove("h2e2"));
    EXPECT_TRUE(f->Closing());
    EXPECT_EQ(d->presses, 1) << "the send went on pressing after the close";
    EXPECT_TRUE(d->clicks.empty());
    EXPECT_FALSE(f->m_connector->Sending());
    // A send asked for after the close clicks nothing.
    const int pausesAfter = pauses;
    f->m_connector->SendLinkMove(IccsToMove("h9g7"));
    EXPECT_EQ(d->presses, 1);
    EXPECT_EQ(pauses, pausesAfter);
    d->onPause = nullptr;
}

} // namespace
