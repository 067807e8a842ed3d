#pragma once

#include "transport/MessagePacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace orvo {

class MessagePacket;

// Holds received data packets until a whole message can be delivered in order, and produces
// the acknowledgement fields of outgoing headers. Bounded: packets beyond `next` are refused
// while the window holds kMaxPackets packets or kMaxBytes body bytes; the packet at `next` is
// refused only when the message being assembled alone has reached a bound.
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
    // other types, old or far sequences, duplicates and packets beyond the bounds.
    bool accept(MessagePacket* packet);
    // The next complete message (fragments joined into one pack-mode-4 packet) or null; the
    // caller gets the reference.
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

private:
    int64_t next_ = 0;
    std::map<int64_t, MessagePacket*> held_;  // one reference each
    size_t heldBytes_ = 0;
    size_t assemblingPackets_ = 0;  // held packets below next_
    size_t assemblingBytes_ = 0;
};

} // namespace orvo
