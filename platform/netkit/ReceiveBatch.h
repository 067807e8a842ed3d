#pragma once

#include "platform/netkit/DatagramSlots.h"

#include <cstddef>
#include <cstdint>

namespace orvo {

// Datagrams read from one socket in one call (recvmmsg) into buffers of the calling thread.
// A batch per I/O thread instead of a buffer per socket: the buffers stay in the cache from one
// datagram to the next whichever session it is for, and a session costs no buffer of its own.
// Thread contract: ofThisThread gives the calling thread's own batch; it is used by that
// thread only and holds the datagrams of the last receive until the next one.
class ReceiveBatch {
public:
    static constexpr int kDatagrams = 8;
    // Room for the largest IPv4 UDP datagram.
    static constexpr size_t kDatagramBytes = 65536;

    // The calling thread's batch, made on its first use.
    static ReceiveBatch& ofThisThread();

    // Reads up to kDatagrams datagrams that are ready on `socket` without waiting: their
    // count, or -1 with errno set (EAGAIN when none was ready). Fewer than kDatagrams means
    // the socket had no more at that moment.
    int receive(int socket);
    // Datagram `index` of the last receive.
    const uint8_t* datagram(int index) const { return slots_.slot(index); }
    size_t size(int index) const { return slots_.header(index).msg_len; }

    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

private:
    ReceiveBatch() = default;

    DatagramSlots slots_{kDatagrams, kDatagramBytes};
};

} // namespace orvo
