// The ENGINE section of the settings and the engine options file written from
// it (ten lines such as "hash 64" beside the engine executable). The settings
// page edits these values; the frame writes the file at every start.
#pragma once

#include <string>

// The engine executable for an ENGINE setting: a name without a folder lives
// in the program folder, a path stands for itself. Backslashes become "/" and
// a ".exe" suffix is dropped ("nimbalt.exe" -> <program folder>/nimbalt).
std::string EngineExecutablePath(const std::string& setting);

struct CEngineSettings {
    std::string engineFile = "nimbalt.exe";
    int hash = 64;
    int thread = 1;           // default: the number of processors
    int drawScore = -20;
    int aspSearch = 1;
    int clearHash = 0;
    int recapExtend = 1;
    int singleExtend = 1;
    int checkDepth = 1;
    int pruningDepth = 0;
    int control = -1;

    // Reads every key of the ENGINE section with its default.
    void Load();
    // Writes the keys in the settings page's order, then the options file.
    void Save() const;
    // The ten lines: nine ending in CR LF, the last without a line end.
    std::string OptionsText() const;
    // The options file's path for the configured engine; "" when no engine
    // is configured.
    std::string OptionsFilePath() const;
    // Creates or truncates the options file and writes the text; false when
    // the file cannot be written (nothing is reported).
    bool WriteEngineIni() const;
};

int ProcessorCount();
