// The real main window for the pane tests: a fresh program folder, the
// settings the test gives, and either no engine or the scriptable test engine
// (its received lines are logged for the checks).
#pragma once

#include "app_test_support.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace panetest {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnsureApp();
        m_dir = std::string(KOV_TEST_DIR) + "/pane_tmp_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        SetProgramFolder(m_dir);
        SetProfilePath(m_dir + "Velmora.ini");
        WriteProfileString("ENGINE", "ENGINE", "");
        WriteProfileInt("SETTINGS", "ReloadLastGame", 0);
        WriteProfileInt("SETTINGS", "ComputerPonder", 0);
        WriteProfileInt("SETTINGS", "Usebook", 0);
        WriteProfileInt("SETTINGS", "PlaySound", 0);
        WriteProfileInt("TIME", "TimeoutSec", 100000);
        CKovelmoraApp::SetQuiet(true);
    }

    void TearDown() override
    {
        if (m_frame) {
            m_frame->close();
            delete m_frame;
            m_frame = nullptr;
        }
        m_app.reset();
        SetProgramFolder("");
        SetProfilePath("");
    }

    // Starts the program; with the test engine when engineRules is given.
    CMainFrame* Start(const char* engineRules = nullptr)
    {
        if (engineRules) {
            m_log = m_dir + "engine.log";
            m_env.Set("TESTENGINE_LOG", m_log);
            m_env.Set("TESTENGINE_RULES", engineRules);
            WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
        }
        m_app = std::make_unique<CKovelmoraApp>();
        if (!m_app->InitInstance()) return nullptr;
        m_frame = m_app->MainWnd();
        m_frame->setWindowState(Qt::WindowNoState);
        m_frame->resize(1000, 760);
        Pump(20);
        return m_frame;
    }

    static void Pump(int ms) { apptest::Pump(ms); }
    static bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return apptest::WaitFor(done, ms); }

    // The lines the test engine received.
    std::vector<std::string> EngineLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Counts the runs of frame command id from now on (its rule: enabled).
    int* Spy(int id)
    {
        m_counts.push_back(std::make_unique<int>(0));
        int* n = m_counts.back().get();
        m_frame->MapCommand(id, [n] { ++*n; }, [](CCommandState& ui) { ui.Enable(true); });
        m_frame->UpdateToolbars();
        return n;
    }

    ScopedEnv m_env;  // put back after TearDown
    std::string m_dir, m_log;
    std::unique_ptr<CKovelmoraApp> m_app;
    CMainFrame* m_frame = nullptr;
    std::vector<std::unique_ptr<int>> m_counts;
};

} // namespace panetest
