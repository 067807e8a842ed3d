#pragma once

#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace orvo {

// The client end of the message layer made of hand-built datagrams, for sending a server exact
// message bodies, malformed ones too: each message leaves as data packets of consecutive
// sequences (at most kFragmentBytes of body each, the marker on the last), every data packet of
// the server is acknowledged, and the server's messages are put together from their fragments.
// Thread contract: one thread at a time; receive waits with a deadline.
class RawMessageClient {
public:
    static constexpr size_t kFragmentBytes = 851;

    // A peer on 127.0.0.1 that talks to `host`:`port`.
    RawMessageClient(const std::string& host, uint16_t port);

    // One message of `type` (1 signalling text, 11 API data) whose body is `body` as it is.
    void send(uint8_t type, const std::string& body);
    // The next whole message of `type` from the server (messages of other types are dropped);
    // false at the deadline.
    bool receive(uint8_t type, std::string& body,
                 std::chrono::milliseconds deadline = std::chrono::seconds(5));

private:
    void take(const MessageDatagram& data);
    void acknowledge(const MessageDatagram& data);
    void pushDatagram(MessageDatagram& datagram);

    RawUdpPeer peer_;
    const std::string host_;
    const uint16_t port_;
    uint16_t rtpSequence_ = 0;
    uint64_t nextSequence_ = 0;
    uint64_t nextExpected_ = 0;  // the lowest sequence of the server not yet received
    std::map<uint64_t, MessageDatagram> held_;
    std::deque<std::pair<uint8_t, std::string>> messages_;
};

} // namespace orvo
