// The engine process with real children: start, quit, death, pipes and the
// reader thread.
#include "engine_harness.h"

#include <climits>

#include "book_trace.h"
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class EngineProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        log = folder + "/received.log";
        env.Set("TESTENGINE_LOG", log);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Rules(const std::string& rules) { env.Set("TESTENGINE_RULES", rules); }

    std::string folder, log;
    ScopedEnv env;
};

// Collects the debug trace while it lives.
struct TraceCapture {
    std::string text;
    TraceCapture() { SetDebugTraceSink([this](const char* line) { text += line; }); }
    ~TraceCapture() { SetDebugTraceSink(nullptr); }
};

TEST_F(EngineProcessTest, StartsTalksAndQuits)
{
    TraceCapture trace;
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    EXPECT_EQ(h.engine.m_bNoEngine, 0);
    const pid_t pid = h.engine.ProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(h.engine.IsEngineAlive());

    h.engine.SendNewGame();
    EXPECT_EQ(trace.text.rfind("new:Tick Used:", 0), 0u) << trace.text;
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("readyok\r\n"); }));
    // Identification lines go out both as lines and as display text.
    EXPECT_TRUE(h.SawLine("id name TestEngine"));
    EXPECT_TRUE(h.SawText("id name TestEngine\r\n"));
    EXPECT_TRUE(h.SawText("uciok\r\n"));

    const auto t0 = Clock::now();
    h.engine.QuitEngineProcess();
    EXPECT_LT(ElapsedMs(t0), 1000); // it exited when told, not killed
    EXPECT_EQ(h.engine.m_bRunning, 0);
    EXPECT_FALSE(h.engine.IsEngineAlive());
    EXPECT_EQ(kill(pid, 0), -1); // reaped: the pid no longer exists
    EXPECT_TRUE(NoChildrenLeft());
    EXPECT_EQ(ReadFile(log), "uci\r\nucinewgame\r\nisready\r\nquit\r\n");
    EXPECT_EQ(h.exitEvents, 0); // an engine that quits when told has not died
    EXPECT_EQ(trace.text.find("TerminateProcess"), std::string::npos);
}

TEST_F(EngineProcessTest, ChildRunsInItsFolderAtLowestPriorityWithOnlyItsPipes)
{
    Rules("uci => report argv0 | report cwd | report nice | report fds | say uciok");
    ScopedWorkingFolder root("/"); // our folder differs from the engine's
    ASSERT_TRUE(root.Changed());

    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    const struct Closed {
        int fd;
        ~Closed() { close(fd); }
    } closed{leaky};
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    h.engine.WriteEngineLine("uci");
    const bool answered = h.PumpUntil([&] { return h.SawText("uciok\r\n"); });
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, "/"); // our own folder is left alone
    ASSERT_TRUE(root.Restore());
    ASSERT_TRUE(answered);

    EXPECT_TRUE(h.SawLine("report argv0 " + TestEnginePath()));
    EXPECT_TRUE(h.SawLine("report cwd " + std::string(KOV_TEST_DIR)));
    EXPECT_TRUE(h.SawLine("report nice 19"));
    EXPECT_TRUE(h.SawLine("report fds 0,1,2"));
}

TEST_F(EngineProcessTest, RelativePathStartsFromOurFolder)
{
    Rules("uci => report cwd | say uciok");
    ScopedWorkingFolder build(KOV_TEST_DIR "/..");
    ASSERT_TRUE(build.Changed());
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, "tests/testengine");
    ASSERT_TRUE(build.Restore());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    h.engine.WriteEngineLine("uci");
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("uciok\r\n"); }));
    char real[PATH_MAX];
    ASSERT_NE(realpath(KOV_TEST_DIR, real), nullptr);
    EXPECT_TRUE(h.SawLine("report cwd " + std::string(real)));
}

TEST_F(EngineProcessTest, EmptyOrBadPathGivesNoRunningEngine)
{
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, "");
    EXPECT_EQ(h.engine.m_bNoEngine, 1);
    EXPECT_EQ(h.engine.m_bRunning, 0);
    EXPECT_FALSE(h.engine.IsEngineAlive());
    EXPECT_FALSE(h.engine.WriteEngineLine("uci"));

    // Not there, a folder, a file that is not executable.
    const std::string plain = folder + "/notes.txt";
    std::ofstream(plain) << "hello\n";
    for (const std::string& bad : {folder + "/missing", folder, plain}) {
        h.engine.StartEngineProcess(&h.listener, bad);
        EXPECT_EQ(h.engine.m_bRunning, 0) << bad;
        EXPECT_EQ(h.engine.m_bNoEngine, 0) << bad;
        EXPECT_TRUE(NoChildrenLeft()) << bad;
    }

    // A later start with a valid path runs an engine that receives commands.
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    EXPECT_EQ(h.engine.m_bNoEngine, 0);
    h.engine.WriteEngineLine("isready");
    EXPECT_TRUE(h.PumpUntil([&] { return h.SawText("readyok\r\n"); }));
}

TEST_F(EngineProcessTest, EngineThatIgnoresQuitIsKilledAfterOneSecond)
{
    Rules("quit => ignore\neof => ignore");
    TraceCapture trace;
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    const pid_t pid = h.engine.ProcessId();
    h.engine.m_bThinking = 1;
    const auto t0 = Clock::now();
    h.engine.QuitEngineProcess();
    const long spent = ElapsedMs(t0);
    EXPECT_GE(spent, 1000);
    EXPECT_LT(spent, 3000);
    EXPECT_EQ(h.engine.m_bRunning, 0);
    EXPECT_EQ(h.engine.m_bThinking, 0);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_TRUE(NoChildrenLeft());
    EXPECT_EQ(ReadFile(log), "quit\r\n");
    EXPECT_EQ(trace.text, "TerminateProcess(m_hProcess,0)\n");
}

TEST_F(EngineProcessTest, ClosingWhileTheEngineThinksEndsAndReapsIt)
{
    Rules("quit => ignore\neof => ignore\nstop => ignore");
    pid_t pid;
    {
        EngineHarness h;
        h.engine.StartEngineProcess(&h.listener, TestEnginePath());
        ASSERT_EQ(h.engine.m_bRunning, 1);
        pid = h.engine.ProcessId();
        h.engine.SendEngineCommandLine("go infinite");
        ASSERT_TRUE(h.PumpUntil([&] { return !h.listener.infos.empty(); }));
        EXPECT_EQ(h.engine.m_bThinking, 1);
        // The harness goes out of scope: the destructor quits the engine.
    }
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(EngineProcessTest, CrashInTheMiddleOfASearchIsReported)
{
    Rules("go => info | sleep 50 | exit 3");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    const pid_t pid = h.engine.ProcessId();
    h.engine.SendEngineCommandLine("go infinite");
    EXPECT_TRUE(g_bInfiniteSearch);
    ASSERT_TRUE(h.PumpUntil([&] { return h.exitEvents > 0; }));
    EXPECT_EQ(h.deathsReported, 1);
    EXPECT_EQ(h.listener.infos.size(), 1u); // the line before the crash still counts
    EXPECT_EQ(h.engine.m_bRunning, 0);
    EXPECT_EQ(h.engine.m_bThinking, 0);
    EXPECT_FALSE(g_bInfiniteSearch);
    EXPECT_FALSE(g_bPondering);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_TRUE(NoChildrenLeft());
    // Quitting afterwards is harmless and sends nothing.
    h.engine.QuitEngineProcess();
    EXPECT_EQ(ReadFile(log).find("quit"), std::string::npos);
}

TEST_F(EngineProcessTest, EngineClosingItsOutputCountsAsDeathAndIsEnded)
{
    Rules("go => closeout\neof => ignore");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    const pid_t pid = h.engine.ProcessId();
    h.engine.SendEngineCommandLine("go depth 5");
    ASSERT_TRUE(h.PumpUntil([&] { return h.exitEvents > 0; }));
    EXPECT_EQ(h.deathsReported, 1);
    EXPECT_EQ(h.engine.m_bRunning, 0);
    EXPECT_EQ(kill(pid, 0), -1);
}

TEST_F(EngineProcessTest, DeathFoundByStoppingIsNotReportedTwice)
{
    Rules("go => exit 1");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.SendEngineCommandLine("go infinite");
    // The stop loop polls the process, as the main window's stop does.
    const auto t0 = Clock::now();
    while (h.engine.IsEngineAlive() && ElapsedMs(t0) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(h.engine.m_bRunning, 0);
    ASSERT_TRUE(h.PumpUntil([&] { return h.exitEvents > 0; }));
    EXPECT_EQ(h.deathsReported, 0);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(EngineProcessTest, LinesSplitAcrossWritesAndCrLfAreCutRight)
{
    Rules("uci => raw id na | sleep 30 | raw me Split\\r\\nuc | sleep 30 | raw iok\\n\n"
          "isready => crlf | raw info depth 1\\r\\ninfo depth 2\\r\\n | say readyok\n"
          "score => raw bestmove h2e2\\n | say score 7");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.WriteEngineLine("uci");
    h.engine.WriteEngineLine("isready");
    h.engine.WriteEngineLine("score");
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("score 7\r\n"); }));
    const std::vector<std::string> expected = {"id name Split", "uciok",         "info depth 1",
                                               "info depth 2",  "readyok",       "bestmove h2e2",
                                               "score 7"};
    EXPECT_EQ(h.lines, expected);
    // Only lines that are neither "info " nor "bestmove " are shown as text.
    const std::vector<std::string> texts = {"id name Split\r\n", "uciok\r\n", "readyok\r\n",
                                            "score 7\r\n"};
    EXPECT_EQ(h.texts, texts);
}

TEST_F(EngineProcessTest, OverlongLinesAreCutAndTheRestDropped)
{
    // 20000 bytes, then a line of a million: neither stalls the reader nor
    // blocks the engine, and the next line arrives whole.
    Rules("uci => long 20000 | say id name after | long 1000000 | say uciok");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.WriteEngineLine("uci");
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("uciok\r\n"); }));
    ASSERT_EQ(h.lines.size(), 4u);
    EXPECT_EQ(h.lines[0].size(), static_cast<std::size_t>(kEngineLineMax));
    EXPECT_EQ(h.lines[0].rfind("info string xxx", 0), 0u);
    EXPECT_EQ(h.lines[1], "id name after");
    EXPECT_EQ(h.lines[2].size(), static_cast<std::size_t>(kEngineLineMax));
    EXPECT_EQ(h.lines[3], "uciok");
}

TEST_F(EngineProcessTest, LastLineWithoutLineEndIsDeliveredAtExit)
{
    Rules("quit => raw bye without end | exit 0");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    const std::uint32_t serial = h.engine.ProcessSerial();
    h.engine.WriteEngineLine("quit");
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("bye without end\r\n"); }));
    EXPECT_EQ(h.engine.ProcessSerial(), serial);
}

TEST_F(EngineProcessTest, NoDescriptorsOrChildrenLeftBehind)
{
    Rules("uci => long 9000 | long 9000 | long 9000 | say uciok");
    const int before = OpenDescriptorCount();
    {
        EngineHarness h;
        // Start and quit while the engine is still writing: the reader must
        // never touch a closed descriptor, and every child is reaped.
        for (int i = 0; i < 20; ++i) {
            h.engine.StartEngineProcess(&h.listener, TestEnginePath());
            ASSERT_EQ(h.engine.m_bRunning, 1);
            h.engine.WriteEngineLine("uci");
            if (i % 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            h.engine.QuitEngineProcess();
        }
        EXPECT_TRUE(NoChildrenLeft());
        // A start without a quit first quits the previous engine itself.
        h.engine.StartEngineProcess(&h.listener, TestEnginePath());
        h.engine.StartEngineProcess(&h.listener, TestEnginePath());
        EXPECT_EQ(h.engine.m_bRunning, 1);
    }
    EXPECT_TRUE(NoChildrenLeft());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(EngineProcessTest, EngineDiesWhenOurProgramDies)
{
    // A child of ours starts the engine and is killed without cleaning up.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        close(fds[0]);
        auto* engine = new CEngineProcess; // never destroyed
        engine->StartEngineProcess(nullptr, TestEnginePath());
        const pid_t pid = engine->ProcessId();
        if (write(fds[1], &pid, sizeof pid) != sizeof pid)
            _exit(2);
        pause();
        _exit(0);
    }
    close(fds[1]);
    // The helper is ended however the test ends.
    struct HelperEnded {
        pid_t pid;
        ~HelperEnded()
        {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            int st;
            waitpid(pid, &st, 0);
        }
    } ended{helper};
    pid_t enginePid = -1;
    const ssize_t got = read(fds[0], &enginePid, sizeof enginePid);
    close(fds[0]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof enginePid));
    ASSERT_GT(enginePid, 0);
    EXPECT_FALSE(ProcessEnded(enginePid));
    kill(helper, SIGKILL);
    int st;
    ASSERT_EQ(waitpid(helper, &st, 0), helper);
    ended.pid = -1;
    const auto t0 = Clock::now();
    while (!ProcessEnded(enginePid) && ElapsedMs(t0) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessEnded(enginePid));
}

TEST_F(EngineProcessTest, WriteToAnEngineThatReadsNothingGivesUp)
{
    Rules("start => sleep 60000");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    const std::string huge(300000, 'x');
    const auto t0 = Clock::now();
    EXPECT_FALSE(h.engine.WriteEngineLine(huge));
    EXPECT_LT(ElapsedMs(t0), 3000);
    const auto t1 = Clock::now();
    h.engine.QuitEngineProcess();
    EXPECT_LT(ElapsedMs(t1), 1600);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(EngineProcessTest, StaleLinesOfAnEndedEngineAreIgnored)
{
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    const std::uint32_t old = h.engine.ProcessSerial();
    h.engine.QuitEngineProcess();
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    EXPECT_NE(h.engine.ProcessSerial(), old);
    h.engine.m_bThinking = 1;
    h.engine.OnEngineLine({EngineEventKind::Line, "bestmove h2e2", old});
    EXPECT_TRUE(h.listener.bestMoves.empty());
    EXPECT_EQ(h.engine.m_bThinking, 1);
    h.engine.OnEngineLine({EngineEventKind::Line, "bestmove h2e2", h.engine.ProcessSerial()});
    EXPECT_EQ(h.listener.bestMoves.size(), 1u);
    EXPECT_EQ(h.engine.m_bThinking, 0);
    // After the owner stopped the reader, queued lines are ignored.
    h.engine.StopReaderThread();
    h.engine.OnEngineLine({EngineEventKind::Line, "bestmove h2e2", h.engine.ProcessSerial()});
    EXPECT_EQ(h.listener.bestMoves.size(), 1u);
}

TEST_F(EngineProcessTest, InjectedTextAndBookMovesTravelAsEngineLines)
{
    EngineHarness h;
    EXPECT_FALSE(h.engine.AppendEngineOutput("info depth 1\n", 13)); // no engine yet
    EXPECT_FALSE(h.engine.PostBookBestMove(IccsToMove("h2e2")));
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);

    EXPECT_TRUE(h.engine.AppendEngineOutput("info depth 1\ninfo de", 20));
    EXPECT_TRUE(h.engine.AppendEngineOutput("pth 2\n", 6));
    EXPECT_FALSE(h.engine.AppendEngineOutput("", 0));
    ASSERT_TRUE(h.PumpUntil([&] { return h.lines.size() >= 2; }));
    EXPECT_EQ(h.lines[0], "info depth 1");
    EXPECT_EQ(h.lines[1], "info depth 2");

    h.engine.m_bStopping = 1;
    EXPECT_FALSE(h.engine.PostBookBestMove(IccsToMove("h2e2")));
    h.engine.m_bStopping = 0;
    EXPECT_TRUE(h.engine.PostBookBestMove(IccsToMove("h2e2")));
    ASSERT_TRUE(h.PumpUntil([&] { return !h.listener.bestMoves.empty(); }));
    EXPECT_EQ(h.listener.bestMoves[0].best, IccsToMove("h2e2"));
}

// True once the reader has posted as many unhandled lines as it may, and
// posts no more while nothing is handled: the engine then waits in its own
// write, its pipe full ("pipe_write" in its /proc wchan), and the count is
// still at the limit. Where the kernel does not name the wait, a tenth of a
// second without a new line stands in for it.
bool ReaderHeldBack(EngineHarness& h)
{
    const auto t0 = Clock::now();
    while (h.engine.UnhandledLines() < kUnhandledLineLimit && ElapsedMs(t0) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string wchan = "/proc/" + std::to_string(h.engine.ProcessId()) + "/wchan";
    const auto waitName = [&] {
        std::ifstream in(wchan);
        std::string name;
        std::getline(in, name);
        return name;
    };
    const std::string first = waitName();
    if (first.empty() || first == "0") {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else {
        while (waitName().find("pipe_write") == std::string::npos && ElapsedMs(t0) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (waitName().find("pipe_write") == std::string::npos) return false;
    }
    return h.engine.UnhandledLines() == kUnhandledLineLimit;
}

// An engine that prints faster than its lines are handled is held back in
// its own write: the owner's queue stays bounded, and every line still
// arrives once and in order.
TEST_F(EngineProcessTest, FloodingEngineIsHeldBackAndEveryLineArrivesInOrder)
{
    constexpr int kLines = 20000;
    Rules("go => search | floodtext " + std::to_string(kLines));
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    h.engine.SendEngineCommandLine("go infinite");
    // Nothing is handled for a while: the reader stops at the limit.
    ASSERT_TRUE(ReaderHeldBack(h));
    // A line event and its text event for each line, plus the search's first line.
    EXPECT_LE(h.Queued(), 2u * kUnhandledLineLimit + 1);

    const std::string last = "flood text line " + std::to_string(kLines - 1) + " of " + std::to_string(kLines);
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText(last + "\r\n"); }, 30000));
    EXPECT_LE(h.maxUnhandled, kUnhandledLineLimit);
    int next = 0;
    for (const std::string& line : h.lines) {
        if (line.rfind("flood text line ", 0) != 0)
            continue;
        EXPECT_EQ(line, "flood text line " + std::to_string(next) + " of " + std::to_string(kLines));
        ++next;
    }
    EXPECT_EQ(next, kLines);
    EXPECT_EQ(h.texts.size(), static_cast<std::size_t>(kLines));

    h.engine.m_bStopping = 1;
    h.engine.SendEngineCommandLine("stop");
    ASSERT_TRUE(h.PumpUntil([&] { return h.engine.m_bThinking == 0; }, 5000));
    EXPECT_EQ(h.lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(h.engine.UnhandledLines(), 0);
}

// A stop reaches a flooding engine through the lines it still has to hand
// over; a quit reaches it without any of them being handled.
TEST_F(EngineProcessTest, StopAndQuitReachAFloodingEngineThatIsHeldBack)
{
    Rules("go => search | flood 1000000");
    TraceCapture trace;
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    ASSERT_EQ(h.engine.m_bRunning, 1);
    h.engine.SendEngineCommandLine("go infinite");
    ASSERT_TRUE(ReaderHeldBack(h));

    // The main window's stop: it handles lines while it waits for "bestmove".
    h.engine.m_bStopping = 1;
    h.engine.SendEngineCommandLine("stop");
    auto t0 = Clock::now();
    ASSERT_TRUE(h.PumpUntil([&] { return h.engine.m_bThinking == 0; }, 10000));
    EXPECT_LT(ElapsedMs(t0), 3000);
    EXPECT_EQ(h.lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_LT(h.lines.size(), 100000u); // the flood ended early
    h.engine.m_bStopping = 0;

    // Flooding again; nothing is handled, and the engine is quit.
    h.engine.SendEngineCommandLine("go infinite");
    ASSERT_TRUE(ReaderHeldBack(h));
    const pid_t pid = h.engine.ProcessId();
    t0 = Clock::now();
    h.engine.QuitEngineProcess();
    EXPECT_LT(ElapsedMs(t0), 900); // it heard "quit" and ended by itself
    EXPECT_EQ(trace.text.find("TerminateProcess"), std::string::npos);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_TRUE(NoChildrenLeft());

    // The lines still queued are stale; handling them lets a new engine's
    // lines through.
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.WriteEngineLine("isready");
    ASSERT_TRUE(h.PumpUntil([&] { return h.SawText("readyok\r\n"); }));
}

TEST_F(EngineProcessTest, StoppingTheReaderEndsItsWait)
{
    Rules("go => search | flood 1000000");
    EngineHarness h;
    h.engine.StartEngineProcess(&h.listener, TestEnginePath());
    h.engine.SendEngineCommandLine("go infinite");
    ASSERT_TRUE(ReaderHeldBack(h));
    const auto t0 = Clock::now();
    h.engine.StopReaderThread();
    EXPECT_LT(ElapsedMs(t0), 500);
    EXPECT_TRUE(h.engine.ReaderStopped());
}

} // namespace
