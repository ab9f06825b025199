// The main program: the application object's start-up, then the event loop
// until the main window is closed. SIGTERM, SIGINT and SIGHUP close the main
// window the ordinary way (engine quit, layout, placement and last game
// saved), and so does the main window's destruction by another program;
// another of its windows destroyed so is closed as if cancelled.
#include "kovelmora_app.h"
#include "main_frame.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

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

// Another program may destroy one of the program's X windows (xdotool
// windowclose, any client's XDestroyWindow). The main window's: the program
// then closes the ordinary way, as for a close request, from the event loop
// it is in (an engine wait or a modal window's included). Another top-level
// window's (a modal dialog's, say): that window is closed as if the user
// cancelled it, its exec loop returns and the main window takes input
// again; its widget drops the dead window and makes a new one when shown
// again. Only a DestroyNotify the X server made for a top-level window's
// own window counts: one another client sent, and an unmap (the window
// hidden, minimised or in the tray), do not. Qt's own requests on the dead
// window (its unmap and destroy, a paint that crossed the destruction) get
// X errors, which Qt logs only in its debug output.
class CDestroyedWindowCloser : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if (e->response_type != XCB_DESTROY_NOTIFY) return false;
        const xcb_window_t window = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        CMainFrame* f = MainFrame();
        if (f && f->internalWinId() == window) {
            if (f->Closing()) return false;
            QTimer::singleShot(0, f, [f] {
                if (!f->Closing()) f->close();
            });
            return false;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == f || w->internalWinId() != window) continue;
            // At once: the focus the window manager gives the window behind
            // comes next, and Qt hands a focus met while a modal window is
            // open on to that window, here one that is gone.
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
            else w->close();
            // Shown again, the widget makes a new X window.
            if (QWindow* handle = w->windowHandle(); handle && w->internalWinId() != 0) handle->destroy();
            return true;
        }
        return false;
    }
};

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
