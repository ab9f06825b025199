// Time control of the main window: the TIME settings, resetting the two game
// clocks from them, and the engine's "go" line.
//
// Frame-facing use:
//   CTimeControl tc(profile);          // constructor: LoadTimeSettings()
//   tc.AttachClocks(&red, &black);     // once the board view has its clocks
//   tc.ApplyTimeSettings();            // start-up and every new game
//   tc.ResetEarlyMoveCounter();        // whenever the record is rebuilt
//   tc.RunClocksAfterMove(mover, moverIsComputer);  // after each played move
//   engine.Send(tc.BuildGoCommand(side, {moveCount, computerRed, computerBlack}));
//   tc.StopBothClocks();               // end of game, analysis off
// After the settings sheet's OK, when the time page is modified:
//   tc.ApplyTimeSettings(&page.OpeningValues());
#pragma once

#include "clock_counter.h"

#include <string>

// Where the time settings are kept (section TIME of the profile, and
// SETTINGS/FollowBookCount). The frame passes the program's profile; tests
// pass an in-memory one.
class ITimeProfile {
public:
    virtual ~ITimeProfile() = default;
    virtual int GetProfileInt(const char* section, const char* key, int defaultValue) = 0;
    virtual void WriteProfileInt(const char* section, const char* key, int value) = 0;
};

class CProfile;

// The time settings kept in a CProfile (by default the program's Velmora.ini).
class CProfileTimeStore : public ITimeProfile {
public:
    explicit CProfileTimeStore(CProfile& profile) : m_profile(profile) {}
    int GetProfileInt(const char* section, const char* key, int defaultValue) override;
    void WriteProfileInt(const char* section, const char* key, int value) override;

private:
    CProfile& m_profile;
};

// The program's own profile as a time-settings store.
ITimeProfile& ProgramTimeProfile();

struct TimeSettings {
    int timeMode = 0;            // 0 whole game, 1 two time spans
    int totalTime = 30;          // minutes per side (mode 0)
    int moveInc = 3;             // seconds added after each move
    int operateTime = 0;         // seconds taken off a computer side's increment
    int timeoutSec = 0;          // mode 0: least time per move, seconds; 0 off
    int movesToGo = 25;          // mode 0: base of "movestogo"
    int timeSpan1Time = 30;      // minutes of the first span (mode 1)
    int timeSpan1MoveCount = 30; // moves of the first span
    int timeSpan2Time = 30;      // seconds of each later span
    int timeSpan2MoveCount = 30; // moves of each later span
    int preStepTime = 0;         // fixed seconds per search; 0 none
    int preStepDepth = 0;        // depth that ends a search; 0 none
    int followBookCount = 20;    // SETTINGS: book moves while plies / 2 is below it

    bool operator==(const TimeSettings&) const = default;
};

// Reads every key with its default; TotalTime 0 or above 600 reads as 30.
TimeSettings LoadTimeSettings(ITimeProfile& profile);
// Writes the twelve TIME keys (not FollowBookCount, which the book page owns).
void SaveTimeSettings(ITimeProfile& profile, const TimeSettings& s);

// The values the time page held when it was opened; a change of them decides
// which clocks ApplyTimeSettings resets.
struct TimePageOpening {
    int totalTime = 0;
    int timeMode = 0;
    int timeSpan1MoveCount = 0;
    int timeSpan1Time = 0;
};

// What BuildGoCommand needs of the game.
struct GoGameState {
    int moveCount = 0;        // plies played
    bool computerRed = false;
    bool computerBlack = false;
};

// Shortest "movetime" sent to the engine, in milliseconds.
constexpr int kMinMoveTimeMs = 100;
// Number of mode-0 searches shortened after a game is set.
constexpr int kEarlyMoves = 5;

class CTimeControl {
public:
    explicit CTimeControl(ITimeProfile& profile = ProgramTimeProfile());

    // The clocks of the board view (red, black); null until it exists.
    void AttachClocks(IGameClock* red, IGameClock* black);

    void LoadTimeSettings();
    // Reloads the settings, then resets the clocks: fully without a page (a
    // new game), or only what changed since the page was opened.
    void ApplyTimeSettings(const TimePageOpening* opened = nullptr);

    // The go line for a search of side (0 red, 1 black). In span mode it
    // counts one move of that side's span and may reload its clock.
    std::string BuildGoCommand(int side, const GoGameState& game);

    // After a move of mover (0 red, 1 black): stop its clock with the
    // increment, raise the other to TimeoutSec in mode 0, start the other.
    void RunClocksAfterMove(int mover, bool moverIsComputer);
    // Stop both clocks without increment (black's first, then red's).
    void StopBothClocks();

    const TimeSettings& Settings() const { return m_settings; }
    int MovesToGoUsed() const { return m_movesToGoUsed; }
    int EarlyMoveCounter() const { return m_earlyMoveCounter; }
    void ResetEarlyMoveCounter() { m_earlyMoveCounter = kEarlyMoves; }
    // For an owner that keeps the counter itself (the frame's m_earlyMoveCounter).
    void SetEarlyMoveCounter(int n) { m_earlyMoveCounter = n; }
    IGameClock* Clock(int side) const { return side == 0 ? m_red : m_black; }

private:
    std::string BuildWholeGame(int side, const GoGameState& game);
    std::string BuildSpan(int side);

    ITimeProfile& m_profile;
    TimeSettings m_settings;
    int m_movesToGoUsed = 25;
    int m_earlyMoveCounter = kEarlyMoves;
    IGameClock* m_red = nullptr;
    IGameClock* m_black = nullptr;
};
