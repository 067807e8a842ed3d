#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

// A plain UDP socket on 127.0.0.1 standing in for the far end of a session.
// Thread contract: one thread at a time.
class RawUdpPeer {
public:
    // Bound to `port`, 0 for an ephemeral one; port() is 0 when the port is taken.
    explicit RawUdpPeer(uint16_t port = 0);
    ~RawUdpPeer();
    RawUdpPeer(const RawUdpPeer&) = delete;
    RawUdpPeer& operator=(const RawUdpPeer&) = delete;

    uint16_t port() const { return port_; }
    // Sends one datagram to 127.0.0.1:`port`.
    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
        sendTo("127.0.0.1", port, bytes);
    }
    // Sends one datagram to `host`:`port`, `host` an IPv4 address in dotted form.
    void sendTo(const char* host, uint16_t port, const std::vector<uint8_t>& bytes);
    // Sends one datagram to the sender of the last datagram received.
    void reply(const std::vector<uint8_t>& bytes) { sendTo(lastSender_, bytes); }
    // The next datagram, or empty after `timeoutMs`; notes the sender's port.
    std::vector<uint8_t> receive(int timeoutMs = 5000);
    uint16_t lastSender() const { return lastSender_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    uint16_t lastSender_ = 0;
};

} // namespace orvo
