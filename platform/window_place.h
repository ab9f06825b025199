// Where a top-level window of both programs opens: wholly on the screen,
// its window manager's title bar and frame included. Header only: the
// programs link Qt Widgets, this library does not.
#pragma once

#include <QApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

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
