#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvo {

// The buffers of one recvmmsg or sendmmsg call: `count` slots of `bytes` bytes each, and a
// message header per slot whose one part is the whole slot until the owner shortens it.
// Thread contract: not locked; one thread at a time.
class DatagramSlots {
public:
    DatagramSlots(int count, size_t bytes);
    DatagramSlots(const DatagramSlots&) = delete;
    DatagramSlots& operator=(const DatagramSlots&) = delete;

    // The headers of every slot, in slot order, for the call.
    mmsghdr* headers() { return headers_.get(); }
    const mmsghdr& header(int index) const { return headers_[index]; }
    // The bytes of slot `index`.
    uint8_t* slot(int index) { return bytes_.get() + index * slotBytes_; }
    const uint8_t* slot(int index) const { return bytes_.get() + index * slotBytes_; }
    // Sets how many bytes of slot `index` go out.
    void setLength(int index, size_t length) { vectors_[index].iov_len = length; }

private:
    const size_t slotBytes_;
    // Not cleared: a page is touched only when a datagram that long has come.
    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<iovec[]> vectors_;
    std::unique_ptr<mmsghdr[]> headers_;
};

} // namespace orvo
