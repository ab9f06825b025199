/*
 * Turns a window placement into 44 bytes and those bytes into letters, and back. ToBytes and
 * PlacementString are undone by DecodePlacementString and FromBytes, and both of these refuse
 * input of the wrong size.
 */
#include "placement.h"

std::vector<unsigned char> WindowPlacement::ToBytes() const
{
    std::vector<unsigned char> b;
    for (std::int32_t v : {length, flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom}) {
        auto u = static_cast<std::uint32_t>(v);
        // Lowest byte first on any host: 44 becomes 2C 00 00 00, and -1 becomes four FF bytes.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
    return b;
}

bool WindowPlacement::FromBytes(const std::vector<unsigned char>& bytes, WindowPlacement& out)
{
    // Only the size is checked here, and out stays untouched on failure; the length field is left
    // to the caller.
    if (bytes.size() != kPlacementBytes) return false;
    std::int32_t v[11];
    for (int f = 0; f < 11; ++f) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[static_cast<size_t>(f * 4 + i)]) << (8 * i);
        v[f] = static_cast<std::int32_t>(u);
    }
    out.length = v[0];
    out.flags = v[1];
    out.showCmd = v[2];
    out.minX = v[3];
    out.minY = v[4];
    out.maxX = v[5];
    out.maxY = v[6];
    out.left = v[7];
    out.top = v[8];
    out.right = v[9];
    out.bottom = v[10];
    return true;
}

std::string PlacementString(const std::vector<unsigned char>& bytes)
{
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // Byte 2C gives 'M' (12), then 'C' (2); decoding computes 12 + 16 * 2 = 44.
        s += static_cast<char>('A' + (c & 15));
        s += static_cast<char>('A' + ((c >> 4) & 15));
    }
    return s;
}

bool DecodePlacementString(const std::string& text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    // The exact even length also keeps text[i + 1] in range below.
    if (text.size() != 2 * kPlacementBytes) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int lo = text[i] - 'A', hi = text[i + 1] - 'A';
        if (lo < 0 || lo > 15 || hi < 0 || hi > 15) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<unsigned char>(lo + 16 * hi));
    }
    return true;
}
