// Pieces of the display tests that need no test framework, shared with the
// window benchmarks (build/bin/flood_window_bench, window_latency_bench):
// xdotool calls, whole files, a program's child processes, scratch program
// folders, the clipboard served by xclip, changes on the screen and
// stopping a program.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QThread>

#include <signal.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <filesystem>
#include <fstream>
#include <map>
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

// Makes folder a program folder of its own: the two executables of bin
// (kovelmora, nimbalt) copied, everything else of bin linked, and none of its
// settings, last game, log or layout files, so what a run writes stays out
// of bin.
inline bool FillProgramFolder(const QString& folder, const QString& bin)
{
    const QDir src(bin);
    const QDir dst(folder);
    for (const QString& name : src.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name == QStringLiteral("kovelmora") || name == QStringLiteral("nimbalt")) {
            if (!QFile::copy(src.filePath(name), dst.filePath(name))) return false;
            QFile::setPermissions(dst.filePath(name), QFile::permissions(src.filePath(name)));
        } else if (name != QStringLiteral("Velmora.ini") && name != QStringLiteral("LastGame.pgn") &&
                   name != QStringLiteral("log") && !name.endsWith(QStringLiteral(".xml")) &&
                   !name.endsWith(QStringLiteral(".ini"))) {
            QFile::link(src.filePath(name), dst.filePath(name));
        }
    }
    return true;
}

// xclip serving a text on the clipboard until it is ended by its pid; with
// a target ("text/plain"), as that type only.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QByteArray& utf8, const QString& target = {})
    {
        QStringList args = {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")};
        if (!target.isEmpty()) args << QStringLiteral("-t") << target;
        m_proc.start(QStringLiteral("xclip"), args);
        if (!m_proc.waitForStarted(3000)) return;
        // Written out at once: the caller may run no event loop.
        m_proc.write(utf8);
        m_proc.waitForBytesWritten(3000);
        m_proc.closeWriteChannel();
    }
    ~ClipboardOwner()
    {
        if (m_proc.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(m_proc.processId()), SIGTERM);
        if (!m_proc.waitForFinished(2000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

private:
    QProcess m_proc;
};

// The program's description of its window (KOVELMORA_UI_REPORT): the
// "widget=NAME X Y W H" and "button=ID X Y W H" lines, as "widget:NAME" and
// "button:ID".
inline std::map<std::string, QRect> Places(const std::string& report)
{
    std::map<std::string, QRect> places;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        if (!std::getline(f, kind, '=')) continue;
        if (kind != "widget" && kind != "button") continue;
        std::string name;
        int x = 0, y = 0, w = 0, h = 0;
        if (f >> name >> x >> y >> w >> h) places[kind + ":" + name] = QRect(x, y, w, h);
    }
    return places;
}

// A part of the screen as it is now.
inline QImage Grab(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// How many pixels of a and b differ (all of them when the sizes differ).
inline int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
    return n;
}

// Time from an input (sent by act, an xdotool run that returns once the X
// server has the events) to a change of at least `pixels` pixels in region,
// in ms; -1 when nothing changed within the limit. The time xdotool takes to
// start is the bench's, not the window's, and is left out.
template <class Action>
double TimeToChange(const QRect& region, int pixels, Action act, int limitMs = 3000)
{
    const QImage before = Grab(region);
    act();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        if (Differing(before, Grab(region)) >= pixels) return static_cast<double>(t.nsecsElapsed()) / 1e6;
        QThread::msleep(1);
    }
    return -1;
}

// Waits (up to ms) until region looks as it did in `image` (a menu closed,
// a mark gone).
inline bool WaitUntilBack(const QRect& region, const QImage& image, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (Differing(image, Grab(region)) > 0) {
        if (t.elapsed() >= ms) return false;
        QThread::msleep(10);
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
