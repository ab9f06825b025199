// A writer of Qt's binary resource files in the layout Qt's rcc --binary
// gives them (header, data, names, tree; children sorted by name hash), for
// the tests and the fuzz driver of the resource-file check. The programs only
// read such files (skins).
#pragma once

#include <string>
#include <vector>

enum class ResourceCompression { None, Zlib, Zstd };

struct ResourceWriterFile {
    std::string path;  // "Themes.ini", "images/a.png": ASCII, "/" between folders
    std::string data;
};

// The whole file, of version 1, 2 or 3, each file compressed as asked.
std::string WriteResourceFile(const std::vector<ResourceWriterFile>& files, int version = 3,
                              ResourceCompression compression = ResourceCompression::None);

// Where the parts of a written file begin, read back from its header.
struct ResourceFileLayout {
    std::size_t tree = 0, data = 0, names = 0;
    std::size_t nodeSize = 0;  // 14, or 22 from version 2
};
ResourceFileLayout ResourceLayoutOf(const std::string& file);
