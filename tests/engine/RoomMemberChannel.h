#pragma once

#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/ChannelContext.h"
#include "room/EventHandlerSlot.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/MediaEngineHold.h"
#include "tests/engine/MemberMediaRoute.h"
#include "tests/support/RoomEventRecorder.h"
#include "tests/support/WaitUntil.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace orvo::test {

// Another member of a room beside an engine's default channel: a multi-stream channel of its
// own with its own transport, engine thread (named threadName) and media engine (a member engine
// of the stand-in's script, as its own process would have: its connections never mix with the
// engine's of the same id), on the given channel time (null: the real one), its events in
// `handler`.
// Thread contract: the test's thread; onThread waits for the member's engine thread.
class RoomMemberChannel {
public:
    RoomMemberChannel(const std::string& apiHost, const std::string& host,
                      const std::string& channelId, IChannelTime* time = nullptr,
                      const std::string& threadName = "MemberThread")
        : threadName_(threadName), media_(MediaEngineScript::instance().createMemberEngine()) {
        EXPECT_TRUE(thread_.SetName(threadName_.c_str(), nullptr));
        EXPECT_TRUE(thread_.Start());
        udp_ = UdpClientMgr::create();
        EXPECT_TRUE(udp_ && udp_->init(host.c_str(), 3000, 15));
        handlerSlot_.set(&handler);
        ChannelContext context;
        context.appId = "app1";
        mediaHold_.set(media_);
        context.mediaHold = &mediaHold_;
        context.workerThread = &thread_;
        context.asyncInvoker = invoker_;
        context.eventHandler = &handlerSlot_;
        context.apiTransport = udp_;
        context.signalTransport = udp_;
        context.apiHost = apiHost;
        context.isDefaultChannel = false;
        context.time = time;
        channel = OrvoChannelImpl::create(channelId.c_str());
        channel->initChannel(context);
        channel->registerEventHandler(&handler);
        channel->enableMultiStream(true);
        route_ = std::make_unique<MemberMediaRoute>(*channel);
        media_->setObserver(route_.get());
    }

    ~RoomMemberChannel() {
        {
            // The leave's tail runs a second later on real time; the channel lives until then.
            const RefPtr<OrvoChannelImpl> hold(channel);
            channel->destroy(true);
            EXPECT_TRUE(waitUntil(
                [this] { return onThread([this] { return !channel->leavePausing(); }); }));
            // No event of its media engine reaches the channel once it is gone.
            media_->setObserver(nullptr);
            MediaEngineScript::instance().drainEvents();
        }
        udp_->fini();
        udp_->Release();
        thread_.Stop();
        MediaEngineScript::instance().destroyMemberEngine(media_);
    }

    const std::string& threadName() const { return threadName_; }
    // The member's own media engine, for the script's calls that name one.
    IMediaEngine* media() const { return media_; }

    // Runs the test on the member's engine thread and returns its result.
    bool onThread(const std::function<bool()>& test) { return thread_.Invoke(test); }

    RoomEventRecorder handler;
    OrvoChannelImpl* channel = nullptr;

private:
    std::string threadName_;
    IMediaEngine* media_;
    MediaEngineHold mediaHold_;  // the channel's way to media_
    std::unique_ptr<MemberMediaRoute> route_;
    Thread thread_;
    std::shared_ptr<AsyncInvoker> invoker_ = std::make_shared<AsyncInvoker>();
    UdpClientMgr* udp_ = nullptr;
    EventHandlerSlot<IOrvoEngineEventHandler> handlerSlot_;
};

} // namespace orvo::test
