#pragma once

#include "common/RefCountedBase.h"
#include "transport/SharedText.h"
#include "transport/UdpMessageSession.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace orvo {

class IRtpDatagramSink;
class MessagePacket;
class Reactor;
class UdpConnection;

// Events of one UdpConnection, called on the reactor's threads after the connection has left
// its lock, with a reference held on the observer for the call. An observer may send, shut
// down or close the connection from inside a call.
class IUdpConnectionObserver {
protected:
    virtual ~IUdpConnectionObserver() = default;

public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // The server is reachable; the queued messages have been handed to the session already.
    virtual void OnConnectionOk(UdpConnection* connection) = 0;
    // One complete message; `packet` lives for the call (AddRef to keep it).
    virtual void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) = 0;
    // The connection died (10060: the server went silent); it is closed after the call.
    virtual void OnConnectionError(UdpConnection* connection, int code) = 0;
    // The bye phase ended (either side's bye); the connection is closed after the call.
    virtual void OnConnectionBye(UdpConnection* connection) = 0;
    // Once a second while the connection lives, when it was connected with heartbeats.
    virtual void OnConnectionTick(UdpConnection* connection) = 0;
};

// One connection to one server over a UdpMessageSession. Messages that the session cannot take
// yet (not ready, or too many unacknowledged packets) wait in a FIFO queue of at most 64 MiB,
// which is flushed in order when the session is ready or has room again, so messages reach the
// session in the order they were given. A closed connection stays closed.
// Thread contract: every method may be called from any thread, also from inside an observer
// call; the session's events arrive on the reactor's threads.
class UdpConnection : public IUdpMessageSessionObserver, public RefCountedBase {
public:
    static constexpr uint32_t kQueueLimitBytes = 64u * 1024 * 1024;
    static constexpr uint32_t kDefaultTimeoutSeconds = 10;

    // One reference for the caller.
    static UdpConnection* create();

    // Opens the session to `remoteAddress`:`port` (dotted IPv4); `localAddress` may be empty.
    // `timeoutSeconds` 0 means 10; without `heartbeats` no OnConnectionTick comes. False for
    // bad arguments, a connection already connected or a session that cannot be opened.
    bool connect(IUdpConnectionObserver* observer, Reactor* reactor,
                 const std::string& remoteAddress, uint16_t port,
                 const std::string& localAddress, uint32_t timeoutSeconds,
                 bool heartbeats = true);
    // The same over an attached session: it sends through `sink` (which must outlive the
    // connection's session) and is handed what its peer sent by deliver.
    bool attach(IUdpConnectionObserver* observer, Reactor* reactor, IRtpDatagramSink* sink,
                uint32_t timeoutSeconds);
    // An attached connection: one datagram from the peer; the observer may be told before it
    // returns. The reactor's I/O thread, one call at a time.
    void deliver(const uint8_t* bytes, size_t size);
    // One signalling text (type 1) / one "*UHTTP" message (type 11). True when the session took
    // it or it was queued; false when not connected, above the session's largest message or
    // the queue is full.
    bool sendMessage(const uint8_t* bytes, size_t size);
    bool sendData(const uint8_t* bytes, size_t size);
    // The same over a shared text, held (queued or in the session) without a copy of its own;
    // false also for a null text.
    bool sendMessage(const SharedText& text);
    bool sendData(const SharedText& text);
    // Graceful close: OnConnectionBye follows when the bye phase is over. False (and closed at
    // once) when not connected or the session refuses.
    bool shutdown();
    // Ends the connection at once, dropping the queue; no event starts after it returns, but
    // one another thread has begun may still reach the observer (it holds its reference).
    void close();

    void setUserStamp(uint64_t stamp);
    uint64_t userStamp() const;

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    // Session events, on the reactor's threads.
    void onSessionOk(UdpMessageSession* session) override;
    void onSessionRecv(UdpMessageSession* session, MessagePacket* packet) override;
    void onSessionSend(UdpMessageSession* session) override;
    void onSessionClose(UdpMessageSession* session, int code) override;
    void onSessionBye(UdpMessageSession* session) override;
    void onSessionHeartbeat(UdpMessageSession* session) override;

private:
    struct Queued {
        bool api;  // type 11, else a signalling text
        SharedText text;
    };

    UdpConnection() = default;
    ~UdpConnection() override;

    // connect and attach: installs the session, then starts it with `init`.
    bool start(IUdpConnectionObserver* observer, Reactor* reactor,
               const std::function<bool(UdpMessageSession*)>& init);
    bool send(bool api, const SharedText& text);
    bool offerLocked(const Queued& message);
    void flushLocked();
    // The observer with a reference, when `session` is this connection's live session.
    IUdpConnectionObserver* observerFor(UdpMessageSession* session, bool flush, bool dropQueue);

    mutable std::mutex mutex_;
    IUdpConnectionObserver* observer_ = nullptr;
    Reactor* reactor_ = nullptr;
    UdpMessageSession* session_ = nullptr;
    uint64_t userStamp_ = 0;
    std::deque<Queued> queue_;
    uint64_t queuedBytes_ = 0;
};

} // namespace orvo
