// The program's own 8-bit text and its clock.
//
// Game files, the profile's names and the move notation hold the program's
// code page: Big5 when the notation tables are Big5, GBK otherwise. Qt text,
// the record rows and the clipboard hold UTF-8; these are the one place the
// two meet. File names are neither: they are the file system's own bytes
// (QFile::encodeName).
//
// ProgramNow is the one clock of the game files (the Date tag of a new
// header, the archive's name, the export's time stamp); tests set it.
#pragma once

#include "game_header.h"

#include <QString>

#include <ctime>
#include <string>

// 950 when the notation tables are Big5, else 936.
int ProgramCodePage();
std::string ToProgramText(const QString& text);
QString FromProgramText(const std::string& bytes);
// UTF-8 <-> program bytes.
std::string Utf8ToProgram(const std::string& utf8);
std::string ProgramToUtf8(const std::string& bytes);

// The current time; a fixed time once SetProgramNow chose one (0: the
// system clock again).
std::time_t ProgramNow();
void SetProgramNow(std::time_t fixed);

// Header defaults of the main program: names from SAVEINFO/RED and
// SAVEINFO/BLACK, titles from strings 22455 and 22456 in the program's code
// page, the date from ProgramNow.
class CProgramHeaderDefaults : public IGameHeaderDefaults {
public:
    std::string ProfileName(const char* key, const char* def) const override;
    std::string TitleString(int id) const override;
    std::time_t Now() const override;
};

// Makes CProgramHeaderDefaults the provider of every header reset, and lets
// the PGN reader give the names of a UTF-8 game in traditional characters
// for the Big5 tables. Start-up calls it once the language is loaded.
void InstallProgramHeaderDefaults();
