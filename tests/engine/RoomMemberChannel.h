#pragma once

#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/EventHandlerSlot.h"
#include "room/OrvoChannelImpl.h"
#include "tests/support/RoomEventRecorder.h"
#include "tests/support/WaitUntil.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvo::test {

// A second member of the room beside the engine's default channel: a channel of its own with
// its own transport (API host on `host`, port 3000) and engine thread, over the same stand-in
// media engine, in multi-stream mode.
// Thread contract: one test thread; its handler hears the member's callbacks on "MemberThread".
class RoomMember {
public:
    RoomMember(IMediaEngine* media, const std::string& apiHost, const std::string& host,
               const std::string& channelId) {
        EXPECT_TRUE(thread_.SetName("MemberThread", nullptr));
        EXPECT_TRUE(thread_.Start());
        udp_ = UdpClientMgr::create();
        EXPECT_TRUE(udp_ && udp_->init(host.c_str(), 3000, 15));
        handlerSlot_.set(&handler);
        ChannelContext context;
        context.appId = "app1";
        context.mediaEngine = media;
        context.workerThread = &thread_;
        context.asyncInvoker = invoker_;
        context.eventHandler = &handlerSlot_;
        context.apiTransport = udp_;
        context.signalTransport = udp_;
        context.apiHost = apiHost;
        context.isDefaultChannel = false;
        channel = OrvoChannelImpl::create(channelId.c_str());
        channel->initChannel(context);
        channel->registerEventHandler(&handler);
        channel->enableMultiStream(true);
    }

    ~RoomMember() {
        {
            // The leave's tail runs a second later on real time; the channel lives until then.
            const RefPtr<OrvoChannelImpl> hold(channel);
            channel->destroy(true);
            EXPECT_TRUE(waitUntil(
                [this] { return thread_.Invoke([this] { return !channel->leavePausing(); }); }));
        }
        udp_->fini();
        udp_->Release();
        thread_.Stop();
    }

    std::string threadName() const { return "MemberThread"; }

    RoomEventRecorder handler;
    OrvoChannelImpl* channel = nullptr;

private:
    Thread thread_;
    std::shared_ptr<AsyncInvoker> invoker_ = std::make_shared<AsyncInvoker>();
    UdpClientMgr* udp_ = nullptr;
    EventHandlerSlot<IOrvoEngineEventHandler> handlerSlot_;
};

} // namespace orvo::test
