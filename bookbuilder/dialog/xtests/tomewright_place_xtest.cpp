// build/bin/tomewright on a screen of 1024 x 768 (an X display of its own),
// under a reparenting window manager (openbox) and without one: its window
// opens wholly on the screen, title bar and frame included.
#include "builder_test_util.h"
#include "private_xdg_homes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace buildertest;

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
const QString kTitle = QStringLiteral("青弦开局库制作工具");

bool WaitUntil(const std::function<bool()>& done, int ms)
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

// An X display of 1024 x 768 of the test's own (Xvfb), and the tools run on it.
class TomewrightOnSmallScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " missing";
        // Xvfb picks a free display and writes its number on its standard output.
        QProcess& x = m_server.Process();
        x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(x.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] {
            x.waitForReadyRead(100);
            m_number += QString::fromLatin1(x.readAllStandardOutput());
            return m_number.contains(u'\n');
        }, 10000)) << "Xvfb gave no display";
        m_display = QLatin1Char(':') + m_number.trimmed();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_env.remove(QStringLiteral("XAUTHORITY"));
    }

    // What a tool writes, run on the test's display.
    std::string Tool(const QString& program, const QStringList& args)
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
    std::vector<int> Property(const QString& window, const char* name)
    {
        const std::string out = Tool(QStringLiteral("xprop"), window.isEmpty() ? QStringList{QStringLiteral("-root"), QLatin1String(name)}
                                                                               : QStringList{QStringLiteral("-id"), window, QLatin1String(name)});
        std::vector<int> values;
        const std::size_t eq = out.find(" = ");
        const std::size_t hash = out.find("# ");
        std::size_t at = eq != std::string::npos ? eq + 3 : hash != std::string::npos ? hash + 2 : std::string::npos;
        if (at == std::string::npos) return values;
        std::istringstream in(out.substr(at));
        std::string word;
        while (std::getline(in, word, ',')) values.push_back(static_cast<int>(std::strtol(word.c_str(), nullptr, 0)));
        return values;
    }

    // The window's own area on the screen, as the X server has it.
    QRect Geometry(const QString& window)
    {
        std::istringstream in(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        std::string line;
        int x = 0, y = 0, w = 0, h = 0;
        while (std::getline(in, line)) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const int v = std::atoi(line.c_str() + colon + 1);
            const std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
            if (key == "Absolute upper-left X") x = v;
            if (key == "Absolute upper-left Y") y = v;
            if (key == "Width") w = v;
            if (key == "Height") h = v;
        }
        return QRect(x, y, w, h);
    }

    CChild m_server;
    QString m_number, m_display;
    QProcessEnvironment m_env;
};

} // namespace

TEST_P(TomewrightOnSmallScreen, TheWindowOpensWhollyOnTheScreen)
{
    const bool managed = std::string(GetParam()) == "openbox";
    // The window manager's log and settings in folders of its own, none of
    // the user's; removed once it has ended.
    PrivateXdgHomes managerHomes;
    CChild manager;
    if (managed) {
        ASSERT_TRUE(managerHomes.Ok());
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(managerHomes.Cache()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(managerHomes.Config()));
        manager.Process().setProcessEnvironment(env);
        manager.Process().setStandardOutputFile(QProcess::nullDevice());
        manager.Process().setStandardErrorFile(QProcess::nullDevice());
        manager.Process().start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(manager.Process().waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return !Property({}, "_NET_SUPPORTING_WM_CHECK").empty(); }, 10000))
            << "openbox does not manage the display";
    }

    // The program from a folder of its own, with a home of its own.
    ScratchDir folder("placeprog"), home("placehome");
    std::filesystem::copy_file(std::string(KOV_BIN_DIR) + "/tomewright", folder.File("tomewright"));
    CChild builder;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.Path()));
    builder.Process().setProcessEnvironment(env);
    builder.Process().setWorkingDirectory(QString::fromStdString(home.Path()));
    builder.Process().start(QString::fromStdString(folder.File("tomewright")), {});
    ASSERT_TRUE(builder.Process().waitForStarted(5000));

    QString window;
    ASSERT_TRUE(WaitUntil([&] {
        std::istringstream ids(Tool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^%1$").arg(kTitle)}));
        std::string id;
        if (ids >> id) window = QString::fromStdString(id);
        return !window.isEmpty();
    }, 15000)) << "no window";

    // Under the window manager: once it has framed the window, the frame's
    // sides (left, right, top, bottom) are known.
    std::vector<int> frame = {0, 0, 0, 0};
    if (managed) {
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<int> extents = Property(window, "_NET_FRAME_EXTENTS");
            if (extents.size() == 4) frame = extents;
            return extents.size() == 4;
        }, 10000)) << "the window manager did not frame the window";
        EXPECT_GT(frame[2], 0) << "a title bar";
    }
    // Where the window stays: the same place on two looks in a row.
    QRect client, before;
    ASSERT_TRUE(WaitUntil([&] {
        before = client;
        client = Geometry(window);
        return client.width() > 0 && client == before;
    }, 5000));
    const QRect outer = client.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
    const QRect screen(0, 0, kScreenWidth, kScreenHeight);
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height() << " on a screen of " << kScreenWidth << "x" << kScreenHeight;
    EXPECT_LT(client.height(), kScreenHeight);
}

INSTANTIATE_TEST_SUITE_P(, TomewrightOnSmallScreen, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
