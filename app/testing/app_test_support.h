// Shared pieces of the offscreen window tests (one test program, app_tests;
// the book builder's dialog tests use the application and the waits too).
#pragma once

#include "board_drawer.h"
#include "clock.h"
#include "event_loop_wait.h"
#include "private_config_home.h"
#include "profile.h"
#include "program_folder.h"
#include "test_guards.h"

#include <QApplication>
#include <QPoint>
#include <QString>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace apptest {

using looptest::Pump;
using looptest::WaitFor;

// The one QApplication of the test program (offscreen: the tests set
// QT_QPA_PLATFORM); name is the program's name for the first call.
inline QApplication* TestApp(const char* name = "app_tests")
{
    if (!qApp) {
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(name), nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

// A fresh folder under /tmp whose name starts with prefix, made the program
// folder with its Velmora.ini; its path ends in "/". "" when it cannot be made.
inline std::string NewProgramFolder(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    const std::string dir = tmpl + "/";
    SetProgramFolder(dir);
    SetProfilePath(dir + "Velmora.ini");
    return dir;
}

// Forgets the program folder and removes dir with all it holds.
inline void RemoveProgramFolder(const std::string& dir)
{
    SetProgramFolder("");
    SetProfilePath("");
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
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
