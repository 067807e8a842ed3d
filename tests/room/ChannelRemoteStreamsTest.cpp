/*
 * Feeds a channel stream records, by onAddStream and onRemoveStream notifications or inside the
 * join acknowledgement, and checks both sides of the result: the subscribe and unsubscribe
 * messages sent to the server, and the callbacks the application hears. The media journal shows
 * whether a receiving connection was offered or closed, and the retry table whether a connection
 * is still to be subscribed again. Several tests run a table of rows against one channel, so they
 * clear the recorders or compare message counts with those taken before a step.
 */
#include "room/ChannelErrors.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

class ChannelRemoteStreamsTest : public StreamChannelFixture {};

// Records like RoomEventRecorder and leaves the room once from the callback named trigger.
class LeaveOnCallbackRecorder : public RoomEventRecorder {
public:
    void onRemoteVideoStateChanged(const char* uid, int mediaType, const char* connectionId,
                                   int state, int reason, const char* streamInfo) override {
        // The base records the line first, so the callback that triggers the leave is itself in
        // texts(), ahead of anything the leave reports.
        RoomEventRecorder::onRemoteVideoStateChanged(uid, mediaType, connectionId, state, reason,
                                                     streamInfo);
        leaveOn("onRemoteVideoStateChanged");
    }
    void onRemoteAudioStateChanged(const char* uid, int state, int reason) override {
        RoomEventRecorder::onRemoteAudioStateChanged(uid, state, reason);
        leaveOn("onRemoteAudioStateChanged");
    }
    void onAVFileFromLibraryStatus(const char* uid, const char* sourceId, int mediaType,
                                   const char* connectionId, int status,
                                   const char* streamInfo) override {
        RoomEventRecorder::onAVFileFromLibraryStatus(uid, sourceId, mediaType, connectionId,
                                                     status, streamInfo);
        leaveOn("onAVFileFromLibraryStatus");
    }

    // Not owned; it must be set before trigger, because a matching callback calls straight through
    // it.
    OrvoChannelImpl* channel = nullptr;
    std::string trigger;

private:
    void leaveOn(const char* callback) {
        if (trigger == callback) {
            // Disarmed before the leave: if leaveChannel() brings the same callback again, it does
            // not leave a second time.
            trigger.clear();
            channel->leaveChannel();
        }
    }
};

} // namespace

// Each row takes one stream from the add to the removal. Subscribing and telling are separate
// matters: the own camera is neither subscribed nor told as published, yet its removal is told,
// while a record dropped at the add leaves nothing to tell at the removal.
TEST_F(ChannelRemoteStreamsTest, AddAndRemoveByTypeOwnerAndMode) {
    // A connection id starts with its user's id, which may itself hold ':'. For "u1:x:video:cam0"
    // of user u1:x the callbacks must name u1:x; cutting at the first ':' would give u1. User u2
    // with "u1:video:cam0" does not fit and is dropped.
    const struct {
        const char* name;
        bool multiStream;
        const char* id;
        const char* user;
        const char* connectionId;
        bool subscribed;
        const char* published;  // null: not told
        // on removal
        bool closed;
        const char* unpublished;  // null: not told
        // the remote states a withdrawal reports first
        std::vector<std::string> removalStates;
        // A library file's withdrawal, told first with the stream information it holds.
        const char* fileStatus = nullptr;
    } rows[] = {
        {"another member's camera", false, "s1", "u2", "u2:video:cam0", true,
         "onUserPublished u2 3 u2:video:cam0", true, "onUserUnpublished u2 3 u2:video:cam0",
         {"onRemoteVideoStateChanged u2 3 u2:video:cam0 0 11 null",
          "onRemoteAudioStateChanged u2 0 0"}},
        {"another member's microphone", true, "s2", "u2", "u2:audio:audio", true,
         "onUserPublished u2 1 u2:audio:audio", true, "onUserUnpublished u2 1 u2:audio:audio",
         {"onRemoteAudioStateChanged u2 0 0"}},
        {"another member's screen", false, "s3", "u3", "u3:screen:screen", true,
         "onUserPublished u3 6 u3:screen:screen", true,
         "onUserUnpublished u3 6 u3:screen:screen",
         {"onRemoteVideoStateChanged u3 6 u3:screen:screen 0 11 null"}},
        {"the own camera: kept, never subscribed, but its withdrawal is told", false, "s4", "u1",
         "u1:video:cam0", false, nullptr, false, "onUserUnpublished u1 3 u1:video:cam0", {}},
        {"an own library file is subscribed like anyone's", false, "s5", "u1", "u1:media:77",
         true, "onUserPublished u1 4 u1:media:77", true, "onUserUnpublished u1 4 u1:media:77",
         {}, R"(onAVFileFromLibraryStatus u1 77 4 u1:media:77 4 {"mute_audio":false})"},
        {"a user id holding ':' is the record's user, not the first piece", false, "s6", "u1:x",
         "u1:x:video:cam0", true, "onUserPublished u1:x 3 u1:x:video:cam0", true,
         "onUserUnpublished u1:x 3 u1:x:video:cam0",
         {"onRemoteVideoStateChanged u1:x 3 u1:x:video:cam0 0 11 null",
          "onRemoteAudioStateChanged u1:x 0 0"}},
        {"without a user the connection id names it", false, "s7", "", "u4:file:m", true,
         "onUserPublished u4 5 u4:file:m", true, "onUserUnpublished u4 5 u4:file:m",
         {"onRemoteVideoStateChanged u4 5 u4:file:m 0 11 null"}},
        {"a connection that is not its user's is dropped", false, "s8", "u2", "u1:video:cam0",
         false, nullptr, false, nullptr, {}},
        {"a record without an id is dropped", false, "", "u2", "u2:video:cam1", false, nullptr,
         false, nullptr, {}},
    };
    for (const auto& row : rows) {
        joinedIn(row.multiStream);
        handler.clear();
        // The cleared journal lets closeConnection be compared with plain 0 or 1 below. argsOf()
        // goes on counting over the rows, so subscribe and unsubscribe are compared with the
        // counts taken here.
        media().journal().clear();
        const size_t subscribes = argsOf("subscribe").size();
        const size_t unsubscribes = argsOf("unsubscribe").size();
        notify("onAddStream", streamRecord(row.id, row.user, row.connectionId));
        EXPECT_EQ(argsOf("subscribe").size(), subscribes + (row.subscribed ? 1 : 0)) << row.name;
        std::vector<std::string> told = handler.texts();
        EXPECT_EQ(told, row.published ? std::vector<std::string>{row.published}
                                      : std::vector<std::string>{})
            << row.name;

        handler.clear();
        // The removal names only the id, so the user, type and connection in the callbacks come
        // from what the channel kept at the add.
        notify("onRemoveStream", std::string(R"({"id":")") + row.id + R"("})");
        EXPECT_EQ(calls("closeConnection").size(), row.closed ? 1u : 0u) << row.name;
        EXPECT_EQ(argsOf("unsubscribe").size(), unsubscribes + (row.closed ? 1 : 0)) << row.name;
        told = handler.texts();
        // The order matters: remote states, then a library file's status, then onUserUnpublished.
        std::vector<std::string> expected = row.removalStates;
        if (row.fileStatus)
            expected.push_back(row.fileStatus);
        if (row.unpublished)
            expected.push_back(row.unpublished);
        EXPECT_EQ(told, expected) << row.name;
        onEngine([&] { EXPECT_EQ(channel->streamCount(), 0u) << row.name; });
    }
}

// A leave from a state callback of a stream's withdrawal ends the room there: no later state
// and no onUserUnpublished reach the application.
TEST_F(ChannelRemoteStreamsTest, ALeaveFromAWithdrawalsStateCallbackEndsItsReports) {
    // The camera row leaves at the first of two states; without the leave the audio state would
    // follow, as in the test above. The other rows leave at their last report before
    // onUserUnpublished, so there only that one must be missing.
    const struct {
        const char* name;
        bool multiStream;
        const char* user;
        const char* connectionId;
        const char* trigger;
        const char* heard;
    } rows[] = {
        {"a camera, left at its video state", false, "u2", "u2:video:cam0",
         "onRemoteVideoStateChanged", "onRemoteVideoStateChanged u2 3 u2:video:cam0 0 11 null"},
        {"a microphone, left at its audio state", true, "u2", "u2:audio:audio",
         "onRemoteAudioStateChanged", "onRemoteAudioStateChanged u2 0 0"},
        {"an own library file, left at its status", false, "u1", "u1:media:77",
         "onAVFileFromLibraryStatus",
         R"(onAVFileFromLibraryStatus u1 77 4 u1:media:77 4 {"mute_audio":false})"},
    };
    LeaveOnCallbackRecorder leaving;
    leaving.channel = channel;
    heardBy(&leaving);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        notify("onAddStream", streamRecord("s1", row.user, row.connectionId));
        // Cleared and armed after the add, so texts() holds only the withdrawal and no callback of
        // the join or the add can use up the trigger, which works once per setting.
        leaving.clear();
        leaving.trigger = row.trigger;
        notify("onRemoveStream", R"({"id":"s1"})");
        EXPECT_EQ(leaving.texts(), std::vector<std::string>{row.heard});
        ASSERT_TRUE(channel->leavePausing());
        // Advancing by the whole pause lets the leave finish before the next row joins, and gives
        // a report that was merely postponed the chance to show up in the counts below.
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_EQ(leaving.count("onUserUnpublished u2 3 u2:video:cam0") +
                      leaving.count("onUserUnpublished u2 1 u2:audio:audio") +
                      leaving.count("onUserUnpublished u1 4 u1:media:77"),
                  0u);
    }
    heardBy(&handler);
}

// Streams already in the room come with the join acknowledgement as the same records onAddStream
// delivers, and are subscribed in list order. Holding them back takes both options off, not just
// the one for the stream's kind.
TEST_F(ChannelRemoteStreamsTest, JoinAcknowledgementStreamsAreSubscribedUnlessAllIsHeldBack) {
    const std::string ack = std::string(R"([0,{"roominfo":{"streams":[)") +
                            streamRecord("s1", "u2", "u2:video:cam0") + "," +
                            streamRecord("s2", "u3", "u3:audio:audio") + "]}}]";
    join(true, ack);
    EXPECT_THAT(argsOf("subscribe"),
                ElementsAre(R"([{"streamId":"s1","superversion":1}, ""])",
                            R"([{"streamId":"s2","superversion":1}, ""])"));
    EXPECT_EQ(handler.count("onUserPublished u2 3 u2:video:cam0"), 1u);

    // Both kinds held back: recorded and told, not subscribed; one alone holds nothing back.
    for (bool videoToo : {true, false}) {
        leaveRoom();
        // With videoToo true both options are off and the count stays as it was. With false only
        // audio is off, and still both streams are subscribed, the audio-only s2 included, hence
        // 2.
        const size_t before = argsOf("subscribe").size();
        JoinChannelOptions options = quietOptions();
        options.autoSubscribeAudio = false;
        options.autoSubscribeVideo = !videoToo;
        join(true, ack, options);
        EXPECT_EQ(argsOf("subscribe").size(), before + (videoToo ? 0 : 2));
        onEngine([&] { EXPECT_EQ(channel->streamCount(), 2u); });
    }
}

TEST_F(ChannelRemoteStreamsTest, SubscribeBodiesWithAndWithoutDelayAndUnsubscribe) {
    // s9 is listed before s1, so choosing s1 shows that the ids decide and not the order of
    // arrival.
    join(false, std::string(R"([0,{"roominfo":{"streams":[)") +
                    streamRecord("s9", "u2", "u2:video:cam0") + "," +
                    streamRecord("s1", "u2", "u2:video:cam0") + "]}}]");
    // Two streams of one connection: the smaller id is the one subscribed.
    EXPECT_EQ(channel->subscribe("u2:video:cam0"), 0);
    // Seconds go in and milliseconds come out: 3 becomes "delay":3000, and -1 leaves the member
    // out. 3000000 seconds would be 3000000000 ms, above the 32-bit limit, so 2147483647 is sent.
    onEngine([&] { channel->setSubscribeDelaySec(3); });
    EXPECT_EQ(channel->subscribe("u2:video:cam0"), 0);
    onEngine([&] { channel->setSubscribeDelaySec(-1); });
    EXPECT_EQ(channel->subscribe("u2:video:cam0"), 0);
    // More seconds than 32-bit milliseconds hold: the longest delay, not a wrapped negative one.
    onEngine([&] { channel->setSubscribeDelaySec(3000000); });
    EXPECT_EQ(channel->subscribe("u2:video:cam0"), 0);
    LogLineRecorder log;
    EXPECT_EQ(channel->subscribe("u5:video:cam0"), -1);
    const auto unknown =
        log.linesWith("sendSubscribeCMD(), sid: stream not exists connID: u5:video:cam0");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].level, kSdkLogInfo);
    const std::vector<std::string> bodies = argsOf("subscribe");
    ASSERT_GE(bodies.size(), 4u);
    // The join may have sent bodies of its own, so only the last four count. They match the four
    // accepted calls, which also shows that the u5 call made after them sent nothing.
    EXPECT_THAT(std::vector<std::string>(bodies.end() - 4, bodies.end()),
                ElementsAre(R"([{"streamId":"s1","superversion":1}, ""])",
                            R"([{"delay":3000,"streamId":"s1","superversion":1}, ""])",
                            R"([{"streamId":"s1","superversion":1}, ""])",
                            R"([{"delay":2147483647,"streamId":"s1","superversion":1}, ""])"));

    // Unlike subscribe, an unknown connection is no error here: the result is 0, and no message is
    // sent, as the single entry below shows.
    EXPECT_EQ(channel->unsubscribe("u5:video:cam0"), 0);
    EXPECT_EQ(channel->unsubscribe("u2:video:cam0"), 0);
    EXPECT_THAT(argsOf("unsubscribe"), ElementsAre(R"(["s1", {"reason":0}])"));
    // The application's unsubscribe takes the connection out of the retry table: no timeout
    // subscribes it again.
    onEngine([&] { EXPECT_EQ(channel->retryTable().find("u2:video:cam0"), nullptr); });
    const size_t subscribes = argsOf("subscribe").size();
    for (int tick = 0; tick < 16; ++tick)
        time.tick(TimerTag::kRetry);
    drain();
    EXPECT_EQ(argsOf("subscribe").size(), subscribes);
    EXPECT_THAT(argsOf("unsubscribe"), ElementsAre(R"(["s1", {"reason":0}])"));
}

// A subscription the application withdraws before the server's answer came starts no
// receiving connection when the answer comes; subscribed again meanwhile, the later
// subscription's answer starts it. The server answers every "subscribe", in order, once the
// application's calls are done (as two application threads may leave them).
TEST_F(ChannelRemoteStreamsTest, AnAnswerToAWithdrawnSubscriptionStartsNoReceiver) {
    // Traced for "SUS": both subscribes are answered [0,true]; the first answer belongs to the
    // withdrawn subscription and is ignored, the second starts the receiver, so there is one
    // offer. For "SUSU" both are withdrawn by then and there is none. The last letter decides both
    // the offer and the place in the retry table.
    const struct {
        const char* name;
        const char* calls;  // S subscribe, U unsubscribe
        size_t offers;
        bool retried;  // the connection stays in the retry table
    } rows[] = {
        {"withdrawn", "SU", 0, false},
        {"subscribed again", "SUS", 1, true},
        {"subscribed again and withdrawn again", "SUSU", 0, false},
        {"withdrawn twice, subscribed a third time", "SUSUS", 1, true},
    };
    JoinChannelOptions options = quietOptions();
    // With both kinds held back the add sends no subscribe of its own, so those answered below all
    // come from the row's calls.
    options.autoSubscribeAudio = false;
    options.autoSubscribeVideo = false;
    join(false, "[0,{}]", options);
    notify("onAddStream", streamRecord("s1", "u2", "u2:video:cam0"));
    // The rows share one connection, so each starts from what the previous one left: withdrawn
    // after "SU", subscribed after "SUS".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        media().journal().clear();
        handler.clear();
        const size_t sentBefore = transport.sent().size();
        for (const char* call = row.calls; *call; ++call) {
            if (*call == 'S')
                ASSERT_EQ(channel->subscribe("u2:video:cam0"), 0);
            else
                ASSERT_EQ(channel->unsubscribe("u2:video:cam0"), 0);
        }
        // A copy, so messages caused by the answers cannot change the list being walked. It starts
        // at sentBefore because the earlier rows' messages have been answered already.
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (size_t i = sentBefore; i < sent.size(); ++i)
            if (sent[i].message.event == "subscribe")
                transport.ackSent(sent[i].message, "[0,true]");
        drain();
        EXPECT_EQ(calls("generateOffer").size(), row.offers);
        EXPECT_THAT(handler.texts(), ::testing::IsEmpty());
        onEngine([&] {
            EXPECT_EQ(channel->retryTable().find("u2:video:cam0") != nullptr, row.retried);
        });
    }
}

TEST_F(ChannelRemoteStreamsTest, APusherToACdnSubscribesWithItsOwnForm) {
    channel->enableMultiStream(false);
    ASSERT_EQ(channel->joinChannelEx("tok", nullptr, "u1", true, false, false), 0);
    answerJoin();
    // The three seconds do not show in the body: this form sends "delay":0 and adds
    // "subFromInner":true.
    onEngine([&] { channel->setSubscribeDelaySec(3); });
    notify("onAddStream", streamRecord("s1", "u2", "u2:video:cam0"));
    EXPECT_THAT(argsOf("subscribe"),
                ElementsAre(R"([{"delay":0,"streamId":"s1","subFromInner":true,"superversion":1}, ""])"));
}

TEST_F(ChannelRemoteStreamsTest, SubscriptionResultsStartTheReceiverOrReportAndRetry) {
    // One stream for each outcome: s1 gets an unreadable answer and then a good one, s2 is refused
    // for good, s3 is dropped by the server. Separate connections keep their retry entries apart.
    join(false, std::string(R"([0,{"roominfo":{"streams":[)") +
                    streamRecord("s1", "u2", "u2:video:cam0") + "," +
                    streamRecord("s2", "u3", "u3:video:cam0") + "," +
                    streamRecord("s3", "u4", "u4:video:cam0") + "]}}]");
    handler.clear();
    // An answer that is not JSON subscribed nothing: no receiver, no error, the retry table's
    // timeout asks again.
    LogLineRecorder log;
    // Cut short after the code 0: the start alone looks like a success, so the whole text has to
    // parse before it counts.
    transport.ackTagged("subscribe", "s1", "[0,tru");
    drain();
    EXPECT_EQ(log.linesWith("unable subscribe this stream connectionID: u2:video:cam0").size(),
              1u);
    EXPECT_TRUE(calls("generateOffer").empty());
    EXPECT_TRUE(handler.texts().empty());
    onEngine([&] {
        const ConnectionRetryState* entry = channel->retryTable().find("u2:video:cam0");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->state(), 1);
    });

    transport.ackTagged("subscribe", "s1", "[0,true]");
    drain();
    EXPECT_THAT(calls("generateOffer"), ElementsAre("generateOffer(room1,u2:video:cam0,1,0)"));

    // Refused for good: 601, and the connection is out of the retry table.
    transport.ackTagged("subscribe", "s2", R"([8,"gone"])");
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onError 1 gone", "onError 601 "));
    onEngine([&] { EXPECT_EQ(channel->retryTable().find("u3:video:cam0"), nullptr); });

    // The server drops a subscription: "unsubscribe" with reason 1 at once, and after the
    // back-off of one tick the server hears the second "subscribe".
    const size_t subscribes = argsOf("subscribe").size();
    notify("subscribe_failed", R"({"streamId":"s3","forceDisconnect":true})");
    // Reason 1 goes with the channel's own unsubscribe; the one the application asks for carries
    // reason 0.
    EXPECT_EQ(argsOf("unsubscribe").back(), R"(["s3", {"reason":1}])");
    EXPECT_EQ(argsOf("subscribe").size(), subscribes);
    time.tick(TimerTag::kRetry);
    drain();
    ASSERT_EQ(argsOf("subscribe").size(), subscribes + 1);
    EXPECT_EQ(argsOf("subscribe").back(), R"([{"streamId":"s3","superversion":1}, ""])");
    EXPECT_THAT(calls("closeConnection"), ElementsAre("closeConnection(u4:video:cam0)"));
}

// Every kind of "subscribe" answer: what the application hears, whether the receiver is
// started, and the connection's state afterwards (-1: out of the retry table).
TEST_F(ChannelRemoteStreamsTest, EachSubscribeAnswerCodeHasItsErrorsAndItsState) {
    join(false, std::string(R"([0,{"roominfo":{"streams":[)") +
                    streamRecord("s1", "u2", "u2:video:cam0") + "]}}]");
    // Only code 0 with true starts the receiver; 0 with false or without a second element is quiet
    // and stays in state 1. Codes 1 and 2 add an error with the channel's own text and stay in
    // state 1 too. 5, -4 and 9 end alike in state 3, so the sign plays no part. Only 8 removes the
    // connection.
    const struct {
        const char* ack;
        std::vector<std::string> errors;
        bool offer;
        int state;
    } rows[] = {
        {"[0,true]", {}, true, 1},
        {"[0,false]", {}, false, 1},
        {"[0]", {}, false, 1},
        {"[1]", {"onError 1 ", "onError 1 channel is not exitst"}, false, 1},
        {R"([2,"x"])", {"onError 1 x", "onError 1 stream is not exist"}, false, 1},
        {"[5]", {"onError 1 "}, false, 3},
        {"[-4]", {"onError 1 "}, false, 3},
        {"[9]", {"onError 1 "}, false, 3},
        {R"([8,"t"])", {"onError 1 t", "onError 601 "}, false, -1},
    };
    for (const auto& row : rows) {
        // Run before each subscribe so that a row does not start from the state the previous
        // answer left.
        onEngine([&] { channel->innerStreamState_i("u2:video:cam0", 4, 0); });
        ASSERT_EQ(channel->subscribe("u2:video:cam0"), 0);
        const size_t offers = calls("generateOffer").size();
        handler.clear();
        transport.ackTagged("subscribe", "s1", row.ack);
        drain();
        EXPECT_EQ(handler.texts(), row.errors) << row.ack;
        EXPECT_EQ(calls("generateOffer").size(), offers + (row.offer ? 1 : 0)) << row.ack;
        onEngine([&] {
            const ConnectionRetryState* entry = channel->retryTable().find("u2:video:cam0");
            EXPECT_EQ(entry ? entry->state() : -1, row.state) << row.ack;
        });
    }
}

// With the own id "u1:video" a camera's connection would be "u1:video:video:cam0", which begins
// like one of user u1. The refusal comes as a callback, before any API request is made. A stream
// record may still name such a user, as "u1:x" does in the first table.
TEST_F(ChannelRemoteStreamsTest, AUserIdHoldingAColonIsRefusedAtJoin) {
    JoinChannelOptions options = quietOptions();
    channel->joinChannel("tok", nullptr, "u1:video", &options);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre(std::string("onError 2 ") + kUserIdWithColonMessage));
    EXPECT_TRUE(transport.apiCalls().empty());
}
