/*
 * Runs an engine as a child process and exchanges text lines with it over two pipes. The
 * constructor forks and execs, Send writes to the child's input, and ReadLine gathers its output
 * in a buffer that WaitFor and Quiet also draw on, so a line taken by one is gone for the others.
 * Waits are measured on the steady clock, and WaitExit reaps the child.
 */
#include "engine_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

std::vector<std::string> Tokens(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

EnginePipe::EnginePipe(const std::string& path, const std::string& dir)
{
    // Without this, writing to an engine that has exited would kill the test process; now write
    // fails and Send returns. The setting is process-wide.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    // Close-on-exec drops the original descriptors in the engine, while the dup2 copies on 0 and 1
    // survive. An inherited write end of its own input would keep it from ever seeing end of
    // input.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execv(path.c_str(), argv);
        // A failed exec shows only as exit status 127 from WaitExit, since the fork itself
        // succeeded and Started() is true.
        _exit(127);
    }
    close(toChild[0]);
    // If this copy stayed open, read would never report end of output.
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
}

EnginePipe::~EnginePipe()
{
    CloseInput();
    if (pid_ > 0 && WaitExit(2000) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void EnginePipe::Send(const std::string& line)
{
    if (in_ < 0) return;
    const std::string text = line + "\r\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void EnginePipe::CloseInput()
{
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool EnginePipe::ReadLine(std::string& line, int ms)
{
    const long long deadline = NowMs() + ms;
    for (;;) {
        // Buffered lines come first, so those received before end of output are still delivered;
        // one read may bring several.
        const std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (eof_ || out_ < 0) return false;
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof_ = true;
            continue;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

bool EnginePipe::WaitFor(const std::string& prefix, int ms, std::string* found, std::vector<std::string>* seen)
{
    const long long deadline = NowMs() + ms;
    std::string line;
    for (;;) {
        const long long left = deadline - NowMs();
        // Each read gets only the time left, so a chatty engine cannot stretch the limit.
        if (left <= 0 || !ReadLine(line, static_cast<int>(left))) return false;
        if (seen) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found) *found = line;
            return true;
        }
    }
}

bool EnginePipe::Quiet(int ms)
{
    std::string line;
    return !ReadLine(line, ms);
}

int EnginePipe::WaitExit(int ms)
{
    if (pid_ <= 0) return -1;
    const long long deadline = NowMs() + ms;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Once reaped, the pid may be reused, so the destructor must not signal it.
            pid_ = -1;
            // Death by signal 9 gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (NowMs() >= deadline) return -1;
        usleep(5000);
    }
}
