// build/bin/tomewright on a screen of 1024 x 768 (an X display of its own),
// under a reparenting window manager (openbox) and without one: its window
// opens wholly on the screen, title bar and frame included.
#include "builder_test_util.h"
#include "own_display.h"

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

using owndisplay::CChild;
using owndisplay::WaitUntil;

// An X display of 1024 x 768 of the test's own (Xvfb), and the tools run on it.
class TomewrightOnSmallScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (const std::string missing = owndisplay::COwnDisplay::MissingTool(); !missing.empty())
            GTEST_SKIP() << missing << " missing";
        ASSERT_TRUE(m_display.Start(kScreenWidth, kScreenHeight));
    }

    // What a tool writes, run on the test's display; a window's property; its area.
    std::string Tool(const QString& program, const QStringList& args) const { return m_display.Tool(program, args); }
    std::vector<int> Property(const QString& window, const char* name) const { return m_display.Property(window, name); }
    QRect Geometry(const QString& window) const { return m_display.Geometry(window); }

    owndisplay::COwnDisplay m_display;
    QProcessEnvironment& m_env = m_display.Env();
};

} // namespace

TEST_P(TomewrightOnSmallScreen, TheWindowOpensWhollyOnTheScreen)
{
    const bool managed = std::string(GetParam()) == "openbox";
    if (managed) {
        ASSERT_TRUE(m_display.StartManager());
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
    }, owndisplay::kPatienceMs)) << "no window";

    // Under the window manager: once it has framed the window, the frame's
    // sides (left, right, top, bottom) are known.
    std::vector<int> frame = {0, 0, 0, 0};
    if (managed) {
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<int> extents = Property(window, "_NET_FRAME_EXTENTS");
            if (extents.size() == 4) frame = extents;
            return extents.size() == 4;
        }, owndisplay::kPatienceMs)) << "the window manager did not frame the window";
        EXPECT_GT(frame[2], 0) << "a title bar";
    }
    // Where the window stays: the same place on two looks in a row.
    QRect client, before;
    ASSERT_TRUE(WaitUntil([&] {
        before = client;
        client = Geometry(window);
        return client.width() > 0 && client == before;
    }, owndisplay::kPatienceMs));
    const QRect outer = client.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
    const QRect screen(0, 0, kScreenWidth, kScreenHeight);
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height() << " on a screen of " << kScreenWidth << "x" << kScreenHeight;
    EXPECT_LT(client.height(), kScreenHeight);
}

INSTANTIATE_TEST_SUITE_P(, TomewrightOnSmallScreen, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
