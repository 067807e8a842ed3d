/*
 * Cuts outgoing messages into numbered datagrams and joins incoming ones again, over one UDP peer.
 * Data and acknowledgements both leave through pushDatagram, which adds the current receive state
 * to each. Incoming traffic is handled only while receive runs: it passes data packets to take,
 * which files them by sequence, acknowledges them and queues finished messages for receive to pick
 * from.
 */
#include "tests/support/RawMessageClient.h"

#include "transport/MessagePacket.h"

#include <algorithm>

namespace orvo {

namespace {

uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

RawMessageClient::RawMessageClient(const std::string& host, uint16_t port)
    : host_(host), port_(port) {}

void RawMessageClient::pushDatagram(MessageDatagram& datagram) {
    datagram.header.ackBase = nextExpected_;
    // Flag i stands for sequence nextExpected_ + i: with 5 expected and 7 already held, ackBase is
    // 5 and flag 2 is set.
    for (size_t i = 0; i < datagram.header.ackFlags.size(); ++i)
        datagram.header.ackFlags[i] = held_.count(nextExpected_ + i) != 0;
    peer_.sendTo(host_.c_str(), port_,
                 MessageDatagram::encode(datagram.header, datagram.body, rtpSequence_++));
}

void RawMessageClient::send(uint8_t type, const std::string& body) {
    size_t offset = 0;
    // The body is tested at the end so that an empty message still sends one packet with the
    // marker. A body of 2000 bytes leaves as 851, 851 and 298.
    do {
        const size_t size = std::min(kFragmentBytes, body.size() - offset);
        MessageDatagram data;
        data.header.type = type;
        data.header.sequence = nextSequence_++;
        data.header.setStamp(nowMs());
        data.header.marker = offset + size == body.size();
        data.body = body.substr(offset, size);
        pushDatagram(data);
        offset += size;
    } while (offset < body.size());
}

void RawMessageClient::acknowledge(const MessageDatagram& data) {
    MessageDatagram ack;
    ack.header.type = MessagePacket::kTypeAck;
    ack.header.sequence = data.header.sequence;
    ack.header.setStamp(data.header.stamp());
    ack.body = std::string(1, '\0');
    pushDatagram(ack);
}

void RawMessageClient::take(const MessageDatagram& data) {
    // A sequence below nextExpected_ is a repeat: it is not stored again, as its message may
    // already be delivered, but it is still acknowledged below.
    if (data.header.sequence >= nextExpected_)
        held_.emplace(data.header.sequence, data);
    while (held_.count(nextExpected_) != 0)
        ++nextExpected_;
    // Comes after the advance, so that the acknowledgement carries the new ackBase.
    acknowledge(data);
    // Whole messages below nextExpected_, in order.
    for (;;) {
        auto last = std::find_if(held_.begin(), held_.end(),
                                 [](const auto& entry) { return entry.second.header.marker; });
        // A marker at or past nextExpected_ still has a gap before it. With 0, 1 and a marked 3
        // held, nothing is delivered until 2 arrives and nextExpected_ becomes 4.
        if (last == held_.end() || last->first >= nextExpected_)
            return;
        std::string body;
        // Delivered fragments are erased, so held_ begins with the first fragment of the oldest
        // unfinished message.
        for (auto it = held_.begin(); it != std::next(last); ++it)
            body += it->second.body;
        messages_.emplace_back(last->second.header.type, std::move(body));
        held_.erase(held_.begin(), std::next(last));
    }
}

bool RawMessageClient::receive(uint8_t type, std::string& body,
                               std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        while (!messages_.empty()) {
            std::pair<uint8_t, std::string> message = std::move(messages_.front());
            messages_.pop_front();
            if (message.first == type) {
                body = std::move(message.second);
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const MessageDatagram datagram =
            MessageDatagram::decode(peer_.receive(static_cast<int>(left.count())));
        if (datagram.isData())
            take(datagram);
    }
}

} // namespace orvo
