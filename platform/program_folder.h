// The program folder: the folder of the running executable, ending in "/".
// Every file the program names (Velmora.ini, the books, LastGame.pgn, log/,
// png/, the sounds, the language files, the layout file) is this folder
// followed by the file's name.
#pragma once

#include <string>

// The folder of the running executable with a trailing "/". Taken from
// /proc/self/exe on first use unless SetProgramFolder chose another.
const std::string& ProgramFolder();

// Points the program at another folder (tests, or a start-up that knows
// better). A missing trailing "/" is added; "" goes back to the executable's.
void SetProgramFolder(const std::string& folder);

// ProgramFolder() + name, with every backslash of name turned into "/".
std::string ProgramPath(const std::string& name);

// Turns backslashes into slashes (settings and data may separate folders with "\").
std::string ToSlashes(std::string path);

// Drops a trailing ".exe" (any case) from a program's file name: a setting
// may name a program "x.exe" (ENGINE=nimbalt.exe); the file run is "x".
std::string WithoutExeSuffix(std::string path);

// Creates a folder; an existing folder is no error. Returns false when the
// folder does not exist afterwards.
bool MakeDirectory(const std::string& path);
