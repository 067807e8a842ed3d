/*
 * Checks what the engine answers and reports when a room operation is called before
 * initialisation, without a default channel, while a channel is still joining, and once it has
 * joined. Two tables hold the calls, one for forwarders that check the engine's state and one for
 * the message forwarders that do not, and the tests run the tables in the different states. Errors
 * reach the handler from the engine thread, so tests that count them or expect none first make an
 * empty Invoke round trip, or wait for a known number.
 */
#include "tests/engine/EngineRoomFixture.h"
#include "transport/UdpMessageSession.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::IsEmpty;

// The engine's checks before it hands a room operation to its default channel: not
// initialised, no default channel, and the message forwarders that test nothing and answer what
// the channel answers.
class EngineRoomForwardersTest : public EngineRoomFixture {
protected:
    // A default channel that is still asking for its room (the API host never answers): not
    // joined yet.
    void joinWithoutAnAnswer(const std::string& loopback) {
        // No signalling lines are started: the getconfig request goes unanswered, so the session
        // never gets as far as needing one.
        ASSERT_NO_FATAL_FAILURE(startServers(loopback, 0));
        ApiTestHost::Answer never;
        never.silent = true;
        api->script(kGetConfigPath, {never});
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
        // Returns 0 although no answer will come, because the join goes on in the background. From
        // here on the default channel exists but is not joined.
        ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", nullptr), 0);
    }
};

// A forwarder and its answer before initialize. Without a default channel the answer is -1 for
// each of them, so that needs no field.
struct ForwarderCase {
    const char* name;
    // Takes the engine as an argument, so the table can be built without a fixture.
    std::function<int(OrvoEngineImpl&)> call;
    int notInitialized;
};

std::vector<ForwarderCase> forwarderCases() {
    // Static because the returned lambdas pass their addresses after this function has ended.
    // Being static, they also need no capture.
    static const ChannelMediaRelayConfiguration relay{};
    static const LiveTranscoding transcoding{};
    // Before initialize the four record calls answer -1 and the others 7, but they all report the
    // same error code to the handler.
    return {
        {"library play", [](OrvoEngineImpl& e) { return e.playAVFileFromLibrary("u", "{}"); }, 7},
        {"library stop", [](OrvoEngineImpl& e) { return e.unplayAVFileFromLibrary("u"); }, 7},
        {"record start", [](OrvoEngineImpl& e) { return e.startServerRecord(1, 0, 0); }, -1},
        {"record stop", [](OrvoEngineImpl& e) { return e.stopServerRecord(); }, -1},
        {"record pause", [](OrvoEngineImpl& e) { return e.pauseServerRecord(); }, -1},
        {"record resume", [](OrvoEngineImpl& e) { return e.resumeServerRecord(); }, -1},
        {"other room", [](OrvoEngineImpl& e) { return e.joinOtherChannel("room2", ""); }, 7},
        {"back", [](OrvoEngineImpl& e) { return e.leaveOtherChannel(""); }, 7},
        {"library target",
         [](OrvoEngineImpl& e) { return e.setAVFileFromLibraryToID("u", "t", "x"); }, 7},
        {"publish target", [](OrvoEngineImpl& e) { return e.setPublishToID("s", "t"); }, 7},
        {"service message", [](OrvoEngineImpl& e) { return e.sendSassMsg2Server("a", ""); }, 7},
        {"publish with target", [](OrvoEngineImpl& e) { return e.publishWithToID("d", "t"); }, 7},
        {"push url", [](OrvoEngineImpl& e) { return e.addPublishStreamUrl("rtmp://x"); }, 7},
        {"push url removed",
         [](OrvoEngineImpl& e) { return e.removePublishStreamUrl("rtmp://x"); }, 7},
        {"transcoding", [](OrvoEngineImpl& e) { return e.setLiveTranscoding(&transcoding); }, 7},
        {"transcoding json", [](OrvoEngineImpl& e) { return e.setLiveTranscodingJson("{}"); }, 7},
        {"relay start", [](OrvoEngineImpl& e) { return e.startChannelMediaRelay(&relay); }, 7},
        {"relay update", [](OrvoEngineImpl& e) { return e.updateChannelMediaRelay(&relay); }, 7},
        {"relay start json",
         [](OrvoEngineImpl& e) { return e.startChannelMediaRelayJson("{}"); }, 7},
        {"relay update json",
         [](OrvoEngineImpl& e) { return e.updateChannelMediaRelayJson("{}"); }, 7},
        {"relay stop", [](OrvoEngineImpl& e) { return e.stopChannelMediaRelay(); }, 7},
        {"speaker capture", [](OrvoEngineImpl& e) { return e.startSpeakerCaptureWhileSharing(); },
         7},
        {"speaker capture stop",
         [](OrvoEngineImpl& e) { return e.stopSpeakerCaptureWhileSharing(); }, 7},
    };
}

// A call through the engine and what it answers and reports.
struct AnswerCase {
    const char* name;
    // May capture locals of the test by reference, so a table must not outlive the test that
    // builds it.
    std::function<int(OrvoEngineImpl&)> call;
    int result;
    // Start of the expected event text. The space that ends it closes the number, so "onError 2 "
    // does not match a code such as 20.
    const char* reported;  // null: nothing
};

// The room-message forwarders: no checks; 0 without a default channel.
std::vector<std::function<int(OrvoEngineImpl&)>> messageForwarders() {
    // Some calls carry text that does not parse, "{" or "[". That shows which check comes first: a
    // joining channel answers 113 for them, so it looks at its state before it parses, while a
    // joined one answers 2.
    return {
        [](OrvoEngineImpl& e) { return e.setProperty("p", "u2", "{"); },
        [](OrvoEngineImpl& e) { return e.sendChatMsg("u2", "hi", nullptr); },
        [](OrvoEngineImpl& e) { return e.pubMsg("n", "", "", "{", "", "", true, ""); },
        [](OrvoEngineImpl& e) { return e.delMsg("n", "i", ""); },
        [](OrvoEngineImpl& e) { return e.delMsg2("n", "i", "", "["); },
        [](OrvoEngineImpl& e) { return e.sendCustomMessage("c", "{}"); },
        [](OrvoEngineImpl& e) { return e.evictUser("u2", 1); },
        [](OrvoEngineImpl& e) { return e.setSignalServerTranslateLanguage("p", "en"); },
        [](OrvoEngineImpl& e) { return e.setFromTranslateLanguage("hi", ""); },
    };
}

} // namespace

TEST_F(EngineRoomForwardersTest, BeforeInitializeEachForwarderGivesItsAnswerAndReportsSeven) {
    // The recorder becomes the handler only through initializeEngine, which this test does not
    // call, so the fixture's own handler is registered directly.
    ASSERT_TRUE(engine_->registerEventHandler(&handler_));
    const std::vector<ForwarderCase> cases = forwarderCases();
    for (const ForwarderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*engine_), c.notInitialized);
    }
    engine_->seekAVFileFromLibrary("u", 5);
    engine_->pauseAVFileFromLibrary("u", true);
    // One error for each table row and two for the void calls above, whose report is the only sign
    // of the refusal: 23 rows make 25 errors.
    ASSERT_TRUE(handler_.waitForErrors(cases.size() + 2));
    for (const RecordingEventHandler::Error& error : handler_.errors())
        EXPECT_EQ(error.code, kOrvoErrNotInitialized);
    // The message forwarders test nothing: 0 and no report.
    for (const auto& call : messageForwarders())
        EXPECT_EQ(call(*engine_), 0);
    // The extension answers -1 without a report, unlike the forwarders in the table.
    EXPECT_EQ(engine_->mediaEngineExtension(1, 2), -1);
    // Still the number waited for, so the nine message calls and the extension have added nothing.
    EXPECT_EQ(handler_.errors().size(), cases.size() + 2);
}

TEST_F(EngineRoomForwardersTest, WithoutADefaultChannelEachForwarderAnswersMinusOneSilently) {
    // Initialising needs only the address that startServers stores. Nothing joins, so there is no
    // default channel.
    ASSERT_NO_FATAL_FAILURE(startServers("127.0.0.197", 0));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    for (const ForwarderCase& c : forwarderCases()) {
        SCOPED_TRACE(c.name);
        // The same calls that answered 7 before initialize now answer -1: that code belongs to the
        // missing initialisation alone.
        EXPECT_EQ(c.call(*engine_), -1);
    }
    engine_->seekAVFileFromLibrary("u", 5);
    engine_->pauseAVFileFromLibrary("u", true);
    for (const auto& call : messageForwarders())
        EXPECT_EQ(call(*engine_), 0);
    // A round trip through the engine thread: nothing was reported meanwhile.
    engine_->Invoke([] {});
    EXPECT_THAT(recorder.texts(), IsEmpty());
}

TEST_F(EngineRoomForwardersTest, TheTargetedPublishingForwardersAnswerWhatTheChannelAnswers) {
    ASSERT_NO_FATAL_FAILURE(joinWithoutAnAnswer("127.0.0.199"));
    // The rows show three outcomes: 113 both answered and reported, -1 answered with 113 reported,
    // and 2 answered in silence. The last two differ only in the target: the array parses and
    // fails on the join state, whereas "{u2" is turned down as bad JSON before that state matters.
    const AnswerCase rows[] = {
        {"retarget, not joined", [](OrvoEngineImpl& e) { return e.setPublishToID("c", "[]"); },
         113, "onError 113 "},
        {"publish with a target, not joined",
         [](OrvoEngineImpl& e) { return e.publishWithToID("c", R"(["u2"])"); }, -1,
         "onError 113 "},
        {"publish with a target that is not JSON",
         [](OrvoEngineImpl& e) { return e.publishWithToID("c", "{u2"); }, 2, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row with no events, so the count of one and the empty list below speak of
        // this call alone.
        recorder.clear();
        EXPECT_EQ(row.call(*engine_), row.result);
        // Without this round trip an error still on its way would be missed here and counted for
        // the next row.
        engine_->Invoke([] {});
        if (row.reported)
            EXPECT_EQ(recorder.count(row.reported), 1u);
        else
            EXPECT_THAT(recorder.texts(), IsEmpty());
    }
}

// A message the default channel refused reaches the application as refused: the engine answers
// what the channel answers, the error reports included, instead of 0 for a message never sent.
TEST_F(EngineRoomForwardersTest, TheMessageForwardersAnswerWhatTheJoiningChannelAnswers) {
    ASSERT_NO_FATAL_FAILURE(joinWithoutAnAnswer("127.0.0.12"));
    int row = 0;
    for (const auto& call : messageForwarders()) {
        // These calls have no names, so a failure shows the index in messageForwarders(): 0 is
        // setProperty, 1 is sendChatMsg.
        SCOPED_TRACE(row++);
        // The recorder is not cleared between calls, so each one is measured by how much the count
        // grows.
        const size_t reported = recorder.count("onError 113 ");
        EXPECT_EQ(call(*engine_), 113);
        engine_->Invoke([] {});
        EXPECT_EQ(recorder.count("onError 113 "), reported + 1);
    }
}

TEST_F(EngineRoomForwardersTest, TheMessageForwardersAnswerWhatTheJoinedChannelAnswers) {
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly("127.0.0.13", "room1", "u1"));
    // The text alone fills the largest message, so whatever the channel wraps around it takes the
    // message over the limit.
    const std::string big(UdpMessageSession::kMaxMessageBytes, 'a');
    // The lambdas that use big hold it by reference, which works because it is declared before the
    // table and lives until the loop is done.
    const AnswerCase rows[] = {
        {"properties", [](OrvoEngineImpl& e) { return e.setProperty("p", "__all", "{}"); }, 0,
         nullptr},
        {"properties that do not parse",
         [](OrvoEngineImpl& e) { return e.setProperty("p", "__all", "{"); }, 2, nullptr},
        {"published data that does not parse",
         [](OrvoEngineImpl& e) { return e.pubMsg("n", "", "", "{", "", "", true, ""); }, 2,
         nullptr},
        {"deleted with data that does not parse",
         [](OrvoEngineImpl& e) { return e.delMsg2("n", "i", "", "["); }, 2, nullptr},
        {"chat too large to send",
         [&](OrvoEngineImpl& e) { return e.sendChatMsg("__all", big.c_str(), nullptr); }, 2,
         "onError 2 "},
        {"translation asked for a chat too large to send",
         [&](OrvoEngineImpl& e) { return e.setFromTranslateLanguage(big.c_str(), ""); }, 2,
         "onError 2 "},
        {"eviction", [](OrvoEngineImpl& e) { return e.evictUser("u9", 1); }, 0, nullptr},
    };
    // Counts errors of any code, so that an unexpected one is noticed too. Other events are passed
    // over, since a joined room may deliver some at any time and an empty recorder cannot be
    // expected here.
    const auto errorsHeard = [&] {
        size_t errors = 0;
        for (const std::string& text : recorder.texts())
            errors += text.rfind("onError ", 0) == 0 ? 1 : 0;
        return errors;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t errorsBefore = errorsHeard();
        const size_t reportedBefore = row.reported ? recorder.count(row.reported) : 0;
        EXPECT_EQ(row.call(*engine_), row.result);
        // A round trip through the engine thread: what the call reports has been heard.
        engine_->Invoke([] {});
        // A row with a report adds exactly one error and a row without adds none. The check inside
        // the if then ties that one error to the expected code.
        EXPECT_EQ(errorsHeard(), errorsBefore + (row.reported ? 1 : 0));
        if (row.reported) {
            EXPECT_EQ(recorder.count(row.reported), reportedBefore + 1);
        }
    }
}

TEST_F(EngineRoomForwardersTest, TheExtensionReachesTheMediaEngineWithKindZero) {
    ASSERT_NO_FATAL_FAILURE(startServers("127.0.0.198", 0));
    ASSERT_NO_FATAL_FAILURE(initializeEngine());
    // Counted beforehand, so extension calls that initialising may have made do not disturb the
    // check.
    const int before = media().journal().count("extension");
    // Needs an initialised engine but no channel: nothing is joined here, and the call still gets
    // through to the media engine's journal.
    EXPECT_EQ(engine_->mediaEngineExtension(4, 9), 0);
    EXPECT_EQ(media().journal().count("extension"), before + 1);
}

} // namespace orvo::test
