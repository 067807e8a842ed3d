#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"
#include "room/engine/RoomMessages.h"
#include "room/engine/RoomServiceForwarders.h"
#include "tests/room/StreamChannelFixture.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace orvo::test {
namespace {

// The engine as its forwarders see it: always initialised, its channel map, its media engine
// hold and its engine thread.
class ForwardingEngineCore final : public IEngineCore {
public:
    ForwardingEngineCore(ChannelMap& channels, MediaEngineHold& media, Thread& engineThread,
                         EventHandlerSlot<IOrvoEngineEventHandler>& handler, IChannelTime& time)
        : channels_(channels), media_(media), thread_(engineThread), handler_(handler),
          time_(time) {}

    bool isInitialized() const override { return true; }
    bool releaseStarted() const override { return false; }
    void onError(int /*code*/, const std::string& /*message*/) override {}
    ChannelMap& channels() override { return channels_; }
    IMediaEngine* mediaEngine() const override { return media_.current(); }
    MediaEngineHold& mediaHold() override { return media_; }
    IAntiKeystoningMgr* keystoningMgr() const override { return nullptr; }
    // The forwarders never call the engine's public interface.
    IOrvoEngine& publicEngine() override { std::abort(); }
    bool onEngineThread() const override { return thread_.IsCurrent(); }
    void postToEngine(std::function<void()> body) override { thread_.PostTask(std::move(body)); }
    int invokeOnEngine(std::function<int()> body) override { return thread_.Invoke(body); }
    LogUploader* clientLogUploader() override { return nullptr; }
    EventHandlerSlot<IOrvoEngineEventHandler>& eventHandler() override { return handler_; }
    HttpTransferClient* transferClient() override { return nullptr; }
    IChannelTime& time() override { return time_; }

private:
    ChannelMap& channels_;
    MediaEngineHold& media_;
    Thread& thread_;
    EventHandlerSlot<IOrvoEngineEventHandler>& handler_;
    IChannelTime& time_;
};

// A default channel "home" joined over a fake transport in the engine's channel map, and a
// release the test makes by hand as the engine's release body makes it: every channel leaves
// for good, the leave's pause runs out, and the media engine is let go once the last call
// using it has ended.
class DefaultChannelCallHoldTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        channels.setTime(&time);
    }

    void TearDown() override {
        releaseTheEngine();
        mediaHold.set(mediaEngine);
        StreamChannelFixture::TearDown();
    }

    // A joined default channel in the map (auto-publishing off), over the stand-in media
    // engine held anew.
    void joinDefaultChannel() {
        mediaHold.set(mediaEngine);
        ASSERT_TRUE(channels.claimDefaultChannelId("home"));
        ChannelContext context = contextFor(homeTransport, true, &time);
        context.mediaHold = &mediaHold;
        OrvoChannelImpl* home;
        {
            CritScope lock(channels.lock());
            home = channels.createChannelLocked("home", context, &owner, false);
        }
        channels.endDefaultClaim();
        joinOverItsOwnTransport(home, homeTransport);
        ASSERT_TRUE(engineThread.Invoke([this] { return channels.defaultChannelJoined(); }));
    }

    // The engine's release, from the channels' leaves to the end of the media engine.
    // Thread: any but the engine thread.
    void releaseTheEngine() {
        retired = false;
        engineThread.Invoke([this] {
            channels.destroyAllChannels([this] {
                mediaHold.retire([this](IMediaEngine*) {
                    retiredWhileSending = sending.load();
                    retired = true;
                });
            });
        });
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }

    FakeRoomTransport homeTransport;
    ChannelMap channels;
    ForwardingEngineCore core{channels, mediaHold, engineThread, engineHandler, time};
    std::atomic<bool> retired{false};
    // While a call is inside the transport's send, and whether the release ended meanwhile.
    std::atomic<bool> sending{false};
    std::atomic<bool> retiredWhileSending{false};
};

// An engine call that its default channel carries out on the calling thread holds the engine
// for its length, as a call of the application's own channel does: a release that comes while
// the call is inside the channel (here, sending its message) lets the media engine go, and so
// ends, only once the call has returned. The release runs on its own thread: its leave waits on
// the engine thread for the message the call is handing over, so the send only sees it begin.
TEST_F(DefaultChannelCallHoldTest, AReleaseEndsOnlyOnceAForwardedCallInsideTheChannelReturned) {
    RoomServiceForwarders services(core);
    RoomMessages messages(channels, mediaHold);
    const struct {
        const char* event;  // of the message the call sends
        std::function<int()> call;
    } rows[] = {
        {"SDK_C2S", [&] { return services.startServerRecord(1, 0, 0); }},
        {"SDK_C2S", [&] { return services.stopServerRecord(); }},
        {"SDK_C2S", [&] { return services.pauseServerRecord(); }},
        {"SDK_C2S", [&] { return services.resumeServerRecord(); }},
        {"sendChatMessage", [&] { return messages.sendChatMsg("u2", "hi", nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        ASSERT_NO_FATAL_FAILURE(joinDefaultChannel());
        bool sent = false;
        std::thread release;
        homeTransport.onSend([&](const SignalMessage& message) {
            if (message.event != row.event || sent)
                return;
            sent = true;
            sending = true;
            release = std::thread([this] { releaseTheEngine(); });
            // Under way once the engine thread has taken the channels out of the map.
            EXPECT_TRUE(waitUntil([this] { return !channels.defaultChannel(); }));
            sending = false;
        });
        EXPECT_EQ(row.call(), 0);
        ASSERT_TRUE(sent);
        release.join();
        homeTransport.onSend(nullptr);
        EXPECT_FALSE(retiredWhileSending) << "the media engine went while the call was inside";
        EXPECT_TRUE(retired);
        EXPECT_EQ(mediaHold.current(), nullptr);
    }
}

} // namespace
} // namespace orvo::test
