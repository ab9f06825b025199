#include "file_bytes.h"

#include <algorithm>
#include <cstdio>
#include <memory>

FileReadStatus ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return FileReadStatus::CannotOpen;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - out.size());
        const std::size_t got = std::fread(chunk, 1, want, f.get());
        out.insert(out.end(), chunk, chunk + got);
        if (out.size() > maxBytes) {
            out.clear();
            return FileReadStatus::TooLarge;
        }
        if (got < want) break;
    }
    if (std::ferror(f.get())) { // a directory, or a read error
        out.clear();
        return FileReadStatus::CannotOpen;
    }
    return FileReadStatus::Ok;
}
