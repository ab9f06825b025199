#include "destroyed_window_closer.h"

#include "main_frame.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

std::uint32_t CDestroyedWindowCloser::CurrentXWindow(const QWidget* widget)
{
    // Asked only when the platform window exists: winId() would make one.
    const QWindow* handle = widget ? widget->windowHandle() : nullptr;
    return handle && handle->handle() ? static_cast<std::uint32_t>(handle->winId()) : 0;
}

bool CDestroyedWindowCloser::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    // A notice another client sent has the high bit set and is not the server's.
    if (e->response_type != XCB_DESTROY_NOTIFY) return false;
    const xcb_window_t window = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
    if (window == XCB_WINDOW_NONE) return false;
    CMainFrame* f = MainFrame();
    if (f && CurrentXWindow(f) == window) {
        if (f->Closing()) return false;
        QTimer::singleShot(0, f, [f] {
            if (!f->Closing()) f->close();
        });
        return false;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == f || CurrentXWindow(w) != window) continue;
        // At once: the focus the window manager gives the window behind
        // comes next, and Qt hands a focus met while a modal window is open
        // on to that window, here one that is gone.
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else w->close();
        // Shown again, the widget makes a new X window.
        if (QWindow* handle = w->windowHandle(); handle && handle->handle()) handle->destroy();
        return true;
    }
    return false;
}
