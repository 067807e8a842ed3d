#include "platform/netkit/SendBatch.h"

#include <cstring>

namespace orvo {

SendBatch& SendBatch::ofThisThread() {
    thread_local SendBatch batch;
    return batch;
}

SendBatch::SendBatch() : bytes_(new uint8_t[kDatagrams * kDatagramBytes]) {
    for (int i = 0; i < kDatagrams; ++i) {
        vectors_[i] = {bytes_.get() + i * kDatagramBytes, 0};
        headers_[i] = {};
        headers_[i].msg_hdr.msg_iov = &vectors_[i];
        headers_[i].msg_hdr.msg_iovlen = 1;
    }
}

bool SendBatch::add(const iovec* parts, int count, size_t size) {
    if (count_ == kDatagrams || size > kDatagramBytes)
        return false;
    auto* out = static_cast<uint8_t*>(vectors_[count_].iov_base);
    for (int i = 0; i < count; ++i) {
        std::memcpy(out, parts[i].iov_base, parts[i].iov_len);
        out += parts[i].iov_len;
    }
    vectors_[count_].iov_len = size;
    ++count_;
    return true;
}

void SendBatch::flush(int socket) {
    for (int next = 0; next < count_;) {
        const int done = ::sendmmsg(socket, headers_ + next, static_cast<unsigned>(count_ - next),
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
