// The client layer above the message session: a UdpClientMgr on a manual clock with its timers
// fired by hand, making "*UHTTP" calls and keeping one signalling session, against a message
// server on loopback that the input speaks for. Each input byte picks an event: a call or a
// signalling message, an answer to a chosen one (right, wrong or repeated id, chosen status),
// a notification, raw texts, a cancel, a bye of the server, a close of the session mid-call, a
// step of time, or a barrier that waits until the client has read all the server sent.
// Checked throughout: an answer names its call and attempt, comes once for a call without
// retries, once per attempt and never past a success for a retried one, and never after a
// cancel or a fini; an "-ack" matches a message sent for one, once, and one the server gave
// rightly on the live session has come by the next barrier; nothing reaches a session's
// observer after its end or its close. At the end every call without retries that was not
// cancelled has been answered exactly once.
#include "fuzz/FuzzCheck.h"
#include "logger/LogSettings.h"
#include "platform/thread/ManualTickSource.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"
#include "transport/MessageServer.h"
#include "transport/SignalMessage.h"
#include "transport/UdpClientMgr.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr char kAddress[] = "127.0.0.33";
constexpr char kSessionName[] = "room";
constexpr char kBarrierPath[] = "/barrier";
constexpr char kBarrierEvent[] = "barrier";
constexpr char kHelloEvent[] = "hello";
constexpr uint32_t kTimeoutSeconds = 2;
const char* const kPaths[] = {"/ClientAPI/v3/getconfig", "/ClientAPI/v3/renewToken"};
const char* const kStatuses[] = {"200", "500", "404", "200"};
const char* const kEvents[] = {"joinRoom", "publish", "subscribe"};

// A wait of real time that ends the run: the client went silent.
constexpr auto kBarrierDeadline = 5s;

// Reads the input: a byte, or 0 past its end.
struct Input {
    const uint8_t* data;
    const uint8_t* end;
    uint8_t take() { return data < end ? *data++ : 0; }
    std::string text(size_t most) {
        const size_t size = std::min<size_t>(take() % (most + 1), end - data);
        std::string taken(reinterpret_cast<const char*>(data), size);
        data += size;
        return taken;
    }
    bool done() const { return data >= end; }
};

// What the server heard, in order; calls on the server's thread, reads on the fuzzing thread.
class ServerEar : public MessageServer::IHandler {
public:
    struct Request {
        MessageServer::Endpoint client;
        uint64_t requestId;
        std::string path;
    };
    struct Frame {
        MessageServer::Endpoint client;
        SignalMessage message;
    };

    void onMessage(const MessageServer::Endpoint& client, uint8_t type,
                   const std::string& body) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (type == MessagePacket::kTypeApi) {
            HttpApiRequest request;
            FUZZ_CHECK(HttpApiRequest::decode(reinterpret_cast<const uint8_t*>(body.data()),
                                              body.size(), request));
            requests.push_back(Request{client, request.requestId, request.path});
        } else {
            SignalMessage message;
            FUZZ_CHECK(SignalMessage::fromFrame(body, message));
            frames.push_back(Frame{client, message});
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Request> requests;
    std::vector<Frame> frames;
};

std::string encodedAnswer(uint64_t requestId, const std::string& status, const std::string& body) {
    HttpApiResponse response;
    response.requestId = requestId;
    response.status = status;
    response.reason = status == "200" ? "OK" : "Error";
    response.body = body;
    const std::vector<uint8_t> bytes = response.encode();
    return std::string(bytes.begin(), bytes.end());
}

// One call the input made, as its observer tracks it.
struct Call {
    bool retry = false;
    std::string path;
    bool cancelled = false;  // cancelRequests has returned since it was made
    uint32_t answers = 0;
    std::set<uint32_t> failedAttempts;  // the attempts of its failure answers
    int64_t succeededAfter = -1;        // the failed attempts a success counted, once it came
};

// The answers of one caller; on the reactor's threads and, for timers fired by hand, the
// fuzzing thread. Its references are not counted: it outlives the manager.
class CallerWatch : public IApiResultObserver {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void OnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                     uint32_t attempts) override {
        std::lock_guard<std::mutex> lock(mutex);
        FUZZ_CHECK(!ended);
        FUZZ_CHECK(response.requestId == request.requestId);
        auto found = calls.find(request.userValue);
        FUZZ_CHECK(found != calls.end());
        Call& call = found->second;
        FUZZ_CHECK(!call.cancelled);
        FUZZ_CHECK(request.path == call.path);
        // Without retries a call has one attempt and one answer.
        FUZZ_CHECK(call.retry || call.answers == 0);
        ++call.answers;
        // Answers of a retried call come from several threads and may pass each other; still
        // every attempt fails once at most, one success ends it, and no failure counts more
        // attempts than that success did.
        if (response.status == "200") {
            FUZZ_CHECK(call.succeededAfter < 0);
            FUZZ_CHECK(call.failedAttempts.empty() || *call.failedAttempts.rbegin() <= attempts);
            call.succeededAfter = attempts;
        } else {
            FUZZ_CHECK(attempts >= 1);
            FUZZ_CHECK(call.failedAttempts.insert(attempts).second);
            FUZZ_CHECK(call.succeededAfter < 0 || attempts <= call.succeededAfter);
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, Call> calls;  // by the request's userValue
    bool ended = false;              // fini has returned
};

// One signalling session's events; a fresh watch for each session the input opens.
class SessionWatch : public ISignalConnectionObserver {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void OnConnected(const char* name) override {
        std::lock_guard<std::mutex> lock(mutex);
        FUZZ_CHECK(std::string(name) == kSessionName);
        FUZZ_CHECK(!closed && !ended && !connected);
        connected = true;
    }
    void OnRecvAck(const char* name, const SignalMessage& sent,
                   const SignalMessage& ack) override {
        std::lock_guard<std::mutex> lock(mutex);
        FUZZ_CHECK(std::string(name) == kSessionName);
        FUZZ_CHECK(!closed && !ended);
        FUZZ_CHECK(sent.id >= 0 && ack.id == sent.id);
        FUZZ_CHECK(ack.event == sent.event + "-ack");
        auto found = awaiting.find(sent.userValue);
        FUZZ_CHECK(found != awaiting.end() && found->second == sent.event);
        awaiting.erase(found);
        answered.push_back(sent.id);
        changed.notify_all();
    }
    void OnRecvNotify(const char* name, const SignalMessage& message) override {
        std::lock_guard<std::mutex> lock(mutex);
        FUZZ_CHECK(std::string(name) == kSessionName);
        FUZZ_CHECK(!closed && !ended);
        FUZZ_CHECK(message.id < 0);
        if (message.event == kBarrierEvent)
            barriers = std::max<uint64_t>(barriers, std::strtoull(message.args.c_str() + 1,
                                                                  nullptr, 10));
        changed.notify_all();
    }
    void OnError(const char*, int32_t) override { end(); }
    void OnBye(const char*) override { end(); }

    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        FUZZ_CHECK(!closed && !ended);
        ended = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool ended = false;   // OnError or OnBye came
    bool closed = false;  // closeSession has returned
    std::map<uint64_t, std::string> awaiting;  // messages sent for an "-ack", by userValue
    std::vector<int64_t> answered;             // ids that got their "-ack"
    uint64_t barriers = 0;                     // the last barrier notification heard
};

class Run {
public:
    Run() : server_(&ear_, kAddress, 0, 1) {
        FUZZ_CHECK(server_.bound());
        UdpClientMgr::Options options;
        options.tick = &tick_;
        options.timersByHand = true;
        mgr_ = UdpClientMgr::create(options);
        FUZZ_CHECK(mgr_ && mgr_->init(kAddress, server_.port(), kTimeoutSeconds));
        openSession();
    }
    ~Run() {
        mgr_->fini();
        for (CallerWatch* caller : {&callers_[0], &callers_[1], &barrierCaller_}) {
            std::lock_guard<std::mutex> lock(caller->mutex);
            caller->ended = true;
        }
        mgr_->Release();
    }

    void step(Input& input) {
        const uint8_t op = input.take() % 16;
        const uint8_t arg = input.take();
        switch (op) {
        case 0:
        case 1:
            return call(arg);
        case 2:
            return answer(arg, kStatuses[input.take() % 4], input.text(16));
        case 3:
            return answerWrongId(arg);
        case 4:
            return repeatLastAnswer();
        case 5:
            return sendToApiClient(MessagePacket::kTypeApi, input.text(64));
        case 6:
            return cancel(callers_[arg & 1]);
        case 7:
            return advance((arg + 1) * 50u);
        case 8:
            return barrier();
        case 9:
            return signal(arg);
        case 10:
            return ack(arg);
        case 11:
            return sendToSignalClient("[-1, \"note\", " + std::to_string(arg) + "]");
        case 12:
            return sendRawText(input.text(64));
        case 13:
            return serverBye(arg & 1);
        case 14:
            return closeSession();
        default:
            return openSession();
        }
    }

    // Lets every call end: what the server sent is read, then the time-outs fall due.
    void finish() {
        barrier();
        advance((kTimeoutSeconds + UdpClientMgr::kResendSpacingMs / 1000 + 2) * 1000);
        barrier();
        for (CallerWatch& caller : callers_) {
            std::lock_guard<std::mutex> lock(caller.mutex);
            for (const auto& entry : caller.calls) {
                const Call& call = entry.second;
                if (!call.retry && !call.cancelled)
                    FUZZ_CHECK(call.answers == 1);
            }
        }
    }

private:
    void call(uint8_t arg) {
        CallerWatch& caller = callers_[arg & 1];
        HttpApiRequest request;
        request.host = kAddress;
        request.path = kPaths[(arg >> 1) & 1];
        request.query = "appId=a1&uid=u1";
        request.userValue = ++lastValue_;
        const bool retry = arg & 4;
        {
            std::lock_guard<std::mutex> lock(caller.mutex);
            Call& made = caller.calls[request.userValue];
            made.retry = retry;
            made.path = request.path;
        }
        FUZZ_CHECK(mgr_->sendRequest(&caller, request, retry));
    }

    void answer(uint8_t index, const std::string& status, const std::string& body) {
        ServerEar::Request request;
        if (!heardRequest(index, request))
            return;
        sendAnswer(request.client, encodedAnswer(request.requestId, status, body));
    }

    void answerWrongId(uint8_t delta) {
        ServerEar::Request request;
        if (!heardRequest(0xFF, request))
            return;
        sendAnswer(request.client, encodedAnswer(request.requestId + 1 + delta, "200", "{}"));
    }

    void repeatLastAnswer() {
        if (!lastAnswer_.empty())
            sendAnswer(lastAnswerClient_, lastAnswer_);
    }

    void sendAnswer(const MessageServer::Endpoint& client, const std::string& bytes) {
        lastAnswer_ = bytes;
        lastAnswerClient_ = client;
        server_.send(client, MessagePacket::kTypeApi, bytes);
    }

    // A request the server heard, the last one for 0xFF; false when none was heard.
    bool heardRequest(uint8_t index, ServerEar::Request& request) {
        std::lock_guard<std::mutex> lock(ear_.mutex);
        std::vector<ServerEar::Request> calls;
        for (const ServerEar::Request& heard : ear_.requests) {
            if (heard.path != kBarrierPath)
                calls.push_back(heard);
        }
        if (calls.empty())
            return false;
        request = index == 0xFF ? calls.back() : calls[index % calls.size()];
        return true;
    }

    void sendToApiClient(uint8_t type, const std::string& body) {
        MessageServer::Endpoint client;
        if (lastClient(false, client) && !body.empty())
            server_.send(client, type, body);
    }

    void sendToSignalClient(const std::string& text) {
        MessageServer::Endpoint client;
        if (lastClient(true, client) && !text.empty())
            server_.send(client, MessagePacket::kTypeSignal, text);
    }

    // The client of the newest signalling session (the last to say hello), or the one that
    // sent the last API request. The server is called outside the ear's lock, which its
    // thread takes.
    bool lastClient(bool signalling, MessageServer::Endpoint& client) {
        std::lock_guard<std::mutex> lock(ear_.mutex);
        if (!signalling) {
            if (ear_.requests.empty())
                return false;
            client = ear_.requests.back().client;
            return true;
        }
        for (auto frame = ear_.frames.rbegin(); frame != ear_.frames.rend(); ++frame) {
            if (frame->message.event == kHelloEvent) {
                client = frame->client;
                return true;
            }
        }
        return false;
    }

    // Any text but a barrier's, which would let a barrier pass early.
    void sendRawText(const std::string& text) {
        if (text.find(kBarrierEvent) == std::string::npos)
            sendToSignalClient(text);
    }

    // Marks the caller's calls only once the cancel returned: an answer running meanwhile is
    // still allowed.
    void cancel(CallerWatch& caller) {
        mgr_->cancelRequests(&caller);
        std::lock_guard<std::mutex> lock(caller.mutex);
        for (auto& entry : caller.calls)
            entry.second.cancelled = true;
    }

    void advance(uint64_t ms) {
        for (uint64_t done = 0; done < ms; done += 250) {
            tick_.advance(std::min<uint64_t>(250, ms - done));
            mgr_->runDueTimers();
        }
    }

    void signal(uint8_t arg) {
        SignalMessage message;
        message.event = kEvents[arg % 3];
        message.args = "[" + std::to_string(arg) + "]";
        message.userValue = ++lastValue_;
        const bool needAck = arg & 0x80;
        SessionWatch& watch = *watches_.back();
        if (needAck) {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.awaiting[message.userValue] = message.event;
        }
        if (!mgr_->sendMessage(kSessionName, message, needAck) && needAck) {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.awaiting.erase(message.userValue);
        }
    }

    // Answers a frame the server heard: rightly, under another event, with another id, or
    // with the right "-ack" for a message that wanted none.
    void ack(uint8_t arg) {
        ServerEar::Frame frame;
        {
            std::lock_guard<std::mutex> lock(ear_.mutex);
            std::vector<ServerEar::Frame> sent;
            for (const ServerEar::Frame& heard : ear_.frames) {
                if (heard.message.event != kHelloEvent)
                    sent.push_back(heard);
            }
            if (sent.empty())
                return;
            frame = sent[(arg >> 2) % sent.size()];
        }
        SignalMessage reply;
        reply.id = frame.message.id;
        reply.event = frame.message.event + "-ack";
        reply.args = "[0]";
        switch (arg & 3) {
        case 1:
            reply.event = frame.message.event;
            break;
        case 2:
            reply.id = frame.message.id + 1;
            break;
        default:
            // A message of the live session that wanted its "-ack" has it once the next
            // barrier passed.
            if (frame.message.id >= 0 && frame.client == liveSessionClient() && sessionLive())
                owedAcks_.push_back(frame.message.id);
            break;
        }
        server_.send(frame.client, MessagePacket::kTypeSignal, reply.toFrame());
    }

    void serverBye(bool signalling) {
        MessageServer::Endpoint client;
        if (lastClient(signalling, client))
            server_.sendBye(client);
    }

    void closeSession() {
        owedAcks_.clear();
        mgr_->closeSession(kSessionName);
        SessionWatch& watch = *watches_.back();
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.closed = true;
    }

    // A new session once the last one ended or was closed; the server learns its client
    // address from the first message, which waits for no "-ack".
    void openSession() {
        if (!watches_.empty()) {
            SessionWatch& last = *watches_.back();
            std::lock_guard<std::mutex> lock(last.mutex);
            if (!last.closed && !last.ended)
                return;
        }
        if (!watches_.empty() && !watches_.back()->closed)
            closeSession();
        owedAcks_.clear();
        watches_.push_back(std::make_unique<SessionWatch>());
        FUZZ_CHECK(mgr_->connectSession(watches_.back().get(), kSessionName, kAddress,
                                        server_.port()));
        SignalMessage hello;
        hello.event = kHelloEvent;
        FUZZ_CHECK(mgr_->sendMessage(kSessionName, hello, false));
        waitForHellos(watches_.size());
    }

    // Waits until the server heard `sessions` sessions, the newest one's client address the
    // signalling events need, or the newest one ended first (the clock runs ahead of a loaded
    // machine: the session may find the server silent before its hello got through).
    void waitForHellos(size_t sessions) {
        FUZZ_CHECK(pumpUntil([&] {
            if (!sessionLive())
                return true;
            std::lock_guard<std::mutex> lock(ear_.mutex);
            size_t hellos = 0;
            for (const ServerEar::Frame& frame : ear_.frames)
                hellos += frame.message.event == kHelloEvent;
            return hellos >= sessions;
        }));
    }

    // Everything the server sent before has been read by the client: a call answered behind
    // it on the API connection, a notification behind it on the live session. Then every
    // "-ack" the server gave rightly to a message still waiting on the live session has come.
    void barrier() {
        apiBarrier();
        signalBarrier();
    }

    // A barrier call the connection's end answered before the server heard it proves
    // nothing: another one goes.
    void apiBarrier() {
        for (;;) {
            HttpApiRequest request;
            request.host = kAddress;
            request.path = kBarrierPath;
            request.userValue = ++lastValue_;
            {
                std::lock_guard<std::mutex> lock(barrierCaller_.mutex);
                barrierCaller_.calls[request.userValue].path = kBarrierPath;
            }
            auto answered = [&] {
                std::lock_guard<std::mutex> lock(barrierCaller_.mutex);
                return barrierCaller_.calls[request.userValue].answers == 1;
            };
            const size_t before = heardBarriers().size();
            FUZZ_CHECK(mgr_->sendRequest(&barrierCaller_, request, false));
            FUZZ_CHECK(pumpUntil([&] { return heardBarriers().size() > before || answered(); }));
            if (heardBarriers().size() == before)
                continue;
            const ServerEar::Request heard = heardBarriers().back();
            server_.send(heard.client, MessagePacket::kTypeApi,
                         encodedAnswer(heard.requestId, "200", "{}"));
            // A connection that ends meanwhile answers it "-502", a slow one "-504".
            FUZZ_CHECK(pumpUntil(answered));
            return;
        }
    }

    std::vector<ServerEar::Request> heardBarriers() {
        std::lock_guard<std::mutex> lock(ear_.mutex);
        std::vector<ServerEar::Request> barriers;
        std::copy_if(ear_.requests.begin(), ear_.requests.end(), std::back_inserter(barriers),
                     [](const ServerEar::Request& r) { return r.path == kBarrierPath; });
        return barriers;
    }

    void signalBarrier() {
        SessionWatch& watch = *watches_.back();
        {
            std::lock_guard<std::mutex> lock(watch.mutex);
            if (watch.closed || watch.ended) {
                owedAcks_.clear();
                return;
            }
        }
        const uint64_t number = ++lastBarrier_;
        sendToSignalClient("[-1, \"" + std::string(kBarrierEvent) + "\", " +
                           std::to_string(number) + "]");
        FUZZ_CHECK(pumpUntil([&] {
            std::lock_guard<std::mutex> lock(watch.mutex);
            return watch.ended || watch.closed || watch.barriers >= number;
        }));
        std::lock_guard<std::mutex> lock(watch.mutex);
        if (!watch.ended && !watch.closed) {
            for (int64_t id : owedAcks_)
                FUZZ_CHECK(std::count(watch.answered.begin(), watch.answered.end(), id) == 1);
        }
        owedAcks_.clear();
    }

    // The newest session has neither ended nor been closed.
    bool sessionLive() {
        SessionWatch& watch = *watches_.back();
        std::lock_guard<std::mutex> lock(watch.mutex);
        return !watch.ended && !watch.closed;
    }

    MessageServer::Endpoint liveSessionClient() {
        MessageServer::Endpoint client;
        lastClient(true, client);
        return client;
    }

    // Waits for `done` in real time; the manual clock moves a little when nothing comes, so a
    // lost datagram is sent again.
    template <class Done>
    bool pumpUntil(const Done& done) {
        const auto deadline = std::chrono::steady_clock::now() + kBarrierDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < 10; ++i) {
                if (done())
                    return true;
                std::this_thread::sleep_for(200us);
            }
            tick_.advance(20);
            mgr_->runDueTimers();
        }
        return done();
    }

    ServerEar ear_;
    MessageServer server_;
    ManualTickSource tick_;
    UdpClientMgr* mgr_ = nullptr;
    CallerWatch callers_[2];
    CallerWatch barrierCaller_;
    std::vector<std::unique_ptr<SessionWatch>> watches_;
    std::vector<int64_t> owedAcks_;  // ids the server answered rightly since the last barrier
    uint64_t lastValue_ = 0;
    uint64_t lastBarrier_ = 0;
    std::string lastAnswer_;
    MessageServer::Endpoint lastAnswerClient_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (setLoggerMask(0), true);
    (void)quiet;
    Input input{data, data + size};
    Run run;
    while (!input.done())
        run.step(input);
    run.finish();
    return 0;
}
