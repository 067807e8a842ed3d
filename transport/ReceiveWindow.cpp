/*
 * Puts data packets back into sequence order and joins the fragments of each message. accept
 * stores a packet in held_ with a reference; when it fills next_, the first sequence still
 * missing, advance moves next_ over the run now complete, and takeMessage then removes finished
 * messages from the front, one per call. The ahead counters cover packets from next_ on, the
 * unfinished ones cover unfinishedStart_ up to next_; finished messages count in neither.
 */
#include "transport/ReceiveWindow.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <cstring>

namespace orvo {
namespace {

// A resent packet carries the same fragment; anything else under that sequence is forged or
// from another stream.
bool sameFragment(MessagePacket* held, MessagePacket* packet) {
    return held->type() == packet->type() && held->marker() == packet->marker() &&
           held->bodySize() == packet->bodySize() &&
           std::memcmp(held->body(), packet->body(), held->bodySize()) == 0;
}

} // namespace

ReceiveWindow::~ReceiveWindow() {
    clear();
}

bool ReceiveWindow::accept(MessagePacket* packet) {
    if (!packet)
        return false;
    MessagePacketHeader header;
    packet->getHeader(&header);
    if (!MessagePacket::isDataType(header.type))
        return false;
    const int64_t sequence = static_cast<int64_t>(header.sequence);
    const int64_t distance = sequence - next_;
    if (distance > kMaxAhead)
        return false;
    // Looked up before old sequences are refused: a packet below next_ may still be held, waiting
    // to be taken, and can then be compared.
    const auto found = held_.find(sequence);
    if (found != held_.end()) {
        if (!sameFragment(found->second, packet))
            ++conflicts_;
        return false;
    }
    if (distance < 0)
        return false;
    const size_t size = packet->bodySize();
    // The packet at next_ is exempt from both limits: it alone can close the gap, and refusing it
    // would leave the packets ahead stuck.
    if (distance > 0 && (aheadPackets_ >= kMaxPackets || aheadBytes_ + size > kMaxBytes))
        return false;
    packet->AddRef();
    held_.emplace(sequence, packet);
    ++aheadPackets_;
    aheadBytes_ += size;
    if (distance == 0) {
        advance();
        // Still held unless it went with a dropped message.
        return held_.count(sequence) != 0;
    }
    return true;
}

// With next_ at 5 and 5, 6 and 8 held, next_ stops at 7. A dropped fragment still moves next_, so
// it is acknowledged and the stream goes on.
void ReceiveWindow::advance() {
    for (auto it = held_.find(next_); it != held_.end() && it->first == next_;) {
        MessagePacket* packet = it->second;
        const size_t size = packet->bodySize();
        --aheadPackets_;
        aheadBytes_ -= size;
        ++next_;
        const bool overflow = unfinishedPackets_ + 1 > kMaxPackets ||
                              unfinishedBytes_ + size > kMaxBytes;
        if (skipping_ || overflow) {
            if (!skipping_) {
                dropUnfinished();
                ++droppedMessages_;
            }
            skipping_ = !packet->marker();
            packet->Release();
            it = held_.erase(it);
            unfinishedStart_ = next_;
            continue;
        }
        if (packet->marker()) {
            unfinishedStart_ = next_;
            unfinishedPackets_ = 0;
            unfinishedBytes_ = 0;
        } else {
            ++unfinishedPackets_;
            unfinishedBytes_ += size;
        }
        ++it;
    }
}

void ReceiveWindow::dropUnfinished() {
    // With unfinishedStart_ 5 and three fragments this covers 5, 6 and 7 and ends before 8, the
    // packet advance is standing on, so its iterator stays valid.
    const auto end = held_.lower_bound(unfinishedStart_ + static_cast<int64_t>(unfinishedPackets_));
    for (auto it = held_.lower_bound(unfinishedStart_); it != end; it = held_.erase(it))
        it->second->Release();
    unfinishedPackets_ = 0;
    unfinishedBytes_ = 0;
}

MessagePacket* ReceiveWindow::takeMessage() {
    // Fragments from unfinishedStart_ on belong to the message still open: walking them on
    // every arrival would make a long unfinished run cost the square of its length.
    if (held_.empty() || held_.begin()->first >= unfinishedStart_)
        return nullptr;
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
        // A message of one packet is handed over with the reference held_ had, so the loop below
        // skips its Release.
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
    return message;
}

void ReceiveWindow::fillAck(MessagePacketHeader* header) const {
    fillAckFrom(next_, header);
}

// With next_ 5 and only 7 held, base 5 gives ackBase 5 and flag 2. With base 9, ahead of next_,
// the type stays as the caller set it and the flags cover 9 to 72.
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

// next_ stays where it is, so sequences already passed are still refused; packets held ahead are
// forgotten and can be accepted again if resent.
void ReceiveWindow::clear() {
    for (auto& entry : held_)
        entry.second->Release();
    held_.clear();
    aheadPackets_ = 0;
    aheadBytes_ = 0;
    unfinishedStart_ = next_;
    unfinishedPackets_ = 0;
    unfinishedBytes_ = 0;
}

} // namespace orvo
