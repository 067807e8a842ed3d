/*
 * Collects copies of outgoing datagrams in the thread's slots until flush sends them in order and
 * resets the count.
 */
#include "platform/netkit/SendBatch.h"

#include <cstring>

namespace orvo {

SendBatch& SendBatch::ofThisThread() {
    thread_local SendBatch batch;
    return batch;
}

bool SendBatch::add(const iovec* parts, int count, size_t size) {
    if (count_ == kDatagrams || size > kDatagramBytes)
        return false;
    // The bytes are copied, so the caller may reuse its buffers, such as a header on its stack,
    // once this returns.
    uint8_t* out = slots_.slot(count_);
    for (int i = 0; i < count; ++i) {
        std::memcpy(out, parts[i].iov_base, parts[i].iov_len);
        out += parts[i].iov_len;
    }
    slots_.setLength(count_, size);
    ++count_;
    return true;
}

void SendBatch::flush(int socket) {
    // With 5 held and 2 sent, next goes from 0 to 3: the refused datagram at index 2 is skipped
    // and sending resumes behind it.
    for (int next = 0; next < count_;) {
        const int done = ::sendmmsg(socket, slots_.headers() + next,
                                    static_cast<unsigned>(count_ - next),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        // The call stops at the first datagram the socket refuses: that one is dropped.
        if (done < 0)
            ++next;
        else
            next += done + (next + done < count_ ? 1 : 0);
    }
    count_ = 0;
}

} // namespace orvo
