#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo {

// Two UDP sockets on loopback connected to each other, as a session's socket is to its peer's.
// Thread contract: send and receive of one side from one thread at a time; the sockets may be
// used directly from any thread.
class LoopbackSocketPair {
public:
    // Side 0 bound to `address0`, side 1 to `address1` (dotted IPv4), each on an ephemeral port.
    explicit LoopbackSocketPair(const std::string& address0 = "127.0.0.1",
                                const std::string& address1 = "127.0.0.1");
    ~LoopbackSocketPair();
    LoopbackSocketPair(const LoopbackSocketPair&) = delete;
    LoopbackSocketPair& operator=(const LoopbackSocketPair&) = delete;

    // Both sockets are bound and connected.
    bool isOpen() const { return open_; }
    int socket(int side) const { return fds_[side]; }

    // Sends a probe-sized datagram from side `from` to the other side, `kind` its first byte.
    void send(int from, uint8_t kind = 0);
    // Waits for the next datagram on `side` as the reactor does (poll, then read it); its first
    // byte, or -1 when none came within a second.
    int receive(int side);

private:
    static constexpr size_t kBytes = 60;
    int fds_[2] = {-1, -1};
    bool open_ = false;
};

} // namespace orvo
