// Whole-file reading with a size bound, shared by the game-file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileReadStatus {
    Ok,
    CannotOpen, // missing, unreadable, or not a regular readable file
    TooLarge,   // more than the caller's bound
};

// Reads the file at path into out (replacing its contents). Never reads more
// than maxBytes + 1 bytes, so a huge or endless file is refused cheaply.
FileReadStatus ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);
