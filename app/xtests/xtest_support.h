// Shared pieces of the tests that run on the X display.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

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

} // namespace xtest
