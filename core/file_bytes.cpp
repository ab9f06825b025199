#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

FileReadStatus ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out)
{
    out.clear();
    // Opened without waiting: a FIFO or a device is refused below instead of
    // blocking the caller until some other program writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileReadStatus::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileReadStatus::CannotOpen;
    }
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return FileReadStatus::TooLarge;
    }
    std::uint8_t chunk[65536];
    bool failed = false;
    for (;;) {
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
