/*
 * Carries messages between an observer and one UdpMessageSession, queueing what the session
 * refuses to take. Both ways of opening go through start, which installs the session under the
 * lock and then initialises it outside. Sends go straight to the session while the queue is empty,
 * and session events later drain the rest. Each event first passes a check that its session is
 * still the installed one, then reaches the observer with the lock released. One lock guards the
 * pointers, queue and byte count, and close detaches them all together.
 */
#include "transport/UdpConnection.h"

#include "logger/SdkLog.h"

namespace orvo {

UdpConnection* UdpConnection::create() {
    return new UdpConnection();
}

UdpConnection::~UdpConnection() {
    close();
}

bool UdpConnection::connect(IUdpConnectionObserver* observer, Reactor* reactor,
                            const std::string& remoteAddress, uint16_t port,
                            const std::string& localAddress, uint32_t timeoutSeconds,
                            bool heartbeats) {
    if (remoteAddress.empty() || port == 0)
        return false;
    const uint32_t timeout = timeoutSeconds == 0 ? kDefaultTimeoutSeconds : timeoutSeconds;
    // The lambda captures locals by reference, which holds only because start calls it before
    // returning; it must not be stored.
    return start(observer, reactor, [&](UdpMessageSession* session) {
        if (session->init(this, reactor, remoteAddress, port, localAddress, timeout, heartbeats))
            return true;
        ORVO_LOG(kLogWarning, "udp connection to %s:%u failed", remoteAddress.c_str(), port);
        return false;
    });
}

bool UdpConnection::attach(IUdpConnectionObserver* observer, Reactor* reactor,
                           IRtpDatagramSink* sink, uint32_t timeoutSeconds) {
    const uint32_t timeout = timeoutSeconds == 0 ? kDefaultTimeoutSeconds : timeoutSeconds;
    return sink && start(observer, reactor, [&](UdpMessageSession* session) {
               return session->attach(this, reactor, sink, timeout);
           });
}

bool UdpConnection::start(IUdpConnectionObserver* observer, Reactor* reactor,
                          const std::function<bool(UdpMessageSession*)>& init) {
    if (!observer || !reactor)
        return false;
    {
        // An early check that avoids creating a session in vain. It is repeated at installation,
        // because the lock is free in between and another thread may have started one.
        std::lock_guard<std::mutex> lock(mutex_);
        if (session_)
            return false;
    }
    UdpMessageSession* session = UdpMessageSession::create();
    if (!session)
        return false;
    // Installed before init, since the session may report readiness at once.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (session_) {
            session->Release();
            return false;
        }
        observer->AddRef();
        observer_ = observer;
        reactor_ = reactor;
        session_ = session;
    }
    if (!init(session)) {
        // Undoes the installation: close ends the session and drops the references on it and on
        // the observer.
        close();
        return false;
    }
    return true;
}

void UdpConnection::deliver(const uint8_t* bytes, size_t size) {
    UdpMessageSession* session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!session_)
            return;
        session = session_;
        // The reference keeps the session alive if another thread closes the connection meanwhile.
        // The call runs unlocked because the session may report events from inside it, and those
        // handlers take mutex_.
        session->AddRef();
    }
    session->deliver(bytes, size);
    session->Release();
}

bool UdpConnection::sendMessage(const uint8_t* bytes, size_t size) {
    // The session never takes a larger message: it is not copied for nothing.
    return size <= UdpMessageSession::kMaxMessageBytes && send(false, shareCopy(bytes, size));
}

bool UdpConnection::sendData(const uint8_t* bytes, size_t size) {
    return size <= UdpMessageSession::kMaxMessageBytes && send(true, shareCopy(bytes, size));
}

bool UdpConnection::sendMessage(const SharedText& text) {
    return send(false, text);
}

bool UdpConnection::sendData(const SharedText& text) {
    return send(true, text);
}

// Called with mutex_ held, so the session must not call this connection's handlers from inside a
// send: the mutex is not recursive.
bool UdpConnection::offerLocked(const Queued& message) {
    return message.api ? session_->sendApi(message.text) : session_->sendSignal(message.text);
}

bool UdpConnection::send(bool api, const SharedText& text) {
    // The session never takes a larger message; queued, it would block every one behind it.
    if (!text || text->empty() || text->size() > UdpMessageSession::kMaxMessageBytes)
        return false;
    const size_t size = text->size();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!session_)
        return false;
    session_->noteOffered(size);
    // Only an empty queue allows a direct send, otherwise this message would overtake older ones.
    // A refusal here falls through to queueing.
    if (queue_.empty()) {
        bool sent = api ? session_->sendApi(text) : session_->sendSignal(text);
        if (sent)
            return true;
    }
    // The check comes before adding, so the last message may take the total past the limit.
    if (queuedBytes_ >= kQueueLimitBytes)
        return false;
    // Reached with at most 67108863 bytes queued, so the total can exceed 64 MiB by less than one
    // message; from 67108864 on, sends are refused.
    queue_.push_back(Queued{api, text});
    queuedBytes_ += size;
    return true;
}

// Stops at the first refusal and leaves that message at the front, so order survives until the
// next flush.
void UdpConnection::flushLocked() {
    while (!queue_.empty() && offerLocked(queue_.front())) {
        queuedBytes_ -= queue_.front().text->size();
        queue_.pop_front();
    }
}

bool UdpConnection::shutdown() {
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accepted = session_ && session_->closeGracefully();
    }
    // Outside the lock, since close takes it again. An accepted shutdown leaves the session
    // installed until onSessionBye closes it.
    if (!accepted)
        close();
    return accepted;
}

void UdpConnection::close() {
    IUdpConnectionObserver* observer;
    UdpMessageSession* session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!session_)
            return;
        // Detaching under the lock lets just one caller release the references; later calls find
        // session_ null and return.
        queue_.clear();
        queuedBytes_ = 0;
        observer = observer_;
        session = session_;
        observer_ = nullptr;
        reactor_ = nullptr;
        session_ = nullptr;
    }
    // Runs unlocked, so an event arriving meanwhile can take mutex_, find no session and return.
    session->fini();
    session->Release();
    observer->Release();
}

void UdpConnection::setUserStamp(uint64_t stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    userStamp_ = stamp;
}

uint64_t UdpConnection::userStamp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userStamp_;
}

IUdpConnectionObserver* UdpConnection::observerFor(UdpMessageSession* session, bool flush,
                                                   bool dropQueue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Filters out events of a session that close has already detached.
    if (!session_ || session != session_)
        return nullptr;
    if (flush)
        flushLocked();
    if (dropQueue) {
        queue_.clear();
        queuedBytes_ = 0;
    }
    // Taken before the lock is released, so a concurrent close cannot drop the last reference
    // during the caller's call. The caller must release it.
    observer_->AddRef();
    return observer_;
}

void UdpConnection::onSessionOk(UdpMessageSession* session) {
    if (IUdpConnectionObserver* observer = observerFor(session, true, false)) {
        observer->OnConnectionOk(this);
        observer->Release();
    }
}

void UdpConnection::onSessionRecv(UdpMessageSession* session, MessagePacket* packet) {
    if (IUdpConnectionObserver* observer = observerFor(session, false, false)) {
        observer->OnConnectionRecv(this, packet);
        observer->Release();
    }
}

void UdpConnection::onSessionSend(UdpMessageSession* session) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (session_ && session == session_)
        flushLocked();
}

void UdpConnection::onSessionClose(UdpMessageSession* session, int code) {
    IUdpConnectionObserver* observer = observerFor(session, false, true);
    if (!observer)
        return;
    ORVO_LOG(kLogWarning, "udp connection lost, code %d", code);
    observer->OnConnectionError(this, code);
    observer->Release();
    // Does nothing if the observer already closed the connection during the call; otherwise it
    // also drops whatever was queued in it.
    close();
}

void UdpConnection::onSessionBye(UdpMessageSession* session) {
    IUdpConnectionObserver* observer = observerFor(session, false, true);
    if (!observer)
        return;
    observer->OnConnectionBye(this);
    observer->Release();
    close();
}

void UdpConnection::onSessionHeartbeat(UdpMessageSession* session) {
    if (IUdpConnectionObserver* observer = observerFor(session, false, false)) {
        observer->OnConnectionTick(this);
        observer->Release();
    }
}

} // namespace orvo
