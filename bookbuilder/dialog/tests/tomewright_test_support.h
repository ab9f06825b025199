// Shared pieces of the dialog tests (offscreen) and the window tests (Xvfb).
#pragma once

#include "app_test_support.h"

#include <QApplication>

#include <functional>

namespace tomewrighttest {

// The one QApplication of the test program.
inline QApplication* TestApp() { return apptest::TestApp("tomewright_tests"); }

// Runs the event loop until done answers true; false after ms milliseconds
// (a build may take a while).
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) { return looptest::WaitFor(done, ms); }

} // namespace tomewrighttest
