// A reparenting window manager (openbox) on an X display for as long as the
// object lives, shared by every test and benchmark that wants one: the
// link's and the programs' display tests, the tests on a display of their
// own (app/testing/own_display.h) and link_bench.
//
// Start waits until the manager names itself on the root window and takes
// a new window into a frame. A manager that ends, or that does not come up
// within a try, is started again (the try before it ended first) until the
// whole patience is spent; once up, a manager that ends during the test is
// started again at once, so a test waiting on something a manager does
// still sees it done. Only a manager that cannot be brought up at all makes
// Start answer false, and Failure() then says why, with the manager's last
// log lines.
//
// Its log (standard output and error) and settings go to folders of its
// own (private_xdg_homes.h), removed when it ends; it ends with the
// process that started it, also when a time-out kills that process.
// Plain POSIX and XCB: no event loop is needed, none is run.
#pragma once

#include "private_xdg_homes.h"
#include "test_patience.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testwm {

// A window manager runs on the display ("" for $DISPLAY): the root's
// _NET_SUPPORTING_WM_CHECK names a window that names itself.
inline bool Managing(const std::string& display = {})
{
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    auto windowIn = [&](xcb_window_t w) -> xcb_window_t {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t out = XCB_WINDOW_NONE;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            out = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        std::free(r);
        return out;
    };
    const xcb_window_t check = atom ? windowIn(root) : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    const bool managing = check != XCB_WINDOW_NONE && windowIn(check) == check;
    std::free(atom);
    xcb_disconnect(c);
    return managing;
}

class CWindowManager {
public:
    using Clock = std::chrono::steady_clock;

    // display: the X display to manage ("" for $DISPLAY).
    explicit CWindowManager(std::string display = {}) : m_display(std::move(display)) {}
    ~CWindowManager() { Stop(); }
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

    // Starts openbox and waits until it manages the display; false (with
    // Failure() saying why) when no start brought it up within the patience.
    bool Start()
    {
        Stop();
        m_failure.clear();
        m_starts = 0;
        m_ends.clear();
        // The manager of a test before may still be going (the server has
        // yet to see its connection close).
        for (const Clock::time_point gone = Clock::now() + std::chrono::milliseconds(kTryMs); Managing(m_display);) {
            if (Clock::now() >= gone) return Fail("another window manager runs on the display");
            Pause(20);
        }
        m_homes.emplace();
        if (!m_homes->Ok()) return Fail("no folders for the window manager");
        m_log = m_homes->Cache() + "/openbox.log";
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(testpatience::kPatienceMs);
        while (Clock::now() < until) {
            if (!Spawn()) return Fail("openbox could not be started");
            const Clock::time_point tryUntil = std::min(until, Clock::now() + std::chrono::milliseconds(kTryMs));
            const Came came = WaitUp(tryUntil);
            if (came == Came::Up) {
                m_watcher = std::thread([this] { Watch(); });
                return true;
            }
            if (came == Came::NotRunnable) return Fail("openbox could not be run");
            // Gone, or not up within the try: ended, and started again.
            EndChild();
            Pause(kRestartPauseMs);
        }
        return Fail("openbox does not manage the display");
    }

    // Ends the manager (it lets go of its windows) and removes its folders.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_watcher.joinable()) m_watcher.join();
        EndChild();
        if (m_probes) xcb_disconnect(m_probes);
        m_probes = nullptr;
        m_homes.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }

    // Why Start answered false.
    const std::string& Failure() const { return m_failure; }
    // How many times openbox was started since Start (restarts included).
    int Starts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts;
    }
    // The manager's process id (0 when none runs).
    pid_t Pid() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pid;
    }

private:
    enum class Came { Up, Gone, NotRunnable, Late };
    // How long one start may take to come up before it is ended and started
    // again, and the pause before a start again.
    static constexpr int kTryMs = testpatience::kPatienceMs / 4;
    static constexpr int kRestartPauseMs = 100;
    static constexpr int kExecFailed = 127;

    bool Fail(const std::string& why)
    {
        EndChild();
        m_failure = why + " (" + std::to_string(m_starts) + " starts";
        for (const std::string& e : m_ends) m_failure += "; " + e;
        m_failure += ")";
        std::ifstream log(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
            if (lines.size() > 10) lines.erase(lines.begin());
        }
        if (!lines.empty()) m_failure += "\nits last words:";
        for (const std::string& l : lines) m_failure += "\n  " + l;
        m_homes.reset();
        return false;
    }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Starts openbox (its log appended to m_log); false when no process could be made.
    bool Spawn()
    {
        // Everything the child needs is made before the fork: after it, the
        // child only opens, duplicates and executes.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "XDG_CACHE_HOME" || name == "XDG_CONFIG_HOME" || (!m_display.empty() && name == "DISPLAY"))
                continue;
            env.push_back(entry);
        }
        env.push_back("XDG_CACHE_HOME=" + m_homes->Cache());
        env.push_back("XDG_CONFIG_HOME=" + m_homes->Config());
        if (!m_display.empty()) env.push_back("DISPLAY=" + m_display);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = "openbox";
        char option[] = "--sm-disable";
        char* argv[] = {program, option, nullptr};
        const pid_t parent = getpid();
        const int logFd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the thread that started it (and so with the test).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, 0);
            if (logFd >= 0) {
                dup2(logFd, 1);
                dup2(logFd, 2);
            }
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            execvpe(program, argv, envp.data());
            _exit(kExecFailed);
        }
        if (logFd >= 0) close(logFd);
        if (pid < 0) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pid = pid;
        ++m_starts;
        return true;
    }

    // Reaps the manager when it has ended; true then, with the end noted.
    bool Reaped(bool wait)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pid <= 0) return true;
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, wait ? 0 : WNOHANG);
        if (r == 0) return false;
        m_lastStatus = status;
        if (r == m_pid && !m_stopping)
            m_ends.push_back(WIFEXITED(status) ? "ended with " + std::to_string(WEXITSTATUS(status))
                                               : "killed by signal " + std::to_string(WTERMSIG(status)));
        m_pid = 0;
        return true;
    }

    // Ends the manager now: asked to end, then killed after a few seconds.
    void EndChild()
    {
        pid_t pid = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            pid = m_pid;
        }
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
        while (!Reaped(false)) {
            if (Clock::now() >= until) {
                kill(pid, SIGKILL);
                Reaped(true);
                return;
            }
            Pause(10);
        }
    }

    // Waits until the manager manages the display and takes a new window
    // in, it ends, or the time is up.
    Came WaitUp(Clock::time_point until)
    {
        while (Clock::now() < until) {
            if (Reaped(false)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                return WIFEXITED(m_lastStatus) && WEXITSTATUS(m_lastStatus) == kExecFailed ? Came::NotRunnable
                                                                                         : Came::Gone;
            }
            if (Managing(m_display)) {
                // The probes' connection stays open while the manager runs,
                // so that no later client gets the probes' window ids while
                // the manager may still be busy with them.
                if (!m_probes) m_probes = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), nullptr);
                if (xcb_connection_has_error(m_probes)) {
                    xcb_disconnect(m_probes);
                    m_probes = nullptr;
                } else if (TakesAWindowIn(until)) {
                    return Came::Up;
                }
            }
            Pause(20);
        }
        return Came::Late;
    }

    // A probe window mapped now is taken into a frame of the manager within
    // half a second; then it is destroyed and its frame waited out. The
    // manager names itself before it takes windows in, and a window mapped
    // in between stays outside: the caller tries a new probe each time.
    bool TakesAWindowIn(Clock::time_point until)
    {
        xcb_connection_t* c = m_probes;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto parentOf = [&](xcb_window_t w) -> xcb_window_t {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            const xcb_window_t parent = r ? r->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
            std::free(r);
            return parent;
        };
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        xcb_window_t frame = XCB_WINDOW_NONE;
        for (const Clock::time_point probeUntil = Clock::now() + std::chrono::milliseconds(500);
             frame == XCB_WINDOW_NONE && Clock::now() < probeUntil; Pause(5)) {
            const xcb_window_t parent = parentOf(w);
            if (parent != screen->root && parent != XCB_WINDOW_NONE) frame = parent;
        }
        xcb_destroy_window(c, w);
        xcb_flush(c);
        if (frame == XCB_WINDOW_NONE) return false;
        while (parentOf(frame) != XCB_WINDOW_NONE) {
            if (Clock::now() >= until) return false;
            Pause(5);
        }
        return true;
    }

    // Once up: a manager that ends is started again at once.
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            m_wake.wait_for(lock, std::chrono::milliseconds(20));
            if (m_stopping) break;
            lock.unlock();
            if (Reaped(false)) {
                std::fprintf(stderr, "openbox ended during the test and is started again\n");
                Pause(kRestartPauseMs);
                Spawn();
            }
            lock.lock();
        }
    }

    std::string m_display;
    std::optional<PrivateXdgHomes> m_homes; // the manager's cache and settings folders
    std::string m_log;
    std::string m_failure;
    xcb_connection_t* m_probes = nullptr;
    std::thread m_watcher;
    mutable std::mutex m_mutex; // m_pid, m_starts, m_ends, m_lastStatus, m_stopping
    std::condition_variable m_wake;
    pid_t m_pid = 0;
    int m_starts = 0;
    int m_lastStatus = 0;
    std::vector<std::string> m_ends;
    bool m_stopping = false;
};

} // namespace testwm
