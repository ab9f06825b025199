// Shared pieces of the tests that run on the X display.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <string>

namespace xtest {

// The one QApplication of the test program, on the display the test runs on.
inline QApplication* XApp()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "app_xtests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// Runs the event loop for about ms milliseconds.
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Runs a tool (xdotool, xprop, ...) and returns what it wrote; "" when it
// did not finish within 10 s.
inline std::string RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// A program folder of its own in the test folder: the program and its engine
// copied (each finds its files beside itself), the assets linked (no
// settings, layout or games). Returns it with a final "/".
inline std::string MakeProgramFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string bin = KOV_BIN_DIR;
    const std::string dir = std::string(KOV_TEST_DIR) + "/" + name + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(bin)) {
        const std::string f = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (f == "kovelmora" || f == "nimbalt" || f == "log" || ext == ".ini" || ext == ".xml" || ext == ".pgn")
            continue;
        fs::create_symlink(e.path(), dir + f);
    }
    fs::copy_file(bin + "/kovelmora", dir + "kovelmora");
    fs::copy_file(bin + "/nimbalt", dir + "nimbalt");
    return dir;
}

} // namespace xtest
