// The engine options file: a small text file beside the engine executable that
// the settings page writes and the engine reads at start-up.
#pragma once

#include <string>

// The options file of the engine at `enginePath`: the path cut after the last
// "." of its file name, followed by "ini" ("/x/nimbalt.exe" -> "/x/nimbalt.ini").
// A file name without a "." of its own gets ".ini" appended
// ("/x/v1.2/nimbalt" -> "/x/v1.2/nimbalt.ini"). An empty path gives "".
std::string EngineOptionsFilePath(const std::string& enginePath);
