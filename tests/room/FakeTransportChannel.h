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
        ChannelContext context;
        context.appId = "app1";
        context.workerThread = &engineThread;
        context.asyncInvoker = std::make_shared<AsyncInvoker>();
        context.eventHandler = &engineHandler;
        context.apiTransport = &transport;
        context.signalTransport = &transport;
        context.apiHost = "api-host.test";
        context.isDefaultChannel = true;
        context.time = &time;
        channel = OrvoChannelImpl::create("room1");
        channel->initChannel(context);
        channel->setChannelOwner(&owner);
        drain();
    }

    void TearDown() override {
        channel->destroy(true);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        engineThread.Stop();
    }

    // Returns once everything posted to the engine thread so far has run.
    void drain() { engineThread.Invoke([] {}); }

    // Two lines; the join sent its getconfig request.
    static std::string twoLines() {
        return R"({"result":0,"serial_id":"s1","company_id":"c1","join_signal_sign":"sign",)"
               R"("user_info":{},"course_addr":[)" +
               lineJson("10.1.0.1", 7101) + "," + lineJson("10.1.0.2", 7102) + "]}";
    }

    // Joins and answers everything up to the acknowledgement of "joinRoom".
    void joinToAck() {
        JoinChannelOptions options;
        channel->joinChannel("tok", nullptr, "u1", &options);
        drain();
        transport.answerApi(twoLines());
        drain();
        transport.connected();
        drain();
    }

    RoomEventRecorder handler;
    EventHandlerSlot<IOrvoEngineEventHandler> engineHandler;
    FakeChannelOwner owner;
    FakeRoomTransport transport;
    ManualChannelTime time;
    Thread engineThread;
    OrvoChannelImpl* channel = nullptr;
};

} // namespace orvo::test
