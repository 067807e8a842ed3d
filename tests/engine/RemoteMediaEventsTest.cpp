#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/thread/Event.h"
#include "room/OrvoChannelImpl.h"
#include "tests/engine/MediaControlsFixture.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

// An application handler of both kinds that counts what it hears and notes any call made after
// the application unregistered it.
class RetiringHandler : public IOrvoEngineEventHandler, public IOrvoChannelEventHandler {
public:
    void retire() { retired_.store(true); }
    int calls() const { return calls_.load(); }
    int callsAfterRetiring() const { return late_.load(); }

    void onFirstRemoteVideoFrame(IOrvoChannel*, const char*, int, const char*, int,
                                 int) override {
        heard();
    }
    void onRemoteVideoStateChanged(IOrvoChannel*, const char*, int, const char*, int, int,
                                   const char*) override {
        heard();
    }
    void onRemoteAudioStateChanged(IOrvoChannel*, const char*, int, int) override { heard(); }
    void onFirstRemoteAudioFrame(IOrvoChannel*, const char*) override { heard(); }
    void onRemoteVideoSizeChange(IOrvoChannel*, const char*, int, const char*, int,
                                 int) override {
        heard();
    }
    void onFirstLocalAudioFrame() override { heard(); }
    void onAudioDeviceStateChanged(int, int, const char*) override { heard(); }
    void onLocalVideoStateChanged(int, int, const char*) override { heard(); }

private:
    void heard() {
        calls_.fetch_add(1);
        if (retired_.load())
            late_.fetch_add(1);
    }

    std::atomic<bool> retired_{false};
    std::atomic<int> calls_{0};
    std::atomic<int> late_{0};
};

class RemoteMediaEventsTest : public MediaControlsFixture {
protected:
    void SetUp() override {
        MediaControlsFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    }
};

} // namespace

// The stream types the application chose on the engine reach a channel made afterwards; a
// user's own type wins over the default there too.
TEST_F(RemoteMediaEventsTest, StreamTypesReachAChannelMadeLater) {
    engine_->setRemoteVideoStreamType("u2", 1);
    engine_->setRemoteVideoStreamType("u3", 0);
    engine_->setRemoteDefaultVideoStreamType(1);
    flushEngineThread();
    auto* channel = static_cast<OrvoChannelImpl*>(engine_->createChannel("room9"));
    ASSERT_NE(channel, nullptr);
    flushEngineThread();
    const std::vector<int32_t> types = engine_->Invoke([channel] {
        return std::vector<int32_t>{channel->remoteVideoStreamTypeFor("u2"),
                                    channel->remoteVideoStreamTypeFor("u3"),
                                    channel->remoteVideoStreamTypeFor("u4")};
    });
    EXPECT_EQ(types, (std::vector<int32_t>{1, 0, 1}));
    channel->release();
}

// A media thread that asks for a publication while the engine thread waits for that very
// media thread gets its answer at once: the request is posted, never waited for.
TEST_F(RemoteMediaEventsTest, PublishRequestsFromAMediaThreadNeverWaitForTheEngineThread) {
    IMediaEngineObserver& observer = *media().observer();
    Event mediaThreadDone(true, false);
    Event engineThreadHeld(true, false);
    engine_->PostTask([&] {
        engineThreadHeld.Set();
        mediaThreadDone.Wait(10000);
    });
    ASSERT_TRUE(engineThreadHeld.Wait(5000));
    std::atomic<int> answered{0};
    std::thread mediaThread([&] {
        if (observer.onPublishRequest("camera0") == 0)
            answered.fetch_add(1);
        if (observer.onUnpublishRequest("camera0") == 0)
            answered.fetch_add(1);
        mediaThreadDone.Set();
    });
    EXPECT_TRUE(waitUntil([&] { return answered.load() == 2; }));
    mediaThreadDone.Set();
    mediaThread.join();
    flushEngineThread();
}

// Media threads keep raising remote states, first frames, connection states and device
// events for a channel while the application registers and unregisters its handlers, frees
// each one as soon as it is unregistered, and releases the channel and makes it again: no
// handler hears anything after its unregistration returned, and nothing races (TSan).
TEST_F(RemoteMediaEventsTest, EventsFlowWhileHandlersComeAndGoAndTheChannelIsReleased) {
    IMediaEngineObserver& observer = *media().observer();
    std::atomic<bool> stop{false};
    std::vector<std::thread> mediaThreads;
    for (int t = 0; t < 2; ++t) {
        mediaThreads.emplace_back([this, &observer, &stop] {
            while (!stop.load()) {
                // A real media thread is paced by its media: wait for the engine thread to
                // catch up, so the queue stays short.
                engine_->Invoke([] { return 0; });
                observer.onFirstRemoteVideoFrame("room7", "u2", "", "video", "s1", 640, 480);
                observer.onRemoteVideoStateChanged("room7", "u2", "video", "u2:video:cam0", 2, 0);
                observer.onRemoteAudioStateChanged("room7", "u2:video:cam0", "u2", 3, 0, 0);
                observer.onConnectionStatusChanged("room7", "u2:video:cam0", 2);
                observer.onRemoteVideoSizeChange("room7", "u2", "video", "u2:video:cam0", 32, 18);
                observer.onFirstRemoteAudioFrame("room7", "u2");
                observer.onFirstLocalAudioFrame();
                observer.onAudioDeviceStateChanged("mic-1", 1, 1);
                observer.onLocalVideoStateChanged(1, 0, "cam-1");
            }
        });
    }
    std::vector<std::unique_ptr<RetiringHandler>> retired;
    int heard = 0;
    for (int round = 0; round < 40; ++round) {
        IOrvoChannel* channel = engine_->createChannel("room7");
        ASSERT_NE(channel, nullptr);
        auto channelHandler = std::make_unique<RetiringHandler>();
        auto engineHandler = std::make_unique<RetiringHandler>();
        channel->registerEventHandler(channelHandler.get());
        engine_->registerEventHandler(engineHandler.get());
        waitUntil([&] { return channelHandler->calls() > 0 && engineHandler->calls() > 0; },
                  std::chrono::milliseconds(500));
        channel->registerEventHandler(nullptr);
        channelHandler->retire();
        engine_->unregisterEventHandler();
        engineHandler->retire();
        heard += channelHandler->calls() + engineHandler->calls();
        channel->release();
        // The next round's channel is a new one only once this one has left the engine's map.
        flushEngineThread();
        flushEngineThread();
        retired.push_back(std::move(channelHandler));
        retired.push_back(std::move(engineHandler));
    }
    stop.store(true);
    for (std::thread& thread : mediaThreads)
        thread.join();
    flushEngineThread();
    flushEngineThread();
    EXPECT_GT(heard, 0);
    for (const std::unique_ptr<RetiringHandler>& handler : retired)
        EXPECT_EQ(handler->callsAfterRetiring(), 0);
}

} // namespace orvo::test
