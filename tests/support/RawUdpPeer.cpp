/*
 * Wraps a blocking IPv4 UDP socket bound to the loopback address. receive limits its wait with
 * poll and stores the port of the sender, which reply then uses as its destination, so a reply
 * needs an earlier receive.
 */
#include "tests/support/RawUdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvo {

RawUdpPeer::RawUdpPeer(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Room for a large message's worth of fragments between two reads.
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // On failure port_ stays 0, which is how the caller learns of it.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return;
    // For port 0 the system picks one at bind, so the real number has to be read back.
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

RawUdpPeer::~RawUdpPeer() {
    ::close(fd_);
}

void RawUdpPeer::sendTo(const char* host, uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &to.sin_addr);
    to.sin_port = htons(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

std::vector<uint8_t> RawUdpPeer::receive(int timeoutMs) {
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) != 1)
        return {};
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    std::vector<uint8_t> bytes(65536);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t size =
        ::recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    lastSender_ = ntohs(from.sin_port);
    // An empty datagram or a failed read gives an empty vector, just as a timeout does.
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return bytes;
}

} // namespace orvo
