/*
 * Small blocking helpers for the other end of the socket: PeerConnect returns a descriptor that
 * the caller owns and passes to the send and receive calls.
 */
#include "peer_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

int PeerConnect(const std::string& path)
{
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved so that close cannot replace the reason connect failed.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool PeerSendPacket(int fd, const std::string& bytes)
{
    for (;;) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return true;
        if (errno != EINTR) return false;
    }
}

bool PeerReceivePacket(int fd, std::string& packet, int timeoutMs)
{
    // The deadline is fixed once, so interrupted or repeated waits do not lengthen the time-out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Clamped to 0, because poll takes a negative time-out as waiting without end.
        const int r = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // The packet's size first, so a long search line is taken whole.
        int size = 0;
        // With MSG_PEEK and MSG_TRUNC the call returns the packet's full length, say 5000, and
        // leaves it queued. On 0 or an error one byte is reserved, and the real recv below
        // decides.
        const ssize_t peek = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        size = peek > 0 ? static_cast<int>(peek) : 1;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        packet.assign(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }
}
