// An X display of a test's own (Xvfb on a free display number, of the size
// the test asks for), optionally with a reparenting window manager
// (openbox) on it that keeps its log and settings in folders of its own,
// and the X tools run on it. Everything it started is ended when it goes,
// pass or fail: the manager first, then the display.
#pragma once

#include "test_patience.h"
#include "test_window_manager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace owndisplay {

using testpatience::kPatienceMs;

// Waits (without an event loop: the test has no window of its own) until
// done answers true; false after ms milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

// A process the test started, ended when the test leaves it, pass or fail.
class CChild {
public:
    ~CChild() { Stop(); }
    QProcess& Process() { return m_process; }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

class COwnDisplay {
public:
    // The tools the display and its checks need; the first one missing, or "".
    static std::string MissingTool()
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return tool;
        return {};
    }

    ~COwnDisplay()
    {
        m_manager.reset();
        m_server.Stop();
    }

    // Starts the display (width x height, 24 bits) and sets Env() to the
    // caller's environment on it (no offscreen platform, no X authority).
    ::testing::AssertionResult Start(int width, int height)
    {
        // Xvfb picks a free display and writes its number on its standard
        // output; two started at the same moment can pick the same one, and
        // the one that loses ends without a number: it is started again.
        QProcess& x = m_server.Process();
        QString number;
        for (int attempt = 0; attempt < 3 && !number.contains(u'\n'); ++attempt) {
            number.clear();
            m_server.Stop();
            x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!x.waitForStarted(5000)) continue;
            WaitUntil([&] {
                x.waitForReadyRead(100);
                number += QString::fromLatin1(x.readAllStandardOutput());
                return number.contains(u'\n') || x.state() == QProcess::NotRunning;
            }, kPatienceMs);
        }
        if (!number.contains(u'\n')) return ::testing::AssertionFailure() << "Xvfb gave no display";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number.trimmed());
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_env.remove(QStringLiteral("XAUTHORITY"));
        return ::testing::AssertionSuccess();
    }

    // Starts openbox on the display and waits until it manages it (a start
    // that does not come up, or ends, is started again).
    ::testing::AssertionResult StartManager()
    {
        m_manager.emplace(m_env.value(QStringLiteral("DISPLAY")).toStdString());
        if (!m_manager->Start()) return ::testing::AssertionFailure() << m_manager->Failure();
        return ::testing::AssertionSuccess();
    }

    // The environment of programs run on the display (callers may add to it).
    QProcessEnvironment& Env() { return m_env; }

    // What a tool writes, run on the display.
    std::string Tool(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return {};
        }
        return p.readAllStandardOutput().toStdString();
    }

    // The numbers of a window's (or the root's) property, as xprop prints them.
    std::vector<int> Property(const QString& window, const char* name) const
    {
        const std::string out = Tool(QStringLiteral("xprop"), window.isEmpty() ? QStringList{QStringLiteral("-root"), QLatin1String(name)}
                                                                               : QStringList{QStringLiteral("-id"), window, QLatin1String(name)});
        std::vector<int> values;
        const std::size_t eq = out.find(" = ");
        const std::size_t hash = out.find("# ");
        const std::size_t at = eq != std::string::npos ? eq + 3 : hash != std::string::npos ? hash + 2 : std::string::npos;
        if (at == std::string::npos) return values;
        std::istringstream in(out.substr(at));
        std::string word;
        while (std::getline(in, word, ',')) values.push_back(static_cast<int>(std::strtol(word.c_str(), nullptr, 0)));
        return values;
    }

    // The window's own area on the screen, as the X server has it.
    QRect Geometry(const QString& window) const
    {
        std::istringstream in(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        std::string line;
        int x = 0, y = 0, w = 0, h = 0;
        while (std::getline(in, line)) {
            const std::size_t colon = line.find(':');
            const std::size_t start = line.find_first_not_of(' ');
            if (colon == std::string::npos || start >= colon) continue;
            const int v = std::atoi(line.c_str() + colon + 1);
            const std::string key = line.substr(start, colon - start);
            if (key == "Absolute upper-left X") x = v;
            if (key == "Absolute upper-left Y") y = v;
            if (key == "Width") w = v;
            if (key == "Height") h = v;
        }
        return QRect(x, y, w, h);
    }

private:
    CChild m_server;
    std::optional<testwm::CWindowManager> m_manager;
    QProcessEnvironment m_env;
};

} // namespace owndisplay
