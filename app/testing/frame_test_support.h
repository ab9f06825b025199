// The real main window in a scratch program folder with the scriptable test
// engine (it logs the lines it receives), and helpers that wait for the
// event loop and act inside the modal windows a command opens.
#pragma once

#include "app_test_support.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

// Runs the event loop until done() or ms milliseconds passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void Pump(int ms = 30)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    } while (t.elapsed() < ms);
}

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

// The main window on the test engine, in a fresh program folder.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        char tmpl[] = "/tmp/kovframeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = std::string(tmpl) + "/";
        SetProgramFolder(m_dir);
        SetProfilePath(m_dir + "Velmora.ini");
        m_log = m_dir + "engine.log";
        setenv("TESTENGINE_LOG", m_log.c_str(), 1);
        setenv("TESTENGINE_RULES", "", 1);
        WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
        WriteProfileInt("SETTINGS", "ComputerPonder", 0);
        WriteProfileInt("SETTINGS", "Usebook", 0);
        WriteProfileInt("SETTINGS", "AutoNewGame", 0);
        WriteProfileInt("SETTINGS", "PlaySound", 0);
    }

    void TearDown() override
    {
        if (m_frame) {
            m_frame->OnClose();
            m_frame->OnDestroy();
            delete m_frame;
            m_frame = nullptr;
        }
        SetProgramFolder("");
        SetProfilePath("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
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
    std::vector<std::string> Lines() const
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

    int CountLine(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Lines()) n += l == line;
        return n;
    }

    std::string m_dir, m_log;
    CMainFrame* m_frame = nullptr;
};

} // namespace apptest
