// The engine child process, its pipes and the reader thread.
#include "engine_process.h"

#include "book_trace.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

bool g_bInfiniteSearch = false;
bool g_bPondering = false;

namespace {

// Bounds a command write to an engine that has stopped reading its input.
constexpr int kWriteTimeoutMs = 2000;
constexpr std::uint32_t kQuitWaitMs = 1000;

std::mutex g_notifyLock; // guards every object's notify functions

// Moves a descriptor above the standard three so the child's dup2 calls
// never collide with it. Keeps close-on-exec.
int AboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool MakePipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fds[0] = AboveStandard(fds[0]);
    fds[1] = AboveStandard(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        return false;
    }
    return true;
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Starts `path` with no shell: argv[0] is the path, the working folder is the
// path's folder (changed in the child only), the priority is the lowest, the
// standard handles are the pipes and nothing else is inherited.
bool SpawnEngine(const std::string& path, pid_t& pidOut, int& writeFd, int& readFd)
{
    std::string folder;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    // The child changes its folder before exec, so a relative path is made
    // absolute first.
    std::string execPath = path;
    if (!path.empty() && path[0] != '/' && slash != std::string::npos) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        execPath = std::string(cwd) + "/" + path;
        folder = execPath.substr(0, execPath.find_last_of('/'));
    }

    int in[2], out[2], status[2];
    if (!MakePipe(in))
        return false;
    if (!MakePipe(out)) {
        close(in[0]); close(in[1]);
        return false;
    }
    if (!MakePipe(status)) {
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        return false;
    }

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are made.
    const char* argv[2] = {path.c_str(), nullptr};
    const char* file = execPath.c_str();
    const char* dir = folder.empty() ? nullptr : folder.c_str();
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        close(status[0]); close(status[1]);
        return false;
    }
    if (pid == 0) {
        int err = 0;
        setpgid(0, 0);
        // The engine dies with us, even when we are killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0)
            err = errno;
        // Descriptors opened elsewhere without close-on-exec stay ours too.
        if (!err && close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 4096; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (!err && dir && chdir(dir) != 0)
            err = errno;
        if (!err) {
            setpriority(PRIO_PROCESS, 0, 19);
            execv(file, const_cast<char* const*>(argv));
            err = errno;
        }
        ssize_t ignored = write(status[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }

    close(in[0]);
    close(out[1]);
    close(status[1]);
    // The status pipe closes unread when exec succeeds; otherwise it carries errno.
    int childErr = 0;
    ssize_t got;
    do {
        got = read(status[0], &childErr, sizeof childErr);
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    if (got > 0) {
        int st;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        close(in[1]);
        close(out[0]);
        return false;
    }
    SetNonBlocking(in[1]);
    SetNonBlocking(out[0]);
    pidOut = pid;
    writeFd = in[1];
    readFd = out[0];
    return true;
}

bool IsInfoOrBestMove(const std::string& line)
{
    return line.rfind("info ", 0) == 0 || line.rfind("bestmove ", 0) == 0;
}

} // namespace

std::uint32_t EngineTickCount()
{
    return TickCount();
}

CEngineProcess::CEngineProcess()
{
    std::memset(&m_progress, 0, sizeof m_progress);
    BoardFromFen(m_engineBoard, StartFen);
    m_scoreText[0] = '\0';
    std::snprintf(m_scoreFormat, sizeof m_scoreFormat, "%s", "%d");
    if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakeFds[0] = m_wakeFds[1] = -1;
}

CEngineProcess::~CEngineProcess()
{
    QuitEngineProcess();
    StopReaderThread();
    if (m_wakeFds[0] >= 0) close(m_wakeFds[0]);
    if (m_wakeFds[1] >= 0) close(m_wakeFds[1]);
}

void CEngineProcess::SetNotify(EngineNotifyFunction notify, EngineClearFunction clearThinkList)
{
    std::lock_guard<std::mutex> lock(g_notifyLock);
    m_notify = std::move(notify);
    m_clearThinkList = std::move(clearThinkList);
}

void CEngineProcess::PostEvent(EngineEventKind kind, std::string text, std::uint32_t serial)
{
    EngineNotifyFunction notify;
    {
        std::lock_guard<std::mutex> lock(g_notifyLock);
        notify = m_notify;
    }
    if (!notify)
        return;
    if (kind == EngineEventKind::Line) {
        std::lock_guard<std::mutex> lock(m_flowLock);
        ++m_linesPosted; // counted before the owner can handle it
    }
    notify(EngineEvent{kind, std::move(text), serial});
}

bool CEngineProcess::ReaderMayPost(std::uint32_t serial) const
{
    return !m_stopReader.load() && !m_discardOutput.load() && m_serial.load() == serial;
}

bool CEngineProcess::WaitForRoom(std::uint32_t serial)
{
    std::unique_lock<std::mutex> lock(m_flowLock);
    m_flowCv.wait(lock, [&] {
        return !ReaderMayPost(serial) || m_linesPosted - m_linesHandled < static_cast<std::uint64_t>(kUnhandledLineLimit);
    });
    return ReaderMayPost(serial);
}

void CEngineProcess::NoteLineHandled()
{
    {
        std::lock_guard<std::mutex> lock(m_flowLock);
        // Lines that never went through PostEvent (a caller's own) count nothing.
        if (m_linesHandled < m_linesPosted)
            ++m_linesHandled;
    }
    m_flowCv.notify_all();
}

int CEngineProcess::UnhandledLines()
{
    std::lock_guard<std::mutex> lock(m_flowLock);
    return static_cast<int>(m_linesPosted - m_linesHandled);
}

void CEngineProcess::WakeFlowWaiter()
{
    // Taking the lock orders the change before the waiter's next check.
    {
        std::lock_guard<std::mutex> lock(m_flowLock);
    }
    m_flowCv.notify_all();
}

void CEngineProcess::StartReaderThread()
{
    if (m_readerStarted)
        return;
    m_readerStarted = true;
    m_stopReader = false;
    m_readerStopped = false;
    m_reader = std::thread([this] { ReaderLoop(); });
}

void CEngineProcess::StopReaderThread()
{
    m_readerStopped = true;
    if (!m_reader.joinable())
        return;
    m_stopReader = true;
    WakeReader();
    WakeFlowWaiter();
    {
        std::lock_guard<std::mutex> lock(m_ioLock);
    }
    m_ioCv.notify_all();
    m_reader.join();
}

void CEngineProcess::WakeReader()
{
    if (m_wakeFds[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = write(m_wakeFds[1], &byte, 1);
        (void)ignored;
    }
}

void CEngineProcess::ReaderLoop()
{
    std::vector<char> chunk(kEngineBufferSize);
    std::vector<std::string> lines;
    std::unique_lock<std::mutex> lk(m_ioLock);
    for (;;) {
        m_ioCv.wait(lk, [this] {
            return m_stopReader.load() || (m_readFd >= 0 && !m_readEof && m_ioWaiters.load() == 0);
        });
        if (m_stopReader)
            break;

        // The descriptor stays open while we hold m_ioLock: the owner closes it
        // only after waking us out of poll and taking the lock.
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        const int r = poll(fds, m_wakeFds[0] >= 0 ? 2 : 1, m_wakeFds[0] >= 0 ? -1 : 20);
        if (r < 0) {
            if (errno != EINTR) {
                lk.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                lk.lock();
            }
            continue;
        }
        if (m_wakeFds[0] >= 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (read(m_wakeFds[0], drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (fds[0].revents == 0)
            continue;

        const ssize_t n = read(m_readFd, chunk.data(), chunk.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        const bool eof = n <= 0;
        const std::uint32_t serial = m_serial.load();
        lines.clear();
        if (m_discardOutput && !eof)
            continue; // the engine is being quit: its last words are not used
        {
            std::lock_guard<std::mutex> lock(m_bufferLock);
            std::size_t used = 0;
            std::string line;
            while (used < static_cast<std::size_t>(n > 0 ? n : 0)) {
                used += m_lines.Append(chunk.data() + used, static_cast<std::size_t>(n) - used);
                while (m_lines.TakeLine(line))
                    lines.push_back(line);
            }
            if (eof && m_lines.TakeRest(line))
                lines.push_back(line);
        }
        bool reportExit = false;
        if (eof) {
            m_readEof = true;
            reportExit = m_expectAlive.exchange(false);
        }

        lk.unlock();
        // Waiting here, before the next read, is what holds a fast engine back.
        for (std::string& line : lines) {
            if (!WaitForRoom(serial))
                break; // stopping, quitting or another engine: these are stale
            const bool display = !IsInfoOrBestMove(line);
            std::string text = display ? line + "\r\n" : std::string();
            PostEvent(EngineEventKind::Line, std::move(line), serial);
            if (display)
                PostEvent(EngineEventKind::Text, std::move(text), serial);
        }
        if (reportExit && !m_stopReader)
            PostEvent(EngineEventKind::Exited, std::string(), serial);
        lk.lock();
    }
}

template <typename F>
void CEngineProcess::WithReaderParked(F change)
{
    m_ioWaiters.fetch_add(1);
    WakeReader();
    {
        std::lock_guard<std::mutex> lock(m_ioLock);
        change();
        m_ioWaiters.fetch_sub(1);
    }
    m_ioCv.notify_all();
}

void CEngineProcess::CloseReadEnd()
{
    WithReaderParked([this] {
        if (m_readFd >= 0)
            close(m_readFd);
        m_readFd = -1;
        m_readEof = false;
    });
}

void CEngineProcess::CloseWriteEnd()
{
    if (m_writeFd >= 0)
        close(m_writeFd);
    m_writeFd = -1;
}

void CEngineProcess::ResetSearchState()
{
    m_bStopping = 0;
    m_bThinking = 0;
    m_goTick = 0;
    m_nodes = 0;
    m_legalMoveCount = 0;
    m_nps = 0;
    m_ponderMove = 0;
    m_bestMove = 0;
    std::snprintf(m_scoreFormat, sizeof m_scoreFormat, "%s", "%d");
}

void CEngineProcess::StartEngineProcess(IEngineListener* listener, const std::string& path)
{
    IgnoreBrokenPipes();
    if (m_pid > 0)
        QuitEngineProcess(); // never leak a previous child or its pipes
    ResetSearchState();
    m_listener = listener;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        m_lines.Clear();
    }
    if (path.empty()) {
        m_bNoEngine = 1;
        m_bRunning = 0;
        return;
    }
    m_bNoEngine = 0;

    pid_t pid = -1;
    int writeFd = -1, readFd = -1;
    if (!SpawnEngine(path, pid, writeFd, readFd)) {
        m_bRunning = 0;
        return;
    }
    m_pid = pid;
    m_reaped = false;
    m_writeFd = writeFd;
    WithReaderParked([&] {
        m_readFd = readFd;
        m_readEof = false;
        m_serial.fetch_add(1);
        m_discardOutput = false;
    });
    m_expectAlive = true;
    m_bRunning = 1;
}

bool CEngineProcess::IsEngineAlive()
{
    if (m_bNoEngine)
        return false;
    bool alive = false;
    if (m_pid > 0 && !m_reaped) {
        int st;
        const pid_t r = waitpid(m_pid, &st, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            alive = true;
        else
            m_reaped = true; // exited and reaped, or not ours to wait for
    }
    if (!alive) {
        m_bThinking = 0;
        g_bInfiniteSearch = false;
        g_bPondering = false;
        m_bRunning = 0;
    }
    return alive;
}

void CEngineProcess::KillAndReap()
{
    if (m_pid <= 0 || m_reaped)
        return;
    int st;
    pid_t r = waitpid(m_pid, &st, WNOHANG);
    if (r == 0) {
        // Still running: end it together with anything it started.
        if (kill(-m_pid, SIGKILL) != 0)
            kill(m_pid, SIGKILL);
        DebugTrace("TerminateProcess(m_hProcess,0)\n");
        do {
            r = waitpid(m_pid, &st, 0);
        } while (r < 0 && errno == EINTR);
    }
    m_reaped = true;
}

void CEngineProcess::QuitEngineProcess()
{
    m_expectAlive = false;
    // A reader held back by unhandled lines would leave the engine blocked in
    // its write, deaf to "quit": from now on its output is read and dropped.
    if (m_pid > 0) {
        m_discardOutput = true;
        WakeFlowWaiter();
    }
    // An engine whose input is full is not reading: do not wait long to tell it.
    WriteLineWithin("quit", 100);
    const std::uint32_t start = EngineTickCount();
    while (IsEngineAlive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (EngineTickCount() - start > kQuitWaitMs)
            break;
    }
    m_bStopping = 0;
    m_bThinking = 0;
    if (m_pid > 0) {
        CloseWriteEnd();
        CloseReadEnd();
        KillAndReap();
        m_pid = -1;
        m_reaped = false;
        m_serial.fetch_add(1); // lines of the ended engine still queued are stale
    }
    m_bRunning = 0;
}

bool CEngineProcess::HandleEngineExit(const EngineEvent& event)
{
    if (event.kind != EngineEventKind::Exited || event.serial != m_serial.load() || m_pid <= 0)
        return false;
    // Not noticed before (a stop that found the process gone reports it itself).
    const bool report = m_bRunning.load() != 0;
    m_expectAlive = false;
    CloseWriteEnd();
    CloseReadEnd();
    KillAndReap();
    m_pid = -1;
    m_reaped = false;
    m_serial.fetch_add(1);
    m_bRunning = 0;
    m_bThinking = 0;
    g_bInfiniteSearch = false;
    g_bPondering = false;
    return report;
}

bool CEngineProcess::WriteEngineLine(const std::string& text)
{
    return WriteLineWithin(text, kWriteTimeoutMs);
}

bool CEngineProcess::WriteLineWithin(const std::string& text, int timeoutMs)
{
    if (!m_bRunning || m_bNoEngine || m_writeFd < 0)
        return false;
    const std::string data = text + "\r\n";
    std::size_t done = 0;
    const std::uint32_t start = EngineTickCount();
    while (done < data.size()) {
        const ssize_t n = write(m_writeFd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            const std::uint32_t spent = EngineTickCount() - start;
            if (spent >= static_cast<std::uint32_t>(timeoutMs))
                return false;
            pollfd p{m_writeFd, POLLOUT, 0};
            poll(&p, 1, timeoutMs - static_cast<int>(spent));
            continue;
        }
        return false; // the engine closed its input (EPIPE) or another failure
    }
    return true;
}

bool CEngineProcess::AppendEngineOutput(const char* bytes, std::size_t length)
{
    if (!m_bRunning || !bytes)
        return false;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        m_lines.Append(bytes, length); // what does not fit is dropped
        std::string line;
        while (m_lines.TakeLine(line))
            lines.push_back(line);
    }
    for (std::string& line : lines)
        PostEvent(EngineEventKind::Line, std::move(line), m_serial.load());
    return !lines.empty();
}
