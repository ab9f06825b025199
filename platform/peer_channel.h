// CPeerChannel: the local socket through which another program of the same
// user drives the main window with texts. One packet is one text with its
// terminating zero; the kernel keeps packet boundaries (SOCK_SEQPACKET), so a
// text can neither run into the next one nor be cut.
//
// Safety: the socket is 0600 in a folder that is ours alone (0700), and every
// connection's peer credentials must name our own user; anything else is
// closed without reading. Packets are at most kPeerMaxPacket bytes, at most
// kPeerMaxConnections connections are served, and a peer that does not read
// its replies never blocks us: replies wait in a bounded backlog.
//
// Everything runs on the thread that owns the channel (the UI thread), driven
// by socket notifiers; no call blocks.
#pragma once

#include <QObject>

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

constexpr std::size_t kPeerMaxPacket = 4096;
constexpr int kPeerMaxConnections = 8;
constexpr std::size_t kPeerMaxBacklog = 256 * 1024;

// The socket's path: "<XDG_RUNTIME_DIR>/KovelmoraMainWndClass" when that
// folder is an absolute path to a directory of ours with no group or other
// rights, otherwise "/tmp/kovelmora-<uid>/KovelmoraMainWndClass" (the folder is
// made 0700; an existing one must be a real directory of ours with mode
// 0700). Empty when neither folder qualifies or the path would not fit a
// socket address. Servers and clients both use it.
std::string PeerSocketPath();

class CPeerChannel : public QObject {
public:
    // A received packet: the connection it came from and its bytes as sent.
    using PacketHandler = std::function<void(int connection, const std::string& packet)>;

    explicit CPeerChannel(QObject* parent = nullptr);
    ~CPeerChannel() override;

    // Serves path (PeerSocketPath() when empty). False, with the reason in
    // Error(), when there is no usable folder, another instance already
    // serves the socket, or the path holds something other than a socket.
    // A stale socket (nobody answers) is replaced.
    bool Start(const std::string& path = std::string());
    // Closes every connection and removes the socket if it is still ours.
    void Stop();
    bool IsServing() const { return m_listenFd >= 0; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

    void SetPacketHandler(PacketHandler handler) { m_onPacket = std::move(handler); }
    // Stops or resumes reading every connection (the kernel holds what
    // arrives meanwhile and the peer's send waits).
    void SetReading(bool on);
    bool IsReading() const { return m_reading; }

    // Sends text and its terminating zero to the connection without waiting.
    // What the socket cannot take now waits in the connection's backlog; a
    // backlog past kPeerMaxBacklog or a broken connection closes it. False
    // when the connection is not open (or was just closed).
    bool Send(int connection, const std::string& text);
    bool IsOpen(int connection) const { return m_connections.count(connection) != 0; }
    int ConnectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> reader;
        std::unique_ptr<QSocketNotifier> writer;
        std::deque<std::string> backlog;
        std::size_t backlogBytes = 0;
    };

    void OnAcceptReady();
    void OnReadReady(int id);
    void OnWriteReady(int id);
    bool Flush(Connection& c);
    void Close(int id);

    std::string m_path;
    std::string m_error;
    int m_listenFd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    std::map<int, Connection> m_connections;
    int m_nextId = 1;
    bool m_reading = true;
    PacketHandler m_onPacket;
};
