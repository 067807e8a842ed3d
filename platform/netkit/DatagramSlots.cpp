/*
 * Allocates the slots once and wires each message header to its own iovec.
 */
#include "platform/netkit/DatagramSlots.h"

namespace orvo {

DatagramSlots::DatagramSlots(int count, size_t bytes)
    : slotBytes_(bytes),
      bytes_(new uint8_t[static_cast<size_t>(count) * bytes]),
      vectors_(new iovec[count]),
      headers_(new mmsghdr[count]) {
    for (int i = 0; i < count; ++i) {
        vectors_[i] = {slot(i), bytes};
        headers_[i] = {};
        // The header points at the iovec, so a later setLength() takes effect without touching the
        // header.
        headers_[i].msg_hdr.msg_iov = &vectors_[i];
        headers_[i].msg_hdr.msg_iovlen = 1;
    }
}

} // namespace orvo
