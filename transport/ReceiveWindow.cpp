#include "transport/ReceiveWindow.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <cstring>

namespace orvo {

ReceiveWindow::~ReceiveWindow() {
    clear();
}

bool ReceiveWindow::accept(MessagePacket* packet) {
    if (!packet)
        return false;
    MessagePacketHeader header;
    packet->getHeader(&header);
    if (header.type != MessagePacket::kTypeSignal && header.type != MessagePacket::kTypeApi &&
        header.type != MessagePacket::kTypeData)
        return false;
    const int64_t sequence = static_cast<int64_t>(header.sequence);
    const int64_t distance = sequence - next_;
    if (distance < 0 || distance > kMaxAhead || held_.count(sequence))
        return false;
    const size_t size = packet->bodySize();
    if (distance == 0) {
        if (assemblingPackets_ >= kMaxPackets || assemblingBytes_ + size > kMaxBytes)
            return false;
    } else if (held_.size() >= kMaxPackets || heldBytes_ + size > kMaxBytes) {
        return false;
    }
    packet->AddRef();
    held_.emplace(sequence, packet);
    heldBytes_ += size;
    for (auto it = held_.find(next_); it != held_.end() && it->first == next_; ++it) {
        ++next_;
        ++assemblingPackets_;
        assemblingBytes_ += it->second->bodySize();
    }
    return true;
}

MessagePacket* ReceiveWindow::takeMessage() {
    size_t total = 0, count = 0;
    auto last = held_.end();
    for (auto it = held_.begin(); it != held_.end() && it->first < next_; ++it) {
        total += it->second->bodySize();
        ++count;
        if (it->second->marker()) {
            last = it;
            break;
        }
    }
    if (last == held_.end())
        return nullptr;
    MessagePacket* message;
    if (count == 1) {
        message = last->second;
    } else {
        message = MessagePacket::createEmpty(last->second->type(), total,
                                             RtpPacket::kPackModeContainer);
        if (!message)
            return nullptr;
        uint8_t* out = message->body();
        for (auto it = held_.begin();; ++it) {
            std::memcpy(out, it->second->body(), it->second->bodySize());
            out += it->second->bodySize();
            if (it == last)
                break;
        }
    }
    const auto end = std::next(last);
    for (auto it = held_.begin(); it != end; it = held_.erase(it))
        if (count != 1)
            it->second->Release();
    heldBytes_ -= total;
    assemblingPackets_ -= count;
    assemblingBytes_ -= total;
    return message;
}

void ReceiveWindow::fillAck(MessagePacketHeader* header) const {
    fillAckFrom(next_, header);
}

void ReceiveWindow::fillAckFrom(int64_t base, MessagePacketHeader* header) const {
    if (next_ >= base) {
        header->type = MessagePacket::kTypeAck;
        base = next_;
    }
    header->ackBase = static_cast<uint64_t>(base);
    header->ackFlags.fill(false);
    for (auto it = held_.lower_bound(base); it != held_.end() && it->first < base + 64; ++it)
        header->ackFlags[it->first - base] = true;
}

void ReceiveWindow::clear() {
    for (auto& entry : held_)
        entry.second->Release();
    held_.clear();
    heldBytes_ = 0;
    assemblingPackets_ = 0;
    assemblingBytes_ = 0;
}

} // namespace orvo
