/*
 * Checks on which thread the engine's work runs and when the calling thread gets control back. The
 * engine tests drive the engine from the test thread and compare the thread ids noted by the media
 * journal, the handler or the log recorder with engineThreadId(). They cover posted and waiting
 * calls, calls made from the engine thread itself, and calls made after that thread has stopped.
 * The last two tests use EventHandlerSlot without an engine, to pin down when replacing a handler
 * has to wait for a running call.
 */
#include "tests/engine/EngineFixture.h"
#include "tests/support/LogLineRecorder.h"

#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/thread/Event.h"
#include "room/EventHandlerSlot.h"

#include <atomic>
#include <functional>
#include <future>

namespace orvo::test {
namespace {

using MarshallingTest = EngineFixture;

TEST_F(MarshallingTest, ReleaseBodyRunsOnTheEngineThread) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    // Read while the engine still exists, because the journal is compared with it only after the
    // release.
    const std::thread::id engineThread = engineThreadId();
    releaseEngine(true);
    for (const JournalEntry& entry : media().journal().entries()) {
        if (entry.method == "stop" || entry.method == "destroyMediaEngine") {
            EXPECT_EQ(entry.threadId, engineThread) << entry.method;
            EXPECT_EQ(entry.threadName, "OrvoEngineImplT") << entry.method;
        }
    }
}

TEST_F(MarshallingTest, PostedCallReturnsBeforeItsBodyRuns) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    Event bodyMayGoOn(true, false);
    Event bodyStarted(true, false);
    // The body is parked inside stop(), so the state between the return of the release and the end
    // of its body can be observed for as long as the test needs.
    media().onCall("stop", [&] {
        bodyStarted.Set();
        bodyMayGoOn.Wait(Event::kForever);
    });
    releaseEngine(false);  // returns although the body will block in stop()
    EXPECT_TRUE(bodyStarted.Wait(5000));
    // Teardown stops the media engine before destroying it, so a count of zero shows that the body
    // is still held in stop().
    EXPECT_EQ(media().journal().count("destroyMediaEngine"), 0);
    bodyMayGoOn.Set();
    // This wait also protects the two events: the callback refers to them on this stack, and
    // destroyMediaEngine is reached only once stop() has returned.
    EXPECT_TRUE(media().journal().waitFor("destroyMediaEngine", std::chrono::seconds(5)));
}

TEST_F(MarshallingTest, InvokedCallFromTheEngineThreadRunsDirectly) {
    RecordingEventHandler replacement;
    OrvoEngineImpl* engine = engine_;
    engine_->registerEventHandler(&handler_);
    // The reaction runs inside the handler's callback on the engine thread. A registration that
    // queued itself there and waited for the result would wait for its own thread and never
    // return.
    handler_.reactWith([&](int) { engine->registerEventHandler(&replacement); });
    engine_->onError(1, "first");
    ASSERT_TRUE(handler_.waitForErrors(1));
    // Error bodies run one after another on the engine thread, so this one finds the replacement
    // registered. The first handler therefore stays at one error.
    engine_->onError(1, "second");
    ASSERT_TRUE(replacement.waitForErrors(1));
    EXPECT_EQ(handler_.errors().size(), 1u);
    EXPECT_EQ(replacement.errors()[0].message, "second");
}

TEST_F(MarshallingTest, PublicCallsWriteTheirInvokeLine) {
    LogLineRecorder recorder;
    InitContext init = context();
    const struct {
        const char* line;
        std::function<void()> call;
    } cases[] = {
        {"[invoke] OrvoEngineImpl::registerEventHandler",
         [&] { engine_->registerEventHandler(&handler_); }},
        {"[invoke] OrvoEngineImpl::unregisterEventHandler",
         [&] { engine_->unregisterEventHandler(); }},
        {"[invoke] OrvoEngineImpl::initialize 3", [&] { engine_->initialize(&init); }},
        {"[invoke] OrvoEngineImpl::release sync=1", [&] { releaseEngine(true); }},
    };
    // The rows share one engine and run in order, so the release has to stay last.
    for (const auto& row : cases) {
        row.call();
        EXPECT_EQ(recorder.linesWith(row.line).size(), 1u) << row.line;
    }
}

// With the engine thread stopped no body can produce a result, so each call has to answer -1 and
// not a 0 that the caller would take for success.
TEST_F(MarshallingTest, CallsThatWaitForAStoppedEngineThreadFailInsteadOfSucceeding) {
    engine_->Stop();  // as the destructor does first
    const struct {
        const char* name;
        std::function<int(IOrvoEngine&)> call;
    } cases[] = {
        {"enableVideo", [](IOrvoEngine& e) { return e.enableVideo(); }},
        {"startPreview", [](IOrvoEngine& e) { return e.startPreview("cam"); }},
        {"setupRemoteVideo", [](IOrvoEngine& e) { return e.setupRemoteVideo("s1", nullptr); }},
        {"startRecordingVoiceClip",
         [](IOrvoEngine& e) { return e.startRecordingVoiceClip("clip.wav", 5, 0); }},
        {"joinChannel",
         [](IOrvoEngine& e) { return e.joinChannel("token", "room1", "", "u1", nullptr); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(*engine_), -1) << c.name;
    // This test destroys the engine itself, and clears the pointer so that the fixture is not left
    // with a dangling one.
    engineLeavesSingleton(engine_);
    destroyRtcEngine(engine_, true);
    engine_ = nullptr;
}

TEST_F(MarshallingTest, FixedAnswersNeedNoInitialisation) {
    EXPECT_EQ(engine_->reservedOperation(), 0);
    EXPECT_EQ(engine_->notSupportedA(1), 4);
    EXPECT_EQ(engine_->notSupportedB(1), 4);
    EXPECT_EQ(engine_->notSupportedC(1), 4);
}

TEST_F(MarshallingTest, ErrorReportsReachTheHandlerOnTheEngineThread) {
    engine_->registerEventHandler(&handler_);
    engine_->onError(2, "from an application thread");
    ASSERT_TRUE(handler_.waitForErrors(1));
    EXPECT_EQ(handler_.errors()[0].code, 2);
    EXPECT_EQ(handler_.errors()[0].message, "from an application thread");
    // The report was made on the test thread, so equality here proves the change of thread.
    EXPECT_EQ(handler_.errors()[0].thread, engineThreadId());
}

TEST_F(MarshallingTest, ErrorWithoutAHandlerIsOnlyLogged) {
    LogLineRecorder recorder;
    // No handler has been registered, which leaves the log line as the trace to wait for.
    engine_->onError(1, "nobody listens");
    EXPECT_TRUE(recorder.waitForLine("[callback] OrvoChannelImpl::onError: err=1 error=nobody"));
}

TEST_F(MarshallingTest, MediaEngineErrorsForUnknownChannelsAreLoggedOnTheEngineThreadAndDropped) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    LogLineRecorder recorder;
    media().emit([](IMediaEngineObserver* observer) {
        observer->onError("noSuchChannel", 501, "publish failed");
        observer->onDefaultChannelError(601, "subscribe failed");
    });
    media().drainEvents();
    // Waiting for the second error is enough for both: they were raised in this order and are
    // logged on one thread, so the line for 501 is already there.
    ASSERT_TRUE(recorder.waitForLine("err=601 error=subscribe failed"));
    const std::thread::id engineThread = engineThreadId();
    for (const char* line : {"err=501 error=publish failed", "err=601 error=subscribe failed"}) {
        const auto found = recorder.linesWith(line);
        ASSERT_EQ(found.size(), 1u) << line;
        EXPECT_EQ(found[0].thread, engineThread) << line;
    }
    EXPECT_TRUE(handler_.errors().empty());
}

// Holds its caller inside onError until the test lets it go. The flag left is set last, so whoever
// reads it as true knows that the callback had finished its work.
class BlockingHandler : public IOrvoEngineEventHandler {
public:
    void onError(int, const char*) override {
        entered.Set();
        mayLeave.Wait(Event::kForever);
        left = true;
    }
    Event entered{true, false};
    Event mayLeave{true, false};
    // Atomic because the calling thread writes it while another thread reads it.
    std::atomic<bool> left{false};
};

TEST(EventHandlerSlotTest, ReplacingWaitsForACallRunningOnAnotherThread) {
    EventHandlerSlot<IOrvoEngineEventHandler> slot;
    BlockingHandler old;
    slot.set(&old);
    std::thread caller([&] { slot.call([](IOrvoEngineEventHandler* h) { h->onError(1, ""); }); });
    ASSERT_TRUE(old.entered.Wait(5000));
    // The flag is read directly after set() returns, so the future yields true only if set()
    // waited for the running call.
    auto replaced = std::async(std::launch::async, [&] {
        slot.set(nullptr);
        return old.left.load();
    });
    // A set() that did not wait would have made the future ready within these 50 ms. The check has
    // to come before mayLeave is signalled, since after that set() may return at any moment.
    EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    old.mayLeave.Set();
    EXPECT_TRUE(replaced.get());
    caller.join();
    // With the slot empty, call() reports false and has no handler to pass on.
    EXPECT_FALSE(slot.call([](IOrvoEngineEventHandler*) {}));
}

// The counterpart of the test above: here the running call is on the same thread, so waiting for
// it to end would block forever. The call still reports true, because a handler was set when it
// began.
TEST(EventHandlerSlotTest, AHandlerMayReplaceItselfFromItsOwnCall) {
    EventHandlerSlot<IOrvoEngineEventHandler> slot;
    RecordingEventHandler handler;
    slot.set(&handler);
    EXPECT_TRUE(slot.call([&](IOrvoEngineEventHandler*) { slot.set(nullptr); }));
    EXPECT_EQ(slot.get(), nullptr);
}

} // namespace
} // namespace orvo::test
