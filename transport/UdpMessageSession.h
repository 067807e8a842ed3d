#pragma once

#include "common/RefCountedBase.h"
#include "platform/netkit/BitRateMeter.h"
#include "platform/netkit/LossMeter.h"
#include "platform/thread/TimerObserver.h"
#include "platform/netkit/UdpRtpSession.h"
#include "transport/MessagePacketHeader.h"
#include "transport/ReceiveWindow.h"
#include "transport/RttEstimator.h"
#include "transport/SendPacer.h"
#include "transport/SharedText.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvo {

class ITickSource;
class MessagePacket;
class Reactor;
class UdpMessageSession;

// Events of a message session. Every call is made outside the session's lock with a reference
// held on the observer, on a reactor I/O thread (ok, recv, send, kit close) or on the reactor's
// timer thread (heartbeat, silence close, bye); calls from the two threads may overlap. An
// observer may call back into the session, also fini it and drop its last reference.
class IUdpMessageSessionObserver {
public:
    virtual ~IUdpMessageSessionObserver() = default;
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // The kit session is ready: messages may be sent.
    virtual void onSessionOk(UdpMessageSession* session) = 0;
    // One complete message, in order, once; AddRef `packet` to keep it past the call.
    virtual void onSessionRecv(UdpMessageSession* session, MessagePacket* packet) = 0;
    // Fewer than 380 packets are unacknowledged: a send refused as full may be tried again.
    virtual void onSessionSend(UdpMessageSession* session) = 0;
    // The session failed: 10060 after the silence limit or when the peer acknowledged nothing
    // for that long, 10054 when the peer's stream broke, else the kit's error code.
    virtual void onSessionClose(UdpMessageSession* session, int32_t code) = 0;
    // The bye phase is over (or the kit closed during it).
    virtual void onSessionBye(UdpMessageSession* session) = 0;
    // Once a second while the session runs, when it was opened with heartbeats.
    virtual void onSessionHeartbeat(UdpMessageSession* session) = 0;
};

// A reliable, ordered message channel to one peer over a kit UDP session: messages are cut into
// packets of at most 851 body bytes, acknowledged cumulatively and selectively, retransmitted on
// time-out and on repeated gap reports, duplicated on lossy paths, paced by a token bucket, and
// closed with bye packets. Probes measure the round trip; a peer silent for 1500 ms times
// timeoutSeconds, or one that leaves a packet unacknowledged that long, closes the session with
// code 10060. Each further time-out of the same packet doubles its wait, up to a third of the
// silence limit; an acknowledgement of anything starts the waits afresh. A stream from the peer
// that cannot be trusted any more (a message dropped for the reassembly bound, a resent fragment
// with other contents, an acknowledgement of sequences never sent) closes it with code 10054, so
// the owner connects anew instead of waiting on a stream that lost messages.
// A message's text is held once, shared with whoever else holds it (the same text sent to many
// peers), until all its fragments are acknowledged; a fragment is made, its header over the
// shared body, when it first goes out, so one waiting for pacer credit costs nothing of its own.
// A data packet that completes a message is acknowledged once the message has been handed up,
// right after the first message the observer sends meanwhile (its answer), so the peer reads
// both in one wake-up; the acknowledgement's fields are those of the packet's arrival.
// The timer runs only when something is due (a probe, a resend, a bye, the silence or heartbeat
// time, a send the pacer held back), at the 5 ms points of the reactor's clock (its multiples of
// 5 ms), the same for every session of the process and for peers on the same clock: the timers
// of many idle sessions fall due together and run in one wake-up, and so do their peers'
// answers, while each session keeps the spacing of a fixed 5 ms tick (its first point is 5 to
// 9 ms after init).
// Lifetime: while initialised the session holds a reference on itself (its timer and kit
// session point at it); fini, a finished bye phase or the silence close drop it.
// Thread contract: every public method may be called from any thread, also from inside an
// observer call; none blocks on the network.
class UdpMessageSession : public IRtpSessionObserver, public ITimerObserver, public RefCountedBase {
public:
    static constexpr int32_t kSilenceCloseCode = 10060;
    static constexpr int32_t kBrokenStreamCloseCode = 10054;
    static constexpr uint32_t kDefaultTimeoutSeconds = 10;
    static constexpr uint64_t kSilenceMsPerTimeoutSecond = 1500;
    static constexpr size_t kMaxUnacked = 380;
    static constexpr size_t kMaxMessageBytes = 4u * 1024 * 1024;
    static constexpr size_t kFragmentSplit = 850;
    static constexpr size_t kMaxAddressLength = 63;
    static constexpr uint64_t kTimerPeriodMs = 5;
    static constexpr uint64_t kUnarmed = UINT64_MAX;
    static constexpr uint64_t kProbeIntervalMs = 100;
    static constexpr uint64_t kHeartbeatIntervalMs = 1000;
    static constexpr uint64_t kByeIntervalMs = 110;
    static constexpr uint64_t kByePhaseMs = 500;
    static constexpr uint64_t kGapHitAgeMs = 15;
    static constexpr uint64_t kGapHitsToRetransmit = 3;
    static constexpr int kMaxBurst = 32;
    static constexpr double kPacerRate = 16384000.0;
    static constexpr float kRetransmitHeadroom = 6.0f;
    static constexpr float kDuplicateLossThreshold = 0.3f;
    static constexpr int32_t kDuplicateMaxRttMs = 500;

    // A new, uninitialised session with one reference for the caller; null when out of memory.
    static UdpMessageSession* create();

    // Opens the kit session to the dotted IPv4 `remoteAddress` and `port` (from `localAddress`
    // when not empty) and arms the timer for the first 5 ms point; timeoutSeconds 0 means 10.
    // Without `heartbeats` the observer gets no onSessionHeartbeat and the timer does not run
    // for it. False for a null observer or reactor, an empty or over-long address, port 0, a
    // second init or a kit failure.
    bool init(IUdpMessageSessionObserver* observer, Reactor* reactor,
              const std::string& remoteAddress, uint16_t port, const std::string& localAddress,
              uint32_t timeoutSeconds, bool heartbeats = true);
    // The same over an attached kit session that sends through `sink` (which must outlive the
    // session) and is handed its peer's datagrams by deliver. False for a null argument, a
    // second init or a kit failure.
    bool attach(IUdpMessageSessionObserver* observer, Reactor* reactor, IRtpDatagramSink* sink,
                uint32_t timeoutSeconds);
    // An attached session: one datagram from the peer, taken as the kit session's receipt, so
    // the observer may be told before it returns. Reactor I/O thread, one call at a time.
    void deliver(const uint8_t* bytes, size_t size);
    // Sends one message of type 1 (signal) or 11 (API). False when not ready, for empty input,
    // a message above kMaxMessageBytes, or when kMaxUnacked packets are unacknowledged (then
    // `full`, when given, is set). True without sending during the bye phase.
    bool sendSignal(const void* bytes, size_t size, bool* full = nullptr);
    bool sendApi(const void* bytes, size_t size, bool* full = nullptr);
    // The same over a text that is shared, not copied: the session holds it until every
    // fragment of it has been acknowledged. False also for a null text.
    bool sendSignal(const SharedText& text, bool* full = nullptr);
    bool sendApi(const SharedText& text, bool* full = nullptr);
    // Counts `size` bytes the user has been given to send (sent or queued); sizes bursts and the
    // retransmission headroom.
    void noteOffered(size_t size);
    // Starts the bye phase; true for an initialised session. Uninitialised: fini, false.
    bool closeGracefully();
    // Stops at once: no observer call starts after it returns, except one already under way.
    void fini();
    bool isInitialised() const;
    // The local port of the kit socket; 0 when not initialised or attached. Any thread.
    uint16_t localPort() const;

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    // Kit events (reactor I/O thread) and the session timer (timer thread).
    void onOk(UdpRtpSession* session) override;
    void onRecv(UdpRtpSession* session, RtpPacket* packet) override;
    void onClose(UdpRtpSession* session, int code) override;
    void onTimer(uint64_t timerId) override;

private:
    // The observer call a locked step hands back to be made outside the lock.
    enum class Report { None, Bye, Silence, Stalled, Heartbeat };

    // A data packet sent (or acknowledged before it went out) and not yet passed by a
    // cumulative acknowledgement.
    struct Unacked {
        MessagePacket* packet;  // one reference; null once acknowledged selectively
        uint32_t timeouts;   // time-outs since the acknowledgement round `ackRound`
        uint64_t ackRound;
    };
    // A message some of whose fragments are not yet passed by a cumulative acknowledgement.
    struct Outgoing {
        SharedText text;
        uint64_t firstSequence;
        size_t count;  // fragments
        size_t per;    // body bytes of every fragment but the last
        uint64_t tick;  // when it was handed over: the first-send tick of all its fragments
        // Its fragments' header as made at the hand-over; each sets its marker and sequence.
        MessagePacketHeader header;
    };

    explicit UdpMessageSession(MessagePacket* control);
    ~UdpMessageSession() override;

    // init and attach: opens the kit session with `openKit` under the lock and arms the timer.
    bool start(IUdpMessageSessionObserver* observer, Reactor* reactor, uint32_t timeoutSeconds,
               bool heartbeats, const std::function<std::unique_ptr<UdpRtpSession>()>& openKit);
    bool sendTyped(uint8_t type, SharedText text, bool* full);

    // Sends the held acknowledgements (under the lock) and tells whether the session is still
    // initialised.
    bool sendHeldAcksIfInitialised();

    // The helpers below run under mutex_.
    // Writes a control packet's header: the window's acknowledgement fields, `stamp`,
    // `sequence` and the loss; a gap report acknowledges from `sequence` - 32. False for a gap
    // report whose base the window has passed (it is not sent).
    bool fillControl(uint8_t type, uint64_t stamp, uint64_t sequence, uint64_t now,
                     MessagePacketHeader* header);
    // Sends the control packet fillControl writes, when there is one.
    void sendControl(uint8_t type, uint64_t stamp, uint64_t sequence, uint64_t now);
    // Sends the held acknowledgements, in the order they were made.
    void sendHeldAcks(uint64_t now);
    void sendBye(uint64_t now);
    // Hands a packet to the kit; false (nothing sent) when a data packet finds no pacer credit.
    // `firstSend` marks packets that are not a retransmission.
    bool pushToKit(MessagePacket* packet, bool firstSend, uint64_t now);
    // Sends an unacknowledged packet again with a fresh stamp (a first send when it never went
    // out: stamp 0); the old stamp stays when the pacer refuses.
    bool retransmit(MessagePacket* packet, uint64_t now);
    bool hasRetransmitHeadroom(uint64_t now);
    // Sequences handed over and not passed by a cumulative acknowledgement, sent or not.
    uint64_t heldCount() const { return nextSequence_ - oldestSequence_; }
    // The held message of a held `sequence`.
    const Outgoing& outgoingOf(uint64_t sequence) const;
    static size_t fragmentBodySize(const Outgoing& message, uint64_t sequence);
    MessagePacket* makeFragment(const Outgoing& message, uint64_t sequence) const;
    // The first send of a fragment that waited for pacer credit, with this moment's stamp and
    // loss, kept in unacked_ (at `hint`); false (nothing made) when the pacer refuses it.
    bool sendWaiting(uint64_t sequence, uint64_t now,
                     std::map<uint64_t, Unacked>::iterator hint);
    void handlePacket(uint64_t now, const MessagePacketHeader& header, RtpPacket* kitPacket);
    // Releases what the header acknowledges; false (nothing released) when it acknowledges
    // sequences this session never sent.
    bool processAcks(const MessagePacketHeader& header);
    void fastRetransmit(const MessagePacketHeader& header, uint64_t now);
    void retransmitPass(uint64_t now);
    // How long `entry` waits after its last send before the timer resends it.
    uint64_t retransmitWait(const Unacked& entry, uint64_t rto) const;
    // The earliest tick at which the timer has something to do; `now` or earlier for work
    // that is due already.
    uint64_t nextDueTick(uint64_t now) const;
    // The first 5 ms point at or after both `due` and `now` that comes after the last timer run.
    uint64_t timerPointFor(uint64_t due, uint64_t now) const;
    // Arms the timer for the point of `due` unless it is armed for that point or earlier.
    void armFor(uint64_t due, uint64_t now);
    uint64_t silenceLimitMs() const;
    bool oldestUnackedStalled(uint64_t now) const;
    int burstSize(uint64_t now);
    uint8_t lossPercent(uint64_t now);
    // Takes the lock and a reference on the observer when the session is initialised and
    // `session` is its own kit session; null otherwise.
    IUdpMessageSessionObserver* observerIfOwn(UdpRtpSession* session);

    mutable std::mutex mutex_;
    // Every control packet is written into this one and sent before the lock is left.
    MessagePacket* const control_;
    IUdpMessageSessionObserver* observer_ = nullptr;
    Reactor* reactor_ = nullptr;
    ITickSource* tick_ = nullptr;  // the reactor's clock, kept after fini
    std::unique_ptr<UdpRtpSession> kitSession_;
    uint64_t timerId_ = 0;
    uint64_t lastTimerRun_ = 0;    // the tick of the last timer run; at init 4 ms after it
    uint64_t armedPoint_ = 0;      // the point the timer is armed for; kUnarmed after it fired
    uint32_t timeoutSeconds_ = kDefaultTimeoutSeconds;
    bool heartbeats_ = true;
    uint16_t rtpSequence_ = 0;
    uint64_t nextSequence_ = 0;
    uint64_t lastProbeTick_ = 0;
    uint64_t lastRecvTick_ = 0;
    uint64_t lastHeartbeatTick_ = 0;
    uint64_t byeTick_ = 0;
    uint64_t lastByeSentTick_ = 0;
    SendPacer pacer_;
    // The held sequences are oldestSequence_ up to nextSequence_: those in unacked_ went out
    // (or need not), the others wait for pacer credit; outgoing_ holds their messages in order.
    std::map<uint64_t, Unacked> unacked_;
    std::deque<Outgoing> outgoing_;
    uint64_t oldestSequence_ = 0;
    uint64_t ackRound_ = 0;  // counts acknowledgements that released a packet
    bool broken_ = false;    // the peer's stream failed a check; closed at once
    // The acknowledgement (and gap report) of the data packet being received, made when it
    // arrived and sent after its message was handed up, or with the first message sent
    // meanwhile: an answer and its request's acknowledgement leave back to back.
    MessagePacketHeader heldAcks_[2];
    size_t heldAckCount_ = 0;
    ReceiveWindow window_;
    RttEstimator rtt_;
    BitRateMeter offeredRate_;
    BitRateMeter firstSendRate_;
    BitRateMeter totalSendRate_;
    LossMeter lossMeter_;
    float peerLoss_ = -1.0f;
};

} // namespace orvo
