// The main program: the application object's start-up, then the event loop
// until the main window is closed. SIGTERM, SIGINT and SIGHUP close the main
// window the ordinary way (engine quit, layout, placement and last game
// saved), and so does the main window's destruction by another program;
// another of its windows destroyed so is closed as if cancelled.
#include "destroyed_window_closer.h"
#include "kovelmora_app.h"
#include "main_frame.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    char c = 1;
    ssize_t n = write(g_signalPipe[0], &c, 1);
    (void)n;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // The program ends when the main window closes, not when its last visible
    // window goes (the main window may be hidden in the tray).
    QApplication::setQuitOnLastWindowClosed(false);
    int rc = 1;
    CDestroyedWindowCloser destroyedCloser;
    qapp.installNativeEventFilter(&destroyedCloser);
    {
        CKovelmoraApp app;
        if (!app.InitInstance()) return 1;

        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
            auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &qapp);
            QObject::connect(notifier, &QSocketNotifier::activated, &qapp, [notifier] {
                char c;
                ssize_t n = read(g_signalPipe[1], &c, 1);
                (void)n;
                notifier->setEnabled(false);
                if (CMainFrame* f = MainFrame()) f->close();
                else QApplication::quit();
            });
            struct sigaction sa {};
            sa.sa_handler = OnSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &sa, nullptr);
            sigaction(SIGINT, &sa, nullptr);
            sigaction(SIGHUP, &sa, nullptr);
        }

        rc = QApplication::exec();
        app.ExitInstance();
        delete app.MainWnd();
    }
    return rc;
}
