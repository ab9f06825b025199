// How long the tests on the X display wait, shared by all of them. A test
// waits for something a program or the X server is to do (a window, a
// menu, a report line, a repaint) until it happens, for kPatienceMs at
// most: long on purpose, since on a busy machine everything comes late, and
// how fast it comes is measured by the benchmarks, never by the tests.
//
// A few bounds are the behaviour itself (a close request ends the program
// within 2 s). Those are measured from the request and stretched by
// CLoadGauge: the tasks ready to run, or waiting for the disk, per core
// while the program worked. A program's own work takes about that many
// times longer than on an idle machine; the bound is never shrunk.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testpatience {

constexpr int kPatienceMs = 60000;

class CLoadGauge {
public:
    // One look at /proc/stat; call it as often as the caller likes while
    // the program works.
    void Sample()
    {
        std::ifstream stat("/proc/stat");
        std::string key;
        long n = 0, tasks = 0;
        while (stat >> key) {
            if ((key == "procs_running" || key == "procs_blocked") && stat >> n) tasks += n;
            stat.ignore(1 << 16, '\n');
        }
        m_sum += static_cast<double>(tasks);
        ++m_samples;
    }
    // Tasks per core on average over the samples, at least 1.
    double Stretch() const
    {
        const double cores = std::max(1u, std::thread::hardware_concurrency());
        return m_samples ? std::max(1.0, m_sum / m_samples / cores) : 1.0;
    }
    // A bound of idleMs on an idle machine, as it stands on this one.
    long long Bound(long long idleMs) const { return static_cast<long long>(static_cast<double>(idleMs) * Stretch()); }

private:
    double m_sum = 0;
    int m_samples = 0;
};

} // namespace testpatience
