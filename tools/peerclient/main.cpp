// peer_client [--socket PATH] [--count N] [--timeout MS] [--keep-open MS] TEXT...
//
// Connects to the main window's peer socket (PeerSocketPath(), or PATH) and
// sends each TEXT as one packet. Before a TEXT:
//   --nozero     send the next text without its terminating zero
//   --bytes N    send an N-byte packet of 'x' instead of the next text
//                (the TEXT is still given, and ignored)
// Then prints each packet it receives on a line of its own (CR, LF and
// backslash escaped as \r, \n, \\; the terminating zero dropped) until N
// packets came (--count, default 0: none awaited) or MS milliseconds passed
// without one (--timeout, default 5000). Exit status 0 when the count was
// reached, 1 on a time-out or a closed connection, 2 on a usage or
// connection error.
#include "peer_channel.h"
#include "peer_client.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PrintPacket(const std::string& packet)
{
    std::string out;
    const std::size_t end = packet.find('\0');
    for (char c : packet.substr(0, end)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr, "usage: peer_client [--socket PATH] [--count N] [--timeout MS] [--keep-open MS] "
                         "[--nozero|--bytes N] TEXT...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string path;
    int count = 0, timeoutMs = 5000, keepOpenMs = 0;
    struct Packet {
        std::string bytes;
    };
    std::vector<Packet> packets;
    bool noZero = false;
    long forcedSize = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--socket" && hasValue) path = argv[++i];
        else if (a == "--count" && hasValue) count = std::atoi(argv[++i]);
        else if (a == "--timeout" && hasValue) timeoutMs = std::atoi(argv[++i]);
        else if (a == "--keep-open" && hasValue) keepOpenMs = std::atoi(argv[++i]);
        else if (a == "--nozero") noZero = true;
        else if (a == "--bytes" && hasValue) forcedSize = std::atol(argv[++i]);
        else if (a.rfind("--", 0) == 0) return Usage();
        else {
            Packet p;
            if (forcedSize >= 0) p.bytes.assign(static_cast<std::size_t>(forcedSize), 'x');
            else p.bytes = noZero ? a : a + std::string(1, '\0');
            packets.push_back(std::move(p));
            noZero = false;
            forcedSize = -1;
        }
    }
    if (path.empty()) path = PeerSocketPath();
    const int fd = PeerConnect(path);
    if (fd < 0) {
        std::fprintf(stderr, "peer_client: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    for (const Packet& p : packets)
        if (!PeerSendPacket(fd, p.bytes)) {
            std::fprintf(stderr, "peer_client: send: %s\n", std::strerror(errno));
            return 1;
        }
    int got = 0;
    std::string packet;
    while (got < count && PeerReceivePacket(fd, packet, timeoutMs)) {
        PrintPacket(packet);
        ++got;
    }
    if (keepOpenMs > 0) usleep(static_cast<useconds_t>(keepOpenMs) * 1000);
    close(fd);
    return got >= count ? 0 : 1;
}
