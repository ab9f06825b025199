// A test-side driver for an engine program: starts it with fork/exec behind
// two pipes, writes command lines and reads reply lines with time limits.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class EnginePipe {
public:
    // Starts `path` with `dir` as its working directory (empty: unchanged).
    explicit EnginePipe(const std::string& path, const std::string& dir = {});
    ~EnginePipe();
    EnginePipe(const EnginePipe&) = delete;
    EnginePipe& operator=(const EnginePipe&) = delete;

    bool Started() const { return pid_ > 0; }

    // Writes one line followed by CR LF, as the program does.
    void Send(const std::string& line);
    // Closes our end of the engine's input.
    void CloseInput();

    // The next line within `ms` milliseconds; false on time-out or end of output.
    bool ReadLine(std::string& line, int ms);
    // Reads lines until one starts with `prefix`; every line read goes to `seen`
    // when given. False on time-out or end of output.
    bool WaitFor(const std::string& prefix, int ms, std::string* found = nullptr,
                 std::vector<std::string>* seen = nullptr);
    // True when no line arrives within `ms`.
    bool Quiet(int ms);

    // Waits up to `ms` for the process to end; its exit status, or -1 on time-out.
    int WaitExit(int ms);

private:
    int pid_ = -1;
    int in_ = -1;  // our write end of the engine's standard input
    int out_ = -1; // our read end of its standard output
    std::string buffer_;
    bool eof_ = false;
};

std::vector<std::string> Tokens(const std::string& s);
