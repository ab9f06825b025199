// build/bin/kovelmora started with FIFOs in place of the files it reads at
// start (settings, last game, books, link schemes, language file, engine
// options, pictures, the layout): each reads as missing, the window comes up
// as on a first run, the program ends when asked, and the FIFOs are left as
// they were.
#include "placement.h"
#include "xtest_support.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes dir's linked sub-folder name a folder of its own whose entries link
// to build/bin's, so that single files in it can be replaced.
void OwnFolder(const std::string& dir, const std::string& name)
{
    fs::remove(dir + name);
    fs::create_directory(dir + name);
    for (const auto& e : fs::directory_iterator(std::string(KOV_BIN_DIR) + "/" + name))
        fs::create_symlink(e.path(), dir + name + "/" + e.path().filename().string());
}

struct StartCase {
    const char* name;
    std::string settings;  // Velmora.ini when not a FIFO
    std::vector<std::string> fifos;
};

} // namespace

TEST(StartFilesOnDisplay, FifosInPlaceOfTheStartFilesReadAsMissing)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    WindowPlacement placed;
    placed.left = 20;
    placed.top = 30;
    placed.right = 820;
    placed.bottom = 630;
    const StartCase cases[] = {
        {"every start file",
         {},
         {"Velmora.ini", "LastGame.pgn", "connect.bin", "rbook.bin", "bbook.bin", "nbook.bin", "bookinfo.bin",
          "eng.lang", "nimbalt.ini", "png/velmora.png", "res/153.png", "res/135.png"}},
        // A stored placement is what makes the program read its layout file.
        {"the layout", "[SETTINGS]\r\nPLACEMENT=" + PlacementString(placed.ToBytes()) + "\r\n", {"velmora0.xml"}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = xtest::MakeProgramFolder("xprog_fifos");
        OwnFolder(dir, "png");
        OwnFolder(dir, "res");
        if (!c.settings.empty()) {
            std::ofstream ini(dir + "Velmora.ini", std::ios::binary);
            ini << c.settings;
        }
        for (const std::string& f : c.fifos) {
            fs::remove(dir + f);
            ASSERT_EQ(::mkfifo((dir + f).c_str(), 0644), 0) << f;
        }
        const std::string report = dir + "ui.txt";
        QProcess prog;  // killed, with its engine, when a check below fails
        ASSERT_TRUE(xtest::StartProgram(prog, dir, QStringLiteral("C"), report));
        ASSERT_TRUE(xtest::WaitForFile(report)) << "the window never came up";
        const std::string ui = xtest::ReadAll(report);
        EXPECT_NE(ui.find("class=KovelmoraMainWndClass\n"), std::string::npos) << ui;
        EXPECT_FALSE(xtest::MainWindowId().empty());
        if (!c.settings.empty()) {
            EXPECT_NE(ui.find("size=800x600\n"), std::string::npos) << ui;
        }

        ::kill(static_cast<pid_t>(prog.processId()), SIGTERM);
        EXPECT_TRUE(prog.waitForFinished(xtest::kPatienceMs)) << "the program did not end";
        EXPECT_EQ(prog.exitCode(), 0);
        for (const std::string& f : c.fifos) EXPECT_EQ(fs::status(dir + f).type(), fs::file_type::fifo) << f;
    }
}
