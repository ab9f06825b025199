// Shared pieces of the offscreen window tests (one test program, app_tests).
#pragma once

#include "board_drawer.h"
#include "clock.h"

#include <QApplication>
#include <QPoint>
#include <QString>

namespace apptest {

// The one QApplication of the test program (offscreen: the tests set
// QT_QPA_PLATFORM).
inline QApplication* TestApp()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// The board pictures and clock digits drawn into the build's program folder.
inline void UseBuildImages()
{
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
    CAutoClock::SetDigitBitmapPath(QStringLiteral(KOV_BIN_DIR "/res/153.png"));
}

// The application with the build's board pictures and clock digits.
inline void EnsureApp()
{
    TestApp();
    UseBuildImages();
}

// The board square of an ICCS square name such as "e0".
inline int Sq(const char* iccs) { return (iccs[1] - '0' + 3) << 4 | (iccs[0] - 'a' + 3); }

// The centre of the piece box of an ICCS square as the drawer (or view) lays it out.
inline QPoint SquareCentre(const CBoardDrawer& drawer, const char* iccs)
{
    const BoardRect b = PieceBox(drawer.Geometry(), Sq(iccs), drawer.m_flipped);
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

} // namespace apptest
