// The client side of the peer socket (CPeerChannel): what a peer program, the
// peer_client tool and the tests use to talk to a running main window.
#pragma once

#include <string>

// Connects to the socket at path; the descriptor (close-on-exec), or -1 with
// errno set.
int PeerConnect(const std::string& path);
// Sends bytes as one packet (a text with its zero, as the window expects,
// is text + '\0'). False when the connection is gone.
bool PeerSendPacket(int fd, const std::string& bytes);
// Waits up to timeoutMs for one packet. False on time-out or end of connection.
bool PeerReceivePacket(int fd, std::string& packet, int timeoutMs);
