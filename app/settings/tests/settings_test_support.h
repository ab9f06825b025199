// Shared pieces of the settings tests: files read whole, input as a user
// gives it, and damaged copies of the build's skins.
#pragma once

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace settingstest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A settings file's text without its CRs.
inline std::string ReadSettings(const std::string& path)
{
    std::string text = ReadAll(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Text typed over the whole of an edit.
inline void Type(QLineEdit* e, const QString& text)
{
    e->selectAll();
    e->insert(text);
}

// An item picked from a drop-down list.
inline void Pick(QComboBox* c, int index)
{
    c->setCurrentIndex(index);
    emit c->activated(index);
}

// The files of a folder in name order.
inline std::vector<std::filesystem::path> FolderFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Damaged copies (name, bytes) of each skin of the build's Styles folder,
// among them the forms that crashed the program once mounted: the tree
// offset ff ff ff 7f (bytes 8 to 11), a names offset past 2 GiB, cut short,
// and a loop in the tree (the root its own first child).
inline std::vector<std::pair<std::string, std::string>> DamagedSkins()
{
    std::vector<std::pair<std::string, std::string>> damaged;
    for (const auto& p : FolderFiles(std::filesystem::path(KOV_BIN_DIR) / "Styles")) {
        const std::string real = ReadAll(p.string());
        const std::string stem = p.stem().string();
        std::string tree = real;
        tree.replace(8, 4, "\xff\xff\xff\x7f");
        damaged.push_back({stem + "-tree.cjstyles", tree});
        std::string names = real;
        names.replace(16, 4, std::string("\x80\0\0\0", 4));
        damaged.push_back({stem + "-names.cjstyles", names});
        damaged.push_back({stem + "-cut.cjstyles", real.substr(0, real.size() - 10)});
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<std::uint8_t>(real[i])); };
        const std::size_t root = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
        std::string loop = real;
        loop.replace(root + 10, 4, std::string(4, '\0'));
        damaged.push_back({stem + "-loop.cjstyles", loop});
    }
    return damaged;
}

}  // namespace settingstest
