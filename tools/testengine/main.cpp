// testengine: a scriptable stand-in for an analysis engine, for tests only.
//
// It reads command lines on standard input, writes protocol lines on standard
// output, records every byte it receives, and can misbehave on purpose.
//
// Environment:
//   TESTENGINE_LOG=path     append every byte received on stdin to this file
//   TESTENGINE_SCRIPT=path  rules, one a line (see below)
//   TESTENGINE_RULES=text   more rules, one a line (read after the script file)
//
// A rule is "TRIGGER => ACTION | ACTION ...". TRIGGER is the first word of a
// received line ("go", "quit", ...), "start" (run once at start-up), "eof"
// (stdin closed) or "*" (any line). The first matching rule is used; a line
// without a rule gets the default answer (the action "default").
//
// Actions:
//   say TEXT        write TEXT and a line end (LF, or CR LF after "crlf")
//   raw TEXT        write TEXT as one write, no line end; \n \r \t \\ are escapes
//   sleep MS        sleep
//   exit CODE       exit at once
//   ignore          do nothing
//   crlf            end every following line with CR LF
//   long N          write one line "info string xxx..." of N bytes plus a line end
//   bestmove [TEXT] write "bestmove TEXT", or a legal move of the current position
//   info            write an info line whose pv is a legal move
//   search          start a search: wait for "stop" / "ponderhit" when the go
//                   line has "infinite" or "ponder", else answer at once
//   closeout        close standard output (the engine keeps running)
//   report WHAT     write "report WHAT VALUE": argv0, cwd, nice, pid, fds
//   flood N [RATE]  write N info lines, each with a legal line of 1 to 10
//                   moves and its own depth, score and time; RATE lines a
//                   second when given, else as fast as they are taken. Ends
//                   early when "stop" or "quit" arrives (which is then handled)
//   floodtext N [RATE] the same with lines of free text
//   default         the default answer to this line
//
// Defaults: "uci" -> "id name TestEngine", "id author Kovelmora", "uciok";
// "isready" -> "readyok"; "position"/"fen" set the position; "go" -> search;
// "stop" -> "bestmove" when searching; "ponderhit" -> "bestmove" when
// searching; "score" -> "score 0"; "quit" -> exit 0; anything else: nothing.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "movegen.h"

namespace {

struct Rule {
    std::string trigger;
    std::vector<std::string> actions;
};

std::vector<Rule> g_rules;
std::string g_argv0;
int g_logFd = -1;
bool g_crlf = false;
bool g_searching = false;
bool g_stdoutOpen = true;
bool g_inputClosed = false;
std::string g_pending; // input received and not yet handled
CBoardState g_board;

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

void AddRules(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t arrow = line.find("=>");
        if (arrow == std::string::npos)
            continue;
        Rule rule;
        rule.trigger = Trim(line.substr(0, arrow));
        std::string rest = line.substr(arrow + 2);
        std::size_t pos = 0;
        for (;;) {
            const std::size_t bar = rest.find(" | ", pos);
            rule.actions.push_back(Trim(rest.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos)));
            if (bar == std::string::npos)
                break;
            pos = bar + 3;
        }
        g_rules.push_back(rule);
    }
}

void WriteAll(const std::string& data)
{
    if (!g_stdoutOpen)
        return;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(1, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0); // our reader is gone
        done += static_cast<std::size_t>(n);
    }
}

void Say(const std::string& text)
{
    WriteAll(text + (g_crlf ? "\r\n" : "\n"));
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string LegalMoveText()
{
    CMoveList list;
    GenerateLegalMoves(list, g_board);
    return list.count > 0 ? MoveToIccs(list.moves[0]) : std::string("0000");
}

void SetPosition(const std::string& line)
{
    // "position fen F moves ..." or "fen F ...": the core reads "fen ... moves ...".
    const std::size_t fen = line.find("fen ");
    if (fen == std::string::npos)
        return;
    std::string text = line.substr(fen);
    // The counters " - - 0 N" after the side letter are not part of the core's FEN.
    const std::size_t moves = text.find(" moves");
    std::string head = moves == std::string::npos ? text : text.substr(0, moves);
    std::string tail = moves == std::string::npos ? std::string() : text.substr(moves);
    const std::size_t dash = head.find(" - - ");
    if (dash != std::string::npos)
        head.resize(dash);
    BoardFromFenMoves(g_board, (head + tail).c_str());
}

// Reads what has arrived on standard input into g_pending without waiting
// (waiting up to timeoutMs when given); false at the end of input.
bool TakeInput(int timeoutMs)
{
    if (g_inputClosed)
        return false;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buf[4096];
    ssize_t n;
    do {
        n = read(0, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        g_inputClosed = true;
        return false;
    }
    if (g_logFd >= 0) {
        ssize_t ignored = write(g_logFd, buf, static_cast<std::size_t>(n));
        (void)ignored;
    }
    g_pending.append(buf, static_cast<std::size_t>(n));
    return true;
}

// True when a complete line starting with "stop" or "quit" waits in g_pending.
bool StopPending()
{
    std::size_t start = 0, lf;
    while ((lf = g_pending.find('\n', start)) != std::string::npos) {
        const std::string word = g_pending.substr(start, 4);
        if (word == "stop" || word == "quit")
            return true;
        start = lf + 1;
    }
    return false;
}

// Some legal lines of 1 to 10 moves from the current position.
std::vector<std::string> LegalLines(int count)
{
    std::vector<std::string> lines;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int i = 0; i < count; ++i) {
        CBoardState board = g_board;
        const int length = 1 + i % 10;
        std::string line;
        for (int k = 0; k < length; ++k) {
            CMoveList list;
            GenerateLegalMoves(list, board);
            if (list.count == 0)
                break;
            const MoveCode move = list.moves[next() % static_cast<unsigned>(list.count)];
            line += (line.empty() ? "" : " ") + MoveToIccs(move);
            BoardMakeMove(board, move);
        }
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void Flood(long count, long rate, bool text)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> pvs = text ? std::vector<std::string>() : LegalLines(16);
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i) {
        if (!TakeInput(0) || StopPending())
            return;
        if (rate > 0) {
            const auto due = start + std::chrono::microseconds(i * 1000000 / rate);
            if (Clock::now() < due)
                std::this_thread::sleep_until(due);
        }
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (text) {
            Say("flood text line " + std::to_string(i) + " of " + std::to_string(count));
        } else if (pvs.empty()) {
            Say("info depth 1 score 0 time " + std::to_string(ms) + " nodes 1");
        } else {
            const long depth = 1 + (i / 64) % 40;
            const long score = (i * 37) % 401 - 200;
            Say("info depth " + std::to_string(depth) + " score cp " + std::to_string(score) + " time " +
                std::to_string(ms) + " nodes " + std::to_string(i * 1000) + " pv " +
                pvs[static_cast<std::size_t>(i) % pvs.size()]);
        }
    }
}

void Answer()
{
    Say("info depth 1 score 0 time 1 nodes 1 pv " + LegalMoveText());
    Say("bestmove " + LegalMoveText());
    g_searching = false;
}

void Report(const std::string& what)
{
    std::string value;
    if (what == "argv0") {
        value = g_argv0;
    } else if (what == "cwd") {
        char buf[PATH_MAX];
        value = getcwd(buf, sizeof buf) ? buf : "?";
    } else if (what == "nice") {
        errno = 0;
        value = std::to_string(getpriority(PRIO_PROCESS, 0));
    } else if (what == "pid") {
        value = std::to_string(getpid());
    } else if (what == "fds") {
        // Open descriptors other than the log file and the listing itself.
        DIR* dir = opendir("/proc/self/fd");
        std::vector<int> fds;
        if (dir) {
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                const int fd = std::atoi(e->d_name);
                if (fd != dirfd(dir) && fd != g_logFd)
                    fds.push_back(fd);
            }
            closedir(dir);
        }
        std::sort(fds.begin(), fds.end());
        for (std::size_t i = 0; i < fds.size(); ++i)
            value += (i ? "," : "") + std::to_string(fds[i]);
    }
    Say("report " + what + " " + value);
}

void Default(const std::string& word, const std::string& line)
{
    if (word == "uci") {
        Say("id name TestEngine");
        Say("id author Kovelmora");
        Say("uciok");
    } else if (word == "isready") {
        Say("readyok");
    } else if (word == "position" || word == "fen") {
        SetPosition(line);
    } else if (word == "go") {
        g_searching = true;
        if (line.find("infinite") != std::string::npos || line.find("ponder") != std::string::npos)
            Say("info depth 1 score 0 time 1 nodes 1 pv " + LegalMoveText());
        else
            Answer();
    } else if (word == "stop" || word == "ponderhit") {
        if (g_searching)
            Answer();
    } else if (word == "score") {
        Say("score 0");
    } else if (word == "quit") {
        std::_Exit(0);
    }
}

void Run(const std::vector<std::string>& actions, const std::string& word, const std::string& line)
{
    for (const std::string& action : actions) {
        const std::size_t sp = action.find(' ');
        const std::string verb = action.substr(0, sp);
        const std::string arg = sp == std::string::npos ? std::string() : action.substr(sp + 1);
        if (verb == "say") {
            Say(arg);
        } else if (verb == "raw") {
            WriteAll(Unescape(arg));
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
        } else if (verb == "exit") {
            std::_Exit(std::atoi(arg.c_str()));
        } else if (verb == "crlf") {
            g_crlf = true;
        } else if (verb == "long") {
            const int n = std::max(13, std::atoi(arg.c_str()));
            Say("info string " + std::string(static_cast<std::size_t>(n - 12), 'x'));
        } else if (verb == "bestmove") {
            Say("bestmove " + (arg.empty() ? LegalMoveText() : arg));
            g_searching = false;
        } else if (verb == "info") {
            Say("info depth 1 score 0 time 1 nodes 1 pv " + LegalMoveText());
        } else if (verb == "search") {
            Default("go", line);
        } else if (verb == "closeout") {
            close(1);
            close(2);
            g_stdoutOpen = false;
        } else if (verb == "report") {
            Report(arg);
        } else if (verb == "flood" || verb == "floodtext") {
            const long count = std::atol(arg.c_str());
            const std::size_t blank = arg.find(' ');
            const long rate = blank == std::string::npos ? 0 : std::atol(arg.c_str() + blank + 1);
            Flood(count, rate, verb == "floodtext");
        } else if (verb == "default") {
            Default(word, line);
        }
        // "ignore" and unknown actions do nothing.
    }
}

bool Handle(const std::string& trigger, const std::string& line)
{
    for (const Rule& rule : g_rules) {
        if (rule.trigger == trigger || (rule.trigger == "*" && trigger != "start" && trigger != "eof")) {
            Run(rule.actions, trigger, line);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    g_argv0 = argc > 0 ? argv[0] : "";
    BoardFromFen(g_board, StartFen);
    if (const char* log = std::getenv("TESTENGINE_LOG"))
        g_logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (const char* script = std::getenv("TESTENGINE_SCRIPT")) {
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        AddRules(text.str());
    }
    if (const char* rules = std::getenv("TESTENGINE_RULES"))
        AddRules(rules);

    Handle("start", "");
    for (;;) {
        // Input that arrived during a flood waits in g_pending.
        std::size_t lf;
        while ((lf = g_pending.find('\n')) != std::string::npos) {
            std::string line = g_pending.substr(0, lf);
            g_pending.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string word = line.substr(0, line.find(' '));
            if (!Handle(word, line))
                Default(word, line);
        }
        if (!TakeInput(-1)) {
            if (!Handle("eof", ""))
                return 0;
            // An "eof" rule that returns keeps the engine alive without input.
            for (;;)
                pause();
        }
    }
}
