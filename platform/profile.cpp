/*
 * Reads and edits an INI file as a list of lines. A lookup or change locks the profile, loads the
 * whole file and classifies its lines as it goes; nothing is cached, so changes made to the file
 * elsewhere show at the next call. A change touches only the lines concerned and writes the full
 * list back, so comments and unrelated entries survive. The free functions at the end forward to
 * one shared CProfile, which gets its default path on first use.
 */
#include "profile.h"

#include "program_folder.h"

#include "file_bytes.h"
#include "file_replace.h"

#include <cstdint>
#include <string_view>

namespace {

// Does not depend on the locale and takes bytes above 127, which isspace must not be given as
// negative chars.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Adding 32 turns 'A' (65) into 'a' (97); bytes outside A to Z must match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// One line of the file, classified.
struct Line {
    // Other stands for blank lines and those starting with ';', which lookups pass over.
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

// The line ' Depth = "12" ' gives the key Depth with the value 12. A ';' counts as a comment only
// at the start of a line; after a value it is part of the value.
Line Classify(const std::string& raw)
{
    Line l;
    std::string t = Trim(raw);
    if (t.empty() || t[0] == ';') return l;
    if (t[0] == '[') {
        size_t close = t.find(']');
        l.kind = Line::Section;
        // For "[Game] x" close is 5, so four characters, "Game", are taken and the rest is
        // ignored. Without a ']' the name runs to the end of the line.
        l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return l;
    }
    size_t eq = t.find('=');
    l.kind = Line::Key;
    // A line without '=' is a key with an empty value: Find reports it as present, so GetString
    // returns "" and not the default.
    if (eq == std::string::npos) {
        l.name = t;
        return l;
    }
    l.name = Trim(t.substr(0, eq));
    l.value = Trim(t.substr(eq + 1));
    // Both ends must carry the same quote, and the length test keeps a lone quote from pairing
    // with itself. Blanks inside the quotes stay, since trimming came first.
    if (l.value.size() >= 2 && (l.value.front() == '"' || l.value.front() == '\'') && l.value.back() == l.value.front())
        l.value = l.value.substr(1, l.value.size() - 2);
    return l;
}

// Index of the first line of the first section named `section`, or -1.
int FindSection(const std::vector<std::string>& lines, const std::string& section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        Line l = Classify(lines[i]);
        if (l.kind == Line::Section && SameName(l.name, section)) return static_cast<int>(i);
    }
    return -1;
}

// End of the section that starts at `head` (the next section header or the end).
size_t SectionEnd(const std::vector<std::string>& lines, int head)
{
    size_t i = static_cast<size_t>(head) + 1;
    while (i < lines.size() && Classify(lines[i]).kind != Line::Section) ++i;
    return i;
}

// head must be an index that FindSection returned, not -1. The first of several equal keys wins,
// and a second section of the same name is not searched.
int FindKey(const std::vector<std::string>& lines, int head, const std::string& key)
{
    size_t end = SectionEnd(lines, head);
    for (size_t i = static_cast<size_t>(head) + 1; i < end; ++i) {
        Line l = Classify(lines[i]);
        if (l.kind == Line::Key && SameName(l.name, key)) return static_cast<int>(i);
    }
    return -1;
}

// A line break in a name would split the written line in two.
bool ValidName(const std::string& s)
{
    return !Trim(s).empty() && s.find_first_of("\r\n") == std::string::npos;
}

} // namespace

CProfile::CProfile(std::string path) : m_path(std::move(path)) {}

void CProfile::SetPath(std::string path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = std::move(path);
}

bool CProfile::ReadLines(std::vector<std::string>& lines) const
{
    lines.clear();
    std::vector<std::uint8_t> bytes;
    const FileReadStatus status = ReadFileBytes(m_path, kMaxBytes, bytes);
    // Only this status stops a writer. Any other failure counts as an empty file, so a write then
    // starts from no lines.
    if (status == FileReadStatus::TooLarge) return false;
    if (status != FileReadStatus::Ok) return true;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A final line break adds no empty line: in "a\nb\n" at goes 0, 2, 4 and the loop ends with
    // two lines.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        at = end + 1;
    }
    return true;
}

// Every line ends in CR LF, whatever the file used before; ReadLines has removed the old CR, so it
// is not doubled.
bool CProfile::WriteLines(const std::vector<std::string>& lines) const
{
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return ReplaceFileWith(m_path, text);
}

std::optional<std::string> CProfile::Find(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> lines;
    // The result can be ignored: for a file that is too large lines stays empty, and the key reads
    // as missing.
    ReadLines(lines);
    int head = FindSection(lines, section);
    if (head < 0) return std::nullopt;
    int at = FindKey(lines, head, key);
    if (at < 0) return std::nullopt;
    return Classify(lines[static_cast<size_t>(at)]).value;
}

std::string CProfile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    return Find(section, key).value_or(def);
}

// "12abc" gives 12, "abc" gives 0 and "-0x10" gives -16; only blank text gives def.
int CProfile::ParseInt(const std::string& text, int def)
{
    std::string t = Trim(text);
    if (t.empty()) return def;
    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    long long v = 0;
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        for (i += 2; i < t.size(); ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) break;
            // Masking at each digit keeps v below 2^32, so the multiplication cannot overflow
            // however long the text is. 4294967297 comes out as 1.
            v = (v * 16 + d) & 0xFFFFFFFFLL;
        }
    } else {
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = (v * 10 + (t[i] - '0')) & 0xFFFFFFFFLL;
    }
    // Oversized numbers wrap around at 32 bits.
    auto u = static_cast<unsigned int>(v);
    // Negated as unsigned, where wrapping is defined; negating the int could overflow.
    if (negative) u = 0u - u;
    return static_cast<int>(u);
}

int CProfile::GetInt(const std::string& section, const std::string& key, int def) const
{
    std::optional<std::string> v = Find(section, key);
    return v ? ParseInt(*v, def) : def;
}

std::vector<std::string> CProfile::GetKeys(const std::string& section) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> lines;
    ReadLines(lines);
    std::vector<std::string> keys;
    int head = FindSection(lines, section);
    if (head < 0) return keys;
    size_t end = SectionEnd(lines, head);
    // A key that occurs twice is listed twice, although Find reads only the first.
    for (size_t i = static_cast<size_t>(head) + 1; i < end; ++i) {
        Line l = Classify(lines[i]);
        if (l.kind == Line::Key) keys.push_back(l.name);
    }
    return keys;
}

bool CProfile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A '=' in the key would move the split: key "a=b" with value 1 would read back as key "a"
    // with value "b=1".
    if (!ValidName(section) || !ValidName(key) || key.find('=') != std::string::npos) return false;
    // A line break inside a value would split it into a second key; cut it there.
    std::string v = value.substr(0, value.find_first_of("\r\n"));
    // Held from reading to writing, so that two threads using this object cannot overwrite each
    // other's change.
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return false;
    int head = FindSection(lines, section);
    if (head < 0) {
        // Puts an empty line before the new section unless the file is empty or already ends in a
        // blank line.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + v);
        return WriteLines(lines);
    }
    int at = FindKey(lines, head, key);
    if (at >= 0) {
        // The key keeps the file's spelling: writing 7 to "depth" over "Depth = 5" gives
        // "Depth=7".
        Line l = Classify(lines[static_cast<size_t>(at)]);
        lines[static_cast<size_t>(at)] = l.name + "=" + v;
        return WriteLines(lines);
    }
    // After the last non-blank line of the section.
    size_t end = SectionEnd(lines, head);
    while (end > static_cast<size_t>(head) + 1 && Trim(lines[end - 1]).empty()) --end;
    // end stays above head, so in an empty section the key lands right below the header.
    lines.insert(lines.begin() + static_cast<long>(end), key + "=" + v);
    return WriteLines(lines);
}

bool CProfile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

// A missing section or key counts as success and leaves the file unwritten. Only the first match
// is removed.
bool CProfile::DeleteKey(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return false;
    int head = FindSection(lines, section);
    if (head < 0) return true;
    int at = FindKey(lines, head, key);
    if (at < 0) return true;
    lines.erase(lines.begin() + at);
    return WriteLines(lines);
}

// Removes the header and everything up to the next header, comments and blank lines included.
bool CProfile::DeleteSection(const std::string& section)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> lines;
    if (!ReadLines(lines)) return false;
    int head = FindSection(lines, section);
    if (head < 0) return true;
    size_t end = SectionEnd(lines, head);
    lines.erase(lines.begin() + head, lines.begin() + static_cast<long>(end));
    return WriteLines(lines);
}

namespace {
std::mutex g_profileLock;
bool g_profilePathSet = false;
} // namespace

CProfile& Profile()
{
    static CProfile profile;
    std::lock_guard<std::mutex> lock(g_profileLock);
    // The default is worked out at the first call and not at program start, so a SetProgramFolder
    // made before that still counts.
    if (!g_profilePathSet) {
        profile.SetPath(ProgramPath("Velmora.ini"));
        g_profilePathSet = true;
    }
    return profile;
}

void SetProfilePath(const std::string& path)
{
    // Called before the lock is taken, because Profile() locks the same non-recursive mutex. It
    // also sets the flag, so later calls do not put the default path back.
    CProfile& p = Profile();
    std::lock_guard<std::mutex> lock(g_profileLock);
    p.SetPath(path.empty() ? ProgramPath("Velmora.ini") : path);
}

int GetProfileInt(const std::string& section, const std::string& key, int def) { return Profile().GetInt(section, key, def); }
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def)
{
    return Profile().GetString(section, key, def);
}
bool WriteProfileInt(const std::string& section, const std::string& key, int value) { return Profile().WriteInt(section, key, value); }
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value)
{
    return Profile().WriteString(section, key, value);
}
