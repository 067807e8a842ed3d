#pragma once

#include "platform/netkit/DatagramSlots.h"

#include <sys/uio.h>

#include <cstddef>

namespace orvo {

// Datagrams held for one socket and sent together in one call (sendmmsg), each with its own
// bytes, in the order they were added. The I/O thread holds what a session sends while it hands
// over a batch of received datagrams, so that the answers to a batch leave in one call.
// Thread contract: not locked; ofThisThread gives the calling thread's own batch, which other
// threads may use only under the lock of the session holding it.
class SendBatch {
public:
    static constexpr int kDatagrams = 16;
    // A datagram longer than this is not held (the caller sends it itself).
    static constexpr size_t kDatagramBytes = 2048;

    // The calling thread's batch, made on its first use.
    static SendBatch& ofThisThread();

    // Copies one datagram gathered from `count` parts adding up to `size` bytes; false (nothing
    // kept) when the batch is full or the datagram too long.
    bool add(const iovec* parts, int count, size_t size);
    // Sends what is held on the connected `socket` without waiting and empties the batch. Each
    // datagram the socket refuses (a full buffer, a reported error) is dropped alone, as a
    // single send of it would have been.
    void flush(int socket);

    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

private:
    SendBatch() = default;

    DatagramSlots slots_{kDatagrams, kDatagramBytes};
    int count_ = 0;
};

} // namespace orvo
