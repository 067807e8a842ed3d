#pragma once

#include "common/RefCountedBase.h"
#include "common/RefPtr.h"
#include "platform/thread/CallbackTracker.h"
#include "transport/SignalMessage.h"
#include "transport/UdpConnection.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orvo {

class Reactor;

// Events of one named signalling session. Calls come on the reactor's threads, outside the
// session's lock, with a reference held on the observer; `name` is the session's name. Copy
// the records you keep; do not block on a thread that may be closing the session.
class ISignalConnectionObserver {
protected:
    virtual ~ISignalConnectionObserver() = default;

public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // The server is reachable; messages sent before went out in order.
    virtual void OnConnected(const char* name) = 0;
    // The "-ack" of a message sent with needAck: `sent` is the kept copy, `ack` the reply.
    virtual void OnRecvAck(const char* name, const SignalMessage& sent,
                           const SignalMessage& ack) = 0;
    // A message of the server with a negative id.
    virtual void OnRecvNotify(const char* name, const SignalMessage& message) = 0;
    // The session died (10060: the server went silent); it is closed.
    virtual void OnError(const char* name, int32_t code) = 0;
    // The bye phase ended; the session is closed. After OnError or OnBye no event starts.
    virtual void OnBye(const char* name) = 0;
};

// One named session to a signalling server: JSON-array texts over one UdpConnection. Messages
// sent with needAck get a fresh id and are kept until their "-ack" (same id, event + "-ack")
// arrives; every other id is -1. Replies that match nothing are dropped. The kept copies are
// bounded: a server that keeps the session alive but answers nothing ends it (OnError 10060,
// as one gone silent), so the owner takes another line instead of holding them for good.
// Thread contract: public methods from any thread, also from inside an observer call.
class UdpSignalSession : public IUdpConnectionObserver, public RefCountedBase {
public:
    static constexpr uint32_t kDefaultTimeoutSeconds = 15;
    // As much as the connection may queue unsent; far above what a room's answers ask for.
    static constexpr size_t kMaxAwaitingBytes = UdpConnection::kQueueLimitBytes;

    // One reference for the caller; null for an empty name.
    static UdpSignalSession* create(const std::string& name);

    // Connects to the dotted IPv4 `address`:`port`; `timeoutSeconds` 0 means 15. False for bad
    // arguments, a session started before, or a connection that cannot be made.
    bool start(ISignalConnectionObserver* observer, Reactor* reactor, const std::string& address,
               uint16_t port, uint32_t timeoutSeconds);
    // Sends a copy of `message` with its id and send tick written. False for an invalid
    // message, a session that is not started or a connection that refuses, and for a message
    // that wants an ack once kMaxAwaitingBytes of copies wait for theirs (the session then ends
    // with OnError on a reactor thread).
    bool send(const SignalMessage& message, bool needAck);
    // Graceful end: the bye goes out and OnBye follows when the bye phase is over (unless the
    // observer was detached). Not started, or refused: closed at once, false.
    bool shutdown();
    // Ends at once; no event follows.
    void close();
    // No event reaches the observer once this returns (one running on this thread aside).
    void detachObserver();
    bool isStarted() const;
    const std::string& name() const { return name_; }

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    // Events of the connection, on the reactor's threads.
    void OnConnectionOk(UdpConnection* connection) override;
    void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) override;
    void OnConnectionError(UdpConnection* connection, int code) override;
    void OnConnectionBye(UdpConnection* connection) override;
    void OnConnectionTick(UdpConnection* connection) override;

private:
    explicit UdpSignalSession(const std::string& name);
    ~UdpSignalSession() override;

    // The observer with the call registered, when `connection` is this session's own, an
    // observer is attached and the end has not been reported; pair with finishCall.
    ISignalConnectionObserver* beginCallLocked(UdpConnection* connection);
    ISignalConnectionObserver* beginCall(UdpConnection* connection);
    void finishCall(ISignalConnectionObserver* observer);
    // The connection of this session ended: report it (when attached), then close.
    template <class Report>
    void connectionEnded(UdpConnection* connection, const Report& report);
    // Under the lock: the kept copies reached their bound; ends the session once, on a
    // reactor thread.
    void endUnansweredLocked();

    const std::string name_;
    mutable std::mutex mutex_;
    ISignalConnectionObserver* observer_ = nullptr;  // one reference while attached
    Reactor* reactor_ = nullptr;
    RefPtr<UdpConnection> connection_;
    std::map<int64_t, SignalMessage> awaitingAck_;
    size_t awaitingBytes_ = 0;  // what the copies in awaitingAck_ hold
    bool endingUnanswered_ = false;
    bool endReported_ = false;  // OnError or OnBye has begun: no other event starts
    CallbackTracker calls_;
};

} // namespace orvo
