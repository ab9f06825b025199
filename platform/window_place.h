// Where a top-level window of both programs opens: wholly on the screen,
// its window manager's title bar and frame included, also when its place
// and size come from settings saved on a larger screen. Header only: the
// programs link Qt Widgets, this library does not.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QSize>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// The frame a window manager puts round a window before it has put one
// round ours: the largest frame of the visible windows of this program, or,
// when there is none, a frame with a generous title bar.
inline QMargins ExpectedWindowFrame()
{
    QMargins frame;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isWindow()) continue;
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        frame.setLeft(std::max(frame.left(), inner.left() - outer.left()));
        frame.setTop(std::max(frame.top(), inner.top() - outer.top()));
        frame.setRight(std::max(frame.right(), outer.right() - inner.right()));
        frame.setBottom(std::max(frame.bottom(), outer.bottom() - inner.bottom()));
    }
    if (frame.top() > 0) return frame;
    return QMargins(8, 40, 8, 8);
}

// The top-left corner of a window's frame of outer size, centred in area
// and moved into it; a frame larger than area starts at area's top left, so
// that its title bar stays on the screen.
inline QPoint FramePositionIn(const QRect& area, const QSize& outer)
{
    QPoint p(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    p.setX(std::max(area.left(), std::min(p.x(), area.x() + area.width() - outer.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.y() + area.height() - outer.height())));
    return p;
}

// Places window, not yet shown, in the middle of the free area of the screen
// it opens on, frame included. Given before the window is shown, the
// position is its frame's (the window manager puts the frame there); without
// a window manager there is no frame and the window itself goes there.
inline void PlaceWindowOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins frame = ExpectedWindowFrame();
    const QSize outer = window.size().grownBy(frame);
    window.move(FramePositionIn(screen->availableGeometry(), outer));
}

// The free areas of the screens (without panels and docks), the primary
// screen's first.
inline QList<QRect> ScreenAreas()
{
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas.append(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas.append(screen->availableGeometry());
    return areas;
}

// Whether r lies wholly within the areas (on one screen, or across screens
// side by side).
inline bool LiesWithin(const QRect& r, const QList<QRect>& areas)
{
    QRegion outside(r);
    for (const QRect& area : areas) outside -= area;
    return outside.isEmpty();
}

// A window whose own area is client and round which the window manager puts
// frame, made to lie wholly on a screen: client itself when the framed window
// lies within the areas; else the framed window made no larger than the area
// that holds most of it (the first when none holds any of it) and moved the
// least way into that area.
inline QRect FitFramedWindow(const QRect& client, const QMargins& frame, const QList<QRect>& areas)
{
    if (areas.isEmpty() || client.isEmpty()) return client;
    const QRect outer = client.marginsAdded(frame);
    if (LiesWithin(outer, areas)) return client;
    QRect area = areas.front();
    long long most = 0;
    for (const QRect& a : areas) {
        const QRect common = a & outer;
        const long long held = static_cast<long long>(common.width()) * common.height();
        if (held > most) {
            most = held;
            area = a;
        }
    }
    const int w = std::max(1, std::min(client.width(), area.width() - frame.left() - frame.right()));
    const int h = std::max(1, std::min(client.height(), area.height() - frame.top() - frame.bottom()));
    const int left = area.left() + frame.left(), top = area.top() + frame.top();
    const int x = std::max(left, std::min(client.x(), area.x() + area.width() - frame.right() - w));
    const int y = std::max(top, std::min(client.y(), area.y() + area.height() - frame.bottom() - h));
    return QRect(x, y, w, h);
}

// Where a window whose own area was saved as client opens (given before it
// is shown): client as saved when it lies on the screens, its frame then
// checked once the window manager has put it round the window
// (KeepFrameOnScreen); else fitted, with the frame a window manager is
// expected to add, onto the screen that holds most of it.
inline QRect SavedWindowRect(const QRect& client)
{
    const QList<QRect> areas = ScreenAreas();
    if (LiesWithin(client, areas)) return client;
    return FitFramedWindow(client, ExpectedWindowFrame(), areas);
}

// A saved coordinate within a million pixels of the origin: further out it
// is off every screen anyway, and the sums made with it stay within int.
inline int SavedCoordinate(long long v) { return static_cast<int>(std::clamp(v, -1000000LL, 1000000LL)); }

// The same for a window of the given size placed by its frame's top-left
// corner (with move()), saved as saved.
inline QPoint SavedFramePosition(const QPoint& saved, const QSize& size)
{
    const QPoint corner(SavedCoordinate(saved.x()), SavedCoordinate(saved.y()));
    const QList<QRect> areas = ScreenAreas();
    if (LiesWithin(QRect(corner, size), areas)) return corner;
    const QMargins frame = ExpectedWindowFrame();
    const QPoint inside(frame.left(), frame.top());
    return FitFramedWindow(QRect(corner + inside, size), frame, areas).topLeft() - inside;
}

// Watches a window until it is first on the screen with the frame its window
// manager gave it, then keeps that frame wholly on the screen (moved, and
// made smaller when it is larger than the screen). The frame a window
// manager reports can follow the first showing by a moment, so the window is
// looked at again for two seconds. A maximised or full-screen window is left
// as it is.
class CFrameOnScreenKeeper : public QObject {
public:
    explicit CFrameOnScreenKeeper(QWidget& window) : QObject(&window), m_window(&window)
    {
        if (window.windowHandle()) window.windowHandle()->installEventFilter(this);
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!m_window) return false;
        QWindow* handle = m_window->windowHandle();
        if (watched == m_window && e->type() == QEvent::Show && handle) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        } else if (watched == handle && e->type() == QEvent::Expose && handle->isExposed() && !m_looks) {
            handle->removeEventFilter(this);
            m_window->removeEventFilter(this);
            Check();
            m_looks = startTimer(kLookMs);
        }
        return false;
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        Check();
        if (++m_looked * kLookMs >= kWatchMs) {
            killTimer(m_looks);
            deleteLater();
        }
    }

private:
    static constexpr int kLookMs = 100, kWatchMs = 2000;

    void Check()
    {
        if (!m_window || !m_window->isVisible() || !m_window->windowHandle()) return;
        QWidget& w = *m_window;
        if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        // The window system's own frame, fresher than the widget's copy.
        const QMargins frame = w.windowHandle()->frameMargins();
        if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return;
        const QRect client = w.geometry();
        const QRect fitted = FitFramedWindow(client, frame, ScreenAreas());
        if (fitted != client) w.setGeometry(fitted);
    }

    QPointer<QWidget> m_window;
    int m_looks = 0, m_looked = 0;
};

// Keeps the frame of window, about to be shown, wholly on the screen once
// the window manager has put it round the window (see CFrameOnScreenKeeper).
inline void KeepFrameOnScreen(QWidget& window) { new CFrameOnScreenKeeper(window); }

// The free area of the screen a window opens on: its parent window's screen
// when it has one (a dialog opens over it), else its own, else the primary
// screen's; empty when there is no screen.
inline QRect OpeningArea(const QWidget& window)
{
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = parent ? parent->screen() : window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The largest own area a window can have and still lie wholly, with the
// frame a window manager puts round it, on the screen it opens on. The frame
// is taken no smaller than a generous one on each side: a maximised window
// shows no side borders, a dialog has them. Very large when there is no
// screen.
inline QSize RoomOnScreen(const QWidget& window)
{
    const QRect area = OpeningArea(window);
    if (area.isEmpty()) return QSize(1000000, 1000000);
    const QMargins expected = ExpectedWindowFrame(), least(8, 40, 8, 8);
    const QMargins frame(std::max(expected.left(), least.left()), std::max(expected.top(), least.top()),
                         std::max(expected.right(), least.right()), std::max(expected.bottom(), least.bottom()));
    return area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

// Keeps every dialog of the program wholly on the screen, its frame
// included, whoever places it: once the dialog has its size and its place
// (Qt centres a dialog over its parent, which near a screen edge can leave
// part of it off the screen) and before the window system shows it, the
// dialog is moved onto the screen that holds most of it, with the frame a
// window manager is expected to add; once shown, its real frame is kept on
// the screen as for any restored window (CFrameOnScreenKeeper). Watches the
// whole application: installed once by KeepDialogsOnScreen().
class CDialogPlacer : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A window's platform show comes after its widget's show event, in
        // which a dialog takes its size and Qt places it.
        if (e->type() != QEvent::Show || !watched->isWindowType()) return false;
        QWidget* dialog = DialogOf(static_cast<QWindow*>(watched));
        if (dialog) Place(*dialog);
        return false;
    }

    // Fits dialog, about to be shown, onto the screens (see above).
    static void Place(QWidget& dialog)
    {
        if (dialog.testAttribute(Qt::WA_DontShowOnScreen)) return;
        if (dialog.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        const QRect client = dialog.geometry(), outer = dialog.frameGeometry();
        // A dialog shown before knows its own frame.
        const QMargins known(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                             outer.bottom() - client.bottom());
        const QMargins frame = known.top() > 0 ? known : ExpectedWindowFrame();
        const QRect fitted = FitFramedWindow(client, frame, ScreenAreas());
        if (fitted != client) dialog.setGeometry(fitted);
        for (QObject* child : dialog.children())
            if (dynamic_cast<CFrameOnScreenKeeper*>(child)) return;
        KeepFrameOnScreen(dialog);
    }

private:
    static QWidget* DialogOf(const QWindow* handle)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle)
                return qobject_cast<QDialog*>(w) || w->windowType() == Qt::Dialog ? w : nullptr;
        return nullptr;
    }
};

// Keeps every dialog the application shows from now on wholly on the screen
// (see CDialogPlacer). Needs the QApplication; a second call changes nothing.
inline void KeepDialogsOnScreen()
{
    if (!qApp || qApp->findChild<QObject*>(QStringLiteral("dialogPlacer"), Qt::FindDirectChildrenOnly)) return;
    auto* placer = new CDialogPlacer(qApp);
    placer->setObjectName(QStringLiteral("dialogPlacer"));
    qApp->installEventFilter(placer);
}
