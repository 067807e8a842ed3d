#include "transport/UdpMessageSession.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Reactor.h"
#include "platform/netkit/RtpPacket.h"
#include "platform/thread/TickSource.h"
#include "transport/MessagePacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace orvo {
namespace {

// Milliseconds from `since` to `now`; 0 when `since` lies ahead.
uint64_t elapsed(uint64_t now, uint64_t since) {
    return now > since ? now - since : 0;
}

// The body size of every fragment but the last: the message's even split rounded up by one,
// unless that leaves the last fragment empty (large messages); then the plain ceiling.
size_t fragmentSize(size_t size, size_t count) {
    size_t per = static_cast<size_t>(std::floor(static_cast<double>(size) / count + 1.0));
    if (count > 1 && per * (count - 1) >= size)
        per = (size + count - 1) / count;
    return per;
}

// The caller's bytes as a text the session can hold; null for no bytes or too many.
SharedText copied(const void* bytes, size_t size) {
    if (size > UdpMessageSession::kMaxMessageBytes)
        return nullptr;
    SharedText text = shareCopy(bytes, size);
    if (!text && bytes && size != 0)
        ORVO_LOG(kLogError, "message session: no memory for a %zu-byte message", size);
    return text;
}

} // namespace

UdpMessageSession* UdpMessageSession::create() {
    MessagePacket* control = MessagePacket::createControl(MessagePacket::kTypeProbe);
    if (!control)
        return nullptr;
    UdpMessageSession* session = new (std::nothrow) UdpMessageSession(control);
    if (!session)
        control->Release();
    return session;
}

UdpMessageSession::UdpMessageSession(MessagePacket* control) : control_(control) {
    pacer_.setRate(kPacerRate);
}

UdpMessageSession::~UdpMessageSession() {
    for (auto& entry : unacked_)
        if (entry.second.packet)
            entry.second.packet->Release();
    control_->Release();
}

bool UdpMessageSession::init(IUdpMessageSessionObserver* observer, Reactor* reactor,
                             const std::string& remoteAddress, uint16_t port,
                             const std::string& localAddress, uint32_t timeoutSeconds,
                             bool heartbeats) {
    if (!observer || !reactor || remoteAddress.empty() ||
        remoteAddress.size() > kMaxAddressLength || localAddress.size() > kMaxAddressLength ||
        port == 0)
        return false;
    return start(observer, reactor, timeoutSeconds, heartbeats, [&] {
        return UdpRtpSession::open(this, reactor, remoteAddress, port, localAddress);
    });
}

bool UdpMessageSession::attach(IUdpMessageSessionObserver* observer, Reactor* reactor,
                               IRtpDatagramSink* sink, uint32_t timeoutSeconds) {
    if (!observer || !reactor || !sink)
        return false;
    return start(observer, reactor, timeoutSeconds, true,
                 [&] { return UdpRtpSession::attach(this, reactor, sink); });
}

bool UdpMessageSession::start(IUdpMessageSessionObserver* observer, Reactor* reactor,
                              uint32_t timeoutSeconds, bool heartbeats,
                              const std::function<std::unique_ptr<UdpRtpSession>()>& openKit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A finished session keeps its sequence numbers and received packets: it is not reused.
    if (observer_ || tick_)
        return false;
    // Opened under the lock: the kit's first event waits until the session knows its kit
    // session.
    kitSession_ = openKit();
    if (!kitSession_)
        return false;
    const uint64_t now = reactor->tick()->nowMs();
    // No point comes sooner than a 5 ms tick from init would have run: the first is 5 to 9 ms
    // away, so a fresh session's first probe never lands inside the exchange that opened it.
    lastTimerRun_ = now + kTimerPeriodMs - 1;
    const uint64_t firstPoint = timerPointFor(now, now);
    const uint64_t timerId = reactor->setupDeadlineTimer(this, firstPoint);
    if (timerId == 0) {
        kitSession_.reset();
        return false;
    }
    observer->AddRef();
    AddRef();  // held by the timer and the kit session until fini
    observer_ = observer;
    reactor_ = reactor;
    tick_ = reactor->tick();
    timerId_ = timerId;
    armedPoint_ = firstPoint;
    timeoutSeconds_ = timeoutSeconds == 0 ? kDefaultTimeoutSeconds : timeoutSeconds;
    heartbeats_ = heartbeats;
    lastRecvTick_ = now;
    return true;
}

bool UdpMessageSession::sendSignal(const void* bytes, size_t size, bool* full) {
    return sendTyped(MessagePacket::kTypeSignal, copied(bytes, size), full);
}

bool UdpMessageSession::sendApi(const void* bytes, size_t size, bool* full) {
    return sendTyped(MessagePacket::kTypeApi, copied(bytes, size), full);
}

bool UdpMessageSession::sendSignal(const SharedText& text, bool* full) {
    return sendTyped(MessagePacket::kTypeSignal, text, full);
}

bool UdpMessageSession::sendApi(const SharedText& text, bool* full) {
    return sendTyped(MessagePacket::kTypeApi, text, full);
}

bool UdpMessageSession::sendTyped(uint8_t type, SharedText text, bool* full) {
    if (full)
        *full = false;
    if (!text || text->empty() || text->size() > kMaxMessageBytes)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!observer_ || !kitSession_->isReady())
        return false;
    if (byeTick_ != 0)
        return true;
    if (heldCount() >= kMaxUnacked) {
        if (full)
            *full = true;
        return false;
    }
    const uint64_t now = tick_->nowMs();
    const uint8_t loss = lossPercent(now);
    Outgoing message;
    message.count = (text->size() + kFragmentSplit - 1) / kFragmentSplit;
    message.per = fragmentSize(text->size(), message.count);
    message.text = std::move(text);
    message.firstSequence = nextSequence_;
    message.tick = now;
    window_.fillAck(&message.header);
    message.header.type = type;
    message.header.setStamp(now);
    message.header.lossPresent = true;
    message.header.lossPercent = loss;
    outgoing_.push_back(std::move(message));
    const Outgoing& added = outgoing_.back();
    nextSequence_ += added.count;
    bool deferred = false;
    for (uint64_t sequence = added.firstSequence; sequence < nextSequence_; ++sequence) {
        // Without credit the timer's walk sends it as soon as the pacer allows.
        const double bits =
            static_cast<double>(MessagePacket::kHeaderSize + fragmentBodySize(added, sequence)) *
            8.0;
        MessagePacket* fragment = nullptr;
        if (pacer_.credit(static_cast<double>(now)) >= bits)
            fragment = makeFragment(added, sequence);
        if (!fragment) {
            deferred = true;
            continue;
        }
        unacked_.emplace_hint(unacked_.end(), sequence, Unacked{fragment, 0, ackRound_});
        pushToKit(fragment, true, now);
    }
    // An answer made while its request is handed up takes the request's acknowledgement along.
    sendHeldAcks(now);
    // Fresh packets wait one time-out, or go at the next point when the pacer held them back.
    armFor(deferred ? now : now + static_cast<uint64_t>(rtt_.timeout()), now);
    return true;
}

const UdpMessageSession::Outgoing& UdpMessageSession::outgoingOf(uint64_t sequence) const {
    auto after = std::upper_bound(
        outgoing_.begin(), outgoing_.end(), sequence,
        [](uint64_t value, const Outgoing& message) { return value < message.firstSequence; });
    return *(after - 1);
}

size_t UdpMessageSession::fragmentBodySize(const Outgoing& message, uint64_t sequence) {
    const size_t index = static_cast<size_t>(sequence - message.firstSequence);
    return index + 1 < message.count ? message.per
                                     : message.text->size() - message.per * (message.count - 1);
}

MessagePacket* UdpMessageSession::makeFragment(const Outgoing& message, uint64_t sequence) const {
    const size_t index = static_cast<size_t>(sequence - message.firstSequence);
    MessagePacket* fragment =
        MessagePacket::createShared(message.header.type, message.text, index * message.per,
                                    fragmentBodySize(message, sequence));
    if (!fragment) {
        ORVO_LOG(kLogError, "message session: no memory for a fragment");
        return nullptr;
    }
    MessagePacketHeader header = message.header;
    header.marker = index + 1 == message.count;
    header.sequence = sequence;
    fragment->setHeader(header);
    return fragment;
}

bool UdpMessageSession::sendWaiting(uint64_t sequence, uint64_t now,
                                    std::map<uint64_t, Unacked>::iterator hint) {
    const Outgoing& message = outgoingOf(sequence);
    // Read before the pacer is asked, as for any packet sent again.
    const double loss = lossMeter_.fraction(now);
    const double bits =
        static_cast<double>(MessagePacket::kHeaderSize + fragmentBodySize(message, sequence)) *
        8.0;
    if (pacer_.credit(static_cast<double>(now)) < bits)
        return false;
    MessagePacket* fragment = makeFragment(message, sequence);
    if (!fragment)
        return false;
    fragment->setSendStamp(now);
    fragment->setLossRate(loss);
    unacked_.emplace_hint(hint, sequence, Unacked{fragment, 0, ackRound_});
    pushToKit(fragment, true, now);
    return true;
}

void UdpMessageSession::noteOffered(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (observer_)
        offeredRate_.add(size, tick_->nowMs());
}

bool UdpMessageSession::closeGracefully() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (observer_) {
            if (byeTick_ == 0) {
                byeTick_ = tick_->nowMs();
                sendBye(byeTick_);
                armFor(nextDueTick(byeTick_), byeTick_);
            }
            return true;
        }
    }
    fini();
    return false;
}

void UdpMessageSession::fini() {
    std::map<uint64_t, Unacked> unacked;
    std::deque<Outgoing> outgoing;
    std::unique_ptr<UdpRtpSession> kitSession;
    IUdpMessageSessionObserver* observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observer_)
            return;
        reactor_->cancelTimer(timerId_);
        timerId_ = 0;
        unacked.swap(unacked_);
        outgoing.swap(outgoing_);
        oldestSequence_ = nextSequence_;
        heldAckCount_ = 0;
        observer = observer_;
        observer_ = nullptr;
        reactor_ = nullptr;
        kitSession = std::move(kitSession_);
    }
    for (auto& entry : unacked)
        if (entry.second.packet)
            entry.second.packet->Release();
    kitSession.reset();
    observer->Release();
    Release();  // the reference taken by init; may delete this session
}

bool UdpMessageSession::isInitialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observer_ != nullptr;
}

uint16_t UdpMessageSession::localPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observer_ ? kitSession_->localPort() : 0;
}

void UdpMessageSession::deliver(const uint8_t* bytes, size_t size) {
    UdpRtpSession* kitSession;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observer_)
            return;
        kitSession = kitSession_.get();
    }
    // Taken as what the kit session received. The pointer only names the kit session: should
    // another thread end the session meanwhile, onRecv finds it is no longer this session's.
    if (RtpPacket* packet = RtpPacket::parse(bytes, size)) {
        onRecv(kitSession, packet);
        packet->Release();
    }
}

uint8_t UdpMessageSession::lossPercent(uint64_t now) {
    return static_cast<uint8_t>(lossMeter_.fraction(now) * 100.0);
}

bool UdpMessageSession::pushToKit(MessagePacket* packet, bool firstSend, uint64_t now) {
    RtpPacket* kit = packet->kitPacket();
    const size_t size = packet->payloadSize();
    const double bits = static_cast<double>(size) * 8.0;
    const bool data = MessagePacket::isDataType(packet->type());
    if (data && pacer_.credit(static_cast<double>(now)) < bits)
        return false;
    kit->setSequence(rtpSequence_++);
    kitSession_->send(*kit, packet->sharedBody(), packet->sharedBodySize());
    if (data)
        pacer_.consume(bits);
    if (firstSend)
        firstSendRate_.add(size, now);
    totalSendRate_.add(size, now);
    if (!data)
        return true;
    // On a lossy path a second copy costs less than waiting for the retransmission, as long as
    // copies do not already make up most of what goes out.
    const bool duplicate = peerLoss_ >= kDuplicateLossThreshold &&
                           totalSendRate_.bitsPerSecond(now) * (1.0 - peerLoss_) <=
                               firstSendRate_.bitsPerSecond(now) * static_cast<double>(1.1f) &&
                           rtt_.smoothed() <= kDuplicateMaxRttMs && hasRetransmitHeadroom(now) &&
                           pacer_.credit(static_cast<double>(now)) >= bits;
    if (duplicate) {
        kit->setSequence(rtpSequence_++);
        kitSession_->send(*kit, packet->sharedBody(), packet->sharedBodySize());
        pacer_.consume(bits);
        totalSendRate_.add(size, now);
    }
    return true;
}

bool UdpMessageSession::retransmit(MessagePacket* packet, uint64_t now) {
    const uint64_t oldStamp = packet->sendStamp();
    packet->setSendStamp(now);
    packet->setLossRate(lossMeter_.fraction(now));
    // A packet that never went out (stamp 0) is still a first send.
    if (pushToKit(packet, oldStamp == 0, now))
        return true;
    packet->setSendStamp(oldStamp);
    return false;
}

bool UdpMessageSession::hasRetransmitHeadroom(uint64_t now) {
    const double base = std::max(128000.0, offeredRate_.bitsPerSecond(now));
    const double excess =
        std::min(std::max((totalSendRate_.bitsPerSecond(now) - base) / base, 0.0), 10.0);
    return static_cast<double>(kRetransmitHeadroom) > excess;
}

int UdpMessageSession::burstSize(uint64_t now) {
    const int burst = static_cast<int>(offeredRate_.bitsPerSecond(now) / 32000.0 + 0.5);
    return std::min(std::max(burst, 1), kMaxBurst);
}

bool UdpMessageSession::fillControl(uint8_t type, uint64_t stamp, uint64_t sequence, uint64_t now,
                                    MessagePacketHeader* header) {
    *header = MessagePacketHeader();
    if (type == MessagePacket::kTypeGapReport) {
        header->type = type;
        window_.fillAckFrom(static_cast<int64_t>(sequence) - 32, header);
        // A gap report whose base the window has passed is a plain acknowledgement: not sent.
        if (header->type != type)
            return false;
    } else {
        window_.fillAck(header);
    }
    header->type = type;
    header->setStamp(stamp);
    header->sequence = sequence;
    header->lossPresent = true;
    header->lossPercent = lossPercent(now);
    return true;
}

void UdpMessageSession::sendControl(uint8_t type, uint64_t stamp, uint64_t sequence, uint64_t now) {
    MessagePacketHeader header;
    if (fillControl(type, stamp, sequence, now, &header)) {
        control_->setHeader(header);
        pushToKit(control_, true, now);
    }
}

void UdpMessageSession::sendHeldAcks(uint64_t now) {
    for (size_t i = 0; i < heldAckCount_; ++i) {
        control_->setHeader(heldAcks_[i]);
        pushToKit(control_, true, now);
    }
    heldAckCount_ = 0;
}

void UdpMessageSession::sendBye(uint64_t now) {
    if (elapsed(now, lastByeSentTick_) < kByeIntervalMs && lastByeSentTick_ != 0)
        return;
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeBye;
    control_->setHeader(header);
    pushToKit(control_, true, now);
    lastByeSentTick_ = now;
}

bool UdpMessageSession::processAcks(const MessagePacketHeader& header) {
    const bool gapReport = header.type == MessagePacket::kTypeGapReport;
    // A gap report's base lies 32 below a packet of ours; any other base is the peer's next
    // expected sequence, at most the next one we send.
    if (gapReport ? header.ackBase + 32 >= nextSequence_ : header.ackBase > nextSequence_)
        return false;
    bool released = false;
    if (!gapReport && header.ackBase > oldestSequence_) {
        const auto end = unacked_.lower_bound(header.ackBase);
        for (auto it = unacked_.begin(); it != end; it = unacked_.erase(it))
            if (it->second.packet)
                it->second.packet->Release();
        oldestSequence_ = header.ackBase;
        while (!outgoing_.empty() &&
               outgoing_.front().firstSequence + outgoing_.front().count <= oldestSequence_)
            outgoing_.pop_front();
        released = true;
    }
    for (uint64_t group = 0; group < 64; group += 8) {
        // Mostly no flag is set: eight flags are passed over as one word.
        uint64_t eight;
        std::memcpy(&eight, &header.ackFlags[group], sizeof eight);
        if (eight == 0)
            continue;
        for (uint64_t i = group; i < group + 8; ++i) {
            const uint64_t sequence = header.ackBase + i;
            if (!header.ackFlags[i] || sequence < oldestSequence_ || sequence >= nextSequence_)
                continue;
            auto found = unacked_.lower_bound(sequence);
            if (found == unacked_.end() || found->first != sequence) {
                // Still waiting for credit, yet the peer has it: it need not go out.
                unacked_.emplace_hint(found, sequence, Unacked{nullptr, 0, ackRound_});
                released = true;
            } else if (found->second.packet) {
                found->second.packet->Release();
                found->second.packet = nullptr;
                released = true;
            }
        }
    }
    if (released)
        ++ackRound_;
    return true;
}

void UdpMessageSession::fastRetransmit(const MessagePacketHeader& header, uint64_t now) {
    const uint64_t ackStamp = header.stamp();
    if (header.ackBase < oldestSequence_ || header.ackBase >= nextSequence_)
        return;
    // Fragments still waiting for credit were never sent: none of them counts.
    for (auto it = unacked_.lower_bound(header.ackBase); it != unacked_.end(); ++it) {
        MessagePacket* packet = it->second.packet;
        // Only packets sent well before the acknowledged one count as passed over.
        if (!packet || packet->sendStamp() == 0 || packet->sendStamp() + kGapHitAgeMs > ackStamp)
            continue;
        if (packet->addGapHit() % kGapHitsToRetransmit == 0) {
            if (hasRetransmitHeadroom(now))
                retransmit(packet, now);
            return;
        }
    }
}

uint64_t UdpMessageSession::retransmitWait(const Unacked& entry, uint64_t rto) const {
    // An acknowledgement since the entry's last time-out starts its waits afresh.
    const uint32_t timeouts = entry.ackRound == ackRound_ ? entry.timeouts : 0;
    // A third of the silence limit: an unanswered packet still goes out a few more times
    // before the session gives up on it.
    const uint64_t cap = std::max<uint64_t>(rto, silenceLimitMs() / 3);
    uint64_t wait = rto;
    for (uint32_t i = 0; i < timeouts && wait < cap; ++i)
        wait *= 2;
    return std::min(wait, cap);
}

void UdpMessageSession::retransmitPass(uint64_t now) {
    const uint64_t rto = static_cast<uint64_t>(rtt_.timeout());
    const int burst = burstSize(now);
    int retransmitted = 0;
    bool retransmitting = true;
    auto next = unacked_.begin();
    for (uint64_t sequence = oldestSequence_; sequence < nextSequence_; ++sequence) {
        if (next == unacked_.end() || next->first != sequence) {
            // A first send the pacer deferred: held back by credit only.
            if (!sendWaiting(sequence, now, next))
                return;
            continue;
        }
        auto& entry = *next++;
        MessagePacket* packet = entry.second.packet;
        if (!packet)
            continue;
        if (packet->sendStamp() == 0) {
            // A first send the pacer deferred: held back by credit only.
            if (!retransmit(packet, now))
                return;
            continue;
        }
        if (!retransmitting ||
            elapsed(now, packet->sendStamp()) < retransmitWait(entry.second, rto))
            continue;
        if (retransmitted >= burst || !hasRetransmitHeadroom(now)) {
            retransmitting = false;
            continue;
        }
        if (!retransmit(packet, now))
            return;
        if (entry.second.ackRound != ackRound_) {
            entry.second.ackRound = ackRound_;
            entry.second.timeouts = 0;
        }
        ++entry.second.timeouts;
        ++retransmitted;
    }
}

bool UdpMessageSession::oldestUnackedStalled(uint64_t now) const {
    return heldCount() != 0 && elapsed(now, outgoing_.front().tick) >= silenceLimitMs();
}

uint64_t UdpMessageSession::silenceLimitMs() const {
    return kSilenceMsPerTimeoutSecond * timeoutSeconds_;
}

uint64_t UdpMessageSession::nextDueTick(uint64_t now) const {
    uint64_t due = lastRecvTick_ + silenceLimitMs();
    if (heartbeats_)
        due = std::min(due, lastHeartbeatTick_ == 0 ? now
                                                    : lastHeartbeatTick_ + kHeartbeatIntervalMs);
    if (heldCount() != 0)
        due = std::min(due, outgoing_.front().tick + silenceLimitMs());
    if (byeTick_ != 0) {
        due = std::min(due, byeTick_ + kByePhaseMs);
        due = std::min(due, lastByeSentTick_ == 0 ? now : lastByeSentTick_ + kByeIntervalMs);
    }
    if (!kitSession_->isReady())
        return due;
    due = std::min(due, lastProbeTick_ == 0 ? now : lastProbeTick_ + kProbeIntervalMs);
    // A first send the pacer deferred goes at the next point.
    if (heldCount() > unacked_.size())
        due = std::min(due, now);
    const uint64_t rto = static_cast<uint64_t>(rtt_.timeout());
    for (const auto& entry : unacked_) {
        if (due <= now)
            break;
        const MessagePacket* packet = entry.second.packet;
        if (!packet)
            continue;
        // A first send the pacer deferred goes at the next point.
        const uint64_t stamp = packet->sendStamp();
        due = std::min(due, stamp == 0 ? now : stamp + retransmitWait(entry.second, rto));
    }
    return due;
}

uint64_t UdpMessageSession::timerPointFor(uint64_t due, uint64_t now) const {
    const uint64_t from = std::max({due, now, lastTimerRun_ + 1});
    return (from + kTimerPeriodMs - 1) / kTimerPeriodMs * kTimerPeriodMs;
}

void UdpMessageSession::armFor(uint64_t due, uint64_t now) {
    const uint64_t point = timerPointFor(due, now);
    if (point >= armedPoint_)
        return;
    armedPoint_ = point;
    reactor_->armDeadline(timerId_, point);
}

void UdpMessageSession::handlePacket(uint64_t now, const MessagePacketHeader& header,
                                     RtpPacket* kitPacket) {
    // A packet that claims what was never sent is not from this session's peer stream.
    if (header.type != MessagePacket::kTypeBye && !processAcks(header)) {
        broken_ = true;
        return;
    }
    if (header.lossPresent)
        peerLoss_ = static_cast<float>(header.lossPercent) / 100.0f;
    const uint64_t stamp = header.stamp();
    const bool timed = stamp >= 1 && now >= stamp;
    const int32_t roundTrip = static_cast<int32_t>(
        std::min<uint64_t>(elapsed(now, stamp), std::numeric_limits<int32_t>::max()));
    switch (header.type) {
        case MessagePacket::kTypeSignal:
        case MessagePacket::kTypeApi:
        case MessagePacket::kTypeData:
            if (MessagePacket* packet = MessagePacket::wrap(kitPacket)) {
                window_.accept(packet);
                packet->Release();
            } else {
                return;  // not kept, so not acknowledged: the peer sends it again
            }
            if (window_.damaged()) {
                broken_ = true;
                return;
            }
            // Duplicates are acknowledged too: the first acknowledgement may have been lost.
            // Made now, sent once the message it completes has been handed up (onRecv).
            heldAckCount_ = 0;
            if (fillControl(MessagePacket::kTypeAck, stamp, header.sequence, now,
                            &heldAcks_[heldAckCount_]))
                ++heldAckCount_;
            if (fillControl(MessagePacket::kTypeGapReport, stamp, header.sequence, now,
                            &heldAcks_[heldAckCount_]))
                ++heldAckCount_;
            break;
        case MessagePacket::kTypeAck:
        case MessagePacket::kTypeGapReport:
            if (timed)
                rtt_.addSample(roundTrip);
            fastRetransmit(header, now);
            break;
        case MessagePacket::kTypeProbe:
            sendControl(MessagePacket::kTypeProbeEcho, stamp, header.sequence, now);
            break;
        case MessagePacket::kTypeProbeEcho:
            if (timed)
                rtt_.addSample(roundTrip);
            break;
        case MessagePacket::kTypeBye:
            if (byeTick_ == 0) {
                byeTick_ = now;
                sendBye(now);
            }
            break;
        default:
            break;
    }
}

IUdpMessageSessionObserver* UdpMessageSession::observerIfOwn(UdpRtpSession* session) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!observer_ || session != kitSession_.get())
        return nullptr;
    observer_->AddRef();
    return observer_;
}

void UdpMessageSession::onOk(UdpRtpSession* session) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first probe is due.
        if (observer_ && session == kitSession_.get())
            armFor(nextDueTick(tick_->nowMs()), tick_->nowMs());
    }
    if (IUdpMessageSessionObserver* target = observerIfOwn(session)) {
        target->onSessionOk(this);
        target->Release();
    }
}

void UdpMessageSession::onRecv(UdpRtpSession* session, RtpPacket* kitPacket) {
    std::vector<MessagePacket*> messages;
    size_t unackedCount = 0;
    bool broken;
    IUdpMessageSessionObserver* target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observer_ || session != kitSession_.get() || broken_)
            return;
        const uint64_t now = tick_->nowMs();
        lastRecvTick_ = now;
        lossMeter_.add(kitPacket->sequence(), now);
        // Only data is kept (in the window); other packets are read where they lie.
        MessagePacketHeader header;
        if (MessagePacket::readHeader(*kitPacket, &header))
            handlePacket(now, header, kitPacket);
        broken = broken_;
        if (!broken) {
            while (MessagePacket* message = window_.takeMessage())
                messages.push_back(message);
            if (messages.empty())
                sendHeldAcks(now);
            unackedCount = heldCount();
            // An acknowledgement, a shorter time-out or a bye may bring work forward; nothing
            // comes sooner than the next point.
            if (armedPoint_ > timerPointFor(now, now))
                armFor(nextDueTick(now), now);
        }
        target = observer_;
        target->AddRef();
    }
    if (broken) {
        // Nothing more of this stream is handed over; the timer stays quiet (broken_).
        ORVO_LOG(kLogWarning, "message session: the peer's stream broke, closing");
        target->onSessionClose(this, kBrokenStreamCloseCode);
        target->Release();
        fini();
        return;
    }
    for (size_t i = 0; i < messages.size(); ++i) {
        // A message that arrives after the owner finished the session is not handed over.
        if (isInitialised())
            target->onSessionRecv(this, messages[i]);
        messages[i]->Release();
    }
    // The acknowledgement leaves after the hand-up (unless an answer sent during it took it
    // along), so the peer reads an answer and its acknowledgement together.
    if (sendHeldAcksIfInitialised() && unackedCount < kMaxUnacked)
        target->onSessionSend(this);
    target->Release();
}

bool UdpMessageSession::sendHeldAcksIfInitialised() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!observer_)
        return false;
    if (heldAckCount_ != 0)
        sendHeldAcks(tick_->nowMs());
    return true;
}

void UdpMessageSession::onClose(UdpRtpSession* session, int code) {
    IUdpMessageSessionObserver* target;
    bool closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observer_ || session != kitSession_.get())
            return;
        closing = byeTick_ != 0;
        target = observer_;
        target->AddRef();
    }
    if (closing)
        target->onSessionBye(this);
    else
        target->onSessionClose(this, code);
    target->Release();
}

void UdpMessageSession::onTimer(uint64_t timerId) {
    Report report = Report::None;
    IUdpMessageSessionObserver* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observer_ || timerId != timerId_ || broken_)
            return;
        const uint64_t now = tick_->nowMs();
        lastTimerRun_ = now;
        armedPoint_ = kUnarmed;
        if (kitSession_->isReady()) {
            if (elapsed(now, lastProbeTick_) >= kProbeIntervalMs || lastProbeTick_ == 0) {
                sendControl(MessagePacket::kTypeProbe, now, 0, now);
                lastProbeTick_ = now;
            }
            // An idle session has nothing to resend: its meters are not read for the walk.
            if (heldCount() != 0)
                retransmitPass(now);
        }
        bool byeOver = false;
        if (byeTick_ != 0) {
            sendBye(now);
            byeOver = elapsed(now, byeTick_) >= kByePhaseMs;
        }
        const bool silent = elapsed(now, lastRecvTick_) >= silenceLimitMs();
        const bool heartbeat =
            heartbeats_ && (elapsed(now, lastHeartbeatTick_) >= kHeartbeatIntervalMs ||
                            lastHeartbeatTick_ == 0);
        if (heartbeat)
            lastHeartbeatTick_ = now;
        report = byeOver                     ? Report::Bye
                 : silent                    ? Report::Silence
                 : oldestUnackedStalled(now) ? Report::Stalled
                 : heartbeat                 ? Report::Heartbeat
                                             : Report::None;
        if (report != Report::None) {
            target = observer_;
            target->AddRef();
        }
        armFor(nextDueTick(now), now);
    }
    switch (report) {
        case Report::Bye:
            target->onSessionBye(this);
            break;
        case Report::Silence:
            ORVO_LOG(kLogWarning, "message session: peer silent, closing");
            target->onSessionClose(this, kSilenceCloseCode);
            break;
        case Report::Stalled:
            ORVO_LOG(kLogWarning, "message session: the peer acknowledges nothing, closing");
            target->onSessionClose(this, kSilenceCloseCode);
            break;
        case Report::Heartbeat:
            target->onSessionHeartbeat(this);
            break;
        case Report::None:
            return;
    }
    target->Release();
    if (report != Report::Heartbeat)
        fini();
}

} // namespace orvo
