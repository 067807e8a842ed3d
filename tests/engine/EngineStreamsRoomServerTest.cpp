#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/OrvoChannelImpl.h"
#include "tests/engine/EngineRoomFixture.h"
#include "transport/UdpClientMgr.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

constexpr char kHost[] = "127.0.0.152";
constexpr char kChannel[] = "room1";

// A second member of the room beside the engine's default channel: a channel of its own with
// its own transport and engine thread, over the same stand-in media engine.
class RoomMember {
public:
    explicit RoomMember(IMediaEngine* media, const std::string& apiHost) {
        EXPECT_TRUE(thread_.SetName("MemberThread", nullptr));
        EXPECT_TRUE(thread_.Start());
        udp_ = UdpClientMgr::create();
        EXPECT_TRUE(udp_ && udp_->init(kHost, 3000, 15));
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
        channel = OrvoChannelImpl::create(kChannel);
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

class EngineStreamsRoomServerTest : public EngineRoomFixture {
protected:
    // The thread names of the stand-in's generateOffer calls with this connection and flag.
    static std::vector<std::string> offersOn(const std::string& connectionId, int subscribe) {
        std::vector<std::string> threads;
        const std::string arguments =
            std::string(kChannel) + "," + connectionId + "," + std::to_string(subscribe) + ",0";
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" && entry.arguments == arguments)
                threads.push_back(entry.threadName);
        return threads;
    }
};

} // namespace

TEST_F(EngineStreamsRoomServerTest, AMemberPublishesAnotherSubscribesAndSeesTheStreamsGo) {
    ASSERT_NO_FATAL_FAILURE(startRoomServer(kHost));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    engine_->enableMultiStream(true);
    JoinChannelOptions quiet;
    quiet.autoPublishAudio = false;
    quiet.autoPublishVideo = false;
    ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));

    auto member = std::make_unique<RoomMember>(media().liveEngine(), engine_->apiHost());
    RoomMember& b = *member;
    b.channel->joinChannel("tok", nullptr, "u2", &quiet);
    ASSERT_TRUE(b.handler.waitFor("onJoinChannelSuccess room1 u2"));

    // A publishes camera and microphone; B is told and subscribes both.
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 1 u1:audio:audio"));
    // Each side starts its media connection: A sending (0), B receiving (1).
    ASSERT_TRUE(waitUntil([] {
        return offersOn("u1:video:camera0", 1).size() == 1 &&
               offersOn("u1:audio:audio", 1).size() == 1 &&
               offersOn("u1:video:camera0", 0).size() == 1 &&
               offersOn("u1:audio:audio", 0).size() == 1;
    }));
    EXPECT_EQ(offersOn("u1:video:camera0", 0).front(), "OrvoEngineImplT");
    EXPECT_EQ(offersOn("u1:audio:audio", 0).front(), "OrvoEngineImplT");
    EXPECT_EQ(offersOn("u1:video:camera0", 1).front(), b.threadName());
    EXPECT_EQ(offersOn("u1:audio:audio", 1).front(), b.threadName());

    // A unpublishes: B is told both streams went.
    ASSERT_EQ(engine_->unPublish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0"));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 1 u1:audio:audio"));

    // Published again, then A leaves: B sees the streams withdrawn with the leave.
    ASSERT_EQ(engine_->publish("camera0"), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserPublished u1 3 u1:video:camera0", 2));
    ASSERT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 3 u1:video:camera0", 2));
    ASSERT_TRUE(b.handler.waitFor("onUserUnpublished u1 1 u1:audio:audio", 2));
    EXPECT_TRUE(b.handler.waitFor("onUserOffline u1 0") ||
                b.handler.count("onUserOffline u1 1") == 1);
    // What the server printed is read once its threads are done printing.
    member.reset();
    roomServer.reset();
    EXPECT_THAT(printedText(), HasSubstr("subscribed stream"));
}

} // namespace orvo::test
