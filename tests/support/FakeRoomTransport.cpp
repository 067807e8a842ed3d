/*
 * Records what a channel asks of its API and signalling transports and lets a test answer from
 * those records. Calls are written down under one mutex together with a journal entry; the methods
 * that play a server copy what they need, release the mutex and only then call the observer, so
 * the observer can send again from inside its callback. A request or session has to be taken
 * before it can be answered, since the helpers assert that there is one.
 */
#include "tests/support/FakeRoomTransport.h"

#include <cassert>

namespace orvo {

bool FakeRoomTransport::sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                                    bool retryOnFailure) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Journaled before the refusal is decided, so a refused request shows in journal() but not in
    // apiCalls().
    noteLocked("request " + request.path);
    if (refuseRequests_)
        return false;
    apiCalls_.push_back({observer, request, retryOnFailure});
    return true;
}

// Only journals the call: the recorded requests stay, so a test can still deliver a result that
// arrives after the cancel.
void FakeRoomTransport::cancelRequests(IApiResultObserver* /*observer*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    noteLocked("cancel");
}

bool FakeRoomTransport::connectSession(ISignalConnectionObserver* observer,
                                       const std::string& name, const std::string& host,
                                       uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    noteLocked("connect " + host + ":" + std::to_string(port));
    if (refuseSessions_)
        return false;
    sessions_.push_back({name, host, port});
    // One observer serves all sessions: the newest accepted connect replaces it, and later server
    // events go to it under the newest session's name.
    sessionObserver_ = observer;
    return true;
}

bool FakeRoomTransport::sendMessage(const std::string& name, const SignalMessage& message,
                                    bool needAck) {
    std::function<void(const SignalMessage&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusedEvents_.count(message.event) != 0) {
            noteLocked("refuse " + message.event);
            return false;
        }
        sent_.push_back({name, message, needAck});
        noteLocked("send " + message.event);
        // The message is already in sent_ when the hook runs, so a hook can ack it at once. The
        // hook is copied here and called after the lock is released, because ack takes the same
        // mutex, and an onSend from another thread cannot replace the function while it runs.
        hook = sendHook_;
    }
    if (hook)
        hook(message);
    return true;
}

void FakeRoomTransport::onSend(std::function<void(const SignalMessage&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendHook_ = std::move(hook);
}

// Keeps the session record and its observer, so a test can still play events that reach the
// channel after it closed the session.
void FakeRoomTransport::closeSession(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.push_back(name);
    noteLocked("close " + name);
}

void FakeRoomTransport::refuseRequests(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseRequests_ = refuse;
}

void FakeRoomTransport::refuseSessions(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseSessions_ = refuse;
}

void FakeRoomTransport::refuseMessages(const std::string& event, bool refuse) {
    // The refused events form a set, so an event refused twice is taken again after one call with
    // false.
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse)
        refusedEvents_.insert(event);
    else
        refusedEvents_.erase(event);
}

std::vector<FakeRoomTransport::ApiCall> FakeRoomTransport::apiCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return apiCalls_;
}

std::vector<FakeRoomTransport::SessionCall> FakeRoomTransport::sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

std::vector<FakeRoomTransport::SentMessage> FakeRoomTransport::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<std::string> FakeRoomTransport::sentEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> events;
    for (const SentMessage& sent : sent_)
        events.push_back(sent.message.event);
    return events;
}

std::vector<std::string> FakeRoomTransport::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

// The caller holds mutex_. Both vectors grow together, which is what lets timeOf use an index of
// one in the other.
void FakeRoomTransport::noteLocked(std::string entry) {
    journal_.push_back(std::move(entry));
    journalTimes_.push_back(std::chrono::steady_clock::now());
}

std::optional<std::chrono::steady_clock::time_point> FakeRoomTransport::timeOf(
    const std::string& entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first match wins: with "cancel" at indexes 2 and 5, the time of index 2 is returned.
    for (size_t i = 0; i < journal_.size(); ++i)
        if (journal_[i] == entry)
            return journalTimes_[i];
    return std::nullopt;
}

std::vector<std::string> FakeRoomTransport::journal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return journal_;
}

// The record is copied, not consumed, so repeated calls give the same request several results, as
// when failApi plays two failed attempts and answerApi then plays the success.
void FakeRoomTransport::answerLastRequest(const std::string& status, const std::string& body,
                                          uint32_t attempts) {
    ApiCall call;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(!apiCalls_.empty());
        call = apiCalls_.back();
    }
    HttpApiResponse response;
    response.status = status;
    response.body = body;
    call.observer->OnApiResult(call.request, response, attempts);
}

void FakeRoomTransport::answerApi(const std::string& body, uint32_t attempts) {
    answerLastRequest("200", body, attempts);
}

void FakeRoomTransport::failApi(const std::string& status, uint32_t attempts) {
    answerLastRequest(status, "", attempts);
}

ISignalConnectionObserver* FakeRoomTransport::sessionObserver() const {
    std::lock_guard<std::mutex> lock(mutex_);
    assert(sessionObserver_);
    return sessionObserver_;
}

std::string FakeRoomTransport::sessionName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    assert(!sessions_.empty());
    return sessions_.back().name;
}

void FakeRoomTransport::connected() {
    sessionObserver()->OnConnected(sessionName().c_str());
}

void FakeRoomTransport::ack(const std::string& event, const std::string& args) {
    ackWhere(event, nullptr, args);
}

void FakeRoomTransport::ackTagged(const std::string& event, const std::string& tag,
                                  const std::string& args) {
    ackWhere(event, &tag, args);
}

// Searches from the newest message back, so of two "joinRoom" messages sent with needAck the later
// one is acked. A null tag accepts whatever userText the message has.
void FakeRoomTransport::ackWhere(const std::string& event, const std::string* tag,
                                 const std::string& args) {
    SignalMessage sentCopy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
            if (it->needAck && it->message.event == event &&
                (!tag || it->message.userText == *tag)) {
                sentCopy = it->message;
                break;
            }
        }
    }
    replyAck(sentCopy, event, args);
}

// Takes the message from the caller instead of searching for it, so an older message can be acked
// after a newer one of the same event.
void FakeRoomTransport::ackSent(const SignalMessage& sent, const std::string& args) {
    replyAck(sent, sent.event, args);
}

// The reply carries the id of the sent message and its event with a suffix: "joinRoom" is answered
// as "joinRoom-ack".
void FakeRoomTransport::replyAck(const SignalMessage& sentCopy, const std::string& event,
                                 const std::string& args) {
    SignalMessage reply;
    reply.id = sentCopy.id;
    reply.event = event + "-ack";
    reply.args = args;
    sessionObserver()->OnRecvAck(sessionName().c_str(), sentCopy, reply);
}

void FakeRoomTransport::notify(const std::string& event, const std::string& args) {
    SignalMessage message;
    message.id = -1;
    message.event = event;
    message.args = args;
    sessionObserver()->OnRecvNotify(sessionName().c_str(), message);
}

void FakeRoomTransport::lose(int32_t code) {
    sessionObserver()->OnError(sessionName().c_str(), code);
}

void FakeRoomTransport::bye() {
    sessionObserver()->OnBye(sessionName().c_str());
}

} // namespace orvo
