// Nimbalt's command loop: the line protocol on standard input and output.
// Commands are read on the caller's thread while a search runs on a worker,
// so "stop", "ponderhit", "isready" and "quit" are answered at once.
#pragma once

#include "position.h"
#include "search.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace nimbalt {

// Settings read from the engine options file ("hash 64", "draw_score -20", ...).
struct EngineSettings {
    int hashMb = 64;
    int drawScore = -20;
    bool aspiration = true;
    bool clearHash = false;
    int checkDepth = 1;
};

// Reads the options file; unknown keys, bad numbers and a missing file leave
// the defaults. Returns whether the file was read.
bool ReadEngineSettings(const std::string& path, EngineSettings& out);

// The options file beside the running executable, named by the program's own
// rule (EngineOptionsFilePath): "/x/nimbalt" -> "/x/nimbalt.ini". The program
// starts us with our path as argv0 and names the file from that same path, so
// an argv0 holding a "/" is used as it is (a link stays a link); otherwise
// the executable's real path.
std::string OwnOptionsFilePath(const char* argv0 = nullptr);

class UciEngine {
public:
    explicit UciEngine(std::FILE* out);
    ~UciEngine();

    void Apply(const EngineSettings& s);
    // Handles one command line (without its line end); false after "quit".
    bool Handle(const std::string& line);
    // Reads lines from `in` until "quit" or the end of input.
    void Run(std::FILE* in);

private:
    void Emit(const std::string& line);
    void SetPosition(const std::string& fenAndMoves);
    void Go(const std::string& args);
    void StopSearch();    // ends a running search; its "bestmove" is written
    void Join();
    void Quit();          // ends any search without writing its "bestmove", then joins

    std::FILE* out_;
    std::mutex outMutex_;
    Position pos_;
    bool posValid_ = true;
    Searcher searcher_;
    EngineSettings settings_;

    std::thread worker_;
    std::mutex stateMutex_;
    std::condition_variable stateCv_;
    bool searching_ = false; // a worker runs (until it has written "bestmove")
    bool holding_ = false;   // ponder or infinite: "bestmove" waits for "ponderhit" or "stop"
    bool pondering_ = false;
    bool quitting_ = false;
    GoParams go_;
    int searchSide_ = 0;
};

} // namespace nimbalt
