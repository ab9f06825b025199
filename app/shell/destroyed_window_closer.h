// Another program may destroy one of the program's X windows (xdotool
// windowclose, any client's XDestroyWindow). The main window's: the program
// then closes the ordinary way, as for a close request, from the event loop
// it is in (an engine wait or a modal window's included). Another top-level
// window's (a modal dialog's, say): that window is closed as if the user
// cancelled it, its exec loop returns and the main window takes input
// again; its widget drops the dead window and makes a new one when shown
// again.
//
// The program replaces and removes X windows of its own all the time: Qt
// makes a new X window for a top-level window when some of its flags change
// (Always on Top among them), when a dialog gets another parent, a pane
// floats or docks, and destroys the old one itself. Only the destruction of
// the X window a top-level window shows in at the moment the notice is read
// counts: the notice of a window the program replaced, or removed, names a
// window no widget shows in any more. Nor do a DestroyNotify another client
// sent, or an unmap (the window hidden, minimised or in the tray). Qt's own
// requests on a window another program destroyed (its unmap and destroy, a
// paint that crossed the destruction) get X errors, which Qt logs only in
// its debug output.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

class QWidget;

class CDestroyedWindowCloser : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X window widget shows in now, 0 when it has none. Not the widget's
    // own id (QWidget::internalWinId), which keeps naming the first X window
    // after Qt has replaced it.
    static std::uint32_t CurrentXWindow(const QWidget* widget);
};
