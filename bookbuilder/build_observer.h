// How a build talks to whoever runs it: the dialog (through queued calls to
// its window), the tests and the benchmark. Every call comes from the thread
// that runs the build; texts are UTF-8.
#pragma once

#include <string>

// The phases of a build, for the dialog's enable rules.
enum class BuildPhase {
    Collecting, // listing the game files
    Converting, // reading every game file into a line
    Entries,    // turning the games into book entries (the only phase that pauses)
    Writing,    // summing, sorting and writing the file
    GameInfo,   // the whole game-information build
};

class IBuildObserver {
public:
    virtual ~IBuildObserver() = default;

    virtual void OnPhase(BuildPhase phase) {}
    virtual void OnProgressRange(int maximum) {}
    virtual void OnProgress(int position) {}
    // The status line under the progress bar (file count, pause text).
    virtual void OnStatusText(const std::string& text) {}
    // The window caption.
    virtual void OnCaption(const std::string& text) {}

    // Polled per file, per line and between phases; a cancelled build writes nothing.
    virtual bool CancelRequested() { return false; }
    // Polled in the entry phase; while it holds the build waits on the same game.
    virtual bool PauseRequested() { return false; }
    // The least number of games a record needs, asked when the book is written
    // (the user may change it while the build runs); taken is the value the
    // build started with.
    virtual unsigned MinFrequency(unsigned taken) { return taken; }
};
