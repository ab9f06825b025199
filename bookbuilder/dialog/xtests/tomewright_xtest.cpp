// build/bin/tomewright on the X display as a user runs it: from its own
// program folder, with a game folder of every format set in its profile,
// 制作 clicked with xdotool; the book it writes equals the build function's.
// And the main program's File command starts it.
#include "builder_test_util.h"
#include "tomewright_test_support.h"
#include "dialog_units.h"
#include "game_folder_generator.h"
#include "main_frame.h"
#include "opening_book_build.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sstream>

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

    const std::string window = WaitForWindow(QStringLiteral("青弦开局库制作工具"), 15000);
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
    } while (mapped.elapsed() < 5000);
    EXPECT_EQ(box.width, DialogXToPixels(215, units));
    EXPECT_EQ(box.height, DialogYToPixels(333, units));
    QThread::msleep(300);

    // 制作 at (105, 312), 50 x 14 dialog units.
    const QRect make = DialogRectToPixels(QRect(105, 312, 50, 14), units);
    Xdotool({"mousemove", QString::number(box.x + make.center().x()), QString::number(box.y + make.center().y()),
         "click", "1"});
    const std::string done = WaitForWindow(QStringLiteral("提示"), 60000);
    ASSERT_FALSE(done.empty()) << "no completion message";
    QThread::msleep(300); // painted

    const std::string shot = std::string(KOV_TEST_DIR) + "/tomewright_xtest.png";
    QProcess grab;
    grab.start(QStringLiteral(KOV_BIN_DIR "/../tools/kovshot"), {QString::fromStdString(shot)});
    ASSERT_TRUE(grab.waitForFinished(10000));
    QImage img(QString::fromStdString(shot));
    ASSERT_FALSE(img.isNull());
    std::set<unsigned> colours;
    for (int y = box.y; y < box.y + box.height && y < img.height(); y += 2)
        for (int x = box.x; x < box.x + box.width && x < img.width(); x += 2) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(colours.size(), 20u) << "the window shows its controls";

    Xdotool({"key", "--window", QString::fromStdString(done), "Return"});
    EXPECT_TRUE(WaitGone(QStringLiteral("提示"), done, 5000));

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
    EXPECT_TRUE(prog.waitForFinished(10000));
    if (prog.state() != QProcess::NotRunning) prog.kill();
}

TEST(TomewrightOnDisplay, TheMainProgramsFileCommandStartsIt)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    tomewrighttest::TestApp();
    const std::string dir = ProgramFolderWithBuilder("tomewright_xmain");
    ScratchDir home("xmainhome");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.Path().c_str(), 1);
    SetProgramFolder(dir);
    SetProfilePath(dir + "Velmora.ini");
    WriteProfileString("ENGINE", "ENGINE", KOV_TEST_DIR "/testengine");
    WriteProfileInt("SETTINGS", "PlaySound", 0);

    auto* frame = new CMainFrame();
    frame->PreCreateWindow();
    ASSERT_EQ(frame->OnCreate(), 0);
    frame->OnCommand(ID_FILE_MAKE_BOOK);
    const std::string window = WaitForWindow(QStringLiteral("青弦开局库制作工具"), 15000);
    EXPECT_FALSE(window.empty()) << "the book builder did not open";
    if (!window.empty()) {
        const std::string pid = Xdotool({"getwindowpid", QString::fromStdString(window)});
        EXPECT_EQ(fs::read_symlink("/proc/" + pid.substr(0, pid.find('\n')) + "/exe").string(), dir + "tomewright");
        Xdotool({"key", "--window", QString::fromStdString(window), "Escape"});
        EXPECT_TRUE(WaitGone(QStringLiteral("青弦开局库制作工具"), window, 10000));
    }
    frame->OnClose();
    frame->OnDestroy();
    delete frame;
    SetProgramFolder("");
    SetProfilePath("");
    setenv("HOME", oldHome.c_str(), 1);
}
