/*
 * Keeps the engine's settings in step between the program's profile and the options file the
 * engine reads. Load fills the members from the profile; Save writes them back and then rewrites
 * the options file. That file's text is built from the members alone, so Load must run first or
 * the struct's initial values are written.
 */
#include "engine_ini.h"

#include "profile.h"
#include "program_folder.h"

#include "engine_options.h"
#include "file_replace.h"

#include <cstdio>
#include <thread>

int ProcessorCount()
{
    // hardware_concurrency() returns 0 when the count is unknown; 1 keeps the thread default
    // usable.
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

std::string EngineExecutablePath(const std::string& setting)
{
    // Slashes are converted first, so a setting such as "engines\foo.exe" becomes "engines/foo"
    // and counts as a path below.
    std::string s = WithoutExeSuffix(ToSlashes(setting));
    if (s.find('/') == std::string::npos) return ProgramFolder() + s;
    return s;
}

void CEngineSettings::Load()
{
    engineFile = GetProfileString("ENGINE", "ENGINE", "nimbalt.exe");
    hash = GetProfileInt("ENGINE", "HASH", 64);
    thread = GetProfileInt("ENGINE", "THREAD", ProcessorCount());
    drawScore = GetProfileInt("ENGINE", "DRAW_SCORE", -20);
    aspSearch = GetProfileInt("ENGINE", "ASP_SEARCH", 1);
    clearHash = GetProfileInt("ENGINE", "CLEAR_HASH", 0);
    recapExtend = GetProfileInt("ENGINE", "RECAP_EXTEND", 1);
    singleExtend = GetProfileInt("ENGINE", "SINGLE_EXTEND", 1);
    checkDepth = GetProfileInt("ENGINE", "CHECK_DEPTH", 1);
    pruningDepth = GetProfileInt("ENGINE", "PRUNING_DEPTH", 0);
    control = GetProfileInt("ENGINE", "CONTROL", -1);
}

void CEngineSettings::Save() const
{
    WriteProfileString("ENGINE", "ENGINE", engineFile);
    WriteProfileInt("ENGINE", "HASH", hash);
    WriteProfileInt("ENGINE", "THREAD", thread);
    WriteProfileInt("ENGINE", "CONTROL", control);
    WriteProfileInt("ENGINE", "CHECK_DEPTH", checkDepth);
    WriteProfileInt("ENGINE", "DRAW_SCORE", drawScore);
    WriteProfileInt("ENGINE", "ASP_SEARCH", aspSearch);
    WriteProfileInt("ENGINE", "CLEAR_HASH", clearHash);
    WriteProfileInt("ENGINE", "RECAP_EXTEND", recapExtend);
    WriteProfileInt("ENGINE", "SINGLE_EXTEND", singleExtend);
    WriteProfileInt("ENGINE", "PRUNING_DEPTH", pruningDepth);
    WriteEngineIni();
}

std::string CEngineSettings::OptionsText() const
{
    char buf[512];
    // Some names differ from the profile keys: THREAD is "mt", SINGLE_EXTEND "single_reply",
    // PRUNING_DEPTH "depth_pruning". The arguments must follow the format's order. Ten ints of up
    // to 11 characters plus about 120 of fixed text fit in 512.
    std::snprintf(buf, sizeof buf,
                  "hash %d\r\nmt %d\r\ndraw_score %d\r\nasp_search %d\r\nclear_hash %d\r\nrecap_extend %d\r\n"
                  "single_reply %d\r\ncheck_depth %d\r\ndepth_pruning %d\r\ncontrol %d",
                  hash, thread, drawScore, aspSearch, clearHash, recapExtend, singleExtend, checkDepth, pruningDepth, control);
    return buf;
}

std::string CEngineSettings::OptionsFilePath() const
{
    // No engine file, no engine: and no options file either.
    if (engineFile.empty()) return {};
    // An empty name has no slash and would resolve to the bare program folder, hence the check
    // above.
    return EngineOptionsFilePath(EngineExecutablePath(engineFile));
}

bool CEngineSettings::WriteEngineIni() const
{
    std::string path = OptionsFilePath();
    if (path.empty()) return false;
    // Replaced whole, so an engine starting meanwhile never reads half a file.
    return ReplaceFileWith(path, OptionsText());
}
