#include "platform/netkit/ReceiveBatch.h"

namespace orvo {

ReceiveBatch& ReceiveBatch::ofThisThread() {
    thread_local ReceiveBatch batch;
    return batch;
}

ReceiveBatch::ReceiveBatch() : bytes_(new uint8_t[kDatagrams * kDatagramBytes]) {
    for (int i = 0; i < kDatagrams; ++i) {
        vectors_[i] = {bytes_.get() + i * kDatagramBytes, kDatagramBytes};
        headers_[i] = {};
        headers_[i].msg_hdr.msg_iov = &vectors_[i];
        headers_[i].msg_hdr.msg_iovlen = 1;
    }
}

int ReceiveBatch::receive(int socket) {
    return ::recvmmsg(socket, headers_, kDatagrams, MSG_DONTWAIT, nullptr);
}

const uint8_t* ReceiveBatch::datagram(int index) const {
    return bytes_.get() + index * kDatagramBytes;
}

size_t ReceiveBatch::size(int index) const {
    return headers_[index].msg_len;
}

} // namespace orvo
