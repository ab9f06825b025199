/*
 * Serves a Unix SOCK_SEQPACKET socket from Qt's event loop. Start settles the path, clears away a
 * stale socket and binds; the accept notifier then adds entries to m_connections. An entry's read
 * notifier hands packets to the handler, while its write notifier is on only as long as a backlog
 * waits. Send and OnWriteReady share Flush, which empties that backlog in order. Code that may run
 * a handler goes by connection id, since an entry can vanish meanwhile; entries leave the map only
 * through Close.
 */
#include "peer_channel.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char kSocketName[] = "KovelmoraMainWndClass";

// Strictly smaller than the array, which leaves room for the terminating zero: with Linux's
// 108-byte sun_path the longest path accepted has 107 bytes.
bool FitsSocketAddress(const std::string& path)
{
    return !path.empty() && path.size() < sizeof(sockaddr_un{}.sun_path);
}

// The path must have passed FitsSocketAddress: the copy of size() + 1 bytes relies on that check.
sockaddr_un SocketAddress(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// dir must not be empty, because its last character is read.
std::string Join(const std::string& dir, const char* name)
{
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The runtime folder the session gives us: ours, and closed to everyone else.
std::string RuntimeDirPath()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!xdg || xdg[0] != '/') return std::string();
    struct stat st {};
    // The mask 077 covers all group and other rights: mode 0700 passes, 0750 does not.
    if (stat(xdg, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return std::string();
    const std::string path = Join(xdg, kSocketName);
    return FitsSocketAddress(path) ? path : std::string();
}

// Our own folder under /tmp, made 0700; an existing one must be a real
// directory of ours with exactly that mode (never a link someone left there).
std::string TmpDirPath()
{
    const std::string dir = "/tmp/kovelmora-" + std::to_string(geteuid());
    // The umask can narrow the mode given to mkdir, so chmod sets it exactly: a umask of 0277
    // would leave 0500, which the check below refuses.
    if (mkdir(dir.c_str(), 0700) == 0) {
        if (chmod(dir.c_str(), 0700) != 0) return std::string();
    } else if (errno != EEXIST) {
        return std::string();
    }
    struct stat st {};
    // A folder made just now goes through the same check. 07777 includes the setuid, setgid and
    // sticky bits, so 02700 is refused.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700)
        return std::string();
    const std::string path = Join(dir, kSocketName);
    return FitsSocketAddress(path) ? path : std::string();
}

}  // namespace

std::string PeerSocketPath()
{
    const std::string path = RuntimeDirPath();
    return path.empty() ? TmpDirPath() : path;
}

CPeerChannel::CPeerChannel(QObject* parent) : QObject(parent) {}

CPeerChannel::~CPeerChannel() { Stop(); }

bool CPeerChannel::Start(const std::string& requested)
{
    // Must come before m_path changes, because Stop finds the earlier socket file through it.
    Stop();
    m_error.clear();
    m_path = requested.empty() ? PeerSocketPath() : requested;
    if (!FitsSocketAddress(m_path)) {
        m_error = "no private folder for the peer socket";
        return false;
    }
    const sockaddr_un addr = SocketAddress(m_path);

    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as something other than a socket and
    // stays.
    if (lstat(m_path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            m_error = m_path + " is not a socket; left alone";
            return false;
        }
        // Someone answering there is another instance: it keeps the channel.
        const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            m_error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        // Kept at once, since close may change errno.
        const int err = errno;
        close(probe);
        // Only ECONNREFUSED shows a socket file without a listener. After any other failure, such
        // as EACCES, the file may still be in use and is not removed.
        if (r == 0 || err != ECONNREFUSED) {
            m_error = r == 0 ? "another instance serves " + m_path : m_path + ": " + std::strerror(err);
            return false;
        }
        unlink(m_path.c_str());  // stale: nobody listens
    }

    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // With this mask bind creates the file without group or other rights, so there is no moment
    // before the chmod when it is open to them. The mask belongs to the whole process and is
    // restored right after.
    const mode_t oldMask = umask(077);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bindErr = errno;
    umask(oldMask);
    // The chain stops at the first failing step, so errno is that step's; bind's own error was
    // saved before the umask call.
    if (bound != 0 || chmod(m_path.c_str(), 0600) != 0 || listen(fd, kPeerMaxConnections) != 0 ||
        stat(m_path.c_str(), &st) != 0) {
        m_error = m_path + ": " + std::strerror(bound != 0 ? bindErr : errno);
        // If bind failed, whatever lies at the path is not ours to remove.
        if (bound == 0) unlink(m_path.c_str());
        close(fd);
        return false;
    }
    m_listenFd = fd;
    // Device and inode identify the file just bound; Stop compares them before it unlinks.
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, [this] { OnAcceptReady(); });
    return true;
}

// Close erases the entry it is given, so the loop takes begin() afresh each time instead of
// keeping an iterator. With nothing being served the rest is skipped, so repeated calls do
// nothing.
void CPeerChannel::Stop()
{
    while (!m_connections.empty()) Close(m_connections.begin()->first);
    if (m_listenFd < 0) return;
    // Goes before the descriptor it watches is closed.
    m_acceptNotifier.reset();
    close(m_listenFd);
    m_listenFd = -1;
    // Only our own socket goes: a later instance may have replaced it.
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) unlink(m_path.c_str());
}

// The flag matters beyond the notifiers: OnReadReady tests it before each packet, so a handler
// that turns reading off gets no further packet, and OnAcceptReady applies it to new connections.
void CPeerChannel::SetReading(bool on)
{
    m_reading = on;
    for (auto& [id, c] : m_connections)
        if (c.reader) c.reader->setEnabled(on);
}

void CPeerChannel::OnAcceptReady()
{
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: all taken; anything else: try at the next notice
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        // A ninth connection or another user's is accepted and then closed; left in the queue, it
        // would keep the accept notifier firing.
        if (static_cast<int>(m_connections.size()) >= kPeerMaxConnections ||
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            close(fd);  // not read from
            continue;
        }
        // Ids count upwards and are not handed out again after a close, so a late Send to an old
        // id does not reach a newer connection.
        const int id = m_nextId++;
        Connection& c = m_connections[id];
        c.fd = fd;
        c.reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        c.reader->setEnabled(m_reading);
        connect(c.reader.get(), &QSocketNotifier::activated, this, [this, id] { OnReadReady(id); });
        c.writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // An idle socket is nearly always writable, so an enabled write notifier would fire
        // without pause. Flush turns it on when the socket is full.
        c.writer->setEnabled(false);
        connect(c.writer.get(), &QSocketNotifier::activated, this, [this, id] { OnWriteReady(id); });
    }
}

void CPeerChannel::OnReadReady(int id)
{
    // The spare byte exposes an oversized packet: one of 4097 bytes fits without MSG_TRUNC and
    // fails the size test, a longer one sets MSG_TRUNC.
    char buffer[kPeerMaxPacket + 1];
    while (m_reading) {
        // Looked up again for each packet, because the handler may have closed this connection,
        // for instance through Send or Stop.
        auto it = m_connections.find(id);
        if (it == m_connections.end()) return;
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t n = recvmsg(it->second.fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) Close(id);
            return;
        }
        // Zero bytes is the end of the connection (an empty packet reads the
        // same); an oversized packet ends it too, and nothing of it is used.
        if (n == 0 || (msg.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(n) > kPeerMaxPacket) {
            Close(id);
            return;
        }
        if (m_onPacket) m_onPacket(id, std::string(buffer, static_cast<std::size_t>(n)));
    }
}

bool CPeerChannel::Send(int id, const std::string& text)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return false;
    Connection& c = it->second;
    c.backlog.emplace_back(text.c_str(), text.size() + 1);  // with its terminating zero
    c.backlogBytes += text.size() + 1;
    // Tested before anything is sent, so one huge text fails even on an empty backlog: 262144
    // bytes plus the zero make 262145, one over the limit.
    if (c.backlogBytes > kPeerMaxBacklog) {
        Close(id);  // a peer that reads nothing
        return false;
    }
    return Flush(c);
}

void CPeerChannel::OnWriteReady(int id)
{
    auto it = m_connections.find(id);
    if (it != m_connections.end()) Flush(it->second);
}

// Sends what the socket takes now. False when the connection was closed.
bool CPeerChannel::Flush(Connection& c)
{
    while (!c.backlog.empty()) {
        const std::string& packet = c.backlog.front();
        const ssize_t n = send(c.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The packet stays at the front, and OnWriteReady continues with it once there is
            // room.
            c.writer->setEnabled(true);
            return true;
        }
        if (n < 0) {
            // Close wants an id, so the entry is found by its address. The break has to follow at
            // once, because Close erases the element the loop stands on; c is gone from then on.
            for (auto& [id, other] : m_connections)
                if (&other == &c) {
                    Close(id);
                    break;
                }
            return false;
        }
        // A SOCK_SEQPACKET send takes a packet whole or not at all, so the whole front entry is
        // done.
        c.backlogBytes -= packet.size();
        c.backlog.pop_front();
    }
    c.writer->setEnabled(false);
    return true;
}

void CPeerChannel::Close(int id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    Connection& c = it->second;
    // The notifiers may be the ones whose signal is running: they go later.
    for (auto* n : {c.reader.release(), c.writer.release()}) {
        if (!n) continue;
        // Switched off now, because deletion waits for the event loop while the descriptor is
        // closed below.
        n->setEnabled(false);
        n->deleteLater();
    }
    close(c.fd);
    m_connections.erase(it);
}
