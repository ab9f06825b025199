// gamegen --out DIR --games N --seed S [--duplicates N] [--broken N] [--per-folder N]
// Fills DIR with generated games in every format the book builder reads.
#include "game_folder_generator.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns the exit code for a bad command line, 2, apart from the 1 of a failed generation.
int Usage()
{
    std::fprintf(stderr,
                 "usage: gamegen --out DIR --games N --seed S [--duplicates N] [--broken N] [--per-folder N]\n");
    return 2;
}

// The number must run to the end of the text and lie within low..high, both included: "12x" and ""
// fail. On failure out keeps its value.
bool ReadNumber(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    GameFolderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so a last argument without one is refused whatever it is.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        long long n = 0;
        if (arg == "--out") {
            options.out = value;
        } else if (arg == "--games" && ReadNumber(value, 0, 10000000, n)) {
            options.games = static_cast<int>(n);
        } else if (arg == "--seed" && ReadNumber(value, 0, 0xFFFFFFFFLL, n)) {
            // The upper limit is the largest 32-bit value, so the cast loses nothing.
            options.seed = static_cast<std::uint32_t>(n);
        } else if (arg == "--duplicates" && ReadNumber(value, 0, 10000000, n)) {
            options.duplicates = static_cast<int>(n);
        } else if (arg == "--broken" && ReadNumber(value, 0, 10000000, n)) {
            options.broken = static_cast<int>(n);
        } else if (arg == "--per-folder" && ReadNumber(value, 1, 10000000, n)) {
            options.gamesPerFolder = static_cast<int>(n);
        } else {
            // Reached by an unknown option and also by a known one whose number ReadNumber
            // refused.
            return Usage();
        }
    }
    // Catches an empty value after --out, which the loop lets through.
    if (options.out.empty()) return Usage();
    std::string error;
    if (!GenerateGameFolder(options, nullptr, &error)) {
        std::fprintf(stderr, "gamegen: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d games, %d duplicates, %d broken files in %s\n", options.games, options.duplicates, options.broken,
                options.out.c_str());
    return 0;
}
