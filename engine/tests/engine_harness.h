// Test scaffolding: an owner for CEngineProcess that queues its events the way
// the main window does and records every listener call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_process.h"
#include "test_guards.h"

inline std::string TestEnginePath() { return std::string(KOV_TEST_DIR) + "/testengine"; }

struct RecordingListener : IEngineListener {
    std::vector<EngineInfoRecord> infos;
    std::vector<EngineProgressRecord> progress;
    struct Best {
        MoveCode best, ponder;
        bool check;
    };
    std::vector<Best> bestMoves;
    void OnEngineInfo(const EngineInfoRecord* info) override { infos.push_back(*info); }
    void OnEngineCurrMove(const EngineProgressRecord* p) override { progress.push_back(*p); }
    void OnEngineBestMove(MoveCode best, MoveCode ponder, bool check) override
    {
        bestMoves.push_back({best, ponder, check});
    }
};

// The owner's side: a queue filled on the reader thread, drained here.
class EngineHarness {
public:
    EngineHarness()
    {
        engine.SetNotify(
            [this](EngineEvent ev) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_queue.push_back(std::move(ev));
                m_cv.notify_all();
            },
            [this] { ++clears; });
        engine.StartReaderThread();
    }
    ~EngineHarness()
    {
        // The queue dies before the engine member: end the engine first.
        engine.QuitEngineProcess();
        engine.StopReaderThread();
    }

    // Handles queued events like the main window until `done` or the timeout.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (done())
                return true;
            EngineEvent ev;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                if (!m_cv.wait_until(lock, end, [this] { return !m_queue.empty(); }))
                    return done();
                ev = std::move(m_queue.front());
                m_queue.pop_front();
            }
            Handle(ev);
        }
    }

    void Handle(const EngineEvent& ev)
    {
        switch (ev.kind) {
        case EngineEventKind::Line:
            lines.push_back(ev.text);
            maxUnhandled = std::max(maxUnhandled, engine.UnhandledLines());
            engine.OnEngineLine(ev);
            break;
        case EngineEventKind::Text:
            texts.push_back(ev.text);
            break;
        case EngineEventKind::Exited:
            ++exitEvents;
            if (engine.HandleEngineExit(ev))
                ++deathsReported;
            break;
        }
    }

    // Events queued and not yet handled.
    std::size_t Queued()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queue.size();
    }

    bool SawText(const std::string& t) const
    {
        for (const auto& x : texts)
            if (x == t)
                return true;
        return false;
    }
    bool SawLine(const std::string& t) const
    {
        for (const auto& x : lines)
            if (x == t)
                return true;
        return false;
    }

    RecordingListener listener;
    CEngineProcess engine;
    std::vector<std::string> lines, texts;
    int clears = 0;
    int exitEvents = 0;
    int deathsReported = 0;
    int maxUnhandled = 0; // the most lines seen posted and not handled

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<EngineEvent> m_queue;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder under the test folder.
inline std::string MakeTempFolder()
{
    std::string tmpl = std::string(KOV_TEST_DIR) + "/enginetest.XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

inline int OpenDescriptorCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// True when no child of ours is left, running or unreaped.
inline bool NoChildrenLeft()
{
    int st;
    return waitpid(-1, &st, WNOHANG) == -1 && errno == ECHILD;
}

// A process that is gone or a zombie no longer runs.
inline bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z' ||
           text[paren + 2] == 'X';
}
