#pragma once

#include "transport/MessagePacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace orvo {

class MessagePacket;

// Holds received data packets until a whole message can be delivered in order, and produces
// the acknowledgement fields of outgoing headers. Bounded: one message is reassembled from at
// most kMaxPackets fragments and kMaxBytes body bytes, and packets beyond `next` are refused
// while kMaxPackets of them or kMaxBytes are waiting. A message that outgrows the bound is
// dropped whole (also the fragments that follow it up to its marker), so the window keeps
// moving; like a packet that contradicts one the window holds, that marks it damaged.
// Thread contract: not locked; the owning session calls it under its own lock.
class ReceiveWindow {
public:
    static constexpr int64_t kMaxAhead = 999999;
    static constexpr size_t kMaxPackets = 8192;
    static constexpr size_t kMaxBytes = 16u * 1024 * 1024;

    ReceiveWindow() = default;
    ~ReceiveWindow();
    ReceiveWindow(const ReceiveWindow&) = delete;
    ReceiveWindow& operator=(const ReceiveWindow&) = delete;

    // Takes a reference on a new data packet (types 1, 11, 21) inside the window; false for
    // other types, old or far sequences, duplicates, packets beyond the bounds and fragments
    // of a dropped message.
    bool accept(MessagePacket* packet);
    // The next complete message (fragments joined into one pack-mode-4 packet) or null; the
    // caller gets the reference. Complete messages wait here until taken.
    MessagePacket* takeMessage();
    // Acknowledgement fields from `next`: type 2, ackBase and the flags of held sequences.
    void fillAck(MessagePacketHeader* header) const;
    // The same from `base`; with `next` at or above `base` it becomes a plain acknowledgement
    // (type 2, from `next`).
    void fillAckFrom(int64_t base, MessagePacketHeader* header) const;
    // Releases every held packet.
    void clear();

    int64_t next() const { return next_; }
    size_t heldCount() const { return held_.size(); }
    // Messages dropped for outgrowing the bound.
    uint64_t droppedMessages() const { return droppedMessages_; }
    // True once a message was dropped or a packet carried other contents than the held packet
    // of its sequence: the stream from the peer can no longer be trusted.
    bool damaged() const { return droppedMessages_ != 0 || conflicts_ != 0; }

private:
    // Moves `next` over the held packets that continue from it, reassembling within the bound.
    void advance();
    // Releases the fragments of the unfinished message below `next`.
    void dropUnfinished();

    int64_t next_ = 0;
    std::map<int64_t, MessagePacket*> held_;  // one reference each, below and beyond next_
    size_t aheadPackets_ = 0;                 // held beyond next_
    size_t aheadBytes_ = 0;
    int64_t unfinishedStart_ = 0;  // first fragment of the message still open below next_
    size_t unfinishedPackets_ = 0;
    size_t unfinishedBytes_ = 0;
    bool skipping_ = false;  // the rest of a dropped message goes until its marker
    uint64_t droppedMessages_ = 0;
    uint64_t conflicts_ = 0;
};

} // namespace orvo
