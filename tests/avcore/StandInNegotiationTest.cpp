/*
 * Drives a scripted media engine through offer, answer, failure and close, and compares what its
 * observer recorded with what the script asked for. generateOffer leads to one onOfferGenerated
 * and then to onIceCandidate callbacks on the engine's media thread; setRemoteAnswer leads to the
 * status trail scripted for the connection. As callbacks come on another thread, a test waits for
 * a number of them, or drains the queue where it must show that nothing more comes. The closing
 * tests hold the media thread first, so that events are still queued when the close runs, and
 * release it before they drain.
 */
#include "tests/avcore/StandInEngineFixture.h"
#include "tests/support/WaitUntil.h"

#include "platform/avcore/ProbeSample.h"

#include <thread>

namespace orvo::test {
namespace {

using StandInNegotiationTest = StandInEngineFixture;
using Outcome = MediaEngineScript::ConnectionOutcome;

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa". The parts searched for here cannot overlap themselves.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Sends one offer per row and checks the callback's fields, the SDP text and the candidates
// against each other. The rows cover both directions, with and without a video section.
TEST_F(StandInNegotiationTest, OffersCarryTheirSectionsAddressesAndCandidatesOnTheMediaThread) {
    struct Row {
        const char* connection;
        int subscribe;
        bool video;
        const char* directionLine;
    };
    const Row rows[] = {
        {"u1:video:cam0", 0, true, "a=sendonly\r\n"},
        {"u2:video:cam0", 1, true, "a=recvonly\r\n"},
        {"u1:audio:audio", 0, false, "a=sendonly\r\n"},
        {"u2:screen:screen", 7, true, "a=recvonly\r\n"},
    };
    // Running totals, because the observer keeps the callbacks of earlier rows and waitFor is
    // given the count since the test began. After the four rows offers has gone 1, 2, 3, 4 and
    // candidates 4, 8, 10, 14.
    size_t offers = 0;
    size_t candidates = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connection);
        // A video or screen connection has an audio and a video section, an audio connection the
        // audio section alone.
        const size_t sections = row.video ? 2 : 1;
        ASSERT_EQ(engine_->generateOffer("room1", row.connection, row.subscribe, 0), 0);
        ASSERT_TRUE(observer_.waitFor("onOfferGenerated", ++offers));
        // Two candidates are expected for each section, so 4 more for a video row and 2 more for
        // an audio row.
        candidates += 2 * sections;
        ASSERT_TRUE(observer_.waitFor("onIceCandidate", candidates));

        // The last offer recorded is this row's, because the next row starts only after this one's
        // callbacks were waited for.
        const std::vector<std::string> offer =
            fields(observer_.argumentsOf("onOfferGenerated").back(), 4);
        EXPECT_EQ(offer[0], "room1");
        EXPECT_EQ(offer[1], row.connection);
        // The callback reports the direction as a flag: the subscribe value 7 of the screen row
        // comes back as "1", not as "7".
        EXPECT_EQ(offer[2], row.subscribe ? "1" : "0");
        const std::string& sdp = offer[3];
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(sdp.rfind("v=0\r\n", 0), 0u);
        EXPECT_EQ(occurrences(sdp, "m=audio "), 1u);
        EXPECT_EQ(occurrences(sdp, "m=video "), row.video ? 1u : 0u);
        EXPECT_EQ(occurrences(sdp, "c=IN IP4 192.168.1.10\r\n"), sections);
        // The leading line break ties the match to the start of a line, so the word "candidate"
        // elsewhere in the SDP is not counted.
        EXPECT_EQ(occurrences(sdp, "\r\na=candidate:"), 2 * sections);
        EXPECT_EQ(occurrences(sdp, row.directionLine), sections);
        EXPECT_EQ(occurrences(sdp, "b=AS"), 0u);

        const std::vector<std::string> reported = observer_.argumentsOf("onIceCandidate");
        // Only the last 2 * sections candidates belong to this row. For the audio row 10 have been
        // reported by now, and the loop starts at index 8.
        for (size_t i = reported.size() - 2 * sections; i < reported.size(); ++i) {
            const std::vector<std::string> candidate = fields(reported[i], 6);
            EXPECT_EQ(candidate[1], row.connection);
            EXPECT_EQ(candidate[2], offer[2]);
            EXPECT_EQ(candidate[3].rfind("candidate:", 0), 0u) << candidate[3];
            EXPECT_NE(candidate[3].find(" 192.168.1.10 "), std::string::npos);
            EXPECT_NE(candidate[3].find(" typ host"), std::string::npos);
            // The line is also in the offer, under its section's index.
            EXPECT_NE(sdp.find("a=" + candidate[3] + "\r\n"), std::string::npos);
            // The last two fields are compared with each other only; the value itself is left
            // open.
            EXPECT_EQ(candidate[4], candidate[5]);
        }
    }
    // The offer comes before its candidates, all on the stand-in's media thread.
    const std::vector<MediaEvent> events = observer_.events();
    EXPECT_EQ(events.front().name, "onOfferGenerated");
    for (const MediaEvent& event : events) {
        EXPECT_EQ(event.threadName, "avcore_media");
        // A different thread id shows that the callback did not run inside generateOffer on the
        // caller's thread.
        EXPECT_NE(event.threadId, std::this_thread::get_id());
    }
}

TEST_F(StandInNegotiationTest, OffersNameTheScriptedHostAddress) {
    script().setHostAddress("10.0.0.5");
    engine_->generateOffer("room1", "u1:audio:audio", 0, 0);
    // An audio offer has one section and so two candidates. The offer is reported before them, so
    // once both are here the first element of its list may be read.
    ASSERT_TRUE(observer_.waitFor("onIceCandidate", 2));
    const std::string sdp = fields(observer_.argumentsOf("onOfferGenerated")[0], 4)[3];
    EXPECT_NE(sdp.find("c=IN IP4 10.0.0.5\r\n"), std::string::npos);
    EXPECT_EQ(sdp.find("192.168.1.10"), std::string::npos);
    for (const std::string& candidate : observer_.argumentsOf("onIceCandidate"))
        EXPECT_NE(candidate.find(" 10.0.0.5 "), std::string::npos) << candidate;
}

// Answers one publishing connection per outcome and compares the whole trail, so a step too many
// fails the test as much as a missing one.
TEST_F(StandInNegotiationTest, AnAnswerLeadsThroughTheScriptedOutcome) {
    struct Row {
        Outcome outcome;
        std::vector<std::string> trail;
    };
    const std::vector<Row> rows = {
        {Outcome::kConnects, {"ice 1", "status 1", "ice 2", "status 2", "ice 3"}},
        {Outcome::kFails, {"ice 1", "status 1", "ice 4", "status 4"}},
        {Outcome::kStalls, {"ice 1", "status 1"}},
    };
    int round = 0;
    for (const Row& row : rows) {
        // Each round gets a name of its own, cam0, cam1 and cam2, so an outcome scripted in one
        // round cannot apply to the next.
        const std::string connection = "u1:video:cam" + std::to_string(round++);
        SCOPED_TRACE(connection);
        script().setConnectionOutcome(connection, row.outcome);
        // A new observer per round keeps the trail free of the earlier rounds' entries. It lives
        // only until the end of the loop body, so the engine must be given observer_ again before
        // that.
        RecordingMediaObserver fresh;
        engine_->setObserver(&fresh);
        ASSERT_EQ(engine_->generateOffer("room1", connection.c_str(), 0, 0), 0);
        ASSERT_EQ(engine_->setRemoteAnswer("room1", connection.c_str(), "v=0\r\n", true), 0);
        // A stalled connection has no last event to wait for. Draining the queue is what shows
        // that nothing follows "status 1".
        script().drainEvents();
        EXPECT_EQ(fresh.connectionTrail(), row.trail);
        for (const std::string& arguments : fresh.argumentsOf("onConnectionStatusChanged"))
            EXPECT_EQ(fields(arguments, 3)[1], connection);
        engine_->setObserver(&observer_);
    }
    // The outcome for every connection, and a subscription answered as one.
    script().setConnectionOutcome("", Outcome::kFails);
    engine_->generateOffer("room1", "u2:video:cam0", 1, 0);
    // The publisher flag is false here to fit the offer's subscribe value of 1; a flag that does
    // not fit is refused with -1.
    ASSERT_EQ(engine_->setRemoteAnswer("room1", "u2:video:cam0", "v=0\r\n", false), 0);
    script().drainEvents();
    // The three rounds reported to their own observers, so observer_ holds this connection's trail
    // alone.
    EXPECT_EQ(observer_.connectionTrail(),
              (std::vector<std::string>{"ice 1", "status 1", "ice 4", "status 4"}));
}

// Each row breaks one condition, except the last: that answer fits its connection and is turned
// down only by the scripted result.
TEST_F(StandInNegotiationTest, AnswersThatDoNotFitTheirConnectionAreRefusedWithoutEvents) {
    engine_->generateOffer("room1", "u1:video:cam0", 0, 0);  // publishing
    engine_->generateOffer("room1", "u2:video:cam0", 1, 0);  // receiving
    struct Row {
        const char* name;
        const char* connection;
        const char* sdp;
        bool isPublisher;
        int scripted;  // 0: nothing scripted
        int expected;
    };
    const Row rows[] = {
        {"never offered", "u3:video:cam0", "v=0", true, 0, -1},
        {"publisher flag on a receiving connection", "u2:video:cam0", "v=0", true, 0, -1},
        {"subscriber flag on a publishing connection", "u1:video:cam0", "v=0", false, 0, -1},
        {"empty answer", "u1:video:cam0", "", true, 0, -1},
        {"null answer", "u1:video:cam0", nullptr, true, 0, -1},
        {"scripted failure", "u1:video:cam0", "v=0", true, 5, 5},
    };
    // The two offers' callbacks must all be in before the events are counted, or a late one would
    // look like the result of a refused answer.
    script().drainEvents();
    const size_t before = observer_.events().size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the last row scripts a result, so the rows before it show the engine's own
        // refusals.
        if (row.scripted)
            script().setResult("setRemoteAnswer", row.scripted);
        EXPECT_EQ(engine_->setRemoteAnswer("room1", row.connection, row.sdp, row.isPublisher),
                  row.expected);
    }
    // Refused calls are journalled as well: six rows, six entries.
    EXPECT_EQ(script().journal().count("setRemoteAnswer"), 6);
    script().drainEvents();
    EXPECT_EQ(observer_.events().size(), before);
}

TEST_F(StandInNegotiationTest, AConnectedConnectionCanFailLater) {
    engine_->generateOffer("room1", "u1:video:cam0", 0, 0);
    engine_->setRemoteAnswer("room1", "u1:video:cam0", "v=0", true);
    // The five steps of connecting are delivered before the failure is asked for, so "ice 4" and
    // "status 4" come after "ice 3".
    script().drainEvents();
    EXPECT_TRUE(script().failConnection("u1:video:cam0"));
    EXPECT_FALSE(script().failConnection("u9:video:cam0"));
    script().drainEvents();
    EXPECT_EQ(observer_.connectionTrail(),
              (std::vector<std::string>{"ice 1", "status 1", "ice 2", "status 2", "ice 3",
                                        "ice 4", "status 4"}));
}

// Opens two connections with their events held back, closes by one of five ways and checks which
// connection and which events remain.
TEST_F(StandInNegotiationTest, ClosingAConnectionDropsItsQueuedEvents) {
    struct Row {
        const char* name;
        std::function<void(IMediaEngine*)> close;
        // Only resetSession reaches beyond "u1" and "room1"; the other ways must leave the
        // connection of "u9" in "room2" open.
        bool otherSurvives;  // a connection of another channel and user
    };
    const std::vector<Row> rows = {
        {"closeConnection", [](IMediaEngine* e) { e->closeConnection("u1:video:cam0"); }, true},
        {"closePublishConnection",
         [](IMediaEngine* e) { e->closePublishConnection("u1:video:cam0"); }, true},
        {"resetSession", [](IMediaEngine* e) { e->resetSession(); }, false},
        {"leaveChannel", [](IMediaEngine* e) { e->leaveChannel("room1"); }, true},
        {"removeRemoteUser", [](IMediaEngine* e) { e->removeRemoteUser("u1"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingMediaObserver fresh;
        engine_->setObserver(&fresh);
        // With the media thread held, neither offer can be reported before the close. Otherwise
        // the callbacks might be out already and there would be nothing left to drop.
        holdMediaThread();
        engine_->generateOffer("room1", "u1:video:cam0", 0, 0);
        engine_->generateOffer("room2", "u9:video:cam0", 1, 0);
        row.close(engine_);
        releaseMediaThread();
        script().drainEvents();
        EXPECT_FALSE(script().isConnectionOpen("u1:video:cam0"));
        EXPECT_EQ(script().isConnectionOpen("u9:video:cam0"), row.otherSurvives);
        for (const MediaEvent& event : fresh.events())
            EXPECT_EQ(fields(event.arguments, 3)[1], "u9:video:cam0") << event.name;
        // The loop above also passes when no event came at all, so the count makes sure that the
        // surviving connection's offer was delivered.
        EXPECT_EQ(fresh.argumentsOf("onOfferGenerated").size(), row.otherSurvives ? 1u : 0u);
        // Closed so that the next row can offer the same name afresh.
        engine_->closeConnection("u9:video:cam0");
        engine_->setObserver(&observer_);
    }
}

TEST_F(StandInNegotiationTest, AConnectionClosedDuringItsProgressReportsNothingMore) {
    engine_->generateOffer("room1", "u1:video:cam0", 0, 0);
    script().drainEvents();
    // The reaction captures this local pointer by value instead of the whole fixture.
    IMediaEngine* engine = engine_;
    // Closes the connection from within its first status callback, on the thread that is
    // delivering the progress. "status 1" and all later steps must then stay away.
    observer_.reactWith([engine](const MediaEvent& event) {
        if (event.name == "onIceStatusChanged")
            engine->closeConnection("u1:video:cam0");
    });
    engine_->setRemoteAnswer("room1", "u1:video:cam0", "v=0", true);
    script().drainEvents();
    EXPECT_EQ(observer_.connectionTrail(), std::vector<std::string>{"ice 1"});
}

// The two offers differ in their subscribe value, 0 and then 1, which tells from the callback
// which of them was reported.
TEST_F(StandInNegotiationTest, AnOfferAgainAfterACloseReportsOnlyTheNewOne) {
    holdMediaThread();
    engine_->generateOffer("room1", "u1:audio:audio", 0, 0);
    engine_->closeConnection("u1:audio:audio");
    engine_->generateOffer("room1", "u1:audio:audio", 1, 0);
    releaseMediaThread();
    script().drainEvents();
    const std::vector<std::string> offers = observer_.argumentsOf("onOfferGenerated");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(fields(offers[0], 4)[2], "1");
    // Two candidates are those of one audio section; four would mean that the closed offer's had
    // come through as well.
    EXPECT_EQ(observer_.argumentsOf("onIceCandidate").size(), 2u);
    EXPECT_TRUE(script().isConnectionOpen("u1:audio:audio"));
}

TEST_F(StandInNegotiationTest, DestroyingTheEngineDropsWhatItHadQueued) {
    holdMediaThread();
    engine_->generateOffer("room1", "u1:video:cam0", 0, 0);
    // The destruction runs on a thread of its own, so that this one stays free to release the
    // media thread while destroyMediaEngine is still under way.
    std::thread destroyer([] { destroyMediaEngine(); });
    // Once the engine is no longer live its queued events find no observer.
    ASSERT_TRUE(waitUntil([] { return script().liveEngine() == nullptr; }));
    releaseMediaThread();
    destroyer.join();
    EXPECT_TRUE(observer_.events().empty());
    EXPECT_FALSE(script().isConnectionOpen("u1:video:cam0"));
}

TEST_F(StandInNegotiationTest, ProbeSamplesComeFromOpenConnectionsInTheScriptedOrder) {
    // The nines are values no row expects, so they show whether a call that returns -1 leaves the
    // caller's sample alone.
    ProbeSample sample{9, 9, 9};
    EXPECT_EQ(engine_->getProbeSample("u1:video:neworktest", &sample), -1);
    EXPECT_EQ(sample.quality, 9);  // untouched

    engine_->generateOffer("room1", "u1:video:neworktest", 0, 0);
    engine_->generateOffer("room1", "u1:fake:fake-down", 1, 0);
    script().setProbeSamples("u1:video:neworktest", {{2, 500000, 40}, {3, 700000, 60}});
    struct Row {
        const char* connection;
        uint16_t quality;
        uint64_t bandwidth;
        uint64_t delay;
    };
    // The reads of the two connections are interleaved: the one on "u1:fake:fake-down" must not
    // use up a sample scripted for the other, whose second read still gives {3, 700000, 60}.
    const Row rows[] = {
        {"u1:video:neworktest", 2, 500000, 40},
        {"u1:fake:fake-down", 1, 1000000, 20},  // nothing scripted for it
        {"u1:video:neworktest", 3, 700000, 60},
        {"u1:video:neworktest", 3, 700000, 60},  // the last one repeats
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connection);
        ASSERT_EQ(engine_->getProbeSample(row.connection, &sample), 0);
        EXPECT_EQ(sample.quality, row.quality);
        EXPECT_EQ(sample.bandwidth, row.bandwidth);
        EXPECT_EQ(sample.delay, row.delay);
    }
    engine_->closeConnection("u1:fake:fake-down");
    EXPECT_EQ(engine_->getProbeSample("u1:fake:fake-down", &sample), -1);
}

} // namespace
} // namespace orvo::test
