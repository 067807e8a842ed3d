/*
 * Fills the calling thread's own slots with ready datagrams, each receive overwriting the last.
 */
#include "platform/netkit/ReceiveBatch.h"

namespace orvo {

ReceiveBatch& ReceiveBatch::ofThisThread() {
    thread_local ReceiveBatch batch;
    return batch;
}

int ReceiveBatch::receive(int socket) {
    return ::recvmmsg(socket, slots_.headers(), kDatagrams, MSG_DONTWAIT, nullptr);
}

} // namespace orvo
