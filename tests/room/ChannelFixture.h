#pragma once

#include "platform/thread/ManualTickSource.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/EventHandlerSlot.h"
#include "room/OrvoChannelImpl.h"
#include "tests/room/FakeChannelOwner.h"
#include "tests/support/ApiTestHost.h"
#include "tests/support/ManualChannelTime.h"
#include "tests/support/RoomEventRecorder.h"
#include "tests/support/ScriptedNameResolver.h"
#include "tests/support/SignalLineJson.h"
#include "tests/support/SignalTestServer.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {

using namespace std::chrono_literals;
using TimerTag = IChannelTime::TimerTag;

inline constexpr char kApiHostName[] = "api.test";
inline constexpr char kRoom[] = "room1";

// A usable getconfig answer with the given lines; `extra` is spliced in at the top level.
inline std::string getConfigBody(const std::vector<std::string>& lines,
                                 const std::string& extra = "") {
    std::string list;
    for (const std::string& line : lines)
        list += (list.empty() ? "" : ",") + line;
    return R"({"result":0,"serial_id":"s1","company_id":"c1","join_signal_sign":"sign-secret",)"
           R"("user_info":{"city":"x"},"course_addr":[)" +
           list + "]" + extra + "}";
}

inline ApiTestHost::Answer okAnswer(const std::string& body) {
    ApiTestHost::Answer answer;
    answer.body = body;
    return answer;
}

// The smallest world of a channel: an engine thread with its invoker, a fake owner, the real
// UdpClientMgr on a manual tick (its timers pumped by a helper thread), a loopback API host and
// two loopback signalling servers, and the channel on manual channel time.
class ChannelFixture : public ::testing::Test {
protected:
    // `loopback` is this test's own address (API host on port 3000, servers on free ports).
    void start(const std::string& loopback, bool defaultChannel = true,
               const std::string& channelId = kRoom) {
        loopback_ = loopback;
        api = std::make_unique<ApiTestHost>(loopback);
        lineA = std::make_unique<SignalTestServer>(loopback);
        lineB = std::make_unique<SignalTestServer>(loopback);
        ASSERT_TRUE(api->bound() && lineA->bound() && lineB->bound()) << loopback;
        // The join stays at the connected state unless a test answers "joinRoom".
        lineA->withholdAcks("joinRoom", true);
        lineB->withholdAcks("joinRoom", true);
        names.set(kApiHostName, loopback);
        // These tests play no channel clock of their own: a leave's pause passes at once.
        time.runDelayedAtOnce(true);
        ASSERT_TRUE(engineThread.SetName("OrvoEngineImplThread", nullptr));
        ASSERT_TRUE(engineThread.Start());
        invoker = std::make_shared<AsyncInvoker>();
        UdpClientMgr::Options options;
        options.names = &names;
        options.tick = &transportTick;
        options.timersByHand = true;
        udp = UdpClientMgr::create(options);
        ASSERT_NE(udp, nullptr);
        ASSERT_TRUE(udp->init(kApiHostName, 3000, 15));
        pump = std::thread([this] {
            while (!stopPump.load()) {
                udp->runDueTimers();
                std::this_thread::sleep_for(1ms);
            }
        });
        engineHandler.set(&handler);
        channel = OrvoChannelImpl::create(channelId.c_str());
        channel->initChannel(context(defaultChannel));
        channel->setChannelOwner(&owner);
        if (!defaultChannel)
            channel->registerEventHandler(&handler);
        drain();
    }

    ChannelContext context(bool defaultChannel) {
        ChannelContext context;
        context.appId = "app1";
        context.workerThread = &engineThread;
        context.asyncInvoker = invoker;
        context.eventHandler = &engineHandler;
        context.apiTransport = udp;
        context.signalTransport = udp;
        context.apiHost = "api-host.test";
        context.versionBanner = "orvokit test";
        context.bundleId = "com.example.test";
        context.isDefaultChannel = defaultChannel;
        context.time = &time;
        context.transferClient = transferClient;
        context.reportLogUrlBase = reportLogUrlBase;
        context.reportApiHost = reportApiHost;
        return context;
    }

    void TearDown() override {
        if (channel) {
            // Held until its leave's tail ran, so that drain may still look at it.
            const RefPtr<OrvoChannelImpl> hold(channel);
            channel->destroy(true);
            drain();
            channel = nullptr;
        }
        stopPump.store(true);
        if (pump.joinable())
            pump.join();
        if (udp) {
            udp->fini();
            udp->Release();
        }
        engineThread.Stop();
    }

    // Returns once everything posted to the engine thread so far has run, and the tail of a
    // leave that paused meanwhile (posted at once on this time).
    void drain() {
        while (engineThread.Invoke([this] { return channel && channel->leavePausing(); })) {
        }
    }

    // Moves the transport's clock in small steps, letting the pump fire what falls due.
    void advanceTransport(uint64_t ms) {
        for (uint64_t done = 0; done < ms; done += 100) {
            transportTick.advance(std::min<uint64_t>(100, ms - done));
            udp->runDueTimers();
        }
    }

    // Moves the transport's clock in steps until `count` events `text` arrived (the sockets get
    // a moment between steps); false when maxMs of transport time passed first.
    bool advanceTransportUntil(const std::string& text, size_t count = 1,
                               uint64_t maxMs = 60000) {
        for (uint64_t done = 0; done <= maxMs; done += 50) {
            if (handler.waitFor(text, count, 2ms))
                return true;
            transportTick.advance(50);
            udp->runDueTimers();
        }
        return false;
    }

    void join(const char* uid = "u1", const char* token = "tok") {
        JoinChannelOptions options;
        channel->joinChannel(token, nullptr, uid, &options);
    }

    // Joins with one usable line on lineA and waits for the connected state.
    void joinConnected() {
        api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}))});
        join();
        ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    }

    // Runs body on the engine thread and waits.
    template <class Body>
    void onEngine(Body&& body) {
        engineThread.Invoke(std::forward<Body>(body));
    }

    std::string loopback_;
    RoomEventRecorder handler;  // first: outlives everything that may call it
    // The engine's handler as the channel takes it up with each context.
    EventHandlerSlot<IOrvoEngineEventHandler> engineHandler;
    FakeChannelOwner owner;
    ManualChannelTime time;
    ManualTickSource transportTick;
    ScriptedNameResolver names;
    std::unique_ptr<ApiTestHost> api;
    std::unique_ptr<SignalTestServer> lineA;
    std::unique_ptr<SignalTestServer> lineB;
    Thread engineThread;
    std::shared_ptr<AsyncInvoker> invoker;
    UdpClientMgr* udp = nullptr;
    std::thread pump;
    std::atomic<bool> stopPump{false};
    OrvoChannelImpl* channel = nullptr;
    // Set before start() to have the channel's reports sent: through this client (not owned) to
    // these endpoints.
    HttpTransferClient* transferClient = nullptr;
    std::string reportLogUrlBase;
    std::string reportApiHost;
};

} // namespace orvo::test
