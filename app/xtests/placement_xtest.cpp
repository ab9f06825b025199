// build/bin/kovelmora on a screen of 1024 x 768 (an X display of its own),
// under a reparenting window manager (openbox) and without one, with the
// window placement a user saved on a screen of 1600 x 1000: the window opens
// wholly on the screen, title bar and frame included; the next start opens
// it just there and writes that placement back unchanged. Also the position
// dialog under "Large Fonts" there: wholly on the screen with its frame.
#include "own_display.h"
#include "placement.h"
#include "xtest_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

using owndisplay::CChild;
using owndisplay::WaitUntil;

// The settings text of a placement whose normal rectangle is r.
std::string PlacementOf(const QRect& r)
{
    WindowPlacement wp;
    wp.left = r.left();
    wp.top = r.top();
    wp.right = r.left() + r.width();
    wp.bottom = r.top() + r.height();
    return PlacementString(wp.ToBytes());
}

// The PLACEMENT line's value in a settings text, "" when there is none.
std::string PlacementIn(const std::string& ini)
{
    const std::size_t at = ini.find("PLACEMENT=");
    if (at == std::string::npos) return {};
    const std::size_t end = ini.find_first_of("\r\n", at);
    return ini.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

// An X display of 1024 x 768 of the test's own (Xvfb), optionally with
// openbox on it, and the tools run on it.
class MainWindowOnSmallScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (const std::string missing = owndisplay::COwnDisplay::MissingTool(); !missing.empty())
            GTEST_SKIP() << missing << " missing";
        ASSERT_TRUE(m_folder.isValid() && m_runtime.isValid());
        ASSERT_TRUE(xtest::FillProgramFolder(m_folder.path()));
        ASSERT_TRUE(m_display.Start(kScreenWidth, kScreenHeight));
        m_env.remove(QStringLiteral("LC_ALL"));
        m_env.remove(QStringLiteral("LC_CTYPE"));
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        // The program's peer channel apart from any other copy of the program.
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());

        m_managed = std::string(GetParam()) == "openbox";
        if (m_managed) {
            ASSERT_TRUE(m_display.StartManager());
        }
    }

    // What a tool writes, run on the test's display; a window's property; its area.
    std::string Tool(const QString& program, const QStringList& args) const { return m_display.Tool(program, args); }
    std::vector<int> Property(const QString& window, const char* name) const { return m_display.Property(window, name); }
    QRect Geometry(const QString& window) const { return m_display.Geometry(window); }

    // Starts the program with the placement saved (its settings text) and
    // the further settings sections more, waits until its window has come
    // to rest; the window's own area and its frame's sides (left, right,
    // top, bottom; none without a window manager).
    void Open(const std::string& saved, QRect& client, std::vector<int>& frame, const std::string& more = "")
    {
        QFile ini(m_folder.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(("[SETTINGS]\nReloadLastGame=0\nPLACEMENT=" + saved + "\n" + more).c_str());
        ini.close();
        QProcess& prog = m_program.Process();
        prog.setProcessEnvironment(m_env);
        prog.setWorkingDirectory(m_folder.path());
        prog.setStandardOutputFile(QProcess::nullDevice());
        prog.setStandardErrorFile(QProcess::nullDevice());
        prog.start(m_folder.filePath(QStringLiteral("kovelmora")), {});
        ASSERT_TRUE(prog.waitForStarted(5000));

        QString window;
        ASSERT_TRUE(WaitUntil([&] {
            std::istringstream ids(Tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                   QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass")}));
            std::string id;
            if (ids >> id) window = QString::fromStdString(id);
            return !window.isEmpty();
        }, owndisplay::kPatienceMs)) << "no window";
        m_window = window;
        ASSERT_NO_FATAL_FAILURE(Settle(window, client, frame));
    }

    // Waits until window has come to rest; its own area and its frame's sides.
    void Settle(const QString& window, QRect& client, std::vector<int>& frame)
    {
        frame = {0, 0, 0, 0};
        if (m_managed) {
            ASSERT_TRUE(WaitUntil([&] {
                const std::vector<int> extents = Property(window, "_NET_FRAME_EXTENTS");
                if (extents.size() == 4) frame = extents;
                return extents.size() == 4;
            }, owndisplay::kPatienceMs)) << "the window manager did not frame the window";
            EXPECT_GT(frame[2], 0) << "a title bar";
        }
        // Where the window stays: the same place on looks a while apart.
        QRect before;
        client = QRect();
        ASSERT_TRUE(WaitUntil([&] {
            before = client;
            client = Geometry(window);
            if (client != before || client.width() == 0) return false;
            QThread::msleep(200);
            return Geometry(window) == client;
        }, owndisplay::kPatienceMs));
    }

    // The visible windows of the program.
    std::vector<std::string> ProgramWindows()
    {
        std::istringstream ids(Tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--pid"),
                                                               QString::number(m_program.Process().processId())}));
        std::vector<std::string> windows;
        for (std::string id; ids >> id;) windows.push_back(id);
        return windows;
    }

    // Ends the program as a session end does (it saves its settings) and
    // returns the placement it wrote.
    std::string Close()
    {
        QProcess& prog = m_program.Process();
        prog.terminate();
        EXPECT_TRUE(prog.waitForFinished(owndisplay::kPatienceMs));
        QFile ini(m_folder.filePath(QStringLiteral("Velmora.ini")));
        if (!ini.open(QIODevice::ReadOnly)) return {};
        return PlacementIn(ini.readAll().toStdString());
    }

    QTemporaryDir m_folder, m_runtime;
    QString m_window;  // the program's main window
    // Ended in reverse order: the program, then the window manager and the display.
    owndisplay::COwnDisplay m_display;
    QProcessEnvironment& m_env = m_display.Env();
    CChild m_program;
    bool m_managed = false;
};

} // namespace

TEST_P(MainWindowOnSmallScreen, APlacementSavedOnALargerScreenOpensWhollyOnIt)
{
    const QRect screen(0, 0, kScreenWidth, kScreenHeight);
    QRect client;
    std::vector<int> frame;
    const std::string saved = PlacementOf(QRect(200, 120, 1300, 820));
    ASSERT_NO_FATAL_FAILURE(Open(saved, client, frame));
    const QRect outer = client.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height() << " on a screen of " << kScreenWidth << "x" << kScreenHeight;
    EXPECT_LT(client.width(), 1300);
    const std::string written = Close();
    ASSERT_EQ(written.size(), 88u);
    EXPECT_NE(written, saved);

    // The next start opens where this one ended, and writes it back unchanged.
    QRect again;
    ASSERT_NO_FATAL_FAILURE(Open(written, again, frame));
    EXPECT_EQ(again, client) << again.x() << "," << again.y() << " " << again.width() << "x" << again.height();
    EXPECT_EQ(Close(), written);
}

// A window saved at the top edge of the screen by a session without a frame:
// its own area fits, its title bar would be above the screen. The window
// manager's frame, once known, comes down onto the screen with the window.
TEST_P(MainWindowOnSmallScreen, ATitleBarAboveTheScreenComesDownOntoIt)
{
    const QRect screen(0, 0, kScreenWidth, kScreenHeight), saved(100, 0, 600, 400);
    QRect client;
    std::vector<int> frame;
    ASSERT_NO_FATAL_FAILURE(Open(PlacementOf(saved), client, frame));
    const QRect outer = client.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
    EXPECT_TRUE(screen.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height();
    EXPECT_EQ(client.size(), saved.size());
    if (!m_managed) {
        EXPECT_EQ(client, saved);
    }
}

INSTANTIATE_TEST_SUITE_P(, MainWindowOnSmallScreen, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The position dialog, opened from the Game menu of a program whose window
// fills the screen of 1024 x 768, under "Large Fonts" (Luna) and openbox:
// the dialog with its title bar and frame lies wholly on the screen, in
// each language.
class PositionDialogOnSmallScreen : public MainWindowOnSmallScreen {};

TEST_P(PositionDialogOnSmallScreen, LiesWhollyOnTheScreenWithItsFrame)
{
    const QRect screen(0, 0, kScreenWidth, kScreenHeight);
    const std::string skin = "[SKIN]\nTHEME=1\nSKIN_PATH=" + m_folder.filePath(QStringLiteral("Styles/WinXP.Luna.cjstyles")).toStdString() +
                             "\nSKIN_CONFIG=LargeBlue.ini\n";
    const struct {
        const char* lang;
        const char* title;
    } languages[] = {{"zh_TW.UTF-8", "編輯棋盤"}, {"zh_CN.UTF-8", "編輯棋盤"}, {"C", "Edit Board"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.lang);
        m_env.insert(QStringLiteral("LANG"), QString::fromLatin1(l.lang));
        QRect client;
        std::vector<int> frame;
        // No placement saved: the window comes up maximised.
        ASSERT_NO_FATAL_FAILURE(Open("", client, frame, skin));
        Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        const std::size_t open = ProgramWindows().size();
        Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), m_window, QStringLiteral("alt+g")});
        ASSERT_TRUE(WaitUntil([&] { return ProgramWindows().size() > open; }, owndisplay::kPatienceMs)) << "no Game menu";
        // Its fourth item.
        Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("Down"),
                                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        QString dialog;
        ASSERT_TRUE(WaitUntil([&] {
            std::istringstream ids(Tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                                   QStringLiteral("^%1$").arg(QString::fromUtf8(l.title))}));
            std::string id;
            if (ids >> id) dialog = QString::fromStdString(id);
            return !dialog.isEmpty();
        }, owndisplay::kPatienceMs)) << "no position dialog";
        QRect inner;
        ASSERT_NO_FATAL_FAILURE(Settle(dialog, inner, frame));
        const QRect outer = inner.adjusted(-frame[0], -frame[2], frame[1], frame[3]);
        EXPECT_TRUE(screen.contains(outer)) << "dialog " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                            << outer.height() << " on a screen of " << kScreenWidth << "x" << kScreenHeight;
        // Cancelled, then the program ended.
        Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});
        Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> windows = ProgramWindows();
            return std::find(windows.begin(), windows.end(), dialog.toStdString()) == windows.end();
        }, owndisplay::kPatienceMs)) << "the dialog stays";
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(, PositionDialogOnSmallScreen, ::testing::Values("openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
