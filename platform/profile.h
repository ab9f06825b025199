// Settings in an INI file: section and key names compared without regard to
// ASCII case, values trimmed of surrounding blanks and of one pair of
// enclosing quotes, a default for anything missing, integers read from the
// leading number of the value, and every write going straight to the file.
// Values are raw bytes (GBK texts stay GBK).
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A file that is not a regular file (a FIFO, a device, a folder) reads as
// missing, without waiting for anything; one larger than kMaxBytes reads as
// missing too, and is never replaced by a write.
class CProfile {
public:
    static constexpr std::size_t kMaxBytes = 4u << 20;

    explicit CProfile(std::string path = {});

    const std::string& Path() const { return m_path; }
    void SetPath(std::string path);

    // The value of section/key, or def when the key (or the file) is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    // The leading integer of the value (decimal, or hex after "0x", an
    // optional sign, blanks before it skipped); a value without digits reads
    // 0; def when the key is missing or its value empty.
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // Names of the keys of a section, in file order.
    std::vector<std::string> GetKeys(const std::string& section) const;

    // Sets section/key := value, creating the section and the key as needed,
    // and rewrites the file. Returns false when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    // Parses integer text as GetInt does (exposed for tests and callers that
    // hold a value already).
    static int ParseInt(const std::string& text, int def);

    // The value of section/key when the key exists.
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;

private:
    // The file's lines (none for a missing file); false when the file is too
    // large to be read.
    bool ReadLines(std::vector<std::string>& lines) const;
    bool WriteLines(const std::vector<std::string>& lines) const;

    std::string m_path;
    mutable std::mutex m_lock;
};

// The program's own profile: Velmora.ini in the program folder unless
// SetProfilePath chose another file.
CProfile& Profile();
void SetProfilePath(const std::string& path);

// The same calls on the program's profile.
int GetProfileInt(const std::string& section, const std::string& key, int def);
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def = {});
bool WriteProfileInt(const std::string& section, const std::string& key, int value);
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
