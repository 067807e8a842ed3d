#include "common/StringUtils.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Publications to chosen users: the target in the publish body, "changeStreamToID" for the
// streams of a source, and what a rejoin publishes.
class ChannelPublishTargetsTest : public StreamChannelFixture {
protected:
    // Publishes cam0 and lets the server accept each connection under the stream id given.
    void publishAccepted(bool multiStream, const char* toId) {
        ASSERT_EQ(channel->publishWithToID("cam0", toId), 0);
        if (multiStream)
            transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
        drain();
    }

    // Another member's camera of the same source id.
    void anotherMembersCamera() {
        notify("onAddStream", R"({"id":"s7","user":"u2","extensionId":"u2:video:cam0",)"
                              R"("attributes":{"sourceid":"cam0","type":"video"}})");
    }

    // cam1 to u2 with the microphone's own stream (s1, s2), then cam0 to u3 (s3), accepted.
    void publishTwoCameras() {
        ASSERT_EQ(channel->publishWithToID("cam1", R"(["u2"])"), 0);
        transport.ackTagged("publish", "u1:video:cam1", R"([0,"s1"])");
        transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
        ASSERT_EQ(channel->publishWithToID("cam0", R"(["u3"])"), 0);
        transport.ackTagged("publish", "u1:video:cam0", R"([0,"s3"])");
        drain();
    }

    int setPublishToID(const char* sourceId, const char* toId) {
        const int result = channel->setPublishToID(sourceId, toId);
        drain();
        return result;
    }
};

} // namespace

TEST_F(ChannelPublishTargetsTest, RetargetingResultsBeforeAnythingIsSent) {
    EXPECT_EQ(setPublishToID("cam0", R"(["u3"])"), 113);
    EXPECT_EQ(handler.count("onError 113 "), 1u);
    EXPECT_EQ(channel->publishWithToID("cam0", R"(["u3"])"), -1);
    drain();
    EXPECT_EQ(handler.count("onError 113 "), 2u);

    join(true);
    publishAccepted(true, nullptr);
    const struct {
        const char* sourceId;
        const char* toId;
        int result;
    } rows[] = {
        {"cam0", "abc", 2},        // not JSON: nothing kept, nothing sent
        {"cam0", R"(["u3")", 2},   // cut short
        {"cam9", R"(["u3"])", 0},  // no stream of that source
    };
    for (const auto& row : rows)
        EXPECT_EQ(setPublishToID(row.sourceId, row.toId), row.result) << row.toId;
    EXPECT_THAT(argsOf("changeStreamToID"), IsEmpty());
    // A publication whose target is not JSON is refused: sent without it, it would reach all.
    const size_t published = argsOf("publish").size();
    EXPECT_EQ(channel->publishWithToID("cam0", "{u3"), 2);
    drain();
    EXPECT_EQ(argsOf("publish").size(), published);
}

TEST_F(ChannelPublishTargetsTest, OnlyTheLocalUsersStreamsOfTheSourceAreRetargeted) {
    const struct {
        const char* name;
        bool multiStream;
        std::vector<std::string> changes;
    } rows[] = {
        {"multi-stream: the camera's stream, not the microphone's", true,
         {R"([{"streamId":"s1","toID":["u3"]}])", R"([{"streamId":"s1","toID":null}])"}},
        {"one stream carries the camera under the microphone's connection id", false,
         {R"([{"streamId":"s2","toID":["u3"]}])", R"([{"streamId":"s2","toID":null}])"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        const size_t before = argsOf("changeStreamToID").size();
        publishAccepted(row.multiStream, R"(["u2"])");
        anotherMembersCamera();
        EXPECT_EQ(setPublishToID("cam0", R"(["u3"])"), 0);
        // An empty source id names the default camera; an empty target is everyone.
        media().setDefaultSourceId("cam0");
        EXPECT_EQ(setPublishToID("", ""), 0);
        const std::vector<std::string> all = argsOf("changeStreamToID");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  row.changes);
        leaveRoom();
    }
}

TEST_F(ChannelPublishTargetsTest, TheTargetGoesInThePublishBodyAndARejoinKeepsTheNewOne) {
    join(true);
    publishAccepted(true, R"(["u2"])");
    ASSERT_EQ(argsOf("publish").size(), 2u);
    for (const std::string& body : argsOf("publish"))
        EXPECT_THAT(body, HasSubstr(R"("toID":["u2"])"));
    ASSERT_EQ(setPublishToID("cam0", R"(["u3"])"), 0);

    // The session is lost and the room joined again: the camera is published as it was last
    // targeted, the microphone it brings to the users its own stream still went to.
    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    const std::vector<std::string> bodies = argsOf("publish");
    ASSERT_EQ(bodies.size(), 4u);
    std::vector<std::string> targets;
    for (size_t i = 2; i < bodies.size(); ++i) {
        const size_t at = bodies[i].find(R"("toID":)");
        ASSERT_NE(at, std::string::npos) << bodies[i];
        targets.push_back(bodies[i].substr(at, bodies[i].find(']', at) - at + 1));
    }
    EXPECT_THAT(targets, ElementsAre(R"("toID":["u3"])", R"("toID":["u2"])"));
}

// The application retargets a publication whose acknowledgement has not come yet: the server
// hears the new target once the acknowledgement names the stream, and a retry publishes with it.
TEST_F(ChannelPublishTargetsTest, ATargetChangedBeforeTheAcknowledgementReachesTheServerAfterIt) {
    const struct {
        const char* name;
        bool multiStream;
        const char* cameraConnection;
        const char* toId;
        std::vector<std::string> changes;
    } rows[] = {
        {"multi-stream, to another member", true, "u1:video:cam0", R"(["u3"])",
         {R"([{"streamId":"s1","toID":["u3"]}])"}},
        {"one stream, to everyone", false, "u1:audio:audio", "",
         {R"([{"streamId":"s1","toID":null}])"}},
        {"multi-stream, to the member it already goes to", true, "u1:video:cam0", R"(["u2"])",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        const size_t before = argsOf("changeStreamToID").size();
        ASSERT_EQ(channel->publishWithToID("cam0", R"(["u2"])"), 0);
        drain();
        EXPECT_EQ(setPublishToID("cam0", row.toId), 0);
        EXPECT_EQ(argsOf("changeStreamToID").size(), before);
        transport.ackTagged("publish", row.cameraConnection, R"([0,"s1"])");
        if (row.multiStream)
            transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
        drain();
        const std::vector<std::string> all = argsOf("changeStreamToID");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  row.changes);
        leaveRoom();
    }

    // Refused on its first try, the camera is published again to the target asked since.
    join(true);
    const size_t published = argsOf("publish").size();
    ASSERT_EQ(channel->publishWithToID("cam0", R"(["u2"])"), 0);
    drain();
    EXPECT_EQ(setPublishToID("cam0", R"(["u3"])"), 0);
    transport.ackTagged("publish", "u1:video:cam0", R"([4,null,"busy"])");
    drain();
    time.tick(TimerTag::kRetry);
    drain();
    const std::vector<std::string> bodies = argsOf("publish");
    ASSERT_EQ(bodies.size(), published + 3);
    EXPECT_THAT(bodies.back(), HasSubstr(R"("extensionId":"u1:video:cam0")"));
    EXPECT_THAT(bodies.back(), HasSubstr(R"("toID":["u3"])"));
}

// A publish without a target of a source already published to chosen users changes nothing, as
// it changes nothing for the live streams: the rejoin after a line loss publishes the source to
// those users again, not to everyone. A retarget of the camera to everyone is a change, and the
// rejoin keeps it; the microphone's own stream, not retargeted, still goes to those users.
TEST_F(ChannelPublishTargetsTest, APublishWithoutATargetKeepsTheTargetTheRejoinPublishesTo) {
    const struct {
        const char* name;
        std::function<int(OrvoChannelImpl&)> call;
        bool cameraTargetsU2;  // else everyone: no "toID"
    } rows[] = {
        {"publish", [](OrvoChannelImpl& c) { return c.publish("cam0"); }, true},
        {"publishWithToID with an empty target",
         [](OrvoChannelImpl& c) { return c.publishWithToID("cam0", ""); }, true},
        {"setPublishToID to everyone",
         [](OrvoChannelImpl& c) { return c.setPublishToID("cam0", ""); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(true);
        publishAccepted(true, R"(["u2"])");
        const size_t published = argsOf("publish").size();
        EXPECT_EQ(row.call(*channel), 0);
        drain();
        EXPECT_EQ(argsOf("publish").size(), published);

        const size_t rejoins = handler.count("onRejoinChannelSuccess room1 u1");
        loseLine();
        rejoinWith("[0,{}]");
        ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1", rejoins + 1));
        const std::vector<std::string> bodies = argsOf("publish");
        ASSERT_EQ(bodies.size(), published + 2);
        const std::string& camera = bodies[published];
        ASSERT_THAT(camera, HasSubstr(R"("extensionId":"u1:video:cam0")"));
        if (row.cameraTargetsU2)
            EXPECT_THAT(camera, HasSubstr(R"("toID":["u2"])"));
        else
            EXPECT_THAT(camera, Not(HasSubstr(R"("toID")")));
        EXPECT_THAT(bodies[published + 1], HasSubstr(R"("toID":["u2"])"));
        leaveRoom();
    }
}

// A publish of a live source to other users changes the target of its streams instead of
// publishing them again, which the server would answer with new streams that the room sees go
// and come: "changeStreamToID" for the camera's stream and, in multi-stream mode, for the
// microphone's own stream it brought (at once, or once the awaited answer names it), nothing
// withdrawn, and a rejoin publishes to the new users. The same target, or none, sends nothing.
TEST_F(ChannelPublishTargetsTest, APublishOfALiveSourceToOtherUsersChangesItsTarget) {
    const struct {
        const char* name;
        bool multiStream;
        bool answeredFirst;  // the first publication's answer comes before the second publish
        const char* toId;
        std::vector<std::string> changes;
    } rows[] = {
        {"multi-stream, published", true, true, R"(["u3"])",
         {R"([{"streamId":"s1","toID":["u3"]}])", R"([{"streamId":"s2","toID":["u3"]}])"}},
        {"multi-stream, answer awaited", true, false, R"(["u3"])",
         {R"([{"streamId":"s1","toID":["u3"]}])", R"([{"streamId":"s2","toID":["u3"]}])"}},
        {"one stream, published", false, true, R"(["u3"])",
         {R"([{"streamId":"s2","toID":["u3"]}])"}},
        {"one stream, answer awaited", false, false, R"(["u3"])",
         {R"([{"streamId":"s2","toID":["u3"]}])"}},
        {"the same users", true, true, R"(["u2"])", {}},
        {"no target given", false, true, "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        const size_t changesBefore = argsOf("changeStreamToID").size();
        const size_t publishedBefore = argsOf("publish").size();
        const size_t unpublishedBefore = argsOf("unpublish").size();
        const auto answer = [&] {
            if (row.multiStream)
                transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
            transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
            drain();
        };
        ASSERT_EQ(channel->publishWithToID("cam0", R"(["u2"])"), 0);
        if (row.answeredFirst)
            answer();
        const size_t published = argsOf("publish").size();
        ASSERT_EQ(published - publishedBefore, row.multiStream ? 2u : 1u);
        EXPECT_EQ(channel->publishWithToID("cam0", row.toId), 0);
        drain();
        if (!row.answeredFirst)
            answer();
        EXPECT_EQ(argsOf("publish").size(), published);
        EXPECT_EQ(argsOf("unpublish").size(), unpublishedBefore);
        const std::vector<std::string> all = argsOf("changeStreamToID");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(changesBefore),
                                           all.end()),
                  row.changes);
        if (*row.toId) {
            loseLine();
            rejoinWith("[0,{}]");
            const std::vector<std::string> bodies = argsOf("publish");
            ASSERT_GT(bodies.size(), published);
            EXPECT_THAT(bodies.back(), HasSubstr(std::string(R"("toID":)") + row.toId));
        }
        leaveRoom();
    }
}

// In multi-stream mode one microphone stream serves every camera of the user: it goes to the
// users of the camera whose publication brought it. A publish of another camera leaves it alone,
// a publish of that camera to other users retargets it too, and a rejoin publishes it to them.
TEST_F(ChannelPublishTargetsTest, TheMicrophonesOwnStreamGoesWhereTheCameraThatBroughtItGoes) {
    join(true);
    ASSERT_NO_FATAL_FAILURE(publishTwoCameras());
    ASSERT_THAT(publishTags(), ElementsAre("u1:video:cam1", "u1:audio:audio", "u1:video:cam0"));

    const struct {
        const char* sourceId;
        const char* toId;
        std::vector<std::string> changes;
    } rows[] = {
        {"cam0", R"(["u4"])", {R"([{"streamId":"s3","toID":["u4"]}])"}},
        {"cam1", R"(["u5"])",
         {R"([{"streamId":"s1","toID":["u5"]}])", R"([{"streamId":"s2","toID":["u5"]}])"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sourceId);
        const size_t before = argsOf("changeStreamToID").size();
        EXPECT_EQ(channel->publishWithToID(row.sourceId, row.toId), 0);
        drain();
        const std::vector<std::string> all = argsOf("changeStreamToID");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  row.changes);
    }

    const size_t sent = transport.sent().size();
    const size_t published = argsOf("publish").size();
    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    ASSERT_THAT(publishTags(sent),
                ElementsAre("u1:video:cam1", "u1:audio:audio", "u1:video:cam0"));
    EXPECT_THAT(argsOf("publish")[published + 1], HasSubstr(R"("toID":["u5"])"));
}

// In multi-stream mode the microphone's own stream has its own target: a retarget of the
// microphone leaves the camera's stream as it is, a retarget of the camera leaves the
// microphone's, also while the publication awaits its answer. Every rejoin publishes each stream
// to the target it had before the line loss, in the rejoin's order and otherwise as it was first
// published, with nothing changed after.
TEST_F(ChannelPublishTargetsTest, ARejoinPublishesEachStreamToTheTargetItHadBeforeTheLoss) {
    const struct {
        const char* name;
        const char* sourceId;
        bool answeredFirst;  // the publication's answer comes before the retarget
        const char* toId;
        const char* change;
        const char* cameraTarget;  // the "toID" member of the rejoin's body, empty for none
        const char* microphoneTarget;
    } rows[] = {
        {"the microphone to other users", "audio", true, R"(["u4"])",
         R"([{"streamId":"s2","toID":["u4"]}])", R"("toID":["u2"],)", R"("toID":["u4"],)"},
        {"the microphone, answer awaited", "audio", false, R"(["u4"])",
         R"([{"streamId":"s2","toID":["u4"]}])", R"("toID":["u2"],)", R"("toID":["u4"],)"},
        {"the microphone to everyone", "audio", true, "", R"([{"streamId":"s2","toID":null}])",
         R"("toID":["u2"],)", ""},
        {"the camera to other users", "cam0", true, R"(["u3"])",
         R"([{"streamId":"s1","toID":["u3"]}])", R"("toID":["u3"],)", R"("toID":["u2"],)"},
        {"the camera, answer awaited", "cam0", false, R"(["u3"])",
         R"([{"streamId":"s1","toID":["u3"]}])", R"("toID":["u3"],)", R"("toID":["u2"],)"},
        {"the camera to everyone", "cam0", true, "", R"([{"streamId":"s1","toID":null}])", "",
         R"("toID":["u2"],)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(true);
        const size_t first = argsOf("publish").size();
        const size_t changes = argsOf("changeStreamToID").size();
        ASSERT_EQ(channel->publishWithToID("cam0", R"(["u2"])"), 0);
        drain();
        const auto answer = [&] {
            transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
            transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
            drain();
        };
        if (row.answeredFirst)
            answer();
        EXPECT_EQ(setPublishToID(row.sourceId, row.toId), 0);
        if (!row.answeredFirst)
            answer();
        ASSERT_EQ(argsOf("changeStreamToID").size(), changes + 1);
        EXPECT_EQ(argsOf("changeStreamToID").back(), row.change);
        // The first publication's bodies with the targets each stream has now.
        const std::vector<std::string> firstBodies = argsOf("publish");
        std::vector<std::string> expected(firstBodies.begin() + static_cast<long>(first),
                                          firstBodies.end());
        ASSERT_EQ(expected.size(), 2u);
        replaceAll(expected[0], R"("toID":["u2"],)", row.cameraTarget);
        replaceAll(expected[1], R"("toID":["u2"],)", row.microphoneTarget);

        for (int loss = 1; loss <= 2; ++loss) {
            SCOPED_TRACE(loss);
            const size_t rejoins = handler.count("onRejoinChannelSuccess room1 u1");
            const size_t sent = transport.sent().size();
            const size_t published = argsOf("publish").size();
            loseLine();
            rejoinWith("[0,{}]");
            ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1", rejoins + 1));
            EXPECT_THAT(publishTags(sent), ElementsAre("u1:video:cam0", "u1:audio:audio"));
            const std::vector<std::string> bodies = argsOf("publish");
            ASSERT_EQ(bodies.size(), published + 2);
            EXPECT_EQ(std::vector<std::string>(bodies.begin() + static_cast<long>(published),
                                               bodies.end()),
                      expected);
            transport.ackTagged("publish", "u1:video:cam0", R"([0,"s1"])");
            transport.ackTagged("publish", "u1:audio:audio", R"([0,"s2"])");
            drain();
            EXPECT_EQ(argsOf("changeStreamToID").size(), changes + 1);
        }
        leaveRoom();
    }
}

// The microphone's own target lasts while its stream is published. Withdrawn with another
// camera's unpublish, the stream comes back with the camera a rejoin publishes, as with any
// publish of a camera, and like any new publication of it goes to that camera's users.
TEST_F(ChannelPublishTargetsTest, AMicrophoneStreamWithdrawnBeforeTheLossGoesWithItsCameraAgain) {
    join(true);
    ASSERT_NO_FATAL_FAILURE(publishTwoCameras());
    ASSERT_EQ(setPublishToID("audio", R"(["u4"])"), 0);
    ASSERT_EQ(channel->unpublish("cam0"), 0);
    drain();
    ASSERT_EQ(argsOf("unpublish").size(), 2u);

    const size_t sent = transport.sent().size();
    const size_t published = argsOf("publish").size();
    loseLine();
    rejoinWith("[0,{}]");
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    ASSERT_THAT(publishTags(sent), ElementsAre("u1:video:cam1", "u1:audio:audio"));
    EXPECT_THAT(argsOf("publish")[published + 1], HasSubstr(R"("toID":["u2"])"));
}
