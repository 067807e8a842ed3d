#pragma once

#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/ChannelContext.h"
#include "room/EventHandlerSlot.h"
#include "room/OrvoChannelImpl.h"
#include "tests/room/FakeChannelOwner.h"
#include "tests/support/FakeRoomTransport.h"
#include "tests/support/ManualChannelTime.h"
#include "tests/support/RoomEventRecorder.h"
#include "tests/support/SignalLineJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvo::test {

// A channel whose transports are a FakeRoomTransport and whose time is manual: the test plays
// the API host and the signalling servers by hand, and nothing waits on a socket or a clock.
class FakeTransportChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engineThread.SetName("OrvoEngineImplThread", nullptr));
        ASSERT_TRUE(engineThread.Start());
        engineHandler.set(&handler);
        invoker = std::make_shared<AsyncInvoker>();
        const ChannelContext context = contextFor(transport, true, &time);
        channel = makeChannel();
        channel->initChannel(context);
        channel->setChannelOwner(&owner);
        drain();
    }

    void TearDown() override {
        channel->destroy(true);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        channel = nullptr;
        engineThread.Stop();
    }

    // The channel under test, with one reference: a plain one unless a test needs its hooks.
    virtual OrvoChannelImpl* makeChannel() { return OrvoChannelImpl::create("room1"); }

    // A channel context on this engine thread with these transports; time null: the real one.
    ChannelContext contextFor(FakeRoomTransport& transports, bool defaultChannel,
                              IChannelTime* channelTime) {
        ChannelContext context;
        context.appId = "app1";
        context.workerThread = &engineThread;
        context.asyncInvoker = invoker;
        context.eventHandler = &engineHandler;
        context.apiTransport = &transports;
        context.signalTransport = &transports;
        context.apiHost = "api-host.test";
        context.isDefaultChannel = defaultChannel;
        context.time = channelTime;
        context.transferClient = reportTransferClient;
        context.reportLogUrlBase = reportLogUrlBase;
        context.reportApiHost = reportApiHost;
        return context;
    }

    // Returns once everything posted to the engine thread so far has run.
    void drain() { engineThread.Invoke([] {}); }
    // As drain, and also what that posted behind itself: the handling of a message the
    // transport refused waits for its sender.
    void settle() {
        drain();
        drain();
    }

    // Two lines; the join sent its getconfig request.
    static std::string twoLines() {
        return R"({"result":0,"serial_id":"s1","company_id":"c1","join_signal_sign":"sign",)"
               R"("user_info":{},"course_addr":[)" +
               lineJson("10.1.0.1", 7101) + "," + lineJson("10.1.0.2", 7102) + "]}";
    }

    // Joins `joining` and answers everything up to the acknowledgement of "joinRoom".
    void joinToAck(OrvoChannelImpl* joining, FakeRoomTransport& transports,
                   JoinChannelOptions options = {}) {
        joining->joinChannel("tok", nullptr, "u1", &options);
        drain();
        transports.answerApi(twoLines());
        drain();
        transports.connected();
        drain();
    }
    void joinToAck() { joinToAck(channel, transport); }
    // Answers getconfig and the session up to the acknowledgement of "joinRoom" with joinAck.
    void answerJoin(const std::string& joinAck = "[0,{}]") {
        transport.answerApi(twoLines());
        drain();
        transport.connected();
        drain();
        transport.ack("joinRoom", joinAck);
        drain();
    }
    // Joins as u1, a CDN live pusher, with the room of joinAck.
    void joinAsCdnPusher(const std::string& joinAck) {
        ASSERT_EQ(channel->joinChannelEx("tok", nullptr, "u1", true, false, false), 0);
        drain();
        answerJoin(joinAck);
    }
    // Moves into the room, whose answer is moveAck.
    void moveInto(const char* room, const std::string& moveAck = "[0,{}]") {
        ASSERT_EQ(channel->joinOtherChannel(room, ""), 0);
        drain();
        transport.ackTagged("joinOtherRoom", room, moveAck);
        drain();
    }

    // The line is lost and the leave's pause runs out: the next line is being connected.
    void loseLine() {
        transport.lose();
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }
    // The server forces a reconnection: the leave's pause runs out and getconfig is answered
    // again, so the first line is being connected.
    void forceReconnect() {
        transport.notify("forceReconnect", "[null]");
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        transport.answerApi(twoLines());
        drain();
    }
    // After a loss: the next line connects, the reconnection window runs out and that line is
    // lost too.
    void outlastReconnectionWindow() {
        transport.connected();
        drain();
        time.advance(OrvoChannelImpl::kReconnectWindowMs + 1);
        transport.lose();
        drain();
    }
    // The next line connects and the server answers the rejoin's "joinRoom" with ack.
    void rejoinWith(const std::string& ack) {
        transport.connected();
        drain();
        transport.ack("joinRoom", ack);
        drain();
    }
    // Leaves and lets the leave's pause run out.
    void leaveRoom() {
        channel->leaveChannel();
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }

    // Where the channel's reports go: set before SetUp (the first context makes the reporter);
    // none by default.
    HttpTransferClient* reportTransferClient = nullptr;
    std::string reportLogUrlBase;
    std::string reportApiHost;

    RoomEventRecorder handler;
    EventHandlerSlot<IOrvoEngineEventHandler> engineHandler;
    FakeChannelOwner owner;
    FakeRoomTransport transport;
    ManualChannelTime time;
    Thread engineThread;
    std::shared_ptr<AsyncInvoker> invoker;
    OrvoChannelImpl* channel = nullptr;
};

} // namespace orvo::test
