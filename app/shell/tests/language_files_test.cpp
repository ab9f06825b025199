// The language files of the program folder: each key once per section. The
// loader keeps the last of two lines with the same key, so a second line
// silently replaces the text the file meant (the English "Wins" header read
// "wins" that way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Trimmed(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A key as the loader compares it: each "/"-separated number by its value.
std::string KeyOf(const std::string& key)
{
    std::string out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t slash = key.find('/', i);
        std::string part = Trimmed(key.substr(i, slash == std::string::npos ? std::string::npos : slash - i));
        if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos)
            part.erase(0, std::min(part.find_first_not_of('0'), part.size() - 1));
        out += part;
        if (slash == std::string::npos) return out;
        out += '/';
        i = slash + 1;
    }
}

// "file: [SECTION] key on lines a and b" for every key given twice in a section.
std::vector<std::string> DuplicateKeys(const std::filesystem::path& file)
{
    std::vector<std::string> found;
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, int> firstLine;  // "SECTION key" -> line number
    std::string section, line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string t = Trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            section = t.substr(1, t.find(']') - 1);
            for (char& c : section) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = section + " " + KeyOf(line.substr(0, eq));
        auto [it, fresh] = firstLine.emplace(key, number);
        if (!fresh)
            found.push_back(file.filename().string() + ": [" + section + "] " + KeyOf(line.substr(0, eq)) + " on lines " +
                            std::to_string(it->second) + " and " + std::to_string(number));
    }
    return found;
}

} // namespace

TEST(LanguageFiles, NoKeyIsDefinedTwiceInASection)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(KOV_BIN_DIR)) {
        if (e.path().extension() != ".lang") continue;
        ++files;
        SCOPED_TRACE(e.path().string());
        for (const std::string& d : DuplicateKeys(e.path())) ADD_FAILURE() << d;
    }
    EXPECT_GE(files, 2);  // eng.lang and cht.lang
}
