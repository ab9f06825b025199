// Skin files (Qt binary resource files) on arbitrary bytes: the check that
// runs before Qt mounts one must never read outside the input nor decompress
// without bound, must give the same answer twice, and what it accepts must
// read as sound files whose paths and bytes stay within the bounds.
#include "fuzz_main.h"
#include "resource_file.h"
#include "resource_file_writer.h"

#include <cstdlib>

std::vector<std::string> FuzzSeeds()
{
    const std::vector<ResourceWriterFile> skin = {
        {"Themes.ini", "[file.NormalBlue]\nColorSchemes=Blue\nSizes=Normal\n[file.LargeBlue]\nColorSchemes=Blue\nSizes=Large\n"},
        {"5000.txt", "Luna\n"},
        {"NormalBlue.ini", "[Palette]\nWindow=#ece9d8\nButton=#ece9d8\n[Skin]\nStyleSheet=luna.qss\n"},
        {"LargeBlue.ini", "[Palette]\nWindow=#ece9d8\n[Skin]\nFontSize=12\n"},
        {"luna.qss", "QHeaderView::section { background: palette(button); }\n"},
        {"images/arrow.txt", "arrow"},
    };
    std::vector<std::string> seeds;
    for (int version : {1, 2, 3})
        for (auto compression : {ResourceCompression::None, ResourceCompression::Zlib, ResourceCompression::Zstd})
            seeds.push_back(WriteResourceFile(skin, version, compression));
    return seeds;
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    // Smaller bounds than a skin's keep each input quick; the code is the same.
    ResourceFileLimits limits;
    limits.maxEntryBytes = 1u << 20;
    limits.maxUncompressedBytes = 4u << 20;
    limits.maxHandedBackBytes = 6u << 20;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ResourceFileEntry> entries;
    std::string why;
    const bool ok = CheckResourceFile(bytes, &entries, &why, limits);
    if (ok != CheckResourceFile(bytes, nullptr, nullptr, limits)) std::abort();
    if (!ok) {
        if (why.empty() || !entries.empty()) std::abort();
        return;
    }
    std::size_t total = 0;
    for (const ResourceFileEntry& e : entries) {
        if (e.path.empty() || e.path[0] != '/' || e.data.size() > limits.maxEntryBytes) std::abort();
        total += e.path.size() + e.data.size();
    }
    if (total > limits.maxHandedBackBytes) std::abort();
}
