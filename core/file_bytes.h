// Whole-file reading with a size bound, shared by the game-file readers, and
// the opening of the files the programs read: only regular files are opened,
// so a FIFO, a device or a folder in a file's place reads as a missing file
// instead of blocking the program until another program opens the FIFO's
// other end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A descriptor of the regular file at path (links followed), opened with
// access O_RDONLY or O_RDWR, close-on-exec; -1 with errno set when there is
// none (EINVAL: something other than a regular file is there). The open never
// waits, and the descriptor then reads and writes as usual.
int OpenRegularFile(const std::string& path, int access);

// The same as a stdio stream, for reading ("rb") or for reading and writing
// in place ("r+b"); null when there is no such regular file.
std::FILE* OpenRegularStream(const std::string& path, bool forWriting = false);

// True when path names a regular file (links followed).
bool IsRegularFile(const std::string& path);

enum class FileReadStatus {
    Ok,
    CannotOpen, // missing, unreadable, or not a regular readable file
    TooLarge,   // more than the caller's bound
};

// Reads the file at path into out (replacing its contents). Never reads more
// than maxBytes + 1 bytes, so a huge or endless file is refused cheaply.
FileReadStatus ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);
