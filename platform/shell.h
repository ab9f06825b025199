// Opening files and starting programs: a program
// runs detached (no shell, no arguments, no waiting); any other file goes to
// the desktop's opener (xdg-open). Nothing is reported to the user.
#pragma once

#include <string>

// Returns whether the program or the opener could be started.
bool ShellOpen(const std::string& path);
