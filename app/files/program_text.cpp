/*
 * Converts Qt and UTF-8 strings to and from the 8-bit code page of the notation tables, and gives
 * game headers their names, titles and time. The page is looked up on every call, so bytes made
 * before a change of tables would be misread after it. The last function hands these services to
 * the header code.
 */
#include "program_text.h"

#include "codepage.h"
#include "notation.h"
#include "profile.h"
#include "res_strings.h"

#include <atomic>
#include <memory>

namespace {
// 0 stands for no fixed time, so the epoch itself cannot be chosen.
std::atomic<std::time_t> g_fixedNow{0};
} // namespace

int ProgramCodePage() { return SelectedNotationTables() == 1 ? CP_BIG5 : CP_GBK; }

std::string ToProgramText(const QString& text) { return ToCodePage(text, ProgramCodePage()); }

QString FromProgramText(const std::string& bytes) { return FromCodePage(bytes, ProgramCodePage()); }

std::string Utf8ToProgram(const std::string& utf8) { return ConvertCodePage(utf8, CP_UTF8, ProgramCodePage()); }

std::string ProgramToUtf8(const std::string& bytes) { return ConvertCodePage(bytes, ProgramCodePage(), CP_UTF8); }

std::time_t ProgramNow()
{
    const std::time_t fixed = g_fixedNow.load();
    return fixed ? fixed : std::time(nullptr);
}

void SetProgramNow(std::time_t fixed) { g_fixedNow.store(fixed); }

std::string CProgramHeaderDefaults::ProfileName(const char* key, const char* def) const
{
    // A null def becomes an empty default.
    return GetProfileString("SAVEINFO", key, def ? def : "");
}

std::string CProgramHeaderDefaults::TitleString(int id) const { return ToProgramText(ResString(id)); }

std::time_t CProgramHeaderDefaults::Now() const { return ProgramNow(); }

namespace {
std::string Utf8ToTraditional(const std::string& utf8)
{
    return ToTraditionalChinese(QString::fromStdString(utf8)).toStdString();
}
} // namespace

void InstallProgramHeaderDefaults()
{
    SetGameHeaderDefaults(std::make_shared<CProgramHeaderDefaults>());
    SetPgnBig5Mapping(Utf8ToTraditional);
}
