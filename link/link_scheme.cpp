/*
 * Keeps the table of link schemes and moves it between memory and connect.bin. The file is the raw
 * bytes of LinkSchemeTable, so a change to that struct's layout changes the file format too. The
 * text helpers handle its fixed-size fields, which may lack a NUL when full.
 */
#include "link_scheme.h"

#include "book_trace.h"
#include "file_bytes.h"
#include "file_replace.h"
#include "program_folder.h"

#include <cstdio>
#include <cstring>

// Static storage: zero (count 0, every record zero bytes) before any code runs.
LinkSchemeTable g_linkSchemes;

const char* LinkSendModeText(int mode)
{
    static const char* const kTexts[kLinkSendModeCount] = {"HX", "QQ", "拖放"};
    return mode >= 0 && mode < kLinkSendModeCount ? kTexts[mode] : nullptr;
}

std::string_view FieldText(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size};
}

void SetFieldText(char* field, std::size_t size, std::string_view text)
{
    // Keeps size - 1 below from wrapping to a huge length.
    if (size == 0) return;
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    // Clears the whole tail, so no bytes of a longer earlier text reach the file. A 10-byte text
    // in an 8-byte field keeps 7 bytes and a NUL.
    std::memset(field + n, 0, size - n);
}

void InitLinkSchemeTable(LinkSchemeTable& table) { std::memset(&table, 0, sizeof table); }

bool ReadLinkSchemeFile(const std::string& path, LinkSchemeTable& table)
{
    // Clearing first means a file that cannot be opened leaves an empty table, and a short one
    // leaves zeros after its last byte.
    InitLinkSchemeTable(table);
    std::FILE* f = OpenRegularStream(path);
    if (!f) return false;
    auto* image = reinterpret_cast<unsigned char*>(&table);
    std::size_t got = 0;
    while (got < sizeof table) {
        const std::size_t n = std::fread(image + got, 1, sizeof table - got, f);
        if (n == 0) break;
        got += n;
    }
    const bool longer = got == sizeof table && std::fgetc(f) != EOF;
    std::fclose(f);
    // One trace line for a damaged file, naming what is wrong with it.
    std::string problem;
    if (got != sizeof table || longer)
        problem = (longer ? "more than " : "") + std::to_string(got) + " bytes, not " + std::to_string(sizeof table);
    if (table.count < 0 || table.count > kMaxLinkSchemes) {
        if (!problem.empty()) problem += "; ";
        problem += "count " + std::to_string(table.count) + " read as 0";
        // Only the count is reset; the records stay as read.
        table.count = 0;
    }
    if (!problem.empty()) DebugTrace(("ReadLinkSchemeFile: " + path + ": " + problem + "\n").c_str());
    // A damaged file still counts as read; false means only that it could not be opened.
    return true;
}

bool WriteLinkSchemeFile(const std::string& path, const LinkSchemeTable& table)
{
    std::string error;
    if (ReplaceFileWith(path, std::string_view(reinterpret_cast<const char*>(&table), sizeof table), &error)) return true;
    const std::string line = "WriteLinkSchemeFile: " + path + ": " + error + "\n";
    DebugTrace(line.c_str());
    return false;
}

std::string LinkSchemeFilePath() { return ProgramPath("connect.bin"); }

const LinkScheme* FindLinkSchemeByName(const LinkSchemeTable& table, std::string_view name)
{
    // An empty name gives the first record even when count is 0, so this path never returns null.
    if (name.empty()) return &table.schemes[0];
    const int count = table.count < 0 || table.count > kMaxLinkSchemes ? 0 : table.count;
    const LinkScheme* found = nullptr;
    for (int i = 0; i < count; ++i)
        if (LinkSchemeName(table.schemes[i]) == name) found = &table.schemes[i];
    return found;
}
