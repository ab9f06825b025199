// Shared pieces of the dialog tests (offscreen) and the window tests (Xvfb).
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace tomewrighttest {

// The one QApplication of the test program.
inline QApplication* TestApp()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "tomewright_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// Runs the event loop until done answers true; false after ms milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tomewrighttest
