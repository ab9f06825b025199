// The real main window in a scratch program folder with the scriptable test
// engine (it logs the lines it receives), and helpers that wait for the
// event loop and act inside the modal windows a command opens.
#pragma once

#include "app_test_support.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "test_guards.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace apptest {

// Runs act on the first window that find() answers (polled from inside any
// modal loop); gives up after ten seconds.
template <class T>
void WhenFound(std::function<T*()> find, std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, find, act] {
        T* w = find();
        if (!w && waited->elapsed() < 10000) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (w) act(w);
    });
    timer->start();
}

// act on the first modal window of type T that is shown.
template <class T>
void WhenShown(std::function<void(T*)> act)
{
    WhenFound<T>(
        [] {
            T* w = qobject_cast<T*>(QApplication::activeModalWidget());
            return w && w->isVisible() ? w : nullptr;
        },
        std::move(act));
}

// act on the first popup menu that is shown.
inline void WhenMenuShown(std::function<void(QMenu*)> act)
{
    WhenFound<QMenu>(
        [] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return m && m->isVisible() ? m : nullptr;
        },
        std::move(act));
}

// Once a context menu shows: notes its items' enabled states in enabled
// (separators left out) and chooses the item of command id.
inline void WhenMenuShownChoose(int id, std::map<int, bool>& enabled, bool* shown = nullptr)
{
    WhenMenuShown([id, &enabled, shown](QMenu* menu) {
        if (shown) *shown = true;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            enabled[a->data().toInt()] = a->isEnabled();
            if (a->data().toInt() == id) menu->setActiveAction(a);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
}

// The scriptable test engine for the next window: it answers by rules and
// logs the lines it receives to dir's engine.log (set in env, which puts the
// environment back).
inline void UseTestEngine(ScopedEnv& env, const std::string& dir, const std::string& rules = "")
{
    env.Set("TESTENGINE_LOG", dir + "engine.log");
    env.Set("TESTENGINE_RULES", rules);
    WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
}

// The lines of an engine log, without their line ends.
inline std::vector<std::string> EngineLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::ifstream in(log, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Creates the window as the program does, waiting at most 0.7 s for an
// engine asked to stop.
inline void OpenFrame(CMainFrame*& frame)
{
    frame = new CMainFrame();
    frame->PreCreateWindow();
    ASSERT_EQ(frame->OnCreate(), 0);
    frame->m_stopWaitMs = 700;
    frame->ApplyTimeSettings(nullptr);
}

// Closes and deletes the window as the program does at exit; frame becomes null.
inline void CloseFrame(CMainFrame*& frame)
{
    if (!frame) return;
    frame->OnClose();
    frame->OnDestroy();
    delete frame;
    frame = nullptr;
}

// The main window on the test engine, in a fresh program folder.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        m_dir = NewProgramFolder("kovframe");
        ASSERT_FALSE(m_dir.empty());
        m_log = m_dir + "engine.log";
        UseTestEngine(m_env, m_dir);
        WriteProfileInt("SETTINGS", "ComputerPonder", 0);
        WriteProfileInt("SETTINGS", "Usebook", 0);
        WriteProfileInt("SETTINGS", "AutoNewGame", 0);
        WriteProfileInt("SETTINGS", "PlaySound", 0);
    }

    void TearDown() override
    {
        CloseFrame(m_frame);
        RemoveProgramFolder(m_dir);
    }

    // Creates the window (it opens the books of the program folder) and
    // starts a game from the start position.
    void Start()
    {
        m_frame = new CMainFrame();
        m_frame->PreCreateWindow();
        ASSERT_EQ(m_frame->OnCreate(), 0);
        m_frame->ApplyBoardSettings();
        m_frame->SetBoardPosition();
        m_frame->SetPosition(StartFen);
        ASSERT_TRUE(WaitFor([&] { return CountLine("isready") >= 1; }));
    }

    // The lines the engine received, without their line ends.
    std::vector<std::string> Lines() const { return EngineLines(m_log); }

    int CountLine(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }

    ScopedEnv m_env;  // the environment the test changed, put back after TearDown
    std::string m_dir, m_log;
    CMainFrame* m_frame = nullptr;
};

} // namespace apptest
