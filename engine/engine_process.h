// The analysis engine as a child process on two pipes, the reader thread that
// cuts its output into lines, and the text protocol spoken over the pipes:
// the commands we send and the "info" / "bestmove" replies we parse.
//
// Threads. Everything here runs on the owner's (user-interface) thread except
// the reader thread, which only reads the engine's output, cuts it into lines
// and hands each line to the owner's notify function. The notify function is
// called on the reader thread (and, for injected lines and book moves, on the
// owner's thread); it must only queue the event for the owner's thread (the
// main window turns it into a queued event) and must not call back into this
// object. On its own thread the owner then calls OnEngineLine, appends Text
// events to its output pane and calls HandleEngineExit for Exited events.
//
// Flow. The reader counts the Line events it posts and OnEngineLine counts
// them handled. While kUnhandledLineLimit are posted and not handled the
// reader reads no more: the engine then blocks in its own write until the
// owner catches up, so an engine that prints faster than the owner handles
// cannot fill the owner's queue. The owner never waits on the reader. The
// wait ends with handling, with StopReaderThread and with QuitEngineProcess
// (what the engine still writes then is read and dropped); lines keep their
// order, so a stop still sees every line before its "bestmove". The owner
// must therefore hand every Line event to OnEngineLine, stale ones included.
//
// Life of the owner: SetNotify, StartReaderThread (creation); per game
// QuitEngineProcess + StartEngineProcess + SendNewGame; QuitEngineProcess on
// close; StopReaderThread before the notify target goes away (destruction).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <sys/types.h>

#include "board.h"

// Milliseconds of a monotonic clock; wraps like a 32-bit tick count. The
// same clock as the core's TickCount, so the owner may compare with m_goTick.
std::uint32_t EngineTickCount();

// One principal-variation report of the engine.
struct EngineInfoRecord {
    double elapsedMs;        // milliseconds since the last "go " line
    std::int32_t depth;      // last reported depth
    std::int32_t bound;      // 0 exact, 1 lower bound, 2 upper bound
    std::int32_t knps;       // thousands of nodes per second
    char score[16];          // score text from red's side, or "mate N" as sent
    std::int32_t pvCount;    // moves in pv
    std::int32_t pv[257];    // MoveCode values followed by 0; the last element is the receiver's
    std::uint32_t keyLo;     // key of the searched position (m_engineBoard)
    std::uint32_t keyHi;
    std::int32_t side;       // side to move in the searched position, 0 red, 1 black:
                             // the side a mate text speaks for
};

// Search progress, with a copy of the searched position.
struct EngineProgressRecord {
    std::int32_t depth;
    std::int32_t move;              // move being searched, or the best so far on a depth report
    double elapsedMs;               // since the last "go ", or the engine's own "time"
    std::int32_t currMoveIndex;     // ordinal since the last depth report
    std::int32_t legalMoveCount;    // legal moves of the searched position
    std::int32_t knps;
    CBoardState board;              // the searched position
};

// Receiver of parsed reports. Called on the owner's thread from
// DispatchEngineLine; the records are valid only during the call.
class IEngineListener {
public:
    virtual void OnEngineInfo(const EngineInfoRecord* info) = 0;
    virtual void OnEngineCurrMove(const EngineProgressRecord* progress) = 0;
    virtual void OnEngineBestMove(MoveCode best, MoveCode ponder, bool check) = 0;

protected:
    ~IEngineListener() = default;
};

// What the engine side hands to its owner.
enum class EngineEventKind {
    Line,   // one output line without its line end (WM_ENGINE_LINE): give it to OnEngineLine
    Text,   // a line that is neither "info " nor "bestmove ", with "\r\n" appended,
            // for the output pane only (WM_ENGINE_TEXT)
    Exited, // the engine's output ended while it was expected to run: it died;
            // give it to HandleEngineExit
};

struct EngineEvent {
    EngineEventKind kind;
    std::string text;
    std::uint32_t serial; // the engine process that produced it (ProcessSerial)
};

// Called on the reader thread (or the owner's thread); it must only queue.
using EngineNotifyFunction = std::function<void(EngineEvent)>;
// Called on the owner's thread before each search, synchronously
// (WM_CLEAR_THINK_LIST): the search-information list is emptied.
using EngineClearFunction = std::function<void()>;

// Search flags shared with the main window (owner's thread only).
extern bool g_bInfiniteSearch; // the running search has no time limit (" ponder" or " infinite")
extern bool g_bPondering;      // the running search is a ponder search

// Lines posted and not handled at which the reader stops reading (see Flow).
constexpr int kUnhandledLineLimit = 256;

// Engine output is cut into lines of at most kEngineLineMax characters.
constexpr int kEngineBufferSize = 10240;
constexpr int kEngineLineMax = kEngineBufferSize - 1;

// The engine's output not yet cut into lines. Lines end at LF; a line ends at
// its first CR. A line longer than kEngineLineMax is delivered cut to its
// first kEngineLineMax bytes and the rest of it, up to its LF, is dropped.
// Not locked: CEngineProcess guards it.
class CEngineLineBuffer {
public:
    // Appends what fits; returns the bytes taken.
    std::size_t Append(const char* bytes, std::size_t length);
    // The first complete line, without its line end. A full buffer without a
    // line feed yields its first part as a line (see above), so a caller that
    // takes lines until there are none always has room again.
    bool TakeLine(std::string& out);
    // What is left (a last line without LF), emptied; false when nothing.
    bool TakeRest(std::string& out);
    void Clear();
    int BufferedBytes() const { return m_bufferedBytes; }
    int Room() const { return kEngineBufferSize - m_bufferedBytes; }

private:
    bool m_skipToLineEnd = false;
    int m_bufferedBytes = 0;
    char m_lineBuffer[kEngineBufferSize];
};

class CEngineProcess {
public:
    CEngineProcess();
    ~CEngineProcess();
    CEngineProcess(const CEngineProcess&) = delete;
    CEngineProcess& operator=(const CEngineProcess&) = delete;

    // ---- owner wiring (the main window's creation / destruction) ----
    // Where lines go (m_notifyWnd). Set before the reader thread starts.
    void SetNotify(EngineNotifyFunction notify, EngineClearFunction clearThinkList);
    // Starts the reader thread (once); it lives until StopReaderThread.
    void StartReaderThread();
    // Stops and joins the reader thread at once (it is woken out of its wait);
    // afterwards nothing more is posted from it and OnEngineLine ignores lines
    // still queued (g_bStopReaderThread). Safe to call twice.
    void StopReaderThread();
    bool ReaderStopped() const { return m_readerStopped.load(); }
    // Line events posted and not yet handled by OnEngineLine.
    int UnhandledLines();

    // ---- process life ----
    // Starts the engine at `path` (absolute or relative to the current
    // folder). An empty path gives the no-engine state. Afterwards m_bRunning
    // tells whether the engine runs (a path that cannot be executed gives 0 at
    // once). A previous engine still held is quit first. Call it from the
    // owner's long-lived thread: the engine is killed when that thread ends.
    void StartEngineProcess(IEngineListener* listener, const std::string& path);
    // "quit", up to 1000 ms for the engine to exit, then it is killed; always reaped.
    void QuitEngineProcess();
    // False, and the running and thinking flags cleared, once the engine is gone
    // (a gone child is reaped here).
    bool IsEngineAlive();
    // An Exited event reached the owner's thread: when it belongs to the current
    // process, the engine is ended and reaped, the running and thinking flags
    // are cleared, and true is returned (the caller reports the engine's death).
    bool HandleEngineExit(const EngineEvent& event);
    // Serial of the current engine process; events of earlier processes are stale.
    std::uint32_t ProcessSerial() const { return m_serial.load(); }
    pid_t ProcessId() const { return m_pid; }

    // ---- commands ----
    // One line with CR LF; false when not running or the write failed (an
    // engine that reads nothing for 2 s fails the write instead of hanging us).
    bool WriteEngineLine(const std::string& text);
    // The one entry for command lines: a line starting "go " is preceded by
    // the search set-up and the position line of m_engineBoard.
    void SendEngineCommandLine(const std::string& text);
    void SendNewGame();   // "uci", "ucinewgame", "isready"
    void SendPonderHit(); // clears the ponder flags, "ponderhit"
    // A book move presented as an engine answer: a "bestmove" Line event.
    // False (nothing posted) when not running or stopping.
    bool PostBookBestMove(MoveCode move);
    // The copied move list of `record` from m_startFen.
    std::string FormatGameMovesText(const CBoardState& record) const;

    // ---- replies (owner's thread) ----
    // Handler of a Line event: counts it handled (see Flow above), then
    // ignores it after StopReaderThread and when it comes from an earlier
    // engine process (except book moves posted by PostBookBestMove, which
    // carry the current serial).
    void OnEngineLine(const EngineEvent& event);
    void DispatchEngineLine(const char* line);
    void ParseEngineInfo(const char* line);
    void ParseBestMove(const char* line);
    // In-process injection of engine text (WM_NIMBALT_INFO): appended to the
    // line buffer, complete lines are posted as Line events. False when not
    // running or no line was complete.
    bool AppendEngineOutput(const char* bytes, std::size_t length);

    // ---- state the main window reads and writes (owner's thread) ----
    EngineProgressRecord m_progress;
    std::string m_startFen;            // start FEN of the game (copied move list)
    std::atomic<int> m_bRunning{0};    // a started engine is believed alive
    int m_bNoEngine = 0;               // the last start had an empty path
    CBoardState m_engineBoard;         // the game as last given to the engine
    std::uint32_t m_goTick = 0;        // EngineTickCount of the last "go "
    int m_nodes = 0;
    int m_depth = 0;
    int m_currMoveIndex = 0;
    int m_bestMove = 0;                // MoveCode: first move of the last reported line
    int m_ponderMove = 0;              // MoveCode: second move of that line
    int m_legalMoveCount = 0;
    int m_bThinking = 0;               // a search runs
    int m_bStopping = 0;               // the main window waits for the final "bestmove"
    int m_nps = 0;
    int m_bound = 0;
    char m_scoreText[100];
    char m_scoreFormat[128];

private:
    void PostEvent(EngineEventKind kind, std::string text, std::uint32_t serial);
    // On the reader thread: waits while too many lines are unhandled. False
    // when the reader is stopping, the engine is being quit or `serial` is
    // no longer the current engine's: the lines in hand are then dropped.
    bool WaitForRoom(std::uint32_t serial);
    bool ReaderMayPost(std::uint32_t serial) const;
    void NoteLineHandled();
    void WakeFlowWaiter();
    void ReaderLoop();
    void WakeReader();
    bool WriteLineWithin(const std::string& text, int timeoutMs);
    // Runs `change` under m_ioLock with the reader held out of poll.
    template <typename F> void WithReaderParked(F change);
    void CloseReadEnd();
    void CloseWriteEnd();
    void KillAndReap();
    void ResetSearchState();

    IEngineListener* m_listener = nullptr;
    EngineNotifyFunction m_notify;
    EngineClearFunction m_clearThinkList;

    // Guards the line buffer.
    std::mutex m_bufferLock;
    CEngineLineBuffer m_lines;

    // The child and its pipes. The read end is used by the reader thread under
    // m_ioLock; the owner closes it only through CloseReadEnd.
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_writeFd = -1;
    std::mutex m_ioLock;
    std::condition_variable m_ioCv;
    int m_readFd = -1;                 // guarded by m_ioLock
    bool m_readEof = false;            // guarded by m_ioLock
    std::atomic<int> m_ioWaiters{0};
    int m_wakeFds[2] = {-1, -1};       // wakes the reader out of poll
    std::atomic<bool> m_expectAlive{false};
    std::atomic<std::uint32_t> m_serial{0};

    // Flow between the reader and the owner (see Flow above).
    std::mutex m_flowLock;
    std::condition_variable m_flowCv;
    std::uint64_t m_linesPosted = 0;   // guarded by m_flowLock
    std::uint64_t m_linesHandled = 0;  // guarded by m_flowLock
    std::atomic<bool> m_discardOutput{false}; // quitting: output is read and dropped

    std::thread m_reader;
    bool m_readerStarted = false;
    std::atomic<bool> m_stopReader{false};
    std::atomic<bool> m_readerStopped{false};
};

// The position line for `record`: the position just before its last capture
// (or its start) and the moves since.
void FormatPositionCommand(const CBoardState& record, std::string& out);
std::string FormatPositionCommand(const CBoardState& record);
// The copied move list: "fen <startFen> - - 0 N moves m1 m2 ...".
std::string FormatGameMovesText(const std::string& startFen, const CBoardState& record);
