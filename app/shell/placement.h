// The window placement as stored in SETTINGS/PLACEMENT: the 44 bytes of the
// placement record (length, flags, show command, minimised position,
// maximised position, normal rectangle; little-endian 32-bit fields), each
// byte as two capital letters 'A' + low nibble, 'A' + high nibble.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPlacementBytes = 44;

enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

struct WindowPlacement {
    std::int32_t length = kPlacementBytes;
    std::int32_t flags = 0;
    std::int32_t showCmd = SW_SHOWNORMAL;
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::vector<unsigned char> ToBytes() const;
    static bool FromBytes(const std::vector<unsigned char>& bytes, WindowPlacement& out);
};

// 88 letters A..P for 44 bytes (any byte count: two letters a byte).
std::string PlacementString(const std::vector<unsigned char>& bytes);
// Decodes a stored placement. False for an empty text, a text that is not
// exactly 88 letters, or a letter outside A..P.
bool DecodePlacementString(const std::string& text, std::vector<unsigned char>& bytes);
