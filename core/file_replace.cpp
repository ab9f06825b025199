#include "file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTempTag = ".kovtmp-";
constexpr std::size_t kTempRandomChars = 6; // the XXXXXX of mkostemp
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kMaxLinkHops = 40;

// The umask without changing it: umask(2) can only be read by setting it,
// which would race with other threads creating files.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The file a path names once every symbolic link on it is followed, even one
// whose target does not exist yet. 0 on success, else the error.
int FollowLinks(const std::string& path, std::string& out)
{
    out = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(out.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= text.size()) return ENAMETOOLONG; // changed under us
        const std::string link(text.data(), static_cast<std::size_t>(n));
        if (link.empty()) return ENOENT;
        if (link.front() == '/') {
            out = link;
        } else {
            const std::size_t slash = out.rfind('/');
            out = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + link;
        }
    }
    return ELOOP;
}

// 0 once every byte is written, else the error.
int WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int SyncFile(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

} // namespace

CFileReplacer::CFileReplacer(const std::string& path, FileReplaceMode mode) : path_(path), mode_(mode)
{
    if (const int err = FollowLinks(path, target_)) {
        Fail("cannot follow the link", err);
        return;
    }
    struct stat old;
    const bool hadOld = ::stat(target_.c_str(), &old) == 0;
    if (hadOld && mode_ == FileReplaceMode::NeverReplace) {
        exists_ = true;
        return;
    }
    if (hadOld && !S_ISREG(old.st_mode)) {
        Fail("cannot replace", S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        return;
    }

    std::string name = target_ + std::string(kTempTag) + std::string(kTempRandomChars, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot create a file beside", errno);
        return;
    }
    fd_ = fd;
    temp_ = std::move(name);
    // Held until the file is in place: tells a stale-file sweep it is in use.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    // The old file's owner (where allowed) and permissions, or the usual
    // permissions of a new file. Owner first: a change of owner clears set-id bits.
    if (hadOld) {
        struct stat mine;
        if (::fstat(fd_, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid))
            (void)::fchown(fd_, old.st_uid, old.st_gid);
        (void)::fchmod(fd_, old.st_mode & 07777);
    } else {
        (void)::fchmod(fd_, 0666 & ~CurrentUmask());
    }
    buf_.reserve(kBufferBytes);
}

CFileReplacer::~CFileReplacer() { Abandon(); }

void CFileReplacer::Fail(const char* what, int err)
{
    if (err_ != 0) return; // the first failure is the one to tell
    err_ = err != 0 ? err : EIO;
    what_ = std::string(what) + " " + path_ + ": " + std::strerror(err_);
}

bool CFileReplacer::Flush()
{
    if (!Ok()) return false;
    if (!buf_.empty()) {
        const int err = WriteAll(fd_, buf_.data(), buf_.size());
        buf_.clear();
        if (err != 0) Fail("cannot write", err);
    }
    return Ok();
}

bool CFileReplacer::Write(const void* data, std::size_t size)
{
    if (!Ok()) return false;
    if (buf_.size() + size > kBufferBytes && !Flush()) return false;
    if (size >= kBufferBytes) {
        if (const int err = WriteAll(fd_, data, size)) Fail("cannot write", err);
    } else {
        buf_.append(static_cast<const char*>(data), size);
    }
    return Ok();
}

FileWriteResult CFileReplacer::Commit(std::string* error)
{
    if (exists_) {
        what_ = path_ + " is already there";
        return Finish(FileWriteResult::Exists, error);
    }
    if (!Flush()) return Finish(FileWriteResult::Failed, error);
    if (const int err = SyncFile(fd_)) {
        Fail("cannot write", err);
        return Finish(FileWriteResult::Failed, error);
    }
    // Put in place while still open and locked; the bytes are on disk, so
    // closing afterwards cannot lose them.
    if (mode_ == FileReplaceMode::Replace) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            Fail("cannot replace", errno);
            return Finish(FileWriteResult::Failed, error);
        }
        temp_.clear();
        return Finish(FileWriteResult::Written, error);
    }
    // A hard link fails when the target exists, so a file that appeared
    // meanwhile is never overwritten. The temporary name goes in Finish.
    if (::link(temp_.c_str(), target_.c_str()) == 0) return Finish(FileWriteResult::Written, error);
    int err = errno;
    if (err != EEXIST) {
        // A file system without hard links: an exclusive rename does the same.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
            temp_.clear();
            return Finish(FileWriteResult::Written, error);
        }
        if (errno == EEXIST) err = EEXIST;
    }
    if (err == EEXIST) {
        exists_ = true;
        what_ = path_ + " is already there";
        return Finish(FileWriteResult::Exists, error);
    }
    Fail("cannot create", err);
    return Finish(FileWriteResult::Failed, error);
}

FileWriteResult CFileReplacer::Finish(FileWriteResult result, std::string* error)
{
    if (result != FileWriteResult::Written && error != nullptr) *error = what_;
    Abandon();
    return result;
}

void CFileReplacer::Abandon()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    buf_.clear();
}

FileWriteResult WriteFileWhole(const std::string& path, std::string_view bytes, FileReplaceMode mode,
                               std::string* error)
{
    CFileReplacer out(path, mode);
    out.Write(bytes.data(), bytes.size());
    return out.Commit(error);
}

FileWriteResult WriteFileWhole(const std::string& path, const FileWriterFn& writer, FileReplaceMode mode,
                               std::string* error)
{
    CFileReplacer out(path, mode);
    if (out.Ok()) {
        const FileSink sink = [&out](const void* data, std::size_t size) { return out.Write(data, size); };
        if (!writer(sink) && out.Ok()) {
            out.Abandon();
            if (error != nullptr) *error = "nothing written to " + path + ": the writer gave up";
            return FileWriteResult::Failed;
        }
    }
    return out.Commit(error);
}

bool IsFileWriterTempName(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const std::size_t suffix = kTempTag.size() + kTempRandomChars;
    if (fileName.size() <= suffix) return false; // the target's own name comes first
    const std::string_view tail = fileName.substr(fileName.size() - suffix);
    if (tail.substr(0, kTempTag.size()) != kTempTag) return false;
    for (char c : tail.substr(kTempTag.size())) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

int RemoveStaleWriterTemps(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        if (IsFileWriterTempName(e->d_name)) names.emplace_back(e->d_name);
    }

    int removed = 0;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A writer still at work holds a lock on its file: leave that one.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
        if (fd >= 0) ::close(fd);
    }
    ::closedir(dir); // closes dirFd too
    return removed;
}
