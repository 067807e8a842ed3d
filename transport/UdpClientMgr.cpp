/*
 * Sends API requests over one shared UDP connection, matches answers to them by request id, and
 * keeps named signalling sessions beside it. A request goes out at once when no pass runs and
 * nothing waits; otherwise it joins pending_, which a pass on the timer drains. Once sent it stays
 * in inFlight_ until an answer, a loss, a time-out or a cancel removes it, and results reach the
 * observer through deliver. mutex_ guards the shared state and is not held during lookups or
 * observer calls; passMutex_ is taken before it and admits one pass at a time. fini raises epoch_,
 * which voids work begun earlier.
 */
#include "transport/UdpClientMgr.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Reactor.h"
#include "platform/thread/TickSource.h"
#include "transport/HostResolver.h"
#include "transport/HttpApiWire.h"
#include "transport/MessagePacket.h"

#include <algorithm>

namespace orvo {

namespace {

const char kStatusOk[] = "200";
// The two negative statuses go into answers made here, when a request could not be sent, lost its
// connection or timed out.
const char kStatusBadGateway[] = "-502";
const char kStatusGatewayTimeout[] = "-504";
const char kReasonDnsError[] = "DNS Error";
const char kReasonBadGateway[] = "Bad Gateway";
const char kReasonGatewayTimeout[] = "Gateway Timeout";

} // namespace

UdpClientMgr* UdpClientMgr::create() {
    return create(Options());
}

UdpClientMgr* UdpClientMgr::create(const Options& options) {
    // The resolver gets the same tick and timer mode as the reactor made in init, so both follow
    // one clock and tests can drive both by hand.
    HostResolver::Options resolverOptions;
    resolverOptions.names = options.names;
    resolverOptions.tick = options.tick;
    resolverOptions.timersByHand = options.timersByHand;
    HostResolver* resolver = HostResolver::create(resolverOptions);
    if (!resolver)
        return nullptr;
    return new UdpClientMgr(options, resolver);
}

UdpClientMgr::UdpClientMgr(const Options& options, HostResolver* resolver)
    : options_(options), resolver_(resolver) {}

UdpClientMgr::~UdpClientMgr() {
    // fini comes first because it stops the threads and the resolver that the Release below gives
    // up. It returns at once when the manager is not running.
    fini();
    resolver_->Release();
}

uint64_t UdpClientMgr::now() const {
    return (options_.tick ? options_.tick : SystemTickSource::instance())->nowMs();
}

bool UdpClientMgr::init(const std::string& apiHost, uint16_t apiPort, uint32_t timeoutSeconds) {
    if (apiHost.empty() || apiPort == 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A second init without a fini between fails and leaves the running set-up as it is.
    if (reactor_ || apiConnection_)
        return false;
    // The resolver starts before the reactor and is stopped again if the reactor fails. The
    // members are written only after both have started, so a failed init changes none of them.
    if (!resolver_->start())
        return false;
    Reactor::Options reactorOptions;
    reactorOptions.ioThreads = kIoThreads;
    reactorOptions.tick = options_.tick;
    reactorOptions.timersByHand = options_.timersByHand;
    auto reactor = std::make_unique<Reactor>(reactorOptions);
    if (!reactor->start()) {
        resolver_->stop();
        return false;
    }
    apiHost_ = apiHost;
    apiPort_ = apiPort;
    timeoutSeconds_ = timeoutSeconds == 0 ? kDefaultTimeoutSeconds : timeoutSeconds;
    timerId_ = reactor->setupPeriodicTimer(this, kPassPeriodMs);
    // Nothing waits yet: the pass sleeps until a request does.
    reactor->pausePeriodic(timerId_);
    // A set reactor_ is what the other methods take as the sign that the manager runs.
    reactor_ = std::move(reactor);
    return true;
}

void UdpClientMgr::fini() {
    // The shared containers are swapped into these locals under the lock. Connections and sessions
    // are then closed without mutex_, and the records with their observer references go only when
    // fini returns.
    std::unique_ptr<Reactor> reactor;
    RefPtr<UdpConnection> connection;
    std::vector<RefPtr<UdpConnection>> closing;
    std::deque<RequestPtr> pending;
    std::map<uint64_t, RequestPtr> inFlight;
    std::map<std::string, RefPtr<UdpSignalSession>> sessions;
    std::vector<RefPtr<UdpSignalSession>> closingSessions;
    std::vector<RequestPtr> handedOut;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reactor_)
            return;
        // connectSession and sendAtOnce use the reactor outside the lock, so it must stay until
        // their count is zero; the wait releases mutex_ so that they can finish. A pass on the
        // timer thread is not counted, as stopping the reactor waits for it.
        setupDone_.wait(lock, [&] { return setupsRunning_ == 0; });
        reactor_->cancelTimer(timerId_);
        timerId_ = 0;
        // Work still under way compares its saved epoch with this one and finds itself outdated,
        // even if init is called again before it ends.
        ++epoch_;
        for (const RequestPtr& record : pending_)
            record->dropped = true;
        for (const auto& entry : inFlight_)
            entry.second->dropped = true;
        for (const RequestPtr& record : answering_)
            record->dropped = true;
        // passing_ is only marked and not emptied here, because the pass that filled it clears it.
        for (const RequestPtr& record : passing_)
            record->dropped = true;
        pending.swap(pending_);
        inFlight.swap(inFlight_);
        handedOut.swap(answering_);
        connection = std::move(apiConnection_);
        closing.swap(closing_);
        sessions.swap(sessions_);
        closingSessions.swap(closingSessions_);
        reactor = std::move(reactor_);
    }
    for (const auto& named : sessions)
        named.second->close();
    for (const auto& session : closingSessions)
        session->close();
    if (connection)
        connection->close();
    for (const auto& ending : closing)
        ending->close();
    // Joins the timer and I/O threads: a pass or an answer still running finishes first.
    reactor->stop();
    reactor.reset();
    resolver_->stop();
}

// True means accepted, not sent: a failure after this point is told to the observer as an answer.
bool UdpClientMgr::sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                               bool retryOnFailure) {
    if (!observer)
        return false;
    auto record = std::make_shared<Request>();
    record->request = request;
    record->request.updateLengths();
    if (!record->request.isValid()) {
        // The texts may hold a token: only the path and the sizes are told.
        const HttpApiRequest& refused = record->request;
        const size_t textBytes = refused.host.size() + refused.path.size() +
                                 refused.text4.size() + refused.text5.size() +
                                 refused.query.size();
        ORVO_LOG(kLogError, "api request to %.64s refused: not a valid request (%zu text bytes, "
                 "at most %zu per text)",
                 refused.path.c_str(), textBytes, static_cast<size_t>(HttpApiWire::kMaxTextLength));
        return false;
    }
    record->retryOnFailure = retryOnFailure;
    // A pass under way (also one on this thread, whose answer asks again) sends it after what
    // it holds.
    std::unique_lock<std::mutex> pass(passMutex_, std::defer_lock);
    // Calling try_lock on a mutex this thread already owns is undefined, and a request made from
    // inside OnApiResult during a pass would do just that. The thread id is checked first; without
    // the lock the request is queued below.
    if (passThread_.load() != std::this_thread::get_id())
        pass.try_lock();
    std::string host;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reactor_)
            return false;
        record->request.createdTick = now();
        record->observer = RefPtr<IApiResultObserver>(observer);
        // With others waiting, sending now would overtake them, so the new request joins the tail
        // even when the pass lock was free.
        if (!pass.owns_lock() || !pending_.empty()) {
            pending_.push_back(record);
            scheduleSendPassLocked();
            return true;
        }
        host = apiHost_;
        epoch = epoch_;
        // The record is in no queue during the attempt; passing_ is where cancelRequests and fini
        // find it to mark it dropped.
        passing_.push_back(record);
        ++setupsRunning_;  // fini keeps the reactor until this attempt is over
    }
    sendAtOnce(record, host, epoch);
    return true;
}

// Runs on the caller's thread with passMutex_ held by sendRequest. No answer is delivered from
// here: a failed request goes back to pending_, and the timer pass reports it.
void UdpClientMgr::sendAtOnce(const RequestPtr& record, const std::string& host, uint64_t epoch) {
    // A host that needs a lookup is left to the timer thread: the caller does not wait for it.
    const bool tried = resolver_->isKnown(host);
    const Outcome outcome = tried ? attemptOnce(record, epoch) : Outcome::kFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    --setupsRunning_;
    setupDone_.notify_all();
    passing_.clear();
    if (outcome != Outcome::kFailed || record->dropped || epoch != epoch_)
        return;
    // After a real attempt the next pass skips sending and only counts and reports the failure.
    // When the host was not known nothing was tried, so the flag stays false and the pass makes
    // the first attempt.
    record->failedAtOnce = tried;
    // Put at the front, since requests queued during the attempt came later.
    pending_.push_front(record);
    scheduleSendPassLocked();
}

void UdpClientMgr::cancelRequests(IApiResultObserver* observer) {
    if (!observer)
        return;
    // Holds the records until the function ends, so that an observer reference is not released
    // while mutex_ is held.
    std::vector<RequestPtr> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A record may be met in more than one list, for example waiting in pending_ for a retry
        // while its last failure is still in answering_. Marking it twice does no harm.
        auto mine = [&](const RequestPtr& record) {
            if (record->observer.get() != observer)
                return false;
            record->dropped = true;
            dropped.push_back(record);
            return true;
        };
        // The predicate also marks and collects; that works because remove_if applies it exactly
        // once to each element.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(), mine), pending_.end());
        for (auto entry = inFlight_.begin(); entry != inFlight_.end();)
            entry = mine(entry->second) ? inFlight_.erase(entry) : std::next(entry);
        // Requests in the running send pass are skipped by it, and answers handed out but not
        // begun yet are skipped too, even those queued on this thread behind the cancelling one.
        for (const RequestPtr& record : passing_)
            mine(record);
        for (const RequestPtr& record : answering_)
            mine(record);
    }
    // Answers handed out before the lock was taken may still be running on another thread.
    answerCalls_.waitIdle(observer);
}

bool UdpClientMgr::connectSession(ISignalConnectionObserver* observer, const std::string& name,
                                  const std::string& host, uint16_t port) {
    if (!observer || name.empty() || host.empty() || port == 0)
        return false;
    Reactor* reactor;
    uint32_t timeoutSeconds;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reactor_)
            return false;
        // A name in use counts as success whatever host and port are given; the existing session
        // and its observer stay.
        if (sessions_.count(name))
            return true;
        reactor = reactor_.get();
        timeoutSeconds = timeoutSeconds_;
        epoch = epoch_;
        ++setupsRunning_;  // fini keeps the reactor until this set-up is over
    }
    // Lookup and set-up outside the lock: a slow name server delays nobody else.
    std::string address;
    auto session = RefPtr<UdpSignalSession>::adopt(UdpSignalSession::create(name));
    const bool started = resolver_->resolve(host, &address) && session &&
                         session->start(observer, reactor, address, port, timeoutSeconds);
    bool kept = false;
    bool existing = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --setupsRunning_;
        setupDone_.notify_all();
        // The state is tested again because the lock was free during the set-up: fini may have
        // raised the epoch, or another thread may have stored a session of this name. The first
        // one stored wins.
        if (started && epoch == epoch_ && reactor_) {
            existing = sessions_.count(name) != 0;
            if (!existing) {
                sessions_[name] = session;
                kept = true;
            }
        }
    }
    // A session that started but lost that race is closed here. The call still returns true if the
    // other session serves the name.
    if (started && !kept)
        session->close();
    return started && (kept || existing);
}

bool UdpClientMgr::sendMessage(const std::string& name, const SignalMessage& message,
                               bool needAck) {
    if (name.empty())
        return false;
    RefPtr<UdpSignalSession> session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reactor_)
            return false;
        auto found = sessions_.find(name);
        if (found == sessions_.end())
            return false;
        // The copied reference keeps the session alive if another thread closes the name while
        // send runs outside the lock.
        session = found->second;
    }
    return session->send(message, needAck);
}

void UdpClientMgr::closeSession(const std::string& name) {
    RefPtr<UdpSignalSession> session;
    std::vector<RefPtr<UdpSignalSession>> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = sessions_.find(name);
        if (found == sessions_.end())
            return;
        session = std::move(found->second);
        // The name is free from here on, so a new session can take it while the old one is still
        // in its bye phase.
        sessions_.erase(found);
        // Sessions whose bye phase is over need no keeping any more.
        auto over = std::stable_partition(closingSessions_.begin(), closingSessions_.end(),
                                          [](const auto& closing) { return closing->isStarted(); });
        // Moved out rather than erased in place, so that the last references go after the lock is
        // released. This sweep runs only on a later closeSession; fini closes whatever is left.
        std::move(over, closingSessions_.end(), std::back_inserter(ended));
        closingSessions_.erase(over, closingSessions_.end());
        closingSessions_.push_back(session);
    }
    session->detachObserver();
    session->shutdown();
}

size_t UdpClientMgr::runDueTimers() {
    Reactor* reactor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reactor = reactor_.get();
    }
    // Only tests drive timers by hand, and they do not run fini meanwhile.
    return (reactor ? reactor->runDueTimers() : 0) + resolver_->runDueTimers();
}

// The caller holds mutex_. The zero delay moves the pass to the timer and off the calling thread,
// which may be inside a connection callback.
void UdpClientMgr::scheduleSendPassLocked() {
    if (reactor_)
        reactor_->setupOneShotTimer(this, 0);
}

// The periodic timer and the one-shot ones both end here; a pass that finds nothing due sends
// nothing.
void UdpClientMgr::onTimer(uint64_t) {
    runSendPass();
}

HttpApiResponse UdpClientMgr::syntheticResponse(const RequestPtr& record, const char* status,
                                                const char* reason) const {
    return HttpApiResponse::synthetic(record->request.requestId, record->request.createdTick,
                                      now(), status, reason);
}

// The call is counted under the same lock that queues it, so a cancelRequests that comes next sees
// it and waits. Each queued answer must therefore go through deliver, which ends the count.
void UdpClientMgr::queueAnswerLocked(std::vector<Answer>& answers, const RequestPtr& record,
                                     HttpApiResponse response) {
    answerCalls_.begin(record->observer.get());
    answering_.push_back(record);
    // The request is copied because a retry may give the record a new requestId before this answer
    // is delivered. The attempts are copied too, so a failure must be counted before its answer is
    // queued.
    answers.push_back(Answer{record, record->request, std::move(response), record->attempts});
}

// attempts counts failures only: a request that fails once and then gets status 200 reports 1.
// With retryOnFailure it goes round until it succeeds, is cancelled or fini runs, and each failure
// is reported.
void UdpClientMgr::failLocked(const RequestPtr& record) {
    ++record->attempts;
    if (record->retryOnFailure && !record->dropped) {
        pending_.push_back(record);
        scheduleSendPassLocked();
    }
}

// Must be called without mutex_, since the observer may call back into this class.
void UdpClientMgr::deliver(std::vector<Answer>& answers, uint64_t epoch) {
    for (Answer& answer : answers) {
        RequestPtr record = std::move(answer.record);
        IApiResultObserver* observer = record->observer.get();
        bool current;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked right before each call, so an earlier answer in the same batch can still
            // cancel the later ones.
            current = epoch == epoch_ && !record->dropped;
            auto handed = std::find(answering_.begin(), answering_.end(), record);
            // Absent when fini has taken the list. If the record is listed twice, one entry is
            // removed and the other stays for its own answer.
            if (handed != answering_.end())
                answering_.erase(handed);
        }
        if (current)
            observer->OnApiResult(answer.request, answer.response, answer.attempts);
        // Dropped before the call counts as over, so that cancelRequests returns with the
        // observer's references released; the pointer is only a key from here on.
        record.reset();
        // Also reached when the observer was not called, to balance the begin in
        // queueAnswerLocked; otherwise cancelRequests would wait for a call that never ends.
        answerCalls_.end(observer);
    }
    answers.clear();
}

void UdpClientMgr::runSendPass() {
    std::lock_guard<std::mutex> pass(passMutex_);
    // Set only while the pass lock is held and cleared before it is released, so a match in
    // sendRequest means this very thread is inside the pass.
    passThread_.store(std::this_thread::get_id());
    runHeldPass();
    passThread_.store(std::thread::id());
}

UdpClientMgr::Outcome UdpClientMgr::attemptOnce(const RequestPtr& record, uint64_t epoch) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record->dropped || epoch != epoch_)
            return Outcome::kDropped;
        // Each attempt gets a new id, so a late answer to an earlier attempt finds nothing in
        // flight and is ignored.
        record->request.requestId = nextRequestId();
        // Written before the outcome is known, so a failed attempt is spaced from the next one as
        // well.
        record->lastSendTick = now();
        record->dnsFailed = false;
    }
    return attempt(record, epoch) ? Outcome::kSent : Outcome::kFailed;
}

void UdpClientMgr::runHeldPass() {
    std::deque<RequestPtr> taken;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reactor_)
            return;
        // Takes the whole queue at once; requests that arrive during the pass gather in the
        // emptied pending_ and wait for the next one.
        taken.swap(pending_);
        passing_.assign(taken.begin(), taken.end());
        epoch = epoch_;
    }
    std::deque<RequestPtr> waiting;  // back to pending, ahead of requests queued meanwhile
    std::vector<Answer> answers;
    for (const RequestPtr& record : taken) {
        const bool failedAtOnce = record->failedAtOnce;
        record->failedAtOnce = false;
        // A retry sent too recently is put back untouched. A tick of 0 means never sent, and a
        // request that failed at once goes on to have that failure reported.
        if (!failedAtOnce && record->lastSendTick != 0 &&
            now() - record->lastSendTick < kResendSpacingMs) {
            waiting.push_back(record);
            continue;
        }
        // Both sent and dropped end the work here; only a failure goes on to be counted and
        // answered.
        if (!failedAtOnce && attemptOnce(record, epoch) != Outcome::kFailed)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (record->dropped || epoch != epoch_)
            continue;
        // Counted here and not through failLocked, which would put the request behind those queued
        // during the pass.
        ++record->attempts;
        if (record->retryOnFailure)
            waiting.push_back(record);
        queueAnswerLocked(answers, record,
                          syntheticResponse(record, kStatusBadGateway,
                                            record->dnsFailed ? kReasonDnsError
                                                              : kReasonBadGateway));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        passing_.clear();
        // An unchanged epoch also proves that reactor_ is still set, since fini changes both under
        // one lock. After a fini the waiting requests are simply let go.
        if (epoch == epoch_) {
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                         [](const RequestPtr& record) { return record->dropped; }),
                          waiting.end());
            // If A and B were taken, A must be retried and C was queued meanwhile, pending_
            // becomes A, C.
            pending_.insert(pending_.begin(), waiting.begin(), waiting.end());
            // A pass with nothing to send would only wake the timer thread; every request
            // queued later brings a pass of its own, which wakes the periodic one again.
            if (pending_.empty())
                reactor_->pausePeriodic(timerId_);
            else
                reactor_->resumePeriodic(timerId_);
        }
    }
    deliver(answers, epoch);
}

// Runs with passMutex_ held. False leaves the failure for the caller to count; true means sent, or
// already settled by another path.
bool UdpClientMgr::attempt(const RequestPtr& record, uint64_t epoch) {
    std::string host;
    uint16_t port;
    uint32_t timeoutSeconds;
    Reactor* reactor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (epoch != epoch_)
            return false;
        host = apiHost_;
        port = apiPort_;
        timeoutSeconds = timeoutSeconds_;
        // The plain pointer stays valid outside the lock: fini waits for the counted sendAtOnce,
        // and joins the timer thread before it destroys the reactor.
        reactor = reactor_.get();
    }
    std::string address;
    if (!resolver_->resolve(host, &address)) {
        // Lets the pass answer with the DNS reason in place of the general one.
        record->dnsFailed = true;
        return false;
    }
    const std::vector<uint8_t> bytes = record->request.encode();
    if (bytes.empty())
        return false;
    const uint64_t requestId = record->request.requestId;
    // The connection is taken after the lookup, and the request goes in flight on it under the
    // same lock: one retired meanwhile (idle or lost) is never used, and one with a request in
    // flight is not retired as idle. In flight before the bytes leave, so that a quick answer
    // finds its request.
    RefPtr<UdpConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record->dropped || epoch != epoch_)
            return false;
        connection = apiConnection_;
        if (connection)
            inFlight_[requestId] = record;
    }
    if (!connection) {
        // Passes run one at a time, so no other attempt can make a connection meanwhile; a fini
        // can end the manager, and then the new connection is not kept.
        connection = RefPtr<UdpConnection>::adopt(UdpConnection::create());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Published before connect, so that an end reported during the set-up can be
            // recognised by connectionLost, which then sets connectingEnded_.
            connecting_ = connection.get();
            connectingEnded_ = false;
        }
        const bool connected =
            connection->connect(this, reactor, address, port, std::string(), timeoutSeconds);
        if (connected && options_.beforeKeepingConnection)
            options_.beforeKeepingConnection(connection.get());
        bool kept = false;
        bool inFlight = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // An end reported before the connection was kept found no current connection to
            // forget: kept now, the dead connection would take every later request.
            const bool endedBeforeKept = connectingEnded_;
            connecting_ = nullptr;
            if (!connected)
                return false;
            if (epoch == epoch_ && !endedBeforeKept) {
                apiConnection_ = connection;
                kept = true;
                // A request cancelled during the set-up does not go in flight, but the connection
                // is kept for later ones.
                if (!record->dropped) {
                    inFlight_[requestId] = record;
                    inFlight = true;
                }
            }
        }
        if (!kept) {
            connection->close();
            return false;
        }
        if (!inFlight)
            return false;
    }
    if (options_.beforeHandOver)
        options_.beforeHandOver(connection.get());
    // The stamp marks the last activity, from which OnConnectionTick measures idle time.
    connection->setUserStamp(record->lastSendTick);
    if (connection->sendData(bytes.data(), bytes.size()))
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = inFlight_.find(requestId);
    // Taken out of flight meanwhile (the connection's loss, a time-out, a cancel or fini): that
    // has answered or dropped this attempt already, so failing it here would do it twice.
    if (entry == inFlight_.end() || entry->second != record)
        return true;
    inFlight_.erase(entry);
    return false;
}

void UdpClientMgr::OnConnectionOk(UdpConnection*) {}

void UdpClientMgr::OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) {
    if (!packet || packet->type() != MessagePacket::kTypeApi)
        return;
    HttpApiResponse response;
    if (!HttpApiResponse::decode(packet->body(), packet->bodySize(), response))
        return;
    std::vector<Answer> answers;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the current connection may answer; packets from one that is being shut down are
        // ignored.
        if (!apiConnection_ || connection != apiConnection_.get())
            return;
        auto entry = inFlight_.find(response.requestId);
        // No entry means that a time-out, a cancel or a newer attempt has settled this id already.
        if (entry == inFlight_.end())
            return;
        RequestPtr record = entry->second;
        inFlight_.erase(entry);
        response.requestCreatedTick = record->request.createdTick;
        response.receivedTick = now();
        // Any status but 200 counts as a failure and may be retried, yet the observer still gets
        // the response as received.
        if (response.status != kStatusOk)
            failLocked(record);
        queueAnswerLocked(answers, record, std::move(response));
        epoch = epoch_;
    }
    deliver(answers, epoch);
}

// The reference moves to the caller's list, so that it is released after the lock. An unknown
// connection is ignored.
void UdpClientMgr::forgetClosingLocked(UdpConnection* connection,
                                       std::vector<RefPtr<UdpConnection>>& ended) {
    auto closing = std::find_if(closing_.begin(), closing_.end(),
                                [&](const auto& held) { return held.get() == connection; });
    if (closing == closing_.end())
        return;
    ended.push_back(std::move(*closing));
    closing_.erase(closing);
}

void UdpClientMgr::connectionLost(UdpConnection* connection) {
    std::vector<Answer> answers;
    std::vector<RefPtr<UdpConnection>> ended;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        epoch = epoch_;
        // The current connection fails its requests; one still being set up is only flagged, for
        // attempt to see; one shutting down just loses its reference.
        if (!apiConnection_ || connection != apiConnection_.get()) {
            if (connection == connecting_)
                connectingEnded_ = true;
            forgetClosingLocked(connection, ended);
        } else {
            std::map<uint64_t, RequestPtr> lost;
            // Every request in flight went out on this one connection, so all of them fail
            // together.
            lost.swap(inFlight_);
            for (const auto& entry : lost) {
                failLocked(entry.second);
                queueAnswerLocked(answers, entry.second,
                                  syntheticResponse(entry.second, kStatusBadGateway,
                                                    kReasonBadGateway));
            }
            // With apiConnection_ emptied, the next attempt makes a new connection.
            ended.push_back(std::move(apiConnection_));
        }
    }
    deliver(answers, epoch);
    for (const auto& gone : ended)
        gone->close();
}

void UdpClientMgr::OnConnectionError(UdpConnection* connection, int code) {
    ORVO_LOG(kLogWarning, "api connection lost, code %d", code);
    connectionLost(connection);
}

void UdpClientMgr::OnConnectionBye(UdpConnection* connection) {
    connectionLost(connection);
}

void UdpClientMgr::OnConnectionTick(UdpConnection* connection) {
    std::vector<Answer> answers;
    RefPtr<UdpConnection> idle;
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!apiConnection_ || connection != apiConnection_.get())
            return;
        epoch = epoch_;
        const uint64_t tick = now();
        const uint64_t timeoutMs = static_cast<uint64_t>(timeoutSeconds_) * 1000;
        for (auto entry = inFlight_.begin(); entry != inFlight_.end();) {
            const RequestPtr record = entry->second;
            // With a time-out of 10 seconds, a request sent at tick 5000 fails at the first tick
            // from 15000 on.
            if (tick - record->lastSendTick < timeoutMs) {
                ++entry;
                continue;
            }
            entry = inFlight_.erase(entry);
            failLocked(record);
            queueAnswerLocked(answers, record,
                              syntheticResponse(record, kStatusGatewayTimeout,
                                                kReasonGatewayTimeout));
        }
        // While a request is in flight the stamp is renewed, so a slow answer does not let the
        // connection pass for idle.
        if (!inFlight_.empty())
            connection->setUserStamp(tick);
        if (tick - connection->userStamp() > kIdleShutdownMs) {
            idle = std::move(apiConnection_);
            // closing_ holds the reference through the bye phase, until connectionLost or fini
            // takes it out.
            closing_.push_back(idle);
        }
    }
    deliver(answers, epoch);
    // When shutdown returns false the reference is dropped now instead of being kept for a later
    // report of the end.
    if (idle && !idle->shutdown()) {
        std::vector<RefPtr<UdpConnection>> ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            forgetClosingLocked(idle.get(), ended);
        }
    }
}

} // namespace orvo
