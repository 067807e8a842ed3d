/*
 * Tests the engine services around an initialized channel-less engine: archive extraction,
 * swapping or releasing the event handler while a result is being reported, and the forwarding of
 * platform log lines. A decompress call queues work, and its result arrives through
 * onDecompressResult on a separate thread, so the tests use recorders and events to see or hold
 * that moment. The two tests with case tables keep a report open, start a release or handler
 * change, and only then let the report call back into the engine. A wait that runs out there ends
 * the whole process, because the stuck threads could not be joined.
 */
#include "tests/engine/EngineFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipArchiveWriter.h"

#include "logger/LogStatement.h"
#include "platform/thread/Event.h"
#include "tests/support/WaitUntil.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

std::string currentThreadName() {
    // Linux thread names hold 15 characters plus the terminator, so "decompress_thread" reads back
    // as "decompress_thre", the text the extraction test expects.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Keeps the extraction results with the thread they came on and whether the second folder
// already existed at that moment.
class DecompressRecorder : public RecordingEventHandler {
public:
    struct Result {
        std::string zipPath;
        bool ok;
        std::string thread;
        bool secondStarted;
    };

    explicit DecompressRecorder(std::string secondFile) : secondFile_(std::move(secondFile)) {}

    void onDecompressResult(const char* zipPath, bool success) override {
        // The second archive's file is read before the lock is taken, so the disk access does not
        // hold up a waiting test and the flag describes the moment of this report.
        Result result{zipPath, success, currentThreadName(), !readFile(secondFile_).empty()};
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
        changed_.notify_all();
    }

    // Returns a copy of whatever has arrived, after 10 seconds at the latest. On a timeout the
    // list is shorter than asked for, so callers check its size before indexing.
    std::vector<Result> waitForResults(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers results that came before the wait began, whose notification
        // nobody heard.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return results_.size() >= count; });
        return results_;
    }

private:
    // Const after construction, so the callback may read it without the mutex, which guards
    // results_.
    const std::string secondFile_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
};

class EngineServicesTest : public EngineFixture {
protected:
    ScratchFolder scratch_{"orvo_decompress"};
};

} // namespace

TEST_F(EngineServicesTest, ArchivesAreExtractedInCallOrderOnTheDecompressThread) {
    const std::string bigData(2 * 1024 * 1024, 'x');  // the first takes a while to write
    const std::string first = scratch_.file("first.zip");
    const std::string second = scratch_.file("second.zip");
    const std::string bad = scratch_.file("bad.zip");
    ASSERT_TRUE(writeZipArchive(first, {{"a/big.bin", bigData}, {"a/last.txt", "end"}}));
    ASSERT_TRUE(writeZipArchive(second, {{"b.txt", "second"}}));
    ASSERT_TRUE(writeFile(bad, "not a zip archive"));
    const std::string dest = scratch_.file("out");
    // The recorder watches b.txt, which only the second archive contains; its presence tells that
    // the second extraction has begun writing.
    DecompressRecorder recorder(dest + "/b.txt");
    InitContext init = context();
    init.handler = &recorder;
    ASSERT_EQ(engine_->initialize(&init), 0);

    // The broken archive goes first, so the later results also show that a failed extraction does
    // not stop the queue.
    engine_->decompress(bad.c_str(), dest.c_str());
    engine_->decompress(first.c_str(), dest.c_str());
    engine_->decompress(second.c_str(), dest.c_str());
    // Null paths still yield a report, with an empty path and failure, so the test waits for four
    // results and not three.
    engine_->decompress(nullptr, nullptr);
    const std::vector<DecompressRecorder::Result> results = recorder.waitForResults(4);
    ASSERT_EQ(results.size(), 4u);
    const struct {
        std::string zipPath;
        bool ok;
    } expected[] = {{bad, false}, {first, true}, {second, true}, {"", false}};
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].zipPath, expected[i].zipPath);
        EXPECT_EQ(results[i].ok, expected[i].ok) << expected[i].zipPath;
        EXPECT_EQ(results[i].thread, "decompress_thre") << expected[i].zipPath;
    }
    // Index 1 is the big archive, since the broken one is index 0. Had the second extraction run
    // alongside it, b.txt could already have held text when this result was reported.
    EXPECT_FALSE(results[1].secondStarted);
    EXPECT_EQ(readFile(dest + "/a/big.bin"), bigData);
    EXPECT_EQ(readFile(dest + "/a/last.txt"), "end");
    EXPECT_EQ(readFile(dest + "/b.txt"), "second");
}

// Runs a reaction inside onDecompressResult and tells when it has returned.
class ReactingDecompressHandler : public RecordingEventHandler {
public:
    explicit ReactingDecompressHandler(std::function<void()> reaction)
        : reaction_(std::move(reaction)) {}

    void onDecompressResult(const char* /*zipPath*/, bool /*success*/) override {
        reaction_();
        // Set only after the reaction is back, so a reaction that blocks inside the engine shows
        // up as a failed waitForReturn.
        returned_.Set();
    }

    bool waitForReturn() { return returned_.Wait(5000); }

private:
    std::function<void()> reaction_;
    Event returned_{true, false};
};

TEST_F(EngineServicesTest, HandlerReplacedFromInsideItsDecompressResult) {
    OrvoEngineImpl* engine = engine_;
    // Declared before the handler that registers it, because that handler's reaction captures it
    // by reference.
    ReactingDecompressHandler second([engine] { engine->unregisterEventHandler(); });
    ReactingDecompressHandler first([engine, &second] { engine->registerEventHandler(&second); });
    InitContext init = context();
    init.handler = &first;
    ASSERT_EQ(engine_->initialize(&init), 0);
    // No such archive is ever written; a failed extraction is enough to get a report.
    const std::string missing = scratch_.file("missing.zip");
    engine_->decompress(missing.c_str(), scratch_.file("out").c_str());
    // The replacement must be complete before the next extraction is queued, otherwise its result
    // could still go to the first handler.
    ASSERT_TRUE(first.waitForReturn());
    engine_->decompress(missing.c_str(), scratch_.file("out").c_str());
    ASSERT_TRUE(second.waitForReturn());
}

// A result being reported on "decompress_thread" that calls back into the engine while the
// engine thread replaces or drops the handler: neither may wait for the other.
TEST_F(EngineServicesTest, AHandlerChangeDoesNotWaitOnTheEngineThreadForADecompressResult) {
    enum class Change { kReleaseFromApplication, kRegisterFromEngineThread,
                        kUnregisterFromEngineThread, kRegisterFromApplication };
    const struct {
        const char* name;
        Change change;
    } cases[] = {{"release(true) from an application thread", Change::kReleaseFromApplication},
                 {"registerEventHandler from an engine callback", Change::kRegisterFromEngineThread},
                 {"unregisterEventHandler from an engine callback",
                  Change::kUnregisterFromEngineThread},
                 {"registerEventHandler from an application thread",
                  Change::kRegisterFromApplication}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the fixture's engine; each case ends with its engine released, so
        // the next one has to create its own.
        if (!engine_)
            engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
        OrvoEngineImpl* engine = engine_;
        Event entered(true, false);
        Event committed(true, false);
        std::atomic<bool> changeReturned{false};
        std::atomic<bool> returnedBeforeChange{false};
        RecordingEventHandler replacement;
        // Holds the report open until the change is under way, then makes a call that needs the
        // engine thread. If the engine thread were waiting for this report to end, neither could
        // go on.
        ReactingDecompressHandler reporting([&] {
            entered.Set();
            ASSERT_TRUE(committed.Wait(5000));
            engine->enableVideo();  // waits for the engine thread
            // True when the engine call came back while the handler change was still pending.
            returnedBeforeChange = !changeReturned;
        });
        InitContext init = context();
        init.handler = &reporting;
        ASSERT_EQ(engine->initialize(&init), 0);
        engine->decompress(scratch_.file("missing.zip").c_str(), scratch_.file("out").c_str());
        ASSERT_TRUE(entered.Wait(5000));

        std::thread application;
        switch (c.change) {
        case Change::kReleaseFromApplication:
            application = std::thread([&] {
                // Runs on its own thread because a synchronous release may block until the report
                // ends, while the test thread still has to set the event that lets the report go
                // on.
                engine->release(true);
                changeReturned = true;
            });
            // Once the flag is down the release body runs and does not go back to the queue.
            ASSERT_TRUE(waitUntil([&] { return !engine->isInitialized(); }));
            committed.Set();
            // The release already owns the engine's end; clearing the pointer keeps the common
            // clean-up below from releasing it twice.
            engine_ = nullptr;
            break;
        case Change::kRegisterFromEngineThread:
        case Change::kUnregisterFromEngineThread:
            reporting.reactWith([&, change = c.change](int) {
                // Set before the change and from within the engine's callback, so the report's
                // engine call meets an engine thread that is busy with the handler change.
                committed.Set();
                if (change == Change::kRegisterFromEngineThread)
                    engine->registerEventHandler(&replacement);
                else
                    engine->unregisterEventHandler();
                changeReturned = true;
            });
            // Reports an error to get the reaction above run by the engine's callback.
            engine->onError(kOrvoErrGeneric, "");
            break;
        case Change::kRegisterFromApplication:
            application = std::thread([&] {
                engine->registerEventHandler(&replacement);
                changeReturned = true;
            });
            committed.Set();
            break;
        }
        if (!reporting.waitForReturn() || !waitUntil([&] { return changeReturned.load(); })) {
            ADD_FAILURE() << "the decompress result and the engine thread wait for each other";
            // _Exit neither flushes streams nor runs destructors, so the failure text has to be
            // written out first.
            std::fflush(nullptr);
            std::_Exit(1);  // both threads are stuck for good
        }
        if (application.joinable())
            application.join();
        if (c.change == Change::kRegisterFromApplication) {
            // A registration from an application thread returns only once the old handler's
            // running report is over; the caller may then destroy that handler.
            EXPECT_TRUE(returnedBeforeChange) << "the application waits for the old handler";
        }
        if (engine_) {
            engine_->release(true);
            engine_ = nullptr;
        }
        ASSERT_TRUE(waitForEngineDeletions());
    }
}

// An engine made from inside onDecompressResult once the engine reporting it is being released:
// that engine is deleted only after the report, so the new one must neither wait for that
// deletion nor be the released engine, and must keep the log manager they share.
TEST_F(EngineServicesTest, AnEngineMadeInsideTheDecompressResultOfAReleasedOneIsANewOne) {
    enum class Release { kAsyncInside, kSyncInside, kSyncFromApplication };
    const struct {
        const char* name;
        Release release;
    } cases[] = {{"release(false) inside the callback", Release::kAsyncInside},
                 {"release(true) inside the callback", Release::kSyncInside},
                 {"release(true) from an application thread", Release::kSyncFromApplication}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitForEngineDeletions());
        if (!engine_)
            engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
        OrvoEngineImpl* old = engine_;
        // From here the case itself releases the old engine, and the fixture must not touch it
        // again.
        engine_ = nullptr;
        LogLineRecorder logs;
        RecordingEventHandler newHandler;
        Event reportEntered(true, false);
        Event releaseStarted(true, false);
        std::atomic<IOrvoEngine*> made{nullptr};
        // Starts at a value other than 0, so the later check passes only if initialize really ran
        // and succeeded.
        std::atomic<int> initialized{-100};
        ReactingDecompressHandler reporting([&] {
            if (c.release == Release::kSyncFromApplication) {
                reportEntered.Set();
                ASSERT_TRUE(releaseStarted.Wait(5000));
            } else {
                // Called from inside the report, where a synchronous release cannot wait for the
                // report to finish, as that would be waiting for itself.
                old->release(c.release == Release::kSyncInside);
            }
            IOrvoEngine* fresh = createRtcEngine();
            made = fresh;
            InitContext init = context();
            init.handler = &newHandler;
            initialized = fresh->initialize(&init);
        });
        InitContext init = context();
        init.handler = &reporting;
        ASSERT_EQ(old->initialize(&init), 0);
        old->decompress(scratch_.file("missing.zip").c_str(), scratch_.file("out").c_str());
        std::thread application;
        if (c.release == Release::kSyncFromApplication) {
            // A release that starts before the report drops the queued extraction unreported.
            ASSERT_TRUE(reportEntered.Wait(5000));
            application = std::thread([&] { old->release(true); });
            // The flag going down shows that the release has begun, so the report creates its
            // engine during the release and not before it.
            ASSERT_TRUE(waitUntil([&] { return !old->isInitialized(); }));
            releaseStarted.Set();
        }
        if (!reporting.waitForReturn()) {
            ADD_FAILURE() << "the engine made inside the decompress result waits for good";
            std::fflush(nullptr);
            std::_Exit(1);  // the decompress thread is stuck for good
        }
        if (application.joinable())
            application.join();
        engine_ = static_cast<OrvoEngineImpl*>(made.load());
        ASSERT_NE(engine_, nullptr);
        EXPECT_NE(engine_, old) << "the released engine was handed out again";
        EXPECT_EQ(initialized, 0);
        ASSERT_TRUE(waitForEngineDeletions());  // the old engine is gone, the new one lives on
        EXPECT_TRUE(engine_->isInitialized());
        EXPECT_EQ(engine_->enableVideo(), 0);
        EXPECT_NE(media().liveEngine(), nullptr);
        EXPECT_NE(media().logObject(), nullptr);
        // That line would mean the old engine's deletion had destroyed the log manager the new
        // engine uses.
        EXPECT_TRUE(logs.linesWith("[invoke] start destructing log manager").empty());
        ORVO_LOG_LINE(kSdkLogInfo) << "a line of the new engine's time";
        EXPECT_EQ(logs.linesWith("a line of the new engine's time").size(), 1u)
            << "the old engine's deletion took the log manager along";
        engine_->release(true);
        engine_ = nullptr;
        // With the last engine gone the log manager does go, which also proves that the earlier
        // check for no such line looked for the right text.
        EXPECT_TRUE(logs.waitForLine("[invoke] start destructing log manager"));
    }
}

TEST_F(EngineServicesTest, PlatformLogLinesLoseTheirLineBreakAndNetworkChangesNeedADefaultChannel) {
    LogLineRecorder logs;
    engine_->OnLogMessage("abc\n");
    engine_->OnLogMessage("");
    engine_->onNetworkAlive(false);
    engine_->Invoke([] {});  // the network change has been looked at
    std::vector<std::string> platformLines;
    for (const LogLineRecorder::Line& line : logs.linesWith("[engine]")) {
        EXPECT_EQ(line.level, kSdkLogDebug);
        platformLines.push_back(line.text);
    }
    // One line break is cut from "abc\n", and the empty message still gives a line made of the
    // prefix alone.
    EXPECT_EQ(platformLines, (std::vector<std::string>{"[engine] abc", "[engine] "}));
    // No channel was joined, so the network change had nothing to be passed to and left no line.
    EXPECT_TRUE(logs.linesWith("network changed").empty());
}

} // namespace orvo::test
