// The game controller in the real main window, with the scriptable test
// engine (its received lines are checked byte for byte) and the bundled
// engine playing itself: moves, ponder, book moves, the engine's failures,
// the draw limits, mate, navigation and results.
#include "frame_test_support.h"
#include "book_file.h"
#include "game_header.h"
#include "game_plugs.h"
#include "main_frame.h"
#include "movegen.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"
#include "time_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::Pump;
using apptest::WaitFor;

// Coordinates are the file letter a to i and the rank 0 to 9 of the source square, then of the
// target: "h2e2" takes the piece on h2 to e2.
MoveCode M(const char* iccs) { return IccsToMove(iccs); }

// Processes (zombies included) whose parent is this test program.
int ChildProcessCount()
{
    int count = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    const std::string self = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        // Process folders in /proc are named by their number, so an entry that does not begin with
        // a digit is no process.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The process name stands in brackets and may itself hold blanks or brackets, so the
        // fields are counted from the last ')'. A process that ended since the folder was read
        // gives an empty line and is skipped.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Skipping the bracket and the blank leaves the state and then the parent: "812 (my
        // engine) S 700 ..." becomes "S 700 ...", and ppid is "700".
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) ++count;
    }
    closedir(d);
    return count;
}

// A game text of n plies of knights going out and back (no capture).
std::string ShuffleGame(int plies)
{
    // Red's knight, black's knight, then both home again: the start position returns every 4
    // plies. The remainder of plies by 4 tells which move continues a game: after 2046 plies
    // (remainder 2) it is g2h0, after 181 (remainder 1) it is h9g7.
    static const char* cycle[] = {"h0g2", "h9g7", "g2h0", "g7h9"};
    std::string text = std::string(StartFen) + " moves";
    for (int i = 0; i < plies; ++i) text += std::string(" ") + cycle[i % 4];
    return text;
}

// SetUp's 100000 seconds are 100000000 ms, and the line expected from the controller asks for 200
// ms less. At nearly 28 hours, no test can pass by waiting for this time to run out.
const char kGoLine[] = "go movetime 99999800";

// Shared ground of the tests here. A test sets the profile entries that must be there when the
// window opens, then calls Start, acts on m_frame, and compares the line log from a mark taken
// just before the action. Most answers come through the event loop, so they are awaited with
// WaitFor and not read straight away.
class GameFrameTest : public apptest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure in the base class only leaves the base function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        // The search time is fixed by the least time per move: "go movetime 99999800".
        WriteProfileInt("TIME", "TimeoutSec", 100000);
    }

    void TearDown() override
    {
        // The frame is closed first because closing ends its engine. The count includes zombies,
        // so an engine that ended but was not reaped fails the check too.
        apptest::CloseFrame(m_frame);
        EXPECT_EQ(ChildProcessCount(), 0) << "an engine process was left";
        FrameTest::TearDown();
    }

    // Opens the frame with the given engine and begins a game from the start position. The rules
    // and the engine path are set before the frame opens, and m_logged before NewGame, which reads
    // it to decide whether there is a log to wait for.
    void Start(const std::string& rules, const std::string& engine = KOV_TEST_DIR "/testengine")
    {
        m_env.Set("TESTENGINE_RULES", rules);
        WriteProfileString("ENGINE", "ENGINE", engine);
        m_logged = engine.find("testengine") != std::string::npos;
        ASSERT_NO_FATAL_FAILURE(apptest::OpenFrame(m_frame));
        NewGame(StartFen);
        ASSERT_TRUE(m_frame->m_engine.m_bRunning);
    }

    // The lines received after the first `from` lines.
    std::vector<std::string> LinesAfter(std::size_t from) const
    {
        std::vector<std::string> all = Lines();
        // A mark at or past the end gives an empty list; without this check the start iterator
        // could lie beyond the end.
        if (from >= all.size()) return {};
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    }

    // Reads the log afresh on each try and compares whole lines, so "go infinite" does not match a
    // wait for "go". Lines before `from` don't count, which keeps an earlier game's lines from
    // ending the wait.
    bool WaitForLine(const std::string& line, std::size_t from = 0, int ms = 5000) const
    {
        return WaitFor([&] {
            for (const std::string& l : LinesAfter(from))
                if (l == line) return true;
            return false;
        }, ms);
    }

    // A new game; returns once the fresh engine got its new-game lines.
    void NewGame(const std::string& text)
    {
        // Counted before the position is set: the log may already hold "isready" from an earlier
        // game, and only one more than that proves that the new game's lines arrived.
        const int games = CountLine("isready");
        m_frame->SetPosition(text.c_str());
        // An engine other than the test engine writes no log, so waiting for a line would run into
        // the time limit.
        if (m_logged) {
            ASSERT_TRUE(WaitFor([&] { return CountLine("isready") > games; }));
        }
    }

    // The lines after `from`, once there are at least n of them.
    std::vector<std::string> Sent(std::size_t from, std::size_t n) const
    {
        // The result of the wait is dropped on purpose: after 3 seconds the lines that did come
        // are returned, and the caller's check of the size reports the shortage. More than n lines
        // may come back, which is why callers compare the size exactly.
        WaitFor([&] { return LinesAfter(from).size() >= n; }, 3000);
        return LinesAfter(from);
    }

    // The expected line is built with the program's own formatter, so it checks which game was
    // sent and not how the line is spelled. The spelling is checked against a literal line in the
    // first test below.
    static std::string PositionLine(const std::string& gameText)
    {
        auto b = std::make_unique<CBoardState>();
        BoardFromFenMoves(*b, ("fen " + gameText).c_str());
        return FormatPositionCommand(*b);
    }

    // Side 0 is red and side 1 is black. The cast is needed because the running state is asked of
    // CAutoClock; a clock of another type ends the check as a failure.
    void ExpectClocksStopped() const
    {
        for (int side : {0, 1}) {
            auto* clock = dynamic_cast<CAutoClock*>(FrameTimeControl(*m_frame).Clock(side));
            ASSERT_NE(clock, nullptr);
            EXPECT_FALSE(clock->IsRunning()) << "the clocks stop with the engine (side " << side << ")";
        }
    }

    // The message must be in both places, in the engine output in the message colour and in the
    // status line; one alone gives false.
    bool Shows(const char* text) const
    {
        return m_frame->m_engineOutput.Contains(text, kMessageColour) &&
               m_frame->StatusText().contains(QString::fromUtf8(text));
    }

    bool m_logged = false;  // the engine is the test engine, which logs what it receives
};

// ---------------------------------------------------------------- the road of one move

TEST_F(GameFrameTest, NewGameThenUserMoveSendsPositionAndGoAndTheAnswerIsPlayed)
{
    Start("");
    ASSERT_TRUE(WaitForLine("isready"));
    const std::vector<std::string> start = Lines();
    ASSERT_GE(start.size(), 3u);
    // These three lines open the talk with a fresh engine, in this order, before any position is
    // sent.
    EXPECT_EQ(start[0], "uci");
    EXPECT_EQ(start[1], "ucinewgame");
    EXPECT_EQ(start[2], "isready");
    EXPECT_EQ(m_frame->m_resultText, "*");
    // The start position has 44 legal moves, and the tree lists one item for each.
    EXPECT_EQ(m_frame->m_treeModel.items.size(), 44u);

    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    // The mark is taken after the computer got black, so that sent[0] is the first line caused by
    // the user's move.
    const std::size_t before = Lines().size();
    m_frame->OnUserMove(M("h2e2"));
    // The user's move is on the board when the call returns; the engine's answer arrives through
    // the event loop and has to be awaited.
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    const std::vector<std::string> sent = LinesAfter(before);
    ASSERT_GE(sent.size(), 2u);
    // The position goes out as the starting position plus the moves, not as the position after
    // them, so the engine also learns the positions that came before.
    EXPECT_EQ(sent[0], "position fen rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1 moves h2e2");
    EXPECT_EQ(sent[1], kGoLine);

    // The record: red's row numbered, the engine's depth on black's row.
    ASSERT_EQ(m_frame->m_recordModel.Count(), 2);
    // The columns checked here are 0 the move number, 1 the notation, 3 the depth and 4 the time
    // in seconds; column 2 holds the score. Rows count from 0, one for each ply, so row 1 is
    // black's first move.
    EXPECT_EQ(m_frame->m_recordModel.Text(0, 0), "1.");
    EXPECT_EQ(m_frame->m_recordModel.Text(0, 1), "炮二平五");
    EXPECT_EQ(m_frame->m_recordModel.ItemData(0), M("h2e2"));
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 0), "");
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 3), "1");
    // The user's move came before any "go": no time; the engine's took well under a minute.
    EXPECT_EQ(m_frame->m_recordModel.Text(0, 4), "0");
    EXPECT_LT(std::stod(m_frame->m_recordModel.Text(1, 4)), 60.0);
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 5), "?");
    EXPECT_EQ(m_frame->m_recordModel.Selected(), 1);
    EXPECT_EQ(m_frame->m_game.side, 0);
    // The board marks the same move that the newest row carries as its item data.
    EXPECT_EQ(m_frame->m_pBoardView->m_lastMoveMark, m_frame->m_recordModel.ItemData(1));
    EXPECT_TRUE(FrameTimeControl(*m_frame).Clock(0) != nullptr);
}

TEST_F(GameFrameTest, BoardClicksReachTheControllerThroughTheLegalMoveTree)
{
    Start("");
    IBoardViewHost* host = m_frame->m_pBoardView->Host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->TreeMoveCount(), 44);
    // FindTreeMove gives the index in the tree, so 0 is a valid hit and -1 means that the move is
    // not there.
    EXPECT_GE(FindTreeMove(*host, M("b0c2")), 0);
    host->OnUserMove(M("b0c2"));
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
    EXPECT_EQ(m_frame->m_pBoardView->m_lastMoveMark, M("b0c2"));
    EXPECT_EQ(FindTreeMove(*host, M("b0c2")), -1) << "the tree now holds black's moves";
    // An illegal move from any source changes nothing.
    host->OnUserMove(M("a0a5"));
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
}

// ---------------------------------------------------------------- ponder

class PonderTest : public GameFrameTest {
protected:
    // Computer black with pondering; red plays h2e2, the engine answers
    // h9g7 expecting b0c2, and the ponder search on b0c2 starts.
    void StartPondering()
    {
        // Every search answers after 0.8 s, so a reply played at
        // once meets a running ponder search.
        Start("go => sleep 800 | say bestmove h9g7 ponder b0c2");
        m_frame->m_stopWaitMs = 3000;  // the engine answers "stop" after its sleep
        ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
        ASSERT_TRUE(m_frame->OnCommand(ID_PONDER));
        ASSERT_TRUE(m_frame->m_computerPonder);
        m_frame->OnUserMove(M("h2e2"));
        // m_ponderedMove becomes non-zero once the engine's h9g7 has been played and its expected
        // reply taken up, hence the two plies below.
        ASSERT_TRUE(WaitFor([&] { return m_frame->m_ponderedMove != 0; }));
        EXPECT_EQ(m_frame->m_ponderedMove, M("b0c2"));
        EXPECT_EQ(m_frame->m_game.moveCount, 2);
        ASSERT_TRUE(WaitForLine(std::string(kGoLine) + " ponder"));
        const std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), 2u);
        // The position sent for pondering already contains b0c2, while the game on the board has
        // only two plies. That is why a later b0c2 by the user needs no new position line.
        EXPECT_EQ(lines[lines.size() - 2], PositionLine(std::string(StartFen) + " moves h2e2 h9g7 b0c2"));
        EXPECT_EQ(lines.back(), std::string(kGoLine) + " ponder");
        // The tests that follow look only at lines after the ponder search began.
        m_mark = lines.size();
    }
    std::size_t m_mark = 0;
};

// The running search already stands on the position after b0c2, so the controller only tells the
// engine that the guess came true. No "stop", position or "go" may be sent, since each would throw
// the search's work away.
TEST_F(PonderTest, TheExpectedReplyGivesOnlyPonderhit)
{
    StartPondering();
    m_frame->OnUserMove(M("b0c2"));
    ASSERT_TRUE(WaitForLine("ponderhit", m_mark));
    // The search goes on; its answer (h9g7, no longer legal) is refused.
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 0; }));
    EXPECT_EQ(LinesAfter(m_mark), std::vector<std::string>{"ponderhit"});
    // The three plies are h2e2, h9g7 and the user's b0c2; the refused answer adds none.
    EXPECT_EQ(m_frame->m_game.moveCount, 3);
    EXPECT_TRUE(m_frame->m_engineOutput.Contains("h9g7", kMessageColour));
}

// The guess was b0c2 and h0g2 is played, so the search is on a wrong position. It has to be
// stopped before the true position and a timed "go" are sent, and its late answer must not be
// taken as a move.
TEST_F(PonderTest, AnotherReplyStopsAndSearchesAgain)
{
    StartPondering();
    m_frame->OnUserMove(M("h0g2"));
    // The new search also sleeps 0.8 s before it answers, so no fourth line is due while these
    // three are compared.
    const std::vector<std::string> sent = Sent(m_mark, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "stop");
    EXPECT_EQ(sent[1], PositionLine(std::string(StartFen) + " moves h2e2 h9g7 h0g2"));
    EXPECT_EQ(sent[2], kGoLine);
    EXPECT_EQ(m_frame->m_ponderedMove, 0);
}

// ---------------------------------------------------------------- book move

TEST_F(GameFrameTest, BookMoveIsPlayedWithoutAnyGo)
{
    // A general book: the start position (for the key scheme) and black's
    // answer to h2e2.
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    BookRecord first{};
    // A record is filed under the position before its move: h2e2 under the key of the start
    // position, and h7e7 further down under the key after h2e2 was made on the board.
    SetBookRecordKey(first, b->key);
    first.move = M("h2e2");
    first.games = 10;
    first.wins = 5;
    first.score = 10;
    BoardMakeMove(*b, M("h2e2"));
    BookRecord answer{};
    SetBookRecordKey(answer, b->key);
    answer.move = M("h7e7");
    answer.games = 10;
    answer.wins = 4;
    answer.losses = 3;
    answer.score = 20;
    std::vector<BookRecord> records{first, answer};
    // The records are written in ascending order of their keys. Which of the two keys is smaller
    // depends on the hashing, so they are compared here rather than listed in a fixed order.
    if (BookRecordKey(records[1]) < BookRecordKey(records[0])) std::swap(records[0], records[1]);
    ASSERT_TRUE(WriteBookFile(m_dir + "nbook.bin", records));
    WriteProfileInt("SETTINGS", "Usebook", 1);

    Start("");
    ASSERT_EQ(m_frame->m_bookModel.rows.size(), 1u);
    EXPECT_EQ(m_frame->m_bookModel.rows[0].move, M("h2e2"));
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    const std::size_t before = Lines().size();
    // False does not mean that the move was refused. It is made, but the turn does not go on to a
    // user, because the computer answers. The same result comes when a move ends the game.
    EXPECT_FALSE(m_frame->PlayMove(M("h2e2"), false)) << "the computer answers from the book";
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    EXPECT_EQ(m_frame->m_recordModel.ItemData(1), M("h7e7"));
    // The book holds nothing for the position after h7e7, so the list is empty once the answer is
    // on the board.
    ASSERT_EQ(m_frame->m_bookModel.rows.size(), 0u);
    // Gives a stray search time to show up in the log before the lines are checked.
    Pump(100);
    // rfind with position 0 can match only at the start of the line, so this catches "go" in each
    // of its forms, with a time or infinite.
    for (const std::string& l : LinesAfter(before)) EXPECT_NE(l.rfind("go", 0), 0u) << l;
    EXPECT_EQ(m_frame->m_computerBlack, 1);
}

// ---------------------------------------------------------------- the engine's failures

TEST_F(GameFrameTest, NoMoveFromTheEngineIsADraw)
{
    // "0000" is the null move of the protocol: the engine has no move to give. The controller
    // calls the game drawn and takes the computer off black.
    Start("go => say bestmove 0000");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_resultText != "*"; }));
    EXPECT_EQ(m_frame->m_resultText, "1/2-1/2");
    EXPECT_TRUE(Shows("和棋"));
    EXPECT_EQ(m_frame->m_computerBlack, 0);
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
}

TEST_F(GameFrameTest, IllegalBestMoveIsRefusedAndTheComputerStops)
{
    // a0a1 is a move of red's rook, and after h2e2 black is to move, so it cannot be legal here.
    // The game keeps its single ply and the computer is turned off instead of being asked again.
    Start("go => say bestmove a0a1");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 0; }));
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 1);
    EXPECT_TRUE(m_frame->m_engineOutput.Contains("a0a1", kMessageColour));
    EXPECT_FALSE(FrameTimeControl(*m_frame).Clock(1) == nullptr);
}

TEST_F(GameFrameTest, AnEngineThatDiesMidSearchIsNoticedAtOnce)
{
    Start("go => exit 3");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    QElapsedTimer t;
    t.start();
    m_frame->OnUserMove(M("h2e2"));
    // The search time is nearly 28 hours, so ending within 3 seconds shows that the engine's exit
    // itself was noticed.
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 0; }, 3000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(Shows("引擎異常退出"));
    EXPECT_FALSE(m_frame->m_engine.m_bThinking);
    EXPECT_FALSE(m_frame->m_engine.m_bRunning);
    ExpectClocksStopped();
    // With no engine running there is nothing that could play, so the command to give it a side is
    // disabled, for red as well as for black.
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_COMPUTER_RED).enabled);
}

// The reader sees the engine's output end while the stop waits: the end
// reaches the wait through its own pump, and is still the engine's death.
TEST_F(GameFrameTest, AnEngineWhoseOutputEndsDuringTheStopIsReported)
{
    // Each rule stands on its own line and `|` separates its steps. The search stays open because
    // "go" is ignored; on "stop" the engine closes its output but lives on for 1.5 s, so the end
    // of the output comes before the end of the process.
    Start("go => ignore\nstop => closeout | sleep 1500");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    // The engine counts as thinking as soon as the "go" is sent, so no wait is needed here.
    ASSERT_TRUE(m_frame->m_engine.m_bThinking);
    QElapsedTimer t;
    t.start();
    m_frame->StopEngine();
    // The extra 1500 ms leave room for ending the process after the wait itself.
    EXPECT_LT(t.elapsed(), m_frame->m_stopWaitMs + 1500);
    EXPECT_FALSE(m_frame->m_engine.m_bThinking);
    EXPECT_FALSE(m_frame->m_engine.m_bRunning);
    EXPECT_TRUE(Shows("引擎異常退出"));
    EXPECT_EQ(m_frame->m_computerBlack, 0);
    ExpectClocksStopped();
}

TEST_F(GameFrameTest, AnEngineThatNeverAnswersStopIsGivenUpWithinTheBound)
{
    Start("go => ignore\nstop => ignore");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(m_frame->m_engine.m_bThinking);
    QElapsedTimer t;
    t.start();
    m_frame->StopEngine();
    EXPECT_LT(t.elapsed(), m_frame->m_stopWaitMs + 1500);
    // The lower bound shows that the engine was given the whole waiting time before it was given
    // up; the upper bound above shows that the wait does end.
    EXPECT_GE(t.elapsed(), m_frame->m_stopWaitMs);
    EXPECT_FALSE(m_frame->m_engine.m_bThinking);
    EXPECT_FALSE(m_frame->m_engine.m_bStopping);
    EXPECT_TRUE(Shows("引擎異常退出"));
    EXPECT_EQ(m_frame->m_computerBlack, 0);
    // An engine that ignores commands still reads and logs them, so the "quit" can be seen and
    // must follow the "stop" directly.
    ASSERT_TRUE(WaitForLine("quit"));
    const std::vector<std::string> sent = Lines();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "stop");
    EXPECT_EQ(sent.back(), "quit") << "the hung engine is ended";
}

// The window is closed while a new game waits for an engine that neither
// answers "stop" nor reads any more: the close ends the engine and the wait
// at once, and the new game starts no engine for the closing window.
TEST_F(GameFrameTest, ACloseRequestMetInTheStopWaitEndsItAndNoEngineStartsAfter)
{
    // Sleeping for ten minutes, the engine reads no further line, so a "quit" alone could not end
    // it in time.
    Start("go => ignore\nstop => sleep 600000");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(m_frame->m_engine.m_bThinking);
    // SetPosition below does not return while it waits for the stop, so this timer can fire only
    // because the wait handles events. The close therefore runs inside the wait.
    QTimer::singleShot(300, m_frame, [this] { m_frame->close(); });
    QElapsedTimer t;
    t.start();
    m_frame->SetPosition(StartFen);  // restarts the engine: the stop waits first
    // The limit covers the 300 ms before the close plus the ending of the engine, far below the
    // engine's ten minutes.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(m_frame->m_engine.m_bRunning) << "an engine was started for the closing window";
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_FALSE(Shows("引擎異常退出")) << "the engine quit by the close is no death";
}

// A close request met in each kind of wait for an engine that does not
// answer "stop": the engine is ended, the last game is written once, as it
// was when the close came, and the code that waited takes no further step
// (no move, no step through the game, no new game, no search).
TEST_F(GameFrameTest, ACloseMetInAnyWaitEndsTheGameThereAndWritesTheLastGameOnce)
{
    struct Case {
        const char* name;
        const char* game;   // the game before the wait
        bool analysis;      // analysis runs when the wait starts
        int command;        // the command that waits, 0 for a move on the board
        int plies;          // the game when the close came
    };
    // The plies show where each action stands when it begins to wait. The user's move is already
    // on the board (1 ply), while a step back and a new game wait before they change anything, so
    // both still have their 2 plies.
    const Case cases[] = {
        {"a move in analysis", "", true, 0, 1},
        {"analysis turned off", "", true, ID_ANALYSIS_MODE, 0},
        {"a step back", " moves h0g2 h9g7", true, ID_NAV_BACK, 2},
        {"a new game", " moves h0g2 h9g7", true, ID_FILE_NEW, 2},
        {"the computer takes red", "", true, ID_COMPUTER_RED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "go" gives a report but no best move and "stop" is ignored, so the wait can be ended
        // only by the close or by the limit. Each case opens its own frame, which is closed again
        // at the end of the loop.
        ASSERT_NO_FATAL_FAILURE(Start("go => info\nstop => ignore"));
        // The close comes after 300 ms and must fall inside the wait, so the limit is set well
        // above that.
        m_frame->m_stopWaitMs = 3000;
        NewGame(std::string(StartFen) + c.game);
        if (c.analysis) {
            // Counted before analysis starts, so that an earlier "go infinite" in the log cannot
            // pass for the one awaited.
            const int searches = CountLine("go infinite");
            ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
            ASSERT_TRUE(WaitFor([&] { return CountLine("go infinite") > searches; }));
        }
        QElapsedTimer sinceClose;
        QTimer::singleShot(300, m_frame, [&] {
            // Cleared just before the close, so the count below holds only the saves that this
            // close caused.
            StartupTrace().clear();
            sinceClose.start();
            m_frame->close();
        });
        // Both calls wait for the engine and return only afterwards; the timer set above fires
        // during them.
        if (c.command) m_frame->OnCommand(c.command);
        else m_frame->OnUserMove(M("h2e2"));
        // The timer object is invalid until the close starts it. Still invalid here, it would mean
        // that the call returned before the 300 ms were over and the case tested nothing.
        ASSERT_TRUE(sinceClose.isValid()) << "the wait ended before the close came";
        EXPECT_LT(sinceClose.elapsed(), 2000);
        EXPECT_EQ(m_frame->m_game.moveCount, c.plies) << "a game step after the close";
        EXPECT_EQ(std::count(StartupTrace().begin(), StartupTrace().end(), "frame:SaveLastGame"), 1);
        EXPECT_FALSE(m_frame->m_engine.m_bRunning);
        EXPECT_EQ(ChildProcessCount(), 0);
        CGameHeader saved;
        ASSERT_TRUE(ReadPgnFile(saved, m_dir + "LastGame.pgn"));
        const std::size_t at = saved.gameText.find(" moves ");
        const std::string moves = at == std::string::npos ? "" : saved.gameText.substr(at + 7);
        // The moves begin 7 characters after the start of " moves ". They are separated by single
        // blanks, so "h0g2 h9g7" has one blank and counts as 2; a text without moves counts as 0.
        EXPECT_EQ(moves.empty() ? 0 : std::count(moves.begin(), moves.end(), ' ') + 1, c.plies) << moves;
        apptest::CloseFrame(m_frame);
    }
}

TEST_F(GameFrameTest, NoEngineGivesTheLoadErrorAndDisablesTheComputer)
{
    m_env.Set("TESTENGINE_RULES", "");
    WriteProfileString("ENGINE", "ENGINE", "");
    // The frame is made by hand because Start demands a running engine and would fail here.
    m_frame = new CMainFrame();
    m_frame->PreCreateWindow();
    ASSERT_EQ(m_frame->OnCreate(), 0);
    m_frame->SetPosition(StartFen);
    EXPECT_FALSE(m_frame->m_engine.m_bRunning);
    EXPECT_TRUE(Shows("裝載引擎錯誤，不能進行對弈。"));
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_COMPUTER_BLACK).enabled);
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_ANALYSIS_MODE).enabled);
    m_frame->OnUserMove(M("h2e2"));
    // The board stays usable without an engine: a user's move is still made.
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
}

TEST_F(GameFrameTest, EngineLinesAreCheckedAgainstTheSearchedPosition)
{
    // Black's line starts legally, then goes wrong: only its legal start is
    // kept and shown; its depth and score reach the record.
    Start("go => say info depth 7 score 33 time 5 nodes 100 pv h9g7 h9g7 | say bestmove h9g7");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    ASSERT_EQ(m_frame->m_searchInfo.Count(), 1);
    // The depth is shown with at least two digits, so 7 becomes "07" here, while the record below
    // keeps it as "7".
    EXPECT_EQ(m_frame->m_searchInfo.Row(0).depth, "07");
    EXPECT_EQ(m_frame->m_searchInfo.Row(0).bound, "Exact");
    EXPECT_EQ(m_frame->m_searchInfo.Row(0).line, "马８进７");
    // The engine reports 33 from the side to move, which is black, so red's view is -33.
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 2), "-33") << "scores are kept from red's side";
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 3), "7");
    EXPECT_EQ(m_frame->m_computerBlack, 1);
}

TEST_F(GameFrameTest, ALineWhoseFirstMoveIsIllegalTurnsTheComputerOff)
{
    // The rule sends no best move at all, so it is the bad line alone that turns the computer off.
    // a0a1 is red's move while black is to move.
    Start("go => say info depth 3 score 5 time 1 nodes 5 pv a0a1");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 0; }));
    EXPECT_TRUE(m_frame->m_searchInfo.Count() == 0 || m_frame->m_searchInfo.Row(0).line.empty());
    EXPECT_EQ(m_frame->m_lastInfo.pvCount, 0);
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
}

TEST_F(GameFrameTest, MoveNowInAnalysisPlaysTheEnginesMoveAndAnalysesOn)
{
    // The engine reports a line and goes on searching, so a best move is known while the search
    // still runs.
    Start("go => info | search");
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_engine.m_bestMove != 0; }));
    EXPECT_TRUE(m_frame->QueryCommandUI(ID_MOVE_NOW).enabled);
    // Read before the command, since the stop and the new search that follow may change the
    // engine's best move.
    const MoveCode best = static_cast<MoveCode>(m_frame->m_engine.m_bestMove);
    const std::size_t before = Lines().size();
    ASSERT_TRUE(m_frame->OnCommand(ID_MOVE_NOW));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 1; }));
    EXPECT_EQ(m_frame->m_recordModel.ItemData(0), best);
    const std::vector<std::string> sent = Sent(before, 3);
    // "stop", the new position, "go infinite": the old search must end before the position can
    // change.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "stop");
    EXPECT_EQ(sent[2], "go infinite") << "the analysis goes on in the new position";
    EXPECT_TRUE(m_frame->m_engine.m_bThinking);
    // Playing the engine's move this once does not hand red to the computer.
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_COMPUTER_RED).check);
}

// With pondering on and no expected reply, the engine searches without limit
// on the user's turn. An engine that ends that search by itself must not make
// the user's move.
TEST_F(GameFrameTest, AnOpenSearchOnTheUsersTurnThatEndsByItselfPlaysNothing)
{
    WriteProfileInt("SETTINGS", "ComputerPonder", 1);
    Start("go => bestmove");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    ASSERT_TRUE(WaitForLine("go infinite"));
    ASSERT_TRUE(WaitFor([&] { return !m_frame->m_engine.m_bThinking; })) << "the search ended by itself";
    // Gives the wrongly played move time to appear; without this the check of the move count could
    // pass too early.
    Pump(100);
    EXPECT_EQ(m_frame->m_game.moveCount, 0) << "the engine played the user's move";
    // An open search that ends on the user's turn is no failure, so the computer keeps black.
    EXPECT_EQ(m_frame->m_computerBlack, 1);
    // The user's move still brings the computer's search.
    const std::size_t before = Lines().size();
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    const std::vector<std::string> sent = LinesAfter(before);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], PositionLine(std::string(StartFen) + " moves h2e2"));
    EXPECT_EQ(sent[1], kGoLine);
}

TEST_F(GameFrameTest, ProgressReportsWriteTheStatusLine)
{
    Start("");
    auto record = std::make_unique<EngineProgressRecord>();
    record->depth = 5;
    record->move = M("h2e2");
    record->elapsedMs = 1500;
    record->currMoveIndex = 2;
    record->legalMoveCount = 44;
    record->knps = 120;
    BoardFromFen(record->board, StartFen);
    // The score in the status line comes from the engine object and not from the progress record,
    // so it is set separately.
    std::strcpy(m_frame->m_engine.m_scoreText, "12");
    m_frame->OnEngineCurrMove(record.get());
    // Depth 5 is padded to "05", 1500 ms read as 1.50 seconds, and "2/44" is the current move
    // among the legal ones. The move is written in Chinese notation, worked out on the record's
    // own board.
    EXPECT_EQ(m_frame->StatusText().toStdString(), "05.   1.50 2/44 *   分值:12   1. 炮二平五   120K -25");
    // An index past the count shows nothing; a move that does not fit is left out.
    record->currMoveIndex = 45;
    // 45 lies beyond the 44 legal moves, so the whole report is dropped and the earlier text
    // stays.
    m_frame->OnEngineCurrMove(record.get());
    EXPECT_EQ(m_frame->StatusText().toStdString(), "05.   1.50 2/44 *   分值:12   1. 炮二平五   120K -25");
    record->currMoveIndex = 0;
    record->move = M("a0a5");
    // Index 0 is shown as 1. The rook's way from a0 to a5 is blocked by its own pawn on a3, so the
    // place of the notation stays blank while the rest of the line is written.
    m_frame->OnEngineCurrMove(record.get());
    EXPECT_EQ(m_frame->StatusText().toStdString(), "05.   1.50 1/44 *   分值:12   1.    120K -25");
}

TEST_F(GameFrameTest, TheMoveSoundFollowsCaptureAndCheck)
{
    // Three empty wave files in the program folder.
    for (const char* name : {"go.Wav", "eat.Wav", "check.Wav"}) {
        std::ofstream out(m_dir + name, std::ios::binary);
        out << "RIFF" << std::string(4, '\0') << "WAVE";
    }
    WriteProfileInt("SETTINGS", "PlaySound", 1);
    Start("");
    NewGame(std::string(StartFen) + " moves h2e2 h9g7");
    // The cannon on e2 jumps its own pawn on e3 and takes the pawn on e6. With nothing between it
    // and the king on e9 it gives no check, so the capture sound is due.
    ASSERT_TRUE(m_frame->PlayMove(M("e2e6"), false));
    EXPECT_EQ(m_frame->m_lastSoundFile, "eat.Wav");
    ASSERT_TRUE(m_frame->PlayMove(M("a9a8"), false));
    EXPECT_EQ(m_frame->m_lastSoundFile, "go.Wav");
    // The flag is set by hand and b0c2 itself gives no check: the sound follows this flag, not the
    // position.
    m_frame->m_lastBestMoveCheck = 1;
    ASSERT_TRUE(m_frame->PlayMove(M("b0c2"), false));
    EXPECT_EQ(m_frame->m_lastSoundFile, "check.Wav");
    // Switched off: nothing is played.
    m_frame->m_lastSoundFile.clear();
    WriteProfileInt("SETTINGS", "PlaySound", 0);
    // The setting is read again for each move, so switching it off works without opening a new
    // frame.
    ASSERT_TRUE(m_frame->PlayMove(M("a8a9"), false));
    EXPECT_EQ(m_frame->m_lastSoundFile, "");
}

TEST_F(GameFrameTest, LaterPartsArePluggedInThroughTheControllersPlugs)
{
    int fills = 0;
    std::vector<MoveCode> toPeer, toLink;
    bool link = false;
    // A reference to the shared table: what is set here is what the controller calls.
    GamePlugs& plugs = GameControllerPlugs();
    Start("");
    // The frame's book pane, peer channel and link connector take these plugs
    // when they are made; the test's stand-ins replace them.
    plugs.fillBookGames = [&](const CBoardState&) { ++fills; };
    plugs.sendMoveToPeer = [&](MoveCode m) { toPeer.push_back(m); };
    plugs.linkActive = [&] { return link; };
    plugs.sendLinkMove = [&](MoveCode m) { toLink.push_back(m); };
    NewGame(StartFen);
    EXPECT_EQ(fills, 1) << "the new game";
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    // The link is switched on only after the computer has black, because an active link disables
    // the commands that choose the computer's side.
    link = true;
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    // One fill for the new game and one for each of the two moves.
    EXPECT_EQ(fills, 3);
    ASSERT_EQ(toPeer.size(), 1u) << "only the computer's move goes to the peer";
    EXPECT_EQ(toPeer[0], m_frame->m_recordModel.ItemData(1));
    // Like the peer, the link gets the computer's move but not the user's h2e2.
    EXPECT_EQ(toLink, toPeer);
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_COMPUTER_RED).enabled) << "the link plays";
    // The entries refer to local variables of this test. They are emptied before those go out of
    // scope, since closing the frame afterwards could still call them.
    plugs = GamePlugs{};
}

// ---------------------------------------------------------------- draw limits and mate

TEST_F(GameFrameTest, TheGameIsDrawnAt2047Plies)
{
    Start("");
    // 2046 leaves remainder 2 in the cycle of four, so red's g2h0 comes next and black's g7h9
    // after it.
    NewGame(ShuffleGame(2046));
    ASSERT_EQ(m_frame->m_game.moveCount, 2046);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 2046);
    EXPECT_TRUE(m_frame->PlayMove(M("g2h0"), false)) << "a game of 2046 plies takes one more";
    EXPECT_EQ(m_frame->m_game.moveCount, 2047);
    Pump(20);
    // Reaching 2047 plies does not end the game by itself. The draw comes when one more move is
    // tried: that move is refused, and the result follows through the event loop.
    EXPECT_EQ(m_frame->m_resultText, "*");
    EXPECT_FALSE(m_frame->PlayMove(M("g7h9"), false));
    EXPECT_EQ(m_frame->m_game.moveCount, 2047);
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_resultText == "1/2-1/2"; }));
    // Pondering never starts with a full record.
    m_frame->m_engine.m_engineBoard = m_frame->m_game;
    m_frame->m_computerRed = 1;
    m_frame->StartPonder(M("g7h9"));
    EXPECT_EQ(m_frame->m_ponderedMove, 0);
}

TEST_F(GameFrameTest, WithAutomaticGamesPliesWithoutCaptureDrawTheGame)
{
    Start("");
    // After 181 plies h9g7 is next in the cycle, then g2h0.
    NewGame(ShuffleGame(181));
    m_frame->m_autoNewGame = 1;
    EXPECT_TRUE(m_frame->PlayMove(M("h9g7"), false)) << "181 plies: 180 examined";
    // The examined plies are one fewer than those played: 180 still pass and 181 draw the game.
    // The move is made all the same, as the count of 182 shows, and false reports that play has
    // ended.
    EXPECT_FALSE(m_frame->PlayMove(M("g2h0"), false)) << "182 plies: 181 examined";
    EXPECT_EQ(m_frame->m_game.moveCount, 182);
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_resultText == "1/2-1/2"; }));
}

TEST_F(GameFrameTest, MateEndsTheGameAndSendsNothingMore)
{
    Start("");
    // Black's king is on e9, red's rooks on a8 and b0. The rook on a8 guards the rank in front of
    // the king, so b0b9 gives check along the last rank and leaves no escape.
    NewGame("4k4/R8/9/9/9/9/9/9/9/1R1K5 w - - 0 1");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    const std::size_t before = Lines().size();
    EXPECT_FALSE(m_frame->PlayMove(M("b0b9"), false));
    EXPECT_EQ(m_frame->m_recordModel.Count(), 1);
    // An empty tree is how the mate shows: black has no legal move.
    EXPECT_TRUE(m_frame->m_treeModel.items.empty());
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_resultText == "1-0"; }));
    EXPECT_TRUE(Shows("紅勝"));
    EXPECT_EQ(m_frame->m_computerBlack, 0);
    Pump(200);
    // Although the computer has black, neither a position nor a "go" may be sent once the game is
    // over.
    EXPECT_EQ(LinesAfter(before), std::vector<std::string>{});
}

// ---------------------------------------------------------------- navigation

TEST_F(GameFrameTest, StepBackAndForwardThroughTheRedoLine)
{
    Start("");
    NewGame(ShuffleGame(30));
    ASSERT_EQ(m_frame->m_game.moveCount, 30);
    // At the end of the game there is nothing to replay.
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_NAV_FORWARD).enabled);
    ASSERT_TRUE(m_frame->OnCommand(ID_NAV_BACK));
    EXPECT_EQ(m_frame->m_game.moveCount, 29);
    EXPECT_EQ(m_frame->RedoCount(), 1);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 30) << "the rows stay";
    // The selected row is the last ply on the board: 29 plies, so row 28 counted from 0.
    EXPECT_EQ(m_frame->m_recordModel.Selected(), 28);
    ASSERT_TRUE(m_frame->OnCommand(ID_NAV_FIRST));
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    // 0 means that no move is marked, as there is none before the first ply.
    EXPECT_EQ(m_frame->m_pBoardView->m_lastMoveMark, 0);
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_NAV_BACK).enabled);
    // GotoPly also goes forwards: from ply 0 it takes ten plies back out of the redo line.
    m_frame->GotoPly(10);
    EXPECT_EQ(m_frame->m_game.moveCount, 10);
    ASSERT_TRUE(m_frame->OnCommand(ID_NAV_LAST));
    EXPECT_EQ(m_frame->m_game.moveCount, 30);
    EXPECT_EQ(m_frame->RedoCount(), 0);

    // A move at an earlier ply cuts the rows after it.
    m_frame->StepBack(4);
    // 30 plies less 4 leave 26, an even number, so red is to move. b0c2 becomes ply 27; the four
    // plies kept for redo and their rows are dropped.
    EXPECT_TRUE(m_frame->PlayMove(M("b0c2"), false));
    EXPECT_EQ(m_frame->m_game.moveCount, 27);
    EXPECT_EQ(m_frame->m_recordModel.Count(), 27);
    EXPECT_EQ(m_frame->RedoCount(), 0);
}

TEST_F(GameFrameTest, TakeBackWithTheComputerOnBlackLeavesRedToMove)
{
    Start("");
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(M("h2e2"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_game.moveCount == 2; }));
    const std::size_t before = Lines().size();
    ASSERT_TRUE(m_frame->OnCommand(ID_TAKE_BACK));
    // Two plies go at once, the engine's answer and the user's move. Taking back only one would
    // leave the computer to move, and it would search again.
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_EQ(m_frame->m_game.side, 0);
    EXPECT_EQ(m_frame->m_computerBlack, 1);
    Pump(100);
    for (const std::string& l : LinesAfter(before)) EXPECT_NE(l.rfind("go", 0), 0u) << l;
    auto* red = dynamic_cast<CAutoClock*>(FrameTimeControl(*m_frame).Clock(0));
    ASSERT_NE(red, nullptr);
    // Red's clock must run again because the user is to move.
    EXPECT_TRUE(red->IsRunning());
}

TEST_F(GameFrameTest, AnalysisSearchesWithoutLimitAndGivesTheLineBackWhenStepping)
{
    Start("");
    NewGame(ShuffleGame(6));
    std::size_t before = Lines().size();
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    ASSERT_TRUE(m_frame->m_engine.m_bThinking);
    std::vector<std::string> sent = Sent(before, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "go infinite");
    // The mark is taken anew so that the lines of the first search are left out of the next
    // comparison.
    before = Lines().size();
    ASSERT_TRUE(m_frame->OnCommand(ID_NAV_BACK));
    EXPECT_EQ(m_frame->m_game.moveCount, 5);
    EXPECT_EQ(m_frame->RedoCount(), 1) << "the saved line is back";
    sent = Sent(before, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "stop");
    // The search is started again on the five plies now on the board, not on the six that the
    // analysis began with.
    EXPECT_EQ(sent[1], PositionLine(ShuffleGame(5)));
    EXPECT_EQ(sent[2], "go infinite");
    ASSERT_TRUE(m_frame->OnCommand(ID_NAV_FORWARD));
    EXPECT_EQ(m_frame->m_game.moveCount, 6);
    ASSERT_TRUE(m_frame->OnCommand(ID_ANALYSIS_MODE));
    // Turning analysis off waits for the engine's stop, so the search is over when the command
    // returns.
    EXPECT_FALSE(m_frame->m_engine.m_bThinking);
}

// ---------------------------------------------------------------- results

TEST_F(GameFrameTest, ResultsWithAutomaticGamesSwapTheComputersSide)
{
    // The engine never answers a "go", so the game stays without moves until a result is given by
    // command.
    Start("go => ignore");
    m_frame->m_autoNewGame = 1;
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_RED));
    // Read after the computer took red, so that the comparison below sees only the turn caused by
    // the result.
    const bool flipped = m_frame->m_pBoardView->m_flipped;
    ASSERT_TRUE(m_frame->OnCommand(ID_RESULT_DRAW));
    EXPECT_EQ(m_frame->m_pBoardView->m_flipped, !flipped);
    // The computer had red and now has black, and the board turns with it, so the user again sits
    // on the near side.
    EXPECT_EQ(m_frame->m_computerRed, 0);
    EXPECT_EQ(m_frame->m_computerBlack, 1);
    EXPECT_EQ(m_frame->m_resultText, "*") << "a new game began";
    EXPECT_EQ(m_frame->m_game.moveCount, 0);

    // No computer side: the result is only shown.
    m_frame->OnComputerBlack();
    ASSERT_TRUE(m_frame->OnCommand(ID_RESULT_BLACK_WINS));
    EXPECT_EQ(m_frame->m_resultText, "0-1");
    EXPECT_TRUE(Shows("黑勝"));
}

TEST_F(GameFrameTest, AutomaticGamesToggleIsSaved)
{
    Start("");
    ASSERT_TRUE(m_frame->OnCommand(ID_AUTO_NEW_GAME));
    EXPECT_EQ(GetProfileInt("SETTINGS", "AutoNewGame", 0), 1);
    EXPECT_EQ(m_frame->QueryCommandUI(ID_AUTO_NEW_GAME).check, 1);
}

// ---------------------------------------------------------------- the bundled engine

// The computer plays both sides with the bundled engine, started from the
// menu commands, with a shallow preset depth and no increment.
class SelfPlayTest : public GameFrameTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(SelfPlayTest, TheBundledEnginePlaysBothSidesToAResultOrThePlyCap)
{
    const auto [position, plyCap] = GetParam();
    // Takes back the long search time from SetUp; the depth of 3 set below then keeps each move
    // short.
    WriteProfileInt("TIME", "TimeoutSec", 0);
    WriteProfileInt("TIME", "TotalTime", 1);
    WriteProfileInt("TIME", "MoveInc", 0);
    WriteProfileInt("TIME", "PreStepDepth", 3);
    WriteProfileInt("ENGINE", "HASH", 8);
    Start("", KOV_BIN_DIR "/nimbalt");
    NewGame(position);
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_RED));
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    // The names from a structured binding cannot be captured directly in C++17, so the cap is
    // copied into the capture. The wait ends at a result or at the cap, whichever comes first.
    const bool ended = WaitFor([&, cap = plyCap] {
        return m_frame->m_resultText != "*" || m_frame->m_game.moveCount >= cap;
    }, 60000);
    ASSERT_TRUE(ended) << "plies: " << m_frame->m_game.moveCount;
    std::printf("self-play: %d plies, result %s\n", m_frame->m_game.moveCount, m_frame->m_resultText.c_str());
    // The commands are switches, so they are sent only for a side that is still on. After a result
    // the computer has already been turned off, and sending them would turn it on again.
    if (m_frame->m_computerRed) {
        ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_RED));
    }
    if (m_frame->m_computerBlack) {
        ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    }
    Pump(50);
    EXPECT_FALSE(m_frame->m_engine.m_bThinking);

    // Every row holds the game's move, its notation and the engine's depth;
    // red rows are numbered.
    const CBoardState& game = m_frame->m_game;
    ASSERT_GE(game.moveCount, 1);
    ASSERT_EQ(m_frame->m_recordModel.Count(), game.moveCount);
    for (int r = 0; r < game.moveCount; ++r) {
        EXPECT_EQ(m_frame->m_recordModel.ItemData(r), MakeMoveCode(game.history[r].src, game.history[r].dst)) << r;
        EXPECT_FALSE(m_frame->m_recordModel.Text(r, 1).empty()) << r;
        // The number stands on red's rows only, which are the even ones counted from 0.
        EXPECT_EQ(m_frame->m_recordModel.Text(r, 0).empty(), r % 2 == 1) << r;
        EXPECT_NE(m_frame->m_recordModel.Text(r, 3), "0") << r;
    }
    CMoveList legal;
    GenerateLegalMoves(legal, game);
    // Without a result the game must have stopped exactly at the cap with moves still to play.
    if (m_frame->m_resultText == "*") {
        EXPECT_GT(legal.count, 0);
        EXPECT_EQ(game.moveCount, plyCap);
    } else {
        EXPECT_EQ(legal.count, 0);
        // In Chinese chess the side without a legal move loses, whether in check or not. If black
        // (side 1) is to move, red has won: "1-0".
        EXPECT_EQ(m_frame->m_resultText, game.side == 1 ? "1-0" : "0-1");
    }
}

INSTANTIATE_TEST_SUITE_P(Games, SelfPlayTest,
                         ::testing::Values(std::make_pair(static_cast<const char*>(StartFen), 24),
                                           // Two rooks against the bare king: a result comes first.
                                           std::make_pair("4k4/R8/9/9/9/9/9/9/9/1R1K5 w - - 0 1", 40)));

} // namespace
