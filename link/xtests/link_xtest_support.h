// Shared pieces of the link's tests on the X display: the linkclient
// program as a child process, and a scheme calibrated on its board.
#pragma once

#include "client_window.h"
#include "link_board.h"
#include "link_scheme.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace lx {

inline QCoreApplication* App()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "link_xtests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return qApp;
}

// Runs the event loop until pred holds or ms pass; returns pred's last answer.
inline bool WaitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// linkclient, its window ids and geometry, and every line it printed.
class CLinkClientProcess {
public:
    struct Info {
        LinkWindow top = 0, board = 0, start = 0, join = 0;
        int cell = 0, originX = 0, originY = 0, offsetX = 0, offsetY = 0;
    };

    CLinkClientProcess() = default;
    ~CLinkClientProcess() { Kill(); }

    // Starts linkclient with args and waits for its windows.
    bool Start(const QStringList& args)
    {
        App();
        m_process.setProgram(KOV_LINKCLIENT);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000)) return false;
        const std::string ready = WaitLine("ready ", 5000);
        if (ready.empty()) return false;
        std::istringstream in(ready.substr(6));
        std::string field;
        while (in >> field) {
            const std::size_t eq = field.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "top") m_info.top = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "board") m_info.board = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "start") m_info.start = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "join") m_info.join = static_cast<LinkWindow>(std::stoul(value));
            else if (key == "cell") m_info.cell = std::stoi(value);
            else if (key == "origin") std::sscanf(value.c_str(), "%d,%d", &m_info.originX, &m_info.originY);
            else if (key == "offset") std::sscanf(value.c_str(), "%d,%d", &m_info.offsetX, &m_info.offsetY);
        }
        // The board is on screen once a sync comes back.
        return Sync();
    }

    void Command(const std::string& line)
    {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(1000);
    }
    // Everything asked so far has reached the display.
    bool Sync()
    {
        const std::size_t before = Count("sync");
        Command("sync");
        return WaitFor([&] { return Count("sync") > before; }, 5000);
    }

    // Reads what the client printed.
    void Poll()
    {
        m_buffer += m_process.readAllStandardOutput().toStdString();
        std::size_t nl;
        while ((nl = m_buffer.find('\n')) != std::string::npos) {
            m_lines.push_back(m_buffer.substr(0, nl));
            m_buffer.erase(0, nl + 1);
        }
    }
    const std::vector<std::string>& Lines()
    {
        Poll();
        return m_lines;
    }
    std::size_t Count(const std::string& prefix)
    {
        std::size_t n = 0;
        for (const std::string& l : Lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // The first line starting with prefix printed after the first `skip` such lines.
    std::string WaitLine(const std::string& prefix, int ms, std::size_t skip = 0)
    {
        std::string found;
        WaitFor(
            [&] {
                std::size_t seen = 0;
                for (const std::string& l : Lines())
                    if (l.rfind(prefix, 0) == 0 && seen++ == skip) {
                        found = l;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    // The client's game record: every move it played or took, in order.
    std::vector<std::string> Moves()
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.rfind("move ", 0) == 0) out.push_back(l.substr(5, 4));
        return out;
    }
    // The FEN after the client's last move (or its last new game).
    std::string LastFen()
    {
        std::string fen;
        for (const std::string& l : Lines()) {
            if (l.rfind("new ", 0) == 0) fen = l.substr(4);
            if (l.rfind("move ", 0) == 0) {
                const std::string rest = l.substr(10);
                fen = rest.substr(0, rest.rfind(' '));
            }
        }
        return fen;
    }

    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    const Info& info() const { return m_info; }

private:
    QProcess m_process;
    Info m_info;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// A scheme for the client's board, calibrated the way the scheme manager
// does it: the sample block sits 4 pixels left of and 8 above each point,
// and the fourteen signatures come from the start position with red at the
// bottom.
inline LinkScheme CalibratedScheme(const CLinkClientProcess::Info& info, const std::string& keywords, int sendMode)
{
    LinkScheme s{};
    SetFieldText(s.name, sizeof s.name, "linkclient");
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, keywords);
    s.boardX = info.originX - 4;
    s.boardY = info.originY - 8;
    s.boardOffsetX = info.offsetX;
    s.boardOffsetY = info.offsetY;
    s.cellSize = info.cell;
    s.sendMode = static_cast<std::uint8_t>(sendMode);
    LinkPoint points[90];
    std::uint32_t grid[90];
    SchemeBlockPoints(s, points);
    EXPECT_TRUE(LinkReadBlockSignatures(info.board, points, 90, grid));
    StartGridSignatures(grid, s.pieceSignature);
    return s;
}

// The board part of a FEN (without the side letter).
inline std::string FenBoard(const std::string& fen) { return fen.substr(0, fen.find(' ')); }

} // namespace lx
