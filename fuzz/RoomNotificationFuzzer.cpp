// What a signalling server sends a joined channel, on any text: each input line is one
// notification ("event args") or, as "-ack event args", the answer to the last message the
// channel sent for that event; "~lost", "~bye", "~connected" and "~api <body>" are what the
// transport reports (a line lost, a server's bye, a session up, the answer to the last API
// request) and "~tick" ticks the channel's timers, so the rejoin, the retries and the token
// renewal read answers too. A fresh channel joins a room holding two members, their streams
// and an own library file, hears the lines on its engine thread, and is destroyed.
#include "common/StringUtils.h"
#include "fuzz/FuzzCheck.h"
#include "logger/LogSettings.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/ChannelContext.h"
#include "room/EventHandlerSlot.h"
#include "room/IChannelOwner.h"
#include "room/OrvoChannelImpl.h"
#include "room/SystemChannelTime.h"
#include "room/engine/MediaEngineHold.h"
#include "transport/HttpApiResponse.h"
#include "transport/IApiTransport.h"
#include "transport/ISignalTransport.h"
#include "transport/UdpClientMgr.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace orvo;

namespace {

constexpr char kRoom[] = "room1";
constexpr char kGetConfigAnswer[] =
    R"({"result":0,"serial_id":"s1","company_id":"c1","join_signal_sign":"sign","expire_ts":33,)"
    R"("user_info":{},"course_addr":[{"signal_tcp_addr":"10.0.0.1","signal_tcp_port_msg":7000,)"
    R"("signal_tcp_port_wss":7001,"signal_udp_addr":"10.1.0.1","signal_udp_port_msg":7101,)"
    R"("api_addr":"api-line.test"}]})";
constexpr char kJoinAnswer[] =
    R"([0,{"userlist":[{"id":"u2"},{"id":"u3","properties":{"a":1}}],"roominfo":{"streams":[)"
    R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0","attributes":{"mute_video":false}},)"
    R"({"id":"s2","user":"u3","extensionId":"u3:audio:audio"},)"
    R"({"id":"s3","user":"u1","extensionId":"u1:media:7"}]},)"
    R"("msglist":[{"id":"m1","name":"n","seq":1}]}])";

// The channel's clock without waiting: a leave's pause and every delayed task run at once, so
// each input's channel is gone when the input ends. Its timers tick only when the input says
// "~tick": then every started one ticks once, on the fuzzing thread.
class ImmediateChannelTime : public SystemChannelTime {
public:
    void postDelayed(Thread* thread, int /*ms*/, std::function<void()> task) override {
        SystemChannelTime::postDelayed(thread, 0, std::move(task));
    }
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int /*intervalMs*/,
                                     std::function<void()> onTick) override {
        return std::make_unique<TickedTimer>(*this, tag, std::move(onTick));
    }
    void tick() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (TickedTimer* timer : timers_) {
            if (timer->started)
                timer->onTick();
        }
    }

private:
    // A tick only posts work, so it runs under the lock that stop() and the destructor take:
    // they return when no tick runs.
    struct TickedTimer : Timer {
        TickedTimer(ImmediateChannelTime& time, TimerTag tag, std::function<void()> onTick)
            : time(time), timerTag(tag), onTick(std::move(onTick)) {
            std::lock_guard<std::mutex> lock(time.mutex_);
            time.timers_.insert(this);
        }
        ~TickedTimer() override {
            std::lock_guard<std::mutex> lock(time.mutex_);
            time.timers_.erase(this);
        }
        TimerTag tag() const override { return timerTag; }
        bool start() override {
            std::lock_guard<std::mutex> lock(time.mutex_);
            started = true;
            return true;
        }
        void stop() override {
            std::lock_guard<std::mutex> lock(time.mutex_);
            started = false;
        }

        ImmediateChannelTime& time;
        const TimerTag timerTag;
        const std::function<void()> onTick;
        bool started = false;
    };

    std::mutex mutex_;
    std::set<TickedTimer*> timers_;
};

// Both transports of the channel: keeps the observers and the last message of each event, so
// the input can answer it; sends nothing anywhere. A cancel or a close forgets the observer.
class RoomTransportSink : public IApiTransport, public ISignalTransport {
public:
    bool sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                     bool /*retryOnFailure*/) override {
        std::lock_guard<std::mutex> lock(mutex_);
        apiObserver_ = observer;
        request_ = request;
        return true;
    }
    // As the real transports promise: no answer after a cancel, no event after a close.
    void cancelRequests(IApiResultObserver* observer) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (apiObserver_ == observer)
            apiObserver_ = nullptr;
    }
    bool connectSession(ISignalConnectionObserver* observer, const std::string& /*name*/,
                        const std::string& /*host*/, uint16_t /*port*/) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sessionObserver_ = observer;
        return true;
    }
    bool sendMessage(const std::string& /*name*/, const SignalMessage& message,
                     bool /*needAck*/) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sessionObserver_)
            return false;
        lastSent_[message.event] = message;
        return true;
    }
    void closeSession(const std::string& /*name*/) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sessionObserver_ = nullptr;
        lastSent_.clear();
    }

    void answerApi(const std::string& status, const std::string& body) {
        HttpApiResponse response;
        response.status = status;
        response.body = body;
        std::lock_guard<std::mutex> lock(mutex_);
        if (apiObserver_)
            apiObserver_->OnApiResult(request_, response, 0);
    }
    void connected() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessionObserver_)
            sessionObserver_->OnConnected(kRoom);
    }
    void lost() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessionObserver_)
            sessionObserver_->OnError(kRoom, 10060);
    }
    void bye() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessionObserver_)
            sessionObserver_->OnBye(kRoom);
    }
    void notify(const std::string& event, const std::string& args) {
        SignalMessage message;
        message.id = -1;
        message.event = event;
        message.args = args;
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessionObserver_)
            sessionObserver_->OnRecvNotify(kRoom, message);
    }
    void ack(const std::string& event, const std::string& args) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto sent = lastSent_.find(event);
        if (!sessionObserver_ || sent == lastSent_.end())
            return;
        SignalMessage reply;
        reply.id = sent->second.id;
        reply.event = event + "-ack";
        reply.args = args;
        sessionObserver_->OnRecvAck(kRoom, sent->second, reply);
    }

private:
    std::mutex mutex_;
    IApiResultObserver* apiObserver_ = nullptr;
    HttpApiRequest request_;
    ISignalConnectionObserver* sessionObserver_ = nullptr;
    std::map<std::string, SignalMessage> lastSent_;
};

// The engine as far as a default channel asks it: an eviction makes it leave the channel.
class LeavingOwner : public IChannelOwner {
public:
    void removeChannel(const std::string&, const IOrvoChannel*) override {}
    void setEvictedChannelAside(const std::string&, const IOrvoChannel*) override {}
    // Posted, as the engine does.
    void leaveDefaultChannel() override {
        OrvoChannelImpl* left = channel;
        thread->PostTask([left] { left->leaveChannel(); });
    }
    void applyDeviceRelatedConfig(const std::string&, const std::string&,
                                  const std::string&) override {}
    void applyDevConfigs(std::vector<std::string>) override {}

    Thread* thread = nullptr;
    OrvoChannelImpl* channel = nullptr;  // the input's channel
};

constexpr char kJoinToken[] = "tok";
constexpr int kMostTicks = 100;

// Hears every callback and checks the token events: each names a token the application gave
// the channel now alive, and none comes without one. Called on the engine thread, which is
// also the only one to change its state.
class TokenWatchingApplication : public IOrvoEngineEventHandler {
public:
    void onTokenPrivilegeWillExpire(const char* token) override {
        FUZZ_CHECK(channelAlive && !left);
        FUZZ_CHECK(token && given.count(token) == 1);
    }
    void onRequestToken() override { FUZZ_CHECK(channelAlive && !left); }
    void onJoinChannelSuccess(const char*, const char*, int) override { left = false; }
    void onRejoinChannelSuccess(const char*, const char*, int) override { left = false; }
    void onLeaveChannel(const RtcStats*) override { left = true; }

    bool channelAlive = false;
    bool left = false;  // told onLeaveChannel since the last join
    std::set<std::string> given;  // the join's token and every renewal's
};

struct World {
    World() {
        setLoggerMask(0);
        engineThread.SetName("OrvoEngineImplThread", nullptr);
        engineThread.Start();
        media = createMediaEngine("", "");
        mediaHold.set(media);
        handler.set(&application);
    }

    void drain() { engineThread.Invoke([] {}); }

    Thread engineThread;
    IMediaEngine* media = nullptr;
    MediaEngineHold mediaHold;  // the channels' way to media
    TokenWatchingApplication application;
    EventHandlerSlot<IOrvoEngineEventHandler> handler;
    ImmediateChannelTime time;
};

World& world() {
    static World* made = new World();
    return *made;
}

// The count after a "~tick": 1 when absent, at most kMostTicks.
int tickCount(const std::string& rest) {
    const int count = std::atoi(rest.c_str());
    return rest.empty() ? 1 : std::min(std::max(count, 0), kMostTicks);
}

void hear(RoomTransportSink& transport, OrvoChannelImpl& channel, const std::string& line) {
    World& w = world();
    if (line == "~tick" || line.rfind("~tick ", 0) == 0) {
        for (int i = tickCount(line.size() > 6 ? line.substr(6) : ""); i > 0; --i) {
            w.time.tick();
            // The countdown's events post to the engine thread: one at a time, as a real
            // second apart would.
            w.drain();
        }
        return;
    }
    if (line.rfind("~renew ", 0) == 0) {
        // The channel reads the token as the C text it is handed.
        const std::string token = line.c_str() + 7;
        w.engineThread.Invoke([&] { w.application.given.insert(token); });
        channel.renewToken(token.c_str());
        w.drain();  // the request is sent, so "~api" answers it
        return;
    }
    if (line.rfind("~role ", 0) == 0) {
        channel.setClientRole(std::atoi(line.c_str() + 6));
        w.drain();
        return;
    }
    if (line == "~lost")
        return transport.lost();
    if (line == "~bye")
        return transport.bye();
    if (line == "~connected")
        return transport.connected();
    if (line.rfind("~api ", 0) == 0)
        return transport.answerApi("200", line.substr(5));
    if (line.rfind("~apierr ", 0) == 0)
        return transport.answerApi(line.substr(8), "{}");
    const bool answer = line.rfind("-ack ", 0) == 0;
    const std::string rest = answer ? line.substr(5) : line;
    const size_t blank = rest.find(' ');
    const std::string event = rest.substr(0, blank);
    const std::string args = blank == std::string::npos ? "[]" : rest.substr(blank + 1);
    if (answer)
        transport.ack(event, args);
    else
        transport.notify(event, args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    // The stand-in writes down every call: kept, the journal would grow with every input.
    MediaEngineScript::instance().journal().clear();
    RoomTransportSink transport;
    ChannelContext context;
    context.appId = "app1";
    context.mediaHold = &w.mediaHold;
    context.workerThread = &w.engineThread;
    context.asyncInvoker = std::make_shared<AsyncInvoker>();
    context.eventHandler = &w.handler;
    context.apiTransport = &transport;
    context.signalTransport = &transport;
    context.apiHost = "api-host.test";
    context.isDefaultChannel = true;
    context.channelProfile = kChannelProfileLiveBroadcasting;
    context.time = &w.time;
    w.engineThread.Invoke([&] {
        w.application.given = {kJoinToken};
        w.application.channelAlive = true;
        w.application.left = false;
    });
    OrvoChannelImpl* channel = OrvoChannelImpl::create(kRoom);
    LeavingOwner owner;
    owner.thread = &w.engineThread;
    owner.channel = channel;
    channel->setChannelOwner(&owner);
    channel->initChannel(context);
    w.drain();
    JoinChannelOptions options;
    options.autoPublishVideo = false;
    channel->joinChannel(kJoinToken, nullptr, "u1", &options);
    w.drain();
    transport.answerApi("200", kGetConfigAnswer);
    w.drain();
    transport.connected();
    w.drain();
    transport.ack("joinRoom", kJoinAnswer);
    w.drain();

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : splitString(text, "\n")) {
        if (!line.empty())
            hear(transport, *channel, line);
    }
    w.drain();
    channel->destroy(true);
    // The leave's tail, then what it posted.
    w.drain();
    w.drain();
    w.engineThread.Invoke([&] { w.application.channelAlive = false; });
    // Whatever the timers still do reaches no channel.
    w.time.tick();
    w.drain();
    return 0;
}
