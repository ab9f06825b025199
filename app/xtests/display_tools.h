// Pieces of the display tests that need no test framework, shared with the
// window benchmark (build/bin/flood_window_bench): xdotool calls, whole
// files, a program's child processes and stopping a program.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace xtest {

inline bool Xdo(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

// The standard output of an xdotool call (empty on failure).
inline QString XdoOutput(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A whole file ("" when it cannot be read).
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The processes whose parent is pid.
inline std::set<int> ChildrenOf(qint64 pid)
{
    std::set<int> kids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string n = e.path().filename().string();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadAll("/proc/" + n + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid) kids.insert(std::stoi(n));
    }
    return kids;
}

// True once process pid has ended (gone, or a zombie no one has reaped yet),
// waiting up to ms.
inline bool WaitGone(int pid, int ms)
{
    const auto gone = [pid] {
        const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
    };
    for (int waited = 0; !gone(); waited += 20) {
        if (waited >= ms) return false;
        struct timespec step = {0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return true;
}

// The id of the first window with exactly this title, empty when none.
inline QString WindowNamed(const QString& title)
{
    return XdoOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QLatin1Char('^') + title + QLatin1Char('$')})
        .split(QLatin1Char('\n'))
        .value(0);
}

// A window's place on the screen (no window manager: the client area).
inline QRect WindowRect(const QString& window)
{
    const QString out = XdoOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("X")) x = value.toInt();
        if (key == QLatin1String("Y")) y = value.toInt();
        if (key == QLatin1String("WIDTH")) w = value.toInt();
        if (key == QLatin1String("HEIGHT")) h = value.toInt();
    }
    return QRect(x, y, w, h);
}

// Asks a top-level window to close, as a window manager's close button does
// (WM_DELETE_WINDOW). The request is made sure of by a round trip before the
// connection ends: an X server may drop what a client sent just before it
// went, and a close request that never arrives looks like one the program
// ignored. sent, when given, is started as the request goes out (after the
// connection is made), for a bound measured from the request.
inline bool RequestClose(unsigned window, QElapsedTimer* sent = nullptr)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (r) a = r->atom;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    if (sent) sent->start();
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev)));
    const bool delivered = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    return delivered;
}

// Ends a program: asked first, killed when it has not ended within ms (a
// minute by default: it saves its game and settings as it ends, which a
// busy machine may make slow, and what it saved is checked afterwards).
inline void StopProgram(QProcess& proc, int ms = 60000, int killMs = 2000)
{
    if (proc.state() == QProcess::NotRunning) return;
    proc.terminate();
    if (!proc.waitForFinished(ms)) {
        proc.kill();
        proc.waitForFinished(killMs);
    }
}

} // namespace xtest
