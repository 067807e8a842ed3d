/*
 * Carries signal messages as text frames over one connection and pairs each reply with the request
 * it answers. A send that wants an answer leaves a copy in a map under its id; the receive path
 * looks the id up, removes the copy and hands both records to the observer. One mutex guards the
 * observer, reactor, connection and map, while observer calls run outside it, registered with a
 * call tracker so that detaching can wait for them. However a connection ends, by error, bye or
 * too many unanswered copies, it passes through connectionEnded, which reports once and then
 * closes.
 */
#include "transport/UdpSignalSession.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Reactor.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <asio/post.hpp>

namespace orvo {

namespace {

const char kAckSuffix[] = "-ack";

// What a kept copy holds, the local tag included.
size_t keptBytes(const SignalMessage& message) {
    // Reads only the three string lengths, so writing the id or ticks later leaves the result the
    // same: strings of 4, 20 and 6 bytes give sizeof(SignalMessage) + 30 both when the copy is
    // stored and when it is removed. The fixed part makes messages with empty strings count
    // towards the bound too.
    return sizeof(SignalMessage) + message.event.size() + message.args.size() +
           message.userText.size();
}

} // namespace

UdpSignalSession* UdpSignalSession::create(const std::string& name) {
    return name.empty() ? nullptr : new UdpSignalSession(name);
}

UdpSignalSession::UdpSignalSession(const std::string& name) : name_(name) {}

UdpSignalSession::~UdpSignalSession() {
    close();
}

bool UdpSignalSession::start(ISignalConnectionObserver* observer, Reactor* reactor,
                             const std::string& address, uint16_t port, uint32_t timeoutSeconds) {
    if (!observer || !reactor || address.empty() || port == 0)
        return false;
    auto connection = RefPtr<UdpConnection>::adopt(UdpConnection::create());
    {
        // Installed before connecting, since the connection may report readiness at once.
        std::lock_guard<std::mutex> lock(mutex_);
        // A set reactor_ marks the session as started; close clears it together with connection_.
        if (reactor_)
            return false;
        observer->AddRef();
        observer_ = observer;
        reactor_ = reactor;
        connection_ = connection;
        endReported_ = false;
    }
    const uint32_t timeout = timeoutSeconds == 0 ? kDefaultTimeoutSeconds : timeoutSeconds;
    // The session has no use for ticks; without them its timer wakes only for the wire.
    if (connection->connect(this, reactor, address, port, std::string(), timeout, false))
        return true;
    ORVO_LOG(kLogWarning, "signalling session %s: no connection to %s:%u", name_.c_str(),
             address.c_str(), port);
    // Gives back the observer's reference and clears reactor_ and connection_, which were set
    // before the attempt.
    close();
    return false;
}

bool UdpSignalSession::isStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ && reactor_;
}

// The lock is held from the bound check until the copy is stored. A reply that arrives at once
// therefore waits in OnConnectionRecv for the mutex and finds its entry in the map.
bool UdpSignalSession::send(const SignalMessage& message, bool needAck) {
    if (!message.isValid())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A session ending at its bound takes nothing more, also before its end has run.
    if (!connection_ || !reactor_ || endingUnanswered_)
        return false;
    const size_t kept = needAck ? keptBytes(message) : 0;
    // Without needAck `kept` is 0, so such a message cannot trip the bound. A copy that fills it
    // exactly is still accepted; the next one that wants an ack ends the session.
    if (awaitingBytes_ + kept > kMaxAwaitingBytes) {
        endUnansweredLocked();
        return false;
    }
    SignalMessage copy = message;
    copy.id = needAck ? nextMessageId() : -1;
    copy.sendTick = reactor_->tick()->nowMs();
    const std::string frame = copy.toFrame();
    if (frame.empty())
        return false;
    if (!connection_->sendMessage(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()))
        return false;
    // Recorded only after the connection took the frame, so a refused message leaves no copy
    // waiting for an answer.
    if (needAck) {
        awaitingBytes_ += kept;
        awaitingAck_[copy.id] = std::move(copy);
    }
    return true;
}

void UdpSignalSession::endUnansweredLocked() {
    if (endingUnanswered_)
        return;
    endingUnanswered_ = true;
    ORVO_LOG(kLogWarning, "signalling session %s: %zu messages unanswered, closing",
             name_.c_str(), awaitingAck_.size());
    // Not from here: the sender may be inside its own bookkeeping, which OnError re-enters.
    RefPtr<UdpSignalSession> self(this);
    // The posted call names the connection it was meant for: if the session has been closed by the
    // time it runs, connectionEnded finds no match and does nothing.
    RefPtr<UdpConnection> connection = connection_;
    asio::post(reactor_->ioContext(), [self, connection] {
        self->connectionEnded(connection.get(), [&](ISignalConnectionObserver* observer) {
            observer->OnError(self->name_.c_str(), UdpMessageSession::kSilenceCloseCode);
        });
    });
}

bool UdpSignalSession::shutdown() {
    RefPtr<UdpConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = connection_;
    }
    if (connection && connection->shutdown())
        return true;
    close();
    return false;
}

// Taking the pointer out under the lock means that of several concurrent callers just one releases
// the reference start took. The wait happens outside the lock because a running observer call may
// itself need the mutex, for instance to send.
void UdpSignalSession::detachObserver() {
    ISignalConnectionObserver* observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = observer_;
        observer_ = nullptr;
    }
    if (!observer)
        return;
    calls_.waitIdle(observer);
    observer->Release();
}

// The observer goes first, so closing the connection cannot produce an event for it. The
// connection is moved out under the lock and closed outside it; a repeated close finds nothing
// left to do.
void UdpSignalSession::close() {
    detachObserver();
    RefPtr<UdpConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        awaitingAck_.clear();
        awaitingBytes_ = 0;
        connection = std::move(connection_);
        reactor_ = nullptr;
    }
    if (connection)
        connection->close();
}

// Checking the observer and registering the call happen under one lock. A concurrent
// detachObserver thus either sees the call and waits for it, or has already cleared observer_ and
// no call starts.
ISignalConnectionObserver* UdpSignalSession::beginCallLocked(UdpConnection* connection) {
    if (!observer_ || !connection_ || connection != connection_.get() || endReported_)
        return nullptr;
    observer_->AddRef();
    calls_.begin(observer_);
    return observer_;
}

ISignalConnectionObserver* UdpSignalSession::beginCall(UdpConnection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    return beginCallLocked(connection);
}

void UdpSignalSession::finishCall(ISignalConnectionObserver* observer) {
    // The reference goes back before the call counts as over: a closer waiting for the call
    // may free the observer as soon as it is.
    observer->Release();
    calls_.end(observer);
}

void UdpSignalSession::OnConnectionOk(UdpConnection* connection) {
    if (ISignalConnectionObserver* observer = beginCall(connection)) {
        observer->OnConnected(name_.c_str());
        finishCall(observer);
    }
}

void UdpSignalSession::OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) {
    if (!packet || packet->type() != MessagePacket::kTypeSignal)
        return;
    SignalMessage received;
    const std::string text(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
    if (!SignalMessage::fromFrame(text, received))
        return;
    SignalMessage sent;
    ISignalConnectionObserver* observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connection_ || connection != connection_.get())
            return;
        // reactor_ is set here: it is assigned and cleared under the same lock as connection_,
        // which was just matched.
        received.recvTick = reactor_->tick()->nowMs();
        if (received.id >= 0) {
            auto awaited = awaitingAck_.find(received.id);
            // Both id and event must fit: a copy with id 7 and event "join" is answered by id 7
            // with "join-ack", while "leave-ack" with id 7 is dropped and the copy keeps waiting.
            // A second identical reply finds no entry.
            if (awaited == awaitingAck_.end() || awaited->second.event + kAckSuffix != received.event)
                return;
            sent = std::move(awaited->second);
            awaitingAck_.erase(awaited);
            // Measured on `sent`, which now owns the strings; the map entry was moved from and is
            // gone.
            awaitingBytes_ -= keptBytes(sent);
            // Both ticks come from the reactor's clock, so the observer can take the round trip
            // from the reply alone: sent at 1000 and received at 1045 gives 45 ms.
            received.sendTick = sent.sendTick;
        }
        observer = beginCallLocked(connection);
    }
    if (!observer)
        return;
    if (received.id >= 0)
        observer->OnRecvAck(name_.c_str(), sent, received);
    else
        observer->OnRecvNotify(name_.c_str(), received);
    finishCall(observer);
}

void UdpSignalSession::OnConnectionError(UdpConnection* connection, int code) {
    ORVO_LOG(kLogWarning, "signalling session %s lost, code %d", name_.c_str(), code);
    connectionEnded(connection, [&](ISignalConnectionObserver* observer) {
        observer->OnError(name_.c_str(), code);
    });
}

void UdpSignalSession::OnConnectionBye(UdpConnection* connection) {
    connectionEnded(connection,
                    [&](ISignalConnectionObserver* observer) { observer->OnBye(name_.c_str()); });
}

// Compares the connection first, so a late end of one already dropped changes nothing.
// endReported_ is set after beginCallLocked, which would otherwise refuse this very report, and
// also when no observer is attached. Should a second end come in before close has run, it gets no
// observer and goes straight to close.
template <class Report>
void UdpSignalSession::connectionEnded(UdpConnection* connection, const Report& report) {
    ISignalConnectionObserver* observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connection_ || connection != connection_.get())
            return;
        observer = beginCallLocked(connection);
        // An event of another thread that has not begun yet (the readiness, told late by the
        // I/O thread while the timer thread finds the server silent) must not follow the end.
        endReported_ = true;
    }
    if (observer) {
        report(observer);
        finishCall(observer);
    }
    close();
}

// Connected without heartbeats: never called.
void UdpSignalSession::OnConnectionTick(UdpConnection*) {}

} // namespace orvo
