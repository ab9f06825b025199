// The window manager the display tests start (core/tests/test_window_manager.h):
// one that does not come up, or ends during a test, is started again, so a
// test fails only on what the program under test does.
#include "test_guards.h"
#include "test_window_manager.h"
#include "x_display.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Waits until done answers true, for the display tests' patience at most.
template <typename Done>
bool WaitUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testpatience::kPatienceMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class WindowManagerForTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        m_openbox = QStandardPaths::findExecutable(QStringLiteral("openbox")).toStdString();
        if (m_openbox.empty()) GTEST_SKIP() << "openbox missing";
    }
    std::string m_openbox;
};

TEST_F(WindowManagerForTests, OneThatEndsDuringATestIsStartedAgain)
{
    testwm::CWindowManager wm;
    ASSERT_TRUE(wm.Start()) << wm.Failure();
    const pid_t first = wm.Pid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] { return wm.Pid() != first && wm.Pid() > 0 && testwm::Managing(); }))
        << "no manager again after the first ended";
    EXPECT_EQ(wm.Starts(), 2);
    wm.Stop();
    EXPECT_TRUE(WaitUntil([] { return !testwm::Managing(); })) << "the manager outlived Stop";
}

// The first start ends at once without taking the display (as a manager
// that meets trouble early does): the next one comes up, and Start says yes.
TEST_F(WindowManagerForTests, OneThatDoesNotComeUpIsStartedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    {
        std::ofstream script(folder + "/openbox");
        script << "#!/bin/sh\n"
               << "if [ ! -e '" << folder << "/tried' ]; then : > '" << folder << "/tried'; exit 1; fi\n"
               << "exec '" << m_openbox << "' \"$@\"\n";
    }
    ASSERT_EQ(std::system(("chmod +x '" + folder + "/openbox'").c_str()), 0);
    const char* path = std::getenv("PATH");
    ScopedEnv env("PATH", folder + ":" + (path ? path : ""));
    testwm::CWindowManager wm;
    ASSERT_TRUE(wm.Start()) << wm.Failure();
    EXPECT_EQ(wm.Starts(), 2);
    EXPECT_TRUE(testwm::Managing());
}

} // namespace
