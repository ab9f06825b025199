// build/bin/tomewright on the X display as a user runs it: from its own
// program folder, with a game folder of every format set in its profile,
// 制作 clicked with xdotool; the book it writes equals the build function's.
// And the main program's File command starts it.
#include "builder_test_util.h"
#include "frame_test_support.h"
#include "tomewright_test_support.h"
#include "dialog_units.h"
#include "game_folder_generator.h"
#include "main_frame.h"
#include "opening_book_build.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"
#include "test_patience.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <set>
#include <sstream>
#include <vector>

using namespace buildertest;

namespace {

std::string Xdotool(const QStringList& args, int ms = 10000)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(ms)) return {};
    return p.readAllStandardOutput().toStdString();
}

// The first window whose name is title, waiting up to ms; "" when none shows.
std::string WaitForWindow(const QString& title, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)}));
        std::string id;
        if (ids >> id) return id;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return {};
}

struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
};

WindowBox Geometry(const std::string& id)
{
    WindowBox box;
    std::istringstream in(Xdotool({"getwindowgeometry", "--shell", QString::fromStdString(id)}));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") box.x = value;
        if (key == "Y") box.y = value;
        if (key == "WIDTH") box.width = value;
        if (key == "HEIGHT") box.height = value;
    }
    return box;
}

// A program folder of its own with a copy of the program (its folder is the
// executable's).
std::string ProgramFolderWithBuilder(const std::string& name)
{
    const std::string dir = std::string(KOV_TEST_DIR) + "/" + name + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(std::string(KOV_BIN_DIR) + "/tomewright", dir + "tomewright");
    return dir;
}

// Waits until no visible window named title is the window id.
bool WaitGone(const QString& title, const std::string& id, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (Xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)}).find(id) ==
            std::string::npos)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The processes running the executable exe.
std::vector<pid_t> ProcessesOf(const std::string& exe)
{
    std::vector<pid_t> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string n = e.path().filename().string();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec).string() == exe) pids.push_back(std::stoi(n));
    }
    return pids;
}

// Ends, however the test ends, every process of exe (programs the test had
// another program start, which it holds no handle of): killed, and waited
// for until gone.
class EndsProgramsOf {
public:
    explicit EndsProgramsOf(std::string exe) : m_exe(std::move(exe)) {}
    ~EndsProgramsOf()
    {
        for (pid_t pid : ProcessesOf(m_exe)) ::kill(pid, SIGKILL);
        QElapsedTimer t;
        t.start();
        while (!ProcessesOf(m_exe).empty() && t.elapsed() < 5000) QThread::msleep(20);
    }
    EndsProgramsOf(const EndsProgramsOf&) = delete;
    EndsProgramsOf& operator=(const EndsProgramsOf&) = delete;

private:
    std::string m_exe;
};

// Colours in box of a screenshot (kovshot: the root window), 0 when none
// could be taken.
std::size_t ColoursIn(const WindowBox& box)
{
    const std::string shot = std::string(KOV_TEST_DIR) + "/tomewright_xtest.png";
    QProcess grab;
    grab.start(QStringLiteral(KOV_BIN_DIR "/../tools/kovshot"), {QString::fromStdString(shot)});
    if (!grab.waitForFinished(10000)) return 0;
    QImage img(QString::fromStdString(shot));
    std::set<unsigned> colours;
    for (int y = box.y; y < box.y + box.height && y < img.height(); y += 2)
        for (int x = box.x; x < box.x + box.width && x < img.width(); x += 2) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return colours.size();
}

// Waits up to ms for box to show at least min colours (the window painted).
std::size_t WaitForColours(const WindowBox& box, std::size_t min, int ms)
{
    QElapsedTimer t;
    t.start();
    std::size_t n = ColoursIn(box);
    while (n < min && t.elapsed() < ms) {
        QThread::msleep(100);
        n = ColoursIn(box);
    }
    return n;
}

} // namespace

TEST(TomewrightOnDisplay, BuildsTheBookOfAFolderClickedThroughItsWindow)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    tomewrighttest::TestApp();
    const std::string dir = ProgramFolderWithBuilder("tomewright_xprog");
    ScratchDir home("xhome");
    ScratchDir games("xgames");
    GameFolderOptions folder;
    folder.out = games.Path();
    folder.games = 400;
    folder.duplicates = 30;
    folder.broken = 4;
    folder.seed = 21;
    folder.gamesPerFolder = 100;
    ASSERT_TRUE(GenerateGameFolder(folder));
    CProfile(dir + "Tomewright.INI").WriteString("setting", "qipu_dir", games.Path());

    QProcess prog;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", QString::fromStdString(home.Path()));
    prog.setProcessEnvironment(env);
    prog.setWorkingDirectory(QString::fromStdString(home.Path()));
    prog.start(QString::fromStdString(dir + "tomewright"), {});
    ASSERT_TRUE(prog.waitForStarted(5000));

    const std::string window = WaitForWindow(QStringLiteral("青弦开局库制作工具"), testpatience::kPatienceMs);
    ASSERT_FALSE(window.empty());
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPointSize(9);
    const DialogBaseUnits units = DialogBaseUnitsOf(font);
    // The window is mapped at its fixed size before anything is clicked.
    WindowBox box;
    QElapsedTimer mapped;
    mapped.start();
    do {
        box = Geometry(window);
        if (box.width == DialogXToPixels(215, units) && box.height == DialogYToPixels(333, units)) break;
        QThread::msleep(50);
    } while (mapped.elapsed() < testpatience::kPatienceMs);
    EXPECT_EQ(box.width, DialogXToPixels(215, units));
    EXPECT_EQ(box.height, DialogYToPixels(333, units));
    // Painted, so its buttons take clicks.
    ASSERT_GT(WaitForColours(box, 21, testpatience::kPatienceMs), 20u) << "the window shows its controls";

    // 制作 at (105, 312), 50 x 14 dialog units.
    const QRect make = DialogRectToPixels(QRect(105, 312, 50, 14), units);
    Xdotool({"mousemove", QString::number(box.x + make.center().x()), QString::number(box.y + make.center().y()),
         "click", "1"});
    const std::string done = WaitForWindow(QStringLiteral("提示"), testpatience::kPatienceMs);
    ASSERT_FALSE(done.empty()) << "no completion message";
    EXPECT_GT(WaitForColours(box, 21, testpatience::kPatienceMs), 20u) << "the window shows its controls";

    Xdotool({"key", "--window", QString::fromStdString(done), "Return"});
    EXPECT_TRUE(WaitGone(QStringLiteral("提示"), done, testpatience::kPatienceMs));

    // The book equals the build function's with the dialog's defaults.
    OpeningBookSettings s;
    s.gameFolder = games.Path();
    s.outputPath = home.File("library.bin");
    IBuildObserver quiet;
    const BuildOutcome r = BuildOpeningBook(s, quiet);
    ASSERT_EQ(r.status, BuildOutcome::Status::Done);
    const std::string book = ReadAll(home.File("nbook.bin"));
    EXPECT_GT(book.size(), 28u * 50);
    EXPECT_EQ(book, ReadAll(s.outputPath));
    EXPECT_EQ(r.problems.size(), 4u);
    EXPECT_NE(ReadAll(home.File("tomewright.log")).find(".xqf\t"), std::string::npos);

    // 关闭 ends the program.
    const QRect close = DialogRectToPixels(QRect(158, 312, 50, 14), units);
    Xdotool({"mousemove", QString::number(box.x + close.center().x()), QString::number(box.y + close.center().y()),
         "click", "1"});
    EXPECT_TRUE(prog.waitForFinished(testpatience::kPatienceMs));
    if (prog.state() != QProcess::NotRunning) prog.kill();
}

TEST(TomewrightOnDisplay, TheMainProgramsFileCommandStartsIt)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    tomewrighttest::TestApp();
    const std::string dir = ProgramFolderWithBuilder("tomewright_xmain");
    // Whatever happens below, the book builder the main program starts is
    // ended, and HOME and the program folder are put back.
    const EndsProgramsOf builders(dir + "tomewright");
    ScratchDir home("xmainhome");
    const ScopedEnv env("HOME", home.Path());
    const struct FolderBack {
        ~FolderBack()
        {
            SetProgramFolder("");
            SetProfilePath("");
        }
    } folderBack;
    SetProgramFolder(dir);
    SetProfilePath(dir + "Velmora.ini");
    WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
    WriteProfileInt("SETTINGS", "PlaySound", 0);

    CMainFrame* frame = new CMainFrame();
    const struct FrameClosed {
        CMainFrame*& frame;
        ~FrameClosed() { apptest::CloseFrame(frame); }
    } frameClosed{frame};
    frame->PreCreateWindow();
    ASSERT_EQ(frame->OnCreate(), 0);
    frame->OnCommand(ID_FILE_MAKE_BOOK);
    const std::string window = WaitForWindow(QStringLiteral("青弦开局库制作工具"), testpatience::kPatienceMs);
    ASSERT_FALSE(window.empty()) << "the book builder did not open";
    const std::string pid = Xdotool({"getwindowpid", QString::fromStdString(window)});
    EXPECT_EQ(fs::read_symlink("/proc/" + pid.substr(0, pid.find('\n')) + "/exe").string(), dir + "tomewright");
    Xdotool({"key", "--window", QString::fromStdString(window), "Escape"});
    EXPECT_TRUE(WaitGone(QStringLiteral("青弦开局库制作工具"), window, testpatience::kPatienceMs));
}

TEST(TomewrightOnDisplay, AFifoForItsSettingsReadsAsNoSettings)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    tomewrighttest::TestApp();
    const std::string dir = ProgramFolderWithBuilder("tomewright_xfifo");
    ASSERT_EQ(::mkfifo((dir + "Tomewright.INI").c_str(), 0644), 0);
    ScratchDir home("xfifohome");
    QProcess prog;  // killed when a check below fails
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", QString::fromStdString(home.Path()));
    prog.setProcessEnvironment(env);
    prog.setWorkingDirectory(QString::fromStdString(home.Path()));
    prog.start(QString::fromStdString(dir + "tomewright"), {});
    ASSERT_TRUE(prog.waitForStarted(5000));
    const std::string window = WaitForWindow(QStringLiteral("青弦开局库制作工具"), testpatience::kPatienceMs);
    ASSERT_FALSE(window.empty()) << "the window never came up";
    prog.terminate();
    EXPECT_TRUE(prog.waitForFinished(testpatience::kPatienceMs));
    EXPECT_EQ(fs::status(dir + "Tomewright.INI").type(), fs::file_type::fifo);
}
