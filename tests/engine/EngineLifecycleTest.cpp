#include "tests/engine/EngineFixture.h"
#include "tests/support/LogLineRecorder.h"

#include "logger/LogStatement.h"
#include "logger/LogSettings.h"
#include "platform/thread/Event.h"
#include "room/OrvoChannelImpl.h"
#include "tests/support/ThreadAsleep.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

constexpr int kHeldCode = 1;
constexpr int kQueuedCode = 5;

using EngineLifecycleTest = EngineFixture;

TEST_F(EngineLifecycleTest, FactoryReturnsTheSameEngineAndHandsTheLogManagerEveryTime) {
    const int handOvers = media().journal().count("setMediaSdkLogObject");
    EXPECT_EQ(createRtcEngine(), engine_);
    EXPECT_EQ(createRtcEngine(), engine_);
    EXPECT_EQ(media().journal().count("setMediaSdkLogObject"), handOvers + 2);
    EXPECT_EQ(media().logObject(), getLogMgr());
}

TEST_F(EngineLifecycleTest, ConstructionStartsBothThreadsAndTheKeystoningManager) {
    EXPECT_EQ(engine_->name().rfind("OrvoEngineImplThread 0x", 0), 0u) << engine_->name();
    EXPECT_TRUE(engine_->IsRunning());
    EXPECT_EQ(engine_->decompressThreadName(), "decompress_thread");
    EXPECT_EQ(KeystoningScript::instance().liveManagers(), 1);
    EXPECT_EQ(engine_->versionBanner(), "Version: 3.6.0 Date: 20210715 Platform: Linux");
}

TEST_F(EngineLifecycleTest, SyncReleaseFromAnApplicationThreadReturnsWithTheMediaEngineGone) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    releaseEngine(true);
    EXPECT_EQ(media().liveEngine(), nullptr);
    const std::vector<std::string> methods = media().journal().methods();
    const auto stop = std::find(methods.begin(), methods.end(), "stop");
    ASSERT_NE(stop, methods.end());
    EXPECT_EQ(std::find(stop, methods.end(), "destroyMediaEngine") - stop, 1);
    // Both faders go before the media engine stops; the engine's own deletion, on a thread of
    // its own that may have run by now, deletes what is left of them (nothing) afterwards.
    EXPECT_EQ(std::count(methods.begin(), stop, "delete_audio_fader"), 2);
    ASSERT_TRUE(waitForEngineDeletions());
    EXPECT_EQ(KeystoningScript::instance().liveManagers(), 0);
}

TEST_F(EngineLifecycleTest, DestructorClosesTheLogManagerLast) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    LogLineRecorder recorder;
    releaseEngine(true);
    EXPECT_TRUE(recorder.waitForLine("[invoke] start destructing log manager"));
    ASSERT_TRUE(waitForEngineDeletions());
    // The media library must not keep a manager that is gone.
    EXPECT_EQ(media().logObject(), nullptr);
}

TEST_F(EngineLifecycleTest, ReleaseOnTheEngineThreadRunsTheBodyAtOnce) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    bool mediaGoneOnReturn = false;
    OrvoEngineImpl* engine = engine_;
    handler_.reactWith([&](int) {
        engine->release(false);
        mediaGoneOnReturn = media().liveEngine() == nullptr;
    });
    engine_ = nullptr;
    engine->onError(1, "trigger");
    ASSERT_TRUE(handler_.waitForErrors(1));
    EXPECT_TRUE(mediaGoneOnReturn);
}

// A report queued on the engine thread behind the release body must not reach the handler:
// the application may free it once release(true) has returned.
TEST_F(EngineLifecycleTest, ReportQueuedBehindTheReleaseBodyReachesNoHandler) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    OrvoEngineImpl* engine = engine_;
    media().onCall("stop", [engine] {
        std::thread reporter([engine] { engine->onError(5, "queued during release"); });
        reporter.join();
    });
    releaseEngine(true);
    ASSERT_TRUE(waitForEngineDeletions());
    for (const RecordingEventHandler::Error& error : handler_.errors())
        EXPECT_NE(error.code, 5) << error.message;
}

// A handler of the engine and of a channel at once: keeps the codes it hears and holds the
// first report inside the callback until the test lets it go.
class HoldingHandler : public IOrvoEngineEventHandler, public IOrvoChannelEventHandler {
public:
    void onError(int code, const char* /*message*/) override { heard(code); }
    void onError(IOrvoChannel* /*channel*/, int code, const char* /*message*/) override {
        heard(code);
    }
    // The device event's state stands for the code.
    void onLocalAudioStateChanged(int state, int /*error*/) override { heard(state); }

    bool waitUntilHeld() {
        return waitUntil([this] { return held_.load(); });
    }
    void letGo() { letGo_.Set(); }
    std::vector<int> codes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }

private:
    void heard(int code) {
        bool first;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            first = codes_.empty();
            codes_.push_back(code);
        }
        if (first) {
            held_ = true;
            letGo_.Wait(10000);
        }
    }

    mutable std::mutex mutex_;
    std::vector<int> codes_;
    std::atomic<bool> held_{false};
    Event letGo_{true, false};
};

// The application may free its handlers once release(false) has returned: a report running in
// one when the release comes is over before the release returns, and a report queued behind it
// reaches no handler, for the engine's handler, the default channel's reports to it (also one
// that goes to the engine's handler whichever channel raises it) and an application channel's
// own handler alike.
TEST_F(EngineLifecycleTest, NoHandlerIsCalledOnceAReleaseWithoutWaitingHasReturned) {
    enum class Reporter { kEngine, kDefaultChannel, kDefaultChannelDevice, kApplicationChannel };
    const struct {
        const char* name;
        Reporter reporter;
    } rows[] = {{"the engine's own report", Reporter::kEngine},
                {"the default channel's report", Reporter::kDefaultChannel},
                {"the default channel's microphone state", Reporter::kDefaultChannelDevice},
                {"an application channel's report", Reporter::kApplicationChannel}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!engine_) {
            ASSERT_NO_FATAL_FAILURE(startFreshEngine());
        }
        HoldingHandler holding;
        RecordingEventHandler quiet;
        InitContext init = context(R"({"server":"127.0.0.12"})");
        init.handler = row.reporter == Reporter::kApplicationChannel
                           ? static_cast<IOrvoEngineEventHandler*>(&quiet)
                           : &holding;
        ASSERT_EQ(engine_->initialize(&init), 0);
        RefPtr<OrvoChannelImpl> channel;
        if (row.reporter == Reporter::kDefaultChannel ||
            row.reporter == Reporter::kDefaultChannelDevice) {
            JoinChannelOptions options;
            ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
            channel = engine_->channelMapForTest().defaultChannel();
        } else if (row.reporter == Reporter::kApplicationChannel) {
            IOrvoChannel* own = engine_->createChannel("room2");
            ASSERT_NE(own, nullptr);
            ASSERT_EQ(own->registerEventHandler(&holding), 0);
            channel = engine_->channelMapForTest().channelById("room2");
        }
        OrvoEngineImpl* engine = engine_;
        const auto report = [&](int code) {
            if (row.reporter == Reporter::kDefaultChannelDevice)
                engine->onLocalAudioStateChanged(code, 0);
            else if (channel)
                channel->onError(code, "report");
            else
                engine->onError(code, "report");
        };
        report(kHeldCode);
        ASSERT_TRUE(holding.waitUntilHeld());
        report(kQueuedCode);

        std::atomic<pid_t> tid{0};
        std::atomic<bool> returned{false};
        const int deleted = keystoningDeletions();
        std::thread releaser([&] {
            tid = static_cast<pid_t>(gettid());
            engine->release(false);
            returned = true;
        });
        engine_ = nullptr;
        ASSERT_TRUE(waitUntil([&] { return returned || (tid && isThreadAsleep(tid)); }));
        EXPECT_FALSE(returned) << "release returned while a report ran in the handler";
        holding.letGo();
        releaser.join();
        channel = RefPtr<OrvoChannelImpl>();
        ASSERT_TRUE(waitForDestructorStart(deleted));
        ASSERT_TRUE(waitForEngineDeletions());
        const std::vector<int> codes = holding.codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kQueuedCode), 0)
            << "a report queued behind the release reached a handler the application may free";
    }
}

TEST_F(EngineLifecycleTest, NewEngineRightAfterAnAsyncRelease) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    const int deleted = keystoningDeletions();
    releaseEngine(false);
    ASSERT_TRUE(waitForDestructorStart(deleted));
    // The old engine may still be in its destructor: the new one must not meet its log manager.
    engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    InitContext again = context();
    EXPECT_EQ(engine_->initialize(&again), 0);
    ORVO_LOG_LINE(kSdkLogInfo) << "a line after the new engine started";
}

TEST_F(EngineLifecycleTest, ReleaseAfterAFailedInitializeFreesTheEngine) {
    media().failCreations(1);
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 22);
    releaseEngine(true);
    ASSERT_TRUE(waitForEngineDeletions());
    EXPECT_EQ(KeystoningScript::instance().liveManagers(), 0);
    EXPECT_EQ(media().journal().count("stop"), 0);
}

TEST_F(EngineLifecycleTest, CreateInitializeReleaseFiftyTimesLeavesNothingBehind) {
    releaseEngine(true);
    ASSERT_TRUE(waitForEngineDeletions());
    media().drainEvents();  // the media thread exists from here on
    ASSERT_TRUE(waitForEngineThreadsToEnd());
    const int baseline = threadCount();
    for (int round = 0; round < 50; ++round) {
        auto* engine = static_cast<OrvoEngineImpl*>(createRtcEngine());
        InitContext init = context();
        ASSERT_EQ(engine->initialize(&init), 0) << round;
        const bool sync = round % 2 == 0;
        const int deleted = keystoningDeletions();
        engine->release(sync);
        if (!sync) {
            ASSERT_TRUE(waitForDestructorStart(deleted)) << round;
        }
    }
    ASSERT_TRUE(waitForEngineDeletions());
    EXPECT_TRUE(waitForThreadCount(baseline)) << threadCount() << " threads, " << baseline
                                               << " before";
    EXPECT_EQ(KeystoningScript::instance().liveManagers(), 0);
    EXPECT_EQ(media().liveEngine(), nullptr);
}

// A process that ends right after an asynchronous release (in a child process): the release
// body and the whole deletion run while it exits, and they are over before any at-exit
// clean-up registered while the engine lived runs (as a library the engine started would).
TEST_F(EngineLifecycleTest, ExitRightAfterAnAsyncReleaseWaitsForTheWholeDeletion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    OrvoEngineImpl* engine = engine_;
    EXPECT_EXIT(
        {
            static Event exitBegun(true, false);
            std::atexit([] {
                std::fprintf(stderr, "keystoning managers left: %d\n",
                             KeystoningScript::instance().liveManagers());
            });
            // The release body goes on only once the process has begun to exit.
            media().onCall("stop", [] { exitBegun.Wait(10000); });
            engine->release(false);
            std::atexit([] { exitBegun.Set(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "keystoning managers left: 0");
}

} // namespace
} // namespace orvo::test
