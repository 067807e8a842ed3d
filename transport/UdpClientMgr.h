#pragma once

#include "common/RefCountedBase.h"
#include "common/RefPtr.h"
#include "platform/thread/TimerObserver.h"
#include "platform/thread/CallbackTracker.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/IApiTransport.h"
#include "transport/ISignalTransport.h"
#include "transport/UdpConnection.h"
#include "transport/UdpSignalSession.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

class HostResolver;
class INameResolver;
class ITickSource;
class Reactor;

// Answers to the API calls of one caller (the channel).
class IApiResultObserver {
protected:
    virtual ~IApiResultObserver() = default;

public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    // On a reactor thread, outside the manager's lock, with a reference held for the call.
    // `request` carries the id of its last attempt; `attempts` counts the failed ones. Copy
    // what you keep and post the work on; never block on a thread that may be inside
    // UdpClientMgr::cancelRequests.
    virtual void OnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                             uint32_t attempts) = 0;
};

// The one entry point of the channels to the servers over UDP: API calls to the UDP API host
// with resend spacing, time-outs, retries and locally made failure answers, and the channels'
// named signalling sessions. The manager owns the reactor every connection runs on and the
// host resolver. Its lock guards only stores and lookups: name lookups, connection set-up and
// observer calls run outside it. Its connections hold references on it, so the owner calls
// fini before dropping its reference.
// Thread contract: public methods may be called from any thread, also from inside an observer
// call, except init and fini, which never run on the reactor's own threads; timers and
// connection events run on the reactor's threads.
class UdpClientMgr : public IApiTransport,
                     public ISignalTransport,
                     public IUdpConnectionObserver,
                     public ITimerObserver,
                     public RefCountedBase {
public:
    static constexpr uint32_t kDefaultTimeoutSeconds = 15;
    static constexpr uint64_t kPassPeriodMs = 1000;
    static constexpr uint64_t kResendSpacingMs = 5000;
    static constexpr uint64_t kIdleShutdownMs = 5000;
    // One I/O thread: the server's datagrams to several sessions arrive together and then wake
    // one thread, not each thread that holds one of those sessions.
    static constexpr unsigned kIoThreads = 1;

    struct Options {
        INameResolver* names = nullptr;  // null: the system resolver; must outlive the manager
        ITickSource* tick = nullptr;     // null: the system clock; must outlive the manager
        bool timersByHand = false;       // tests fire due timers with runDueTimers
        // Tests: runs in every attempt once its request is in flight, just before its bytes are
        // handed to `connection`, on the attempting thread with no lock held.
        std::function<void(UdpConnection* connection)> beforeHandOver;
        // Tests: runs when an attempt has connected a new API connection, before the manager
        // keeps it as the current one, on the attempting thread with no lock held.
        std::function<void(UdpConnection* connection)> beforeKeepingConnection;
    };

    // One reference for the caller; null when the resolver cannot be made.
    static UdpClientMgr* create();
    static UdpClientMgr* create(const Options& options);

    // Starts the resolver and the reactor. False for an empty host, port 0, or a manager that
    // is already initialised. `timeoutSeconds` 0 means 15.
    bool init(const std::string& apiHost, uint16_t apiPort, uint32_t timeoutSeconds);
    // Drops every request without answering it and stops the reactor; no answer follows.
    // May be initialised again afterwards.
    void fini();
    // Queues a copy of `request` (lengths recomputed) and sends it at once: from the calling
    // thread when nothing waits ahead of it and its host needs no lookup, else from the timer
    // thread; a failed attempt is answered from a reactor thread either way. False for a null
    // observer, an invalid request (also one with a text longer than its 16-bit length can
    // describe: nothing is sent) or a manager that is not initialised.
    bool sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                     bool retryOnFailure) override;
    // Drops every request of `observer`: once this returns, no attempt is made and no answer
    // is given for them. From inside that observer's own answer it does not wait for itself.
    void cancelRequests(IApiResultObserver* observer) override;

    // Starts the signalling session `name` to `host`:`port` with `observer`. True when it
    // started, or when a session of that name exists already (then nothing changes); false
    // for bad arguments, a manager that is not initialised or a host that does not resolve.
    bool connectSession(ISignalConnectionObserver* observer, const std::string& name,
                        const std::string& host, uint16_t port) override;
    // Sends a copy of `message` on the session `name`; false when there is none or it refuses.
    bool sendMessage(const std::string& name, const SignalMessage& message,
                     bool needAck) override;
    // Removes the session `name` and ends it gracefully: its bye still goes out, but its
    // observer receives no further event once this returns. Unknown names do nothing.
    void closeSession(const std::string& name) override;

    // Fires due timers on the calling thread (Options::timersByHand).
    size_t runDueTimers();

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    // The send pass, on the reactor's timer thread.
    void onTimer(uint64_t timerId) override;
    // Events of the API connection, on the reactor's threads.
    void OnConnectionOk(UdpConnection* connection) override;
    void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) override;
    void OnConnectionError(UdpConnection* connection, int code) override;
    void OnConnectionBye(UdpConnection* connection) override;
    void OnConnectionTick(UdpConnection* connection) override;

private:
    struct Request {
        HttpApiRequest request;
        RefPtr<IApiResultObserver> observer;
        bool retryOnFailure = false;
        uint32_t attempts = 0;
        uint64_t lastSendTick = 0;
        bool dnsFailed = false;
        bool dropped = false;  // cancelled or ended by fini: no further attempt or answer
        bool failedAtOnce = false;  // sendRequest's attempt failed: the pass answers it
    };
    enum class Outcome { kSent, kFailed, kDropped };
    using RequestPtr = std::shared_ptr<Request>;
    struct Answer {
        RequestPtr record;
        HttpApiRequest request;  // as it was at this attempt: a retry may change the record
        HttpApiResponse response;
        uint32_t attempts;
    };

    explicit UdpClientMgr(const Options& options, HostResolver* resolver);
    ~UdpClientMgr() override;

    uint64_t now() const;
    void runSendPass();
    // The pass itself, with passMutex_ held.
    void runHeldPass();
    // The attempt of a request nothing waits ahead of, on the caller's thread with passMutex_
    // held; what it cannot send goes to the next pass.
    void sendAtOnce(const RequestPtr& record, const std::string& host, uint64_t epoch);
    // Gives `record` a fresh id and stamp under the lock and makes one attempt; kDropped when it
    // was cancelled or the manager ended meanwhile.
    Outcome attemptOnce(const RequestPtr& record, uint64_t epoch);
    // One attempt of `record` outside the lock; true when the request went out, or when it was
    // taken out of flight before its bytes were handed over (whoever took it handled it).
    bool attempt(const RequestPtr& record, uint64_t epoch);
    // Counts a failed attempt under the lock and queues it again when it may be retried.
    void failLocked(const RequestPtr& record);
    void scheduleSendPassLocked();
    HttpApiResponse syntheticResponse(const RequestPtr& record, const char* status,
                                      const char* reason) const;
    // Registers the answer with the tracker, so that cancelRequests waits for it.
    void queueAnswerLocked(std::vector<Answer>& answers, const RequestPtr& record,
                           HttpApiResponse response);
    // Calls the observers in order outside the lock; skips requests dropped meanwhile and
    // everything after a fini.
    void deliver(std::vector<Answer>& answers, uint64_t epoch);
    // Every in-flight request fails with "-502"; the connection is forgotten.
    void connectionLost(UdpConnection* connection);
    // A connection that is not the current one ended: forget it if it was closing.
    void forgetClosingLocked(UdpConnection* connection, std::vector<RefPtr<UdpConnection>>& ended);

    const Options options_;
    HostResolver* const resolver_;

    mutable std::mutex mutex_;
    std::unique_ptr<Reactor> reactor_;  // null while not initialised
    std::string apiHost_;
    uint16_t apiPort_ = 0;
    uint64_t timerId_ = 0;
    uint32_t timeoutSeconds_ = kDefaultTimeoutSeconds;
    RefPtr<UdpConnection> apiConnection_;
    // The connection an attempt is connecting, not yet kept, and whether it ended meanwhile
    // (its first probe refused, say): such a connection must never become the current one.
    UdpConnection* connecting_ = nullptr;
    bool connectingEnded_ = false;
    std::vector<RefPtr<UdpConnection>> closing_;  // idle connections in their bye phase
    std::deque<RequestPtr> pending_;
    std::map<uint64_t, RequestPtr> inFlight_;
    std::vector<RequestPtr> answering_;  // requests with an answer handed out, not yet made
    std::vector<RequestPtr> passing_;    // taken from pending_ by the running send pass
    std::map<std::string, RefPtr<UdpSignalSession>> sessions_;
    std::vector<RefPtr<UdpSignalSession>> closingSessions_;  // closed, in their bye phase
    uint64_t epoch_ = 0;  // advanced by fini, so passes running meanwhile discard their work
    // Calls on other threads than the reactor's that use the reactor outside the lock:
    // connectSession between its lookup and keeping the session, sendRequest's own attempt.
    int setupsRunning_ = 0;
    std::condition_variable setupDone_;

    std::mutex passMutex_;  // one send pass at a time, held outside mutex_
    std::atomic<std::thread::id> passThread_{};  // the thread running a pass, while it runs
    CallbackTracker answerCalls_;
};

} // namespace orvo
