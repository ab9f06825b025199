// One way to write a file: a complete new one or nothing.
//
// The bytes go to a temporary file beside the target ("<target>.kovtmp-XXXXXX"),
// which is flushed, synced and then renamed over the target (or, in the
// never-replace mode, linked into place so an existing target is left alone).
// On any failure the temporary file is removed, the old target stays
// byte-identical and the call reports it. A replaced target keeps its
// permission bits; a new one gets 0666 less the umask. A target that is a
// symbolic link has its real file replaced.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum class FileReplaceMode {
    Replace,      // put the new file in place of any old one
    NeverReplace, // keep an existing target; say FileWriteResult::Exists
};

enum class FileWriteResult {
    Written,
    Exists, // NeverReplace only: the target was already there, nothing written
    Failed,
};

// Streaming writers get a sink; the sink returns false once a write failed.
// A writer returns false to give up (nothing is replaced).
using FileSink = std::function<bool(const void* data, std::size_t size)>;
using FileWriterFn = std::function<bool(const FileSink& sink)>;

FileWriteResult WriteFileWhole(const std::string& path, std::string_view bytes,
                               FileReplaceMode mode = FileReplaceMode::Replace, std::string* error = nullptr);
FileWriteResult WriteFileWhole(const std::string& path, const FileWriterFn& writer,
                               FileReplaceMode mode = FileReplaceMode::Replace, std::string* error = nullptr);

// Replace mode, true when written.
inline bool ReplaceFileWith(const std::string& path, std::string_view bytes, std::string* error = nullptr)
{
    return WriteFileWhole(path, bytes, FileReplaceMode::Replace, error) == FileWriteResult::Written;
}

// True for names this writer gives its temporary files.
bool IsFileWriterTempName(std::string_view fileName);

// Removes this writer's temporary files left in folder (not below it) by a
// program killed while writing; returns how many were removed.
int RemoveStaleWriterTemps(const std::string& folder);

// The same steps for a caller that hands its bytes over in pieces: the
// constructor makes the temporary file, Write appends (buffered), Commit puts
// the file in place. Dropped without Commit, the temporary file is removed.
// While it is being written the temporary file is locked, so
// RemoveStaleWriterTemps run by another program leaves it alone.
class CFileReplacer {
public:
    explicit CFileReplacer(const std::string& path, FileReplaceMode mode = FileReplaceMode::Replace);
    ~CFileReplacer();
    CFileReplacer(const CFileReplacer&) = delete;
    CFileReplacer& operator=(const CFileReplacer&) = delete;

    // False once the temporary file could not be made, a write failed, or
    // (NeverReplace) the target is already there.
    bool Ok() const { return fd_ >= 0 && err_ == 0; }
    bool Write(const void* data, std::size_t size);
    FileWriteResult Commit(std::string* error = nullptr);
    // Gives up: removes the temporary file; the target is untouched.
    void Abandon();

private:
    bool Flush();
    void Fail(const char* what, int err);
    FileWriteResult Finish(FileWriteResult result, std::string* error);

    std::string path_;   // as given, for messages
    std::string target_; // the real file, symbolic links followed
    std::string temp_;
    FileReplaceMode mode_;
    int fd_ = -1;
    bool exists_ = false; // NeverReplace found the target
    int err_ = 0;
    std::string what_;
    std::string buf_;
};
