#pragma once

#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/IApiTransport.h"
#include "transport/ISignalTransport.h"
#include "transport/SignalMessage.h"
#include "transport/UdpClientMgr.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvo {

// Both transports of a channel without sockets: it writes down every call and answers it as
// told; the test plays the servers by calling the observer entries itself (answerApi,
// connected, ack, ...), on the test's thread as a reactor thread would.
// Thread contract: any thread. Observers are held without a reference: the test keeps the
// channel alive while it plays a server.
class FakeRoomTransport : public IApiTransport, public ISignalTransport {
public:
    struct ApiCall {
        IApiResultObserver* observer;
        HttpApiRequest request;
        bool retryOnFailure;
    };
    struct SessionCall {
        std::string name;
        std::string host;
        uint16_t port;
    };
    struct SentMessage {
        std::string name;
        SignalMessage message;
        bool needAck;
    };

    bool sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                     bool retryOnFailure) override;
    void cancelRequests(IApiResultObserver* observer) override;
    bool connectSession(ISignalConnectionObserver* observer, const std::string& name,
                        const std::string& host, uint16_t port) override;
    bool sendMessage(const std::string& name, const SignalMessage& message,
                     bool needAck) override;
    void closeSession(const std::string& name) override;

    // From now on sendRequest refuses (false) or takes requests.
    void refuseRequests(bool refuse);
    // From now on connectSession refuses (false) or starts sessions.
    void refuseSessions(bool refuse);
    // From now on sendMessage refuses (false) or takes messages of `event`, as a session whose
    // connection is gone or full does; a refused message is journaled as "refuse <event>" and
    // is not among sent().
    void refuseMessages(const std::string& event, bool refuse);
    // Runs hook inside every later sendMessage, on the sending thread, once the message is
    // written down (without the transport's lock); an empty hook ends it.
    void onSend(std::function<void(const SignalMessage&)> hook);

    std::vector<ApiCall> apiCalls() const;
    std::vector<SessionCall> sessions() const;
    std::vector<SentMessage> sent() const;
    // The events sent, in order ("joinRoom", "leaveRoom", ...).
    std::vector<std::string> sentEvents() const;
    std::vector<std::string> closed() const;
    // Every call in order: "request <path>", "cancel", "connect <host>:<port>", "send <event>",
    // "refuse <event>", "close <name>"; a refused connect is journaled as a taken one.
    std::vector<std::string> journal() const;
    // When the first journal entry `entry` was made; nullopt before.
    std::optional<std::chrono::steady_clock::time_point> timeOf(const std::string& entry) const;

    // ---- The servers' side: observer entries of the last request or session. ----
    // Answers the last request with status "200" and this body.
    void answerApi(const std::string& body, uint32_t attempts = 0);
    // Answers the last request with a failed attempt of this status, as the transport answers
    // each attempt that gets no answer.
    void failApi(const std::string& status, uint32_t attempts);
    void connected();
    // The "-ack" of the last message sent with needAck for `event`, with these args.
    void ack(const std::string& event, const std::string& args);
    // The same for the last such message whose tag (userText) is `tag`.
    void ackTagged(const std::string& event, const std::string& tag, const std::string& args);
    // The "-ack" of this message as it was sent, with these args.
    void ackSent(const SignalMessage& sent, const std::string& args);
    void notify(const std::string& event, const std::string& args);
    void lose(int32_t code = 10060);
    void bye();

private:
    void ackWhere(const std::string& event, const std::string* tag, const std::string& args);
    void replyAck(const SignalMessage& sentCopy, const std::string& event,
                  const std::string& args);
    void answerLastRequest(const std::string& status, const std::string& body,
                           uint32_t attempts);
    ISignalConnectionObserver* sessionObserver() const;
    std::string sessionName() const;
    void noteLocked(std::string entry);

    mutable std::mutex mutex_;
    std::vector<ApiCall> apiCalls_;
    std::vector<SessionCall> sessions_;
    ISignalConnectionObserver* sessionObserver_ = nullptr;
    std::vector<SentMessage> sent_;
    std::vector<std::string> closed_;
    std::vector<std::string> journal_;
    std::vector<std::chrono::steady_clock::time_point> journalTimes_;
    bool refuseRequests_ = false;
    bool refuseSessions_ = false;
    std::set<std::string> refusedEvents_;
    std::function<void(const SignalMessage&)> sendHook_;
};

} // namespace orvo
