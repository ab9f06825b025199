// tomewright_bench DIR general|red|black|info [ROUNDS MINLENGTH MINFREQUENCY]
// One build of the game folder DIR with the dialog's defaults (20 rounds,
// games of at least 30 moves, records of at least 2 games): an opening book,
// or with "info" the game-information book, written to a temporary folder.
// Prints the games, the records, the wall and CPU seconds and the peak
// memory. Run it pinned to one core: taskset -c 0 ...
#include "game_info_build.h"
#include "opening_book_build.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int Usage()
{
    std::fprintf(stderr, "usage: tomewright_bench DIR general|red|black|info [ROUNDS MINLENGTH MINFREQUENCY]\n");
    return 2;
}

// Prints the phases as they start, with the time since the build began.
class CPhaseClock : public IBuildObserver {
public:
    CPhaseClock() : m_start(std::chrono::steady_clock::now()) {}
    void OnPhase(BuildPhase phase) override
    {
        static const char* const names[] = {"collect", "convert", "entries", "write", "game-info"};
        std::printf("  %-9s from %7.2f s\n", names[static_cast<int>(phase)], Seconds());
    }
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 6) return Usage();
    const std::string mode = argv[2];
    char tmpl[] = "/tmp/tomewright_benchXXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string out = tmpl;

    OpeningBookSettings s;
    s.gameFolder = argv[1];
    const bool info = mode == "info";
    if (mode == "general") s.kind = BookKind::General;
    else if (mode == "red") s.kind = BookKind::RedGood;
    else if (mode == "black") s.kind = BookKind::BlackGood;
    else if (!info) return Usage();
    if (argc == 6) {
        s.rounds = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
        s.minGameLength = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
        s.minFrequency = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
    }
    s.outputPath = out + "/book.bin";
    s.logPath = out + "/tomewright.log";

    CPhaseClock clock;
    const double cpu0 = CpuSeconds();
    GameInfoBookSettings g;
    g.gameFolder = s.gameFolder;
    g.outputPath = s.outputPath;
    g.logPath = s.logPath;
    g.minGameLength = s.minGameLength;
    const BuildOutcome r = info ? BuildGameInfoBook(g, clock) : BuildOpeningBook(s, clock);
    const double wall = clock.Seconds();
    const double cpu = CpuSeconds() - cpu0;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(s.outputPath, ec);
    std::filesystem::remove_all(out, ec);

    if (r.status != BuildOutcome::Status::Done) {
        std::fprintf(stderr, "build failed: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("files %zu, games %zu, unreadable %zu\n", r.files, r.games, r.problems.size());
    std::printf("%s %zu (%llu bytes)\n", info ? "games written" : "records", r.records,
                static_cast<unsigned long long>(bytes));
    if (!r.notice.empty()) std::printf("%s\n", r.notice.c_str());
    std::printf("wall %.2f s, cpu %.2f s, peak memory %.1f MiB\n", wall, cpu, static_cast<double>(PeakKiB()) / 1024.0);
    if (r.files > 0) std::printf("per game file %.1f us\n", wall * 1e6 / static_cast<double>(r.files));
    return 0;
}
