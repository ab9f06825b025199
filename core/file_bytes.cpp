/*
 * Opens files by descriptor and tests the type on that descriptor, so the file that was checked is
 * the one then used. The stream opener and the bounded reader both go through the same open, and
 * close the descriptor themselves when a later step fails. The plain path test stands apart: its
 * answer can be out of date by the time the file is opened.
 */
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

int OpenRegularFile(const std::string& path, int access)
{
    // Opened without waiting (and never as a controlling terminal): a FIFO or
    // a device is refused below instead of blocking the caller until some
    // other program opens it too.
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself. If fstat failed, st is still all zero
        // and the error becomes EINVAL.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenRegularStream(const std::string& path, bool forWriting)
{
    const int fd = OpenRegularFile(path, forWriting ? O_RDWR : O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, forWriting ? "r+b" : "rb");
    if (!f) ::close(fd);
    return f;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileReadStatus ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out)
{
    out.clear();
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return FileReadStatus::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FileReadStatus::CannotOpen;
    }
    // Only an early way out: a file under /proc can report size 0 and still have content, so the
    // loop below counts for itself.
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileReadStatus::TooLarge;
    }
    std::uint8_t chunk[65536];
    bool failed = false;
    for (;;) {
        // Asks for one byte past the bound to tell a full file from an oversized one: with
        // maxBytes 10 and 10 bytes held, it asks for 1 more.
        const std::size_t want = std::min(sizeof chunk, maxBytes + 1 - out.size());
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
        // A file that grows past the bound while it is read is refused too.
        if (out.size() > maxBytes) {
            ::close(fd);
            out.clear();
            return FileReadStatus::TooLarge;
        }
    }
    ::close(fd);
    if (failed) {
        out.clear();
        return FileReadStatus::CannotOpen;
    }
    return FileReadStatus::Ok;
}
