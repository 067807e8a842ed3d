/*
 * Checks what initialize accepts, refuses, reports and sets up, by reading back its result, the
 * handler's errors, the log and the journals of the scripted media engine and keystoning library.
 * Tests that try several contexts loop over a table and need a fresh engine for each row, because
 * initialize on an engine that is already set up changes nothing. They therefore release the
 * engine and take a new pointer from createRtcEngine before the next row. Errors arrive on the
 * engine thread, so tests either wait for them or drain that thread with an empty Invoke before
 * checking that none came.
 */
#include "tests/engine/EngineFixture.h"
#include "tests/support/LogLineRecorder.h"

#include "common/BuiltInEndpoints.h"
#include "common/JsonValue.h"
#include "platform/thread/Event.h"
#include "room/AppIdMask.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvo::test {
namespace {

using InitializeTest = EngineFixture;

// Returns the arguments of the first createMediaEngine entry. The fallback text cannot equal a
// real argument list, so a missing call shows up as a readable mismatch.
std::string createArguments(MediaEngineScript& script) {
    for (const JournalEntry& entry : script.journal().entries())
        if (entry.method == "createMediaEngine")
            return entry.arguments;
    return "(not called)";
}

// Device modes 0 and 12 are accepted and mode 3 is refused with -1, while a missing handler gives
// 2. Both refusals must come before a media engine is made.
TEST_F(InitializeTest, DeviceModesAndHandlerDecideTheResult) {
    const struct {
        const char* name;
        int deviceMode;
        bool withHandler;
        int expected;
        bool mediaEngineMade;
    } cases[] = {
        {"own devices", 0, true, 0, true},
        {"external audio", 12, true, 0, true},
        {"unsupported mode", 3, true, -1, false},
        {"no handler", 0, false, 2, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The script outlives the engine of a single row, so it is reset to keep the previous row
        // from deciding whether a live media engine is found.
        media().reset();
        InitContext init = context(nullptr, row.deviceMode);
        if (!row.withHandler)
            init.handler = nullptr;
        EXPECT_EQ(engine_->initialize(&init), row.expected);
        EXPECT_EQ(engine_->isInitialized(), row.expected == 0);
        EXPECT_EQ(media().liveEngine() != nullptr, row.mediaEngineMade);
        // Only a row that initialised has something to release; the pointer is then fetched again
        // for every row, so none goes on with the engine of the row before.
        if (row.expected == 0)
            engine_->release(true);
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    }
}

// The caller sees -1 while the handler is told code 2; the two numbers are separate and both are
// checked.
TEST_F(InitializeTest, UnsupportedModeReportsToTheRegisteredHandlerAndLeavesTheEngineUsable) {
    RecordingEventHandler earlier;
    engine_->registerEventHandler(&earlier);
    InitContext wrong = context(nullptr, 3);
    EXPECT_EQ(engine_->initialize(&wrong), -1);
    // The report is made on the engine thread, not inside initialize, so the test has to wait
    // before it reads the first error.
    ASSERT_TRUE(earlier.waitForErrors(1));
    EXPECT_EQ(earlier.errors()[0].code, 2);
    EXPECT_EQ(earlier.errors()[0].thread, engineThreadId());

    // The same engine object is used again without a release, which shows that the refusal left no
    // half-initialised state behind.
    InitContext right = context(nullptr);
    EXPECT_EQ(engine_->initialize(&right), 0);
}

// A null handler in the context replaces the registered one before the refusal is reported, so the
// earlier handler must stay silent although initialize answers 2.
TEST_F(InitializeTest, NullHandlerClearsTheEarlierOneAndReachesNoHandler) {
    RecordingEventHandler earlier;
    engine_->registerEventHandler(&earlier);
    InitContext init = context(nullptr);
    init.handler = nullptr;
    EXPECT_EQ(engine_->initialize(&init), 2);
    engine_->Invoke([] {});  // a posted report would have run by now
    EXPECT_TRUE(earlier.errors().empty());
}

// A refused call reports to the handler registered at that moment: none here, so nothing
// reaches the handler a next, accepted call stores.
TEST_F(InitializeTest, RefusedCallReportDoesNotReachTheHandlerOfTheNextCall) {
    const struct {
        const char* name;
        int deviceMode;
        bool withHandler;
        int expected;
    } cases[] = {
        {"no handler", 0, false, 2},
        {"unsupported mode", 3, true, -1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The engine thread is kept busy, so a posted report would run after the second call.
        Event busy(true, false);
        // Holds the engine thread until both calls below have been made; the lambda captures it by
        // reference, so it must outlive the holder thread.
        Event goOn(true, false);
        // Invoke returns only when its body has run, so it is called from a helper thread; from
        // the test thread it would block here and the two initialize calls could not be made
        // meanwhile.
        std::thread holder([this, &busy, &goOn] {
            engine_->Invoke([&] {
                busy.Set();
                // The wait is bounded, so a test that stops early does not block the engine thread
                // for good.
                goOn.Wait(5000);
            });
        });
        // Goes on only once the engine thread is inside the lambda; otherwise a report could run
        // before the second call and the test would prove nothing.
        ASSERT_TRUE(busy.Wait(5000));
        InitContext refused = context(nullptr, row.deviceMode);
        if (!row.withHandler)
            refused.handler = nullptr;
        EXPECT_EQ(engine_->initialize(&refused), row.expected);
        InitContext accepted = context(nullptr);
        EXPECT_EQ(engine_->initialize(&accepted), 0);
        // Opened only after the second call has stored its handler, so a report left over from the
        // refused call would now find that handler and be caught below.
        goOn.Set();
        holder.join();
        engine_->Invoke([] {});  // a posted report would have run by now
        EXPECT_TRUE(handler_.errors().empty());
        engine_->release(true);
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    }
}

TEST_F(InitializeTest, NullContextIsRefusedLikeAMissingHandler) {
    EXPECT_EQ(engine_->initialize(nullptr), 2);
    EXPECT_FALSE(engine_->isInitialized());
}

// Mode 12 gives "1,": audio layer 1 before the comma and no video layer after it, although the
// context names no parameters.
TEST_F(InitializeTest, ExternalAudioDevicesForceTheAudioLayer) {
    InitContext init = context(nullptr, 12);
    ASSERT_EQ(engine_->initialize(&init), 0);
    EXPECT_EQ(createArguments(media()), "1,");
}

TEST_F(InitializeTest, SetsTheMediaEngineUpInOrder) {
    InitContext init = context(nullptr);
    ASSERT_EQ(engine_->initialize(&init), 0);
    // The log object call is left out because its place in the sequence is not part of what is
    // checked; the order of everything else must match exactly.
    std::vector<std::string> setUp;
    for (const std::string& method : media().journal().methods())
        if (method != "setMediaSdkLogObject")
            setUp.push_back(method);
    const std::vector<std::string> expected = {"createMediaEngine", "setObserver",
                                               "setFrameObserver", "setAppId", "prepare",
                                               "start", "setPaths"};
    EXPECT_EQ(setUp, expected);
    const std::vector<std::string> keystoning = {"setModuleDirectory", "setTempDirectory"};
    std::vector<std::string> keystoningCalls = KeystoningScript::instance().journal().methods();
    // This journal can hold calls from before initialize, so everything ahead of the first
    // setModuleDirectory is dropped. If that call is missing, find returns the end, the whole list
    // is erased and the comparison fails.
    keystoningCalls.erase(keystoningCalls.begin(),
                          std::find(keystoningCalls.begin(), keystoningCalls.end(),
                                    "setModuleDirectory"));
    EXPECT_EQ(keystoningCalls, keystoning);

    // These checks run only for entries that exist; the comparison of the whole sequence above has
    // already shown that setAppId and setPaths are among them.
    for (const JournalEntry& entry : media().journal().entries()) {
        if (entry.method == "setAppId") {
            EXPECT_EQ(entry.arguments, "0123456789abcdef0123456789abcdef");
        }
        if (entry.method == "setPaths") {
            EXPECT_NE(entry.arguments.find("com.orvokit.sdk"), std::string::npos);
        }
    }
}

TEST_F(InitializeTest, SecondCallOnAnInitialisedEngineChangesNothing) {
    InitContext init = context(nullptr);
    ASSERT_EQ(engine_->initialize(&init), 0);
    // Cleared after the first call, so any entry found at the end can only come from the second
    // one.
    media().journal().clear();
    // Mode 3 is refused with -1 on a fresh engine; the 0 expected here shows that an initialised
    // engine answers before it looks at the mode.
    InitContext other = context(nullptr, 3);
    EXPECT_EQ(engine_->initialize(&other), 0);
    EXPECT_TRUE(media().journal().entries().empty());
}

TEST_F(InitializeTest, MediaEngineFailureGives22AndALaterCallSucceeds) {
    // Makes just one creation fail, so the second initialize with the same context gets its media
    // engine.
    media().failCreations(1);
    InitContext init = context(nullptr);
    EXPECT_EQ(engine_->initialize(&init), 22);
    EXPECT_FALSE(engine_->isInitialized());
    ASSERT_TRUE(handler_.waitForErrors(1));
    EXPECT_EQ(handler_.errors()[0].code, 22);

    EXPECT_EQ(engine_->initialize(&init), 0);
    EXPECT_TRUE(engine_->isInitialized());
}

TEST_F(InitializeTest, TempFolderIsPrivateToTheUser) {
    InitContext init = context(nullptr);
    ASSERT_EQ(engine_->initialize(&init), 0);
    std::string tempFolder;
    // Keeps the last match, because the journal may still hold a folder from an earlier engine.
    for (const JournalEntry& entry : KeystoningScript::instance().journal().entries())
        if (entry.method == "setTempDirectory")
            tempFolder = entry.arguments;
    ASSERT_FALSE(tempFolder.empty());
    EXPECT_NE(tempFolder.find("orvo-" + std::to_string(getuid())), std::string::npos);
    // lstat does not follow symbolic links, so a link planted under this name would fail the
    // directory check instead of passing for its target.
    struct stat status {};
    ASSERT_EQ(::lstat(tempFolder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type and special bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The searched text has to match the log line letter for letter, including its spelling. The
// second search makes sure that no other line shows the full id.
TEST_F(InitializeTest, LogsTheAppIdOnlyMasked) {
    LogLineRecorder recorder;
    InitContext init = context(nullptr);
    ASSERT_EQ(engine_->initialize(&init), 0);
    EXPECT_EQ(recorder.linesWith("initilize with appID: 012******def").size(), 1u);
    EXPECT_TRUE(recorder.linesWith("0123456789abcdef0123456789abcdef").empty());
}

// A name containing "demo" picks the demo set even when "release" is there too, and any other name
// falls back to production. An IP address keeps production's log URL but replaces the UDP host and
// the API host. An empty value, text that is not JSON and null all give plain production.
TEST_F(InitializeTest, ServerParameterChoosesTheEndpoints) {
    const struct {
        const char* parameters;
        const EndpointSet& logAndHosts;
        const char* udpHost;  // null: the set's own
        const char* apiHost;
    } cases[] = {
        {R"({"server":"x.demo.y"})", demoEndpoints(), nullptr, nullptr},
        {R"({"server":"a.release.b"})", releaseEndpoints(), nullptr, nullptr},
        {R"({"server":"a.release.demo.b"})", demoEndpoints(), nullptr, nullptr},
        {R"({"server":"udp.orvokit.invalid"})", productionEndpoints(), nullptr, nullptr},
        {R"({"server":"10.0.0.1"})", productionEndpoints(), "10.0.0.1", placeholderApiHost()},
        {R"({"server":""})", productionEndpoints(), nullptr, nullptr},
        {"server=x", productionEndpoints(), nullptr, nullptr},
        {nullptr, productionEndpoints(), nullptr, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.parameters ? row.parameters : "(null)");
        InitContext init = context(row.parameters);
        ASSERT_EQ(engine_->initialize(&init), 0);
        EXPECT_EQ(engine_->logUrlBase(), row.logAndHosts.logUrlBase);
        EXPECT_EQ(engine_->udpHost(), row.udpHost ? row.udpHost : row.logAndHosts.udpHost);
        EXPECT_EQ(engine_->apiHost(), row.apiHost ? row.apiHost : row.logAndHosts.apiHost);
        engine_->release(true);
        // Deletion goes on after release returns, so the next engine is made only when the old one
        // is gone.
        ASSERT_TRUE(waitForEngineDeletions());
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    }
}

// The expected text is the audio layer, a comma and the video layer, with nothing where none was
// chosen. In mode 12 a requested audio layer 2 becomes 1 and is warned about, but a requested
// video layer 3 is kept, giving "1,3" with no warning.
TEST_F(InitializeTest, LayersComeFromTheParameters) {
    const struct {
        const char* parameters;
        int deviceMode;
        const char* createArguments;
        bool warned;
    } cases[] = {
        {R"({"alayer":"2","vlayer":"3"})", 0, "2,3", false},
        {R"({"alayer":"2"})", 12, "1,", true},
        {R"({"vlayer":"3"})", 12, "1,3", false},
        {R"({"escapejson":true,"alayer":"2"})", 0, "2,", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.parameters);
        media().reset();
        LogLineRecorder recorder;
        InitContext init = context(row.parameters, row.deviceMode);
        ASSERT_EQ(engine_->initialize(&init), 0);
        EXPECT_EQ(createArguments(media()), row.createArguments);
        EXPECT_EQ(recorder.linesWith("user specified audio layer is ignored").size(),
                  row.warned ? 1u : 0u);
        engine_->release(true);
        ASSERT_TRUE(waitForEngineDeletions());
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    }
}

// The uploader exists already after the failed call, and the second call must find and keep it; a
// changed pointer would mean that it was made twice.
TEST_F(InitializeTest, InitializeAfterAFailureKeepsTheOneLogUploader) {
    media().failCreations(1);
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 22);
    const LogUploader* first = engine_->logUploader();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(engine_->initialize(&init), 0);
    EXPECT_EQ(engine_->logUploader(), first);
}

// Ids of 10 characters or more show three at each end, a 5-character id shows only its first, and
// 4 or fewer show none. The stars are always six, so the mask does not give away the length.
TEST(AppIdMaskTest, HidesTheMiddle) {
    const struct {
        const char* appId;
        const char* shown;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", "012******def"},
        {"0123456789", "012******789"},
        {"01234", "0******"},
        {"0123", "******"},
        {"", "******"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(maskAppId(row.appId), row.shown) << row.appId;
}

} // namespace
} // namespace orvo::test
