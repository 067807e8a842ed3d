/*
 * Feeds server messages to two joined channels through fake transports and checks the callbacks:
 * their text, their thread and whether they take the engine form or the channel form. One recorder
 * listens for both channels, so an event's channel field tells the forms apart: null for the
 * engine form, room2's pointer for the channel form. A notification has to be followed by drain
 * before the recorder is read, and a leave also needs the time moved past kLeavePauseMs. The tests
 * at the end call the converters for relay states and transcoding records directly, with no
 * channel.
 */
#include "common/JsonReader.h"
#include "room/ChannelErrors.h"
#include "room/channel/messages/CdnNotifications.h"
#include "room/channel/messages/RoomNotifications.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/room/RoomMessageRecorder.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The default channel room1 and another channel room2 of the same engine thread, both joined as
// CDN live pushers on fake transports; one recorder is the engine handler and room2's handler.
class RoomNotificationsTest : public FakeTransportChannel {
protected:
    // The base set-up comes first because it provides the default channel and the engine thread.
    // Handlers and owner are in place before the joins, so what the joins report is recorded.
    void SetUp() override {
        FakeTransportChannel::SetUp();
        engineHandler.set(&recorder);
        // The second argument is true for the default channel and false for room2. Both contexts
        // get the same time object, so one advance moves both channels.
        channel->initChannel(contextFor(transport, true, &time));
        other = OrvoChannelImpl::create("room2");
        other->initChannel(contextFor(otherTransport, false, &time));
        // The owner stands in for the engine's channel map and records which rooms were set aside
        // or removed.
        other->setChannelOwner(&owner);
        other->registerEventHandler(&recorder);
        drain();
        joinAsPusher(*channel, transport);
        joinAsPusher(*other, otherTransport);
        // A failed ASSERT inside joinAsPusher leaves only that helper, so the joined state is
        // checked here again; a fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(channel->joinStep(), 2);
        ASSERT_EQ(other->joinStep(), 2);
    }

    // Ends room2 before the base class takes down what it runs on. A test that released room2
    // itself must set other to null, or it would be destroyed a second time here.
    void TearDown() override {
        if (other) {
            other->destroy(true);
            drain();
            // The first drain gets the leave started, the advance ends its pause, and the second
            // drain runs the remainder.
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
        }
        FakeTransportChannel::TearDown();
    }

    // Plays the server's side of a join in its fixed order: API answer, connection, acknowledged
    // joinRoom. The drain after each step lets the channel act on it before the next one arrives.
    // A caller can pass an ack that carries room state.
    void joinAsPusher(OrvoChannelImpl& joining, FakeRoomTransport& transports,
                      const std::string& ack = "[0, {}]") {
        ASSERT_EQ(joining.joinChannelEx("tok", nullptr, "u1", true, false, false), 0);
        drain();
        transports.answerApi(twoLines());
        drain();
        transports.connected();
        drain();
        transports.ack("joinRoom", ack);
        drain();
    }

    // Runs the lambda on the engine thread and returns that thread's id, which callbacks are
    // compared with.
    std::thread::id engineThreadId() {
        return engineThread.Invoke([] { return std::this_thread::get_id(); });
    }

    // As a fixture member it is destroyed only after TearDown, so it outlives the channels that
    // report to it.
    RoomMessageRecorder recorder;
    // Separate from the default channel's transport, so the messages each channel sends can be
    // checked on their own.
    FakeRoomTransport otherTransport;
    // Null before SetUp creates the channel and after a test has released it.
    OrvoChannelImpl* other = nullptr;
};

// One notification and what the application hears: the text of the callback for the default
// channel (engine form) and for another channel (channel form; empty when it hears nothing),
// and whether that callback always takes the engine form.
struct NotificationCase {
    const char* event;
    const char* args;
    const char* heard;
    // Differs from heard only in the relay row: the engine form names the destination, "relay b 3
    // 8", and the channel form is "relay 3 8".
    const char* heardByChannel;
    // True in the permission and audit rows, where even room2's event arrives with a null channel.
    bool alwaysEngineHandler;
};

// Some values change on the way. The ts 4294967297 is 2^32 + 1 and is heard as 1, its low 32 bits.
// A text in pubMsg's data loses its quotes but keeps the written escape, while delMsg passes the
// quoted JSON text. A count of 3 with two streams is heard as 2, and a removal notice that holds
// an object instead of a text gives an empty address.
const NotificationCase kNotifications[] = {
    {"sendChatMessage", R"([{"fromID":"u2","msg":"hi"}])", "chat u2|hi|null", "chat u2|hi|null",
     false},
    {"sendChatMessage", R"([{"fromID":"u2","msg":"hi","extraData":{"fromTranslateLanguage":"en"}}])",
     R"(translated u2|hi|{"fromTranslateLanguage":"en"})",
     R"(translated u2|hi|{"fromTranslateLanguage":"en"})", false},
    // The key's text inside a value marks nothing.
    {"sendChatMessage", R"([{"fromID":"u2","msg":"hi","extraData":{"n":"fromTranslateLanguage"}}])",
     R"(chat u2|hi|{"n":"fromTranslateLanguage"})", R"(chat u2|hi|{"n":"fromTranslateLanguage"})",
     false},
    {"pubMsg",
     R"([{"id":"m1","name":"n","fromID":"u2","toID":"__all","data":"a\nb","ts":4294967297,)"
     R"("seq":5,"extraData":{"e":1},"associatedUserID":"au","associatedMsgID":"am"}])",
     R"(pub m1|n|u2|__all|a\nb|au|am|1|{"e":1}|0|5)", R"(pub m1|n|u2|__all|a\nb|au|am|1|{"e":1}|0|5)",
     false},
    {"pubMsg", R"([{"id":"m2","name":"sendNetworkState"}])", "", "", false},
    {"delMsg", R"([{"id":"m1","name":"n","data":"a\nb","seq":6}])", R"(del m1|n|||||0|"a\nb"|6)",
     R"(del m1|n|||||0|"a\nb"|6)", false},
    {"onSDK_C2S", R"([{"name":"RecordControl","data":{"recordState":1}}])",
     R"(record {"recordState":1})", R"(record {"recordState":1})", false},
    {"onSDK_C2S", R"([{"name":"RecordControl"}])", "record null", "record null", false},
    {"onSDK_C2S", R"([{"name":"pubPermissionControl","data":{"hasPermission":false}}])",
     "permission 1 0", "permission 1 0", true},
    {"onSDK_C2S", R"([{"name":"subPermissionControl","data":{"hasPermission":true}}])",
     "permission 2 1", "permission 2 1", true},
    {"onSDK_C2S", R"([{"name":"subPermissionControl","data":{}}])", "", "", true},
    {"onSDK_C2S",
     R"([{"name":"ChannelMediaRelayState","data":{"destChannelName":"b","connState":"connectLost"}}])",
     "relay b 3 8", "relay 3 8", false},
    {"onSDK_C2S",
     R"([{"name":"reportAuditAlertFromStream","data":{"atTime":"t","channelId":"c","uid":"u",)"
     R"("streamId":"s","desc":{"k":1}}}])",
     R"(audit stream t|c|u|s|{"k":1})", R"(audit stream t|c|u|s|{"k":1})", true},
    {"onSDK_C2S",
     R"([{"name":"reportAuditAlertFromStream","data":{"atTime":"t","uid":"u","streamId":""}}])",
     "audit user t||u|", "audit user t||u|", true},
    {"onSDK_C2S",
     R"([{"name":"reportAuditAlertFromChat","data":{"atTime":"t","channelId":"c","uid":"u",)"
     R"("desc":"bad"}}])",
     R"(audit chat t|c|u|"bad")", R"(audit chat t|c|u|"bad")", true},
    {"onSDK_C2S", R"([{"name":"SomethingElse","data":{}}])", "", "", false},
    {"onAddPublishStreamUrl", R"([{"url":"rtmp://cdn/a"}])", "url added rtmp://cdn/a",
     "url added rtmp://cdn/a", false},
    {"onRemovePublishStreamUrl", R"(["rtmp://cdn/a"])", "url removed rtmp://cdn/a",
     "url removed rtmp://cdn/a", false},
    {"onRemovePublishStreamUrl", R"([{"url":"rtmp://cdn/a"}])", "url removed ", "url removed ",
     false},
    {"onSetLiveTranscoding",
     R"([{"streamCount":3,"transcodingStreams":[{"uid":"x","type":"screen"},{}]}])",
     "transcoding width 0 count 2 kinds 6 1 3", "transcoding width 0 count 2 kinds 6 1 3", false},
};

} // namespace

// Sends each row once to the default channel and once to room2, and compares text, thread and
// handler form.
TEST_F(RoomNotificationsTest, EachNotificationReachesItsCallbackOnTheEngineThreadByTheRoutingRule) {
    const std::thread::id engineId = engineThreadId();
    for (const NotificationCase& row : kNotifications) {
        for (bool isDefault : {true, false}) {
            SCOPED_TRACE(std::string(row.event) + " " + row.args + (isDefault ? " default" : ""));
            // Earlier rows stay in the recorder, so one new event, or none, is measured from here.
            const size_t before = recorder.messageEvents().size();
            (isDefault ? transport : otherTransport).notify(row.event, row.args);
            drain();
            const std::vector<RoomEventRecorder::Event> events = recorder.messageEvents();
            const std::string expected = isDefault ? row.heard : row.heardByChannel;
            // An empty expectation means silence, which is checked by the unchanged number of
            // events.
            if (expected.empty()) {
                EXPECT_EQ(events.size(), before);
                continue;
            }
            // Without exactly one new event, back() could show the callback of an earlier row.
            ASSERT_EQ(events.size(), before + 1);
            EXPECT_EQ(events.back().text, expected);
            EXPECT_EQ(events.back().thread, engineId);
            // Example: a permission notice to room2 has isDefault false but alwaysEngineHandler
            // true, so the channel is null; a chat to room2 has both false and carries room2's
            // pointer.
            const bool engineForm = isDefault || row.alwaysEngineHandler;
            EXPECT_EQ(events.back().channel, engineForm ? nullptr : other);
        }
    }
}

// An array is delivered as listed, so seq 2 comes before seq 1, and its element 7, which is no
// object, arrives as an empty message. An object is sorted by seq as a number: 3 before 20, which
// a text order would reverse. The largest unsigned 64-bit seq sorts last although the callback
// shows it as -1, so the comparison is unsigned.
TEST_F(RoomNotificationsTest, AMessageListIsDeliveredInListOrderOrBySeq) {
    transport.notify("msgList", R"([[{"id":"b","seq":2},{"id":"a","seq":1},7]])");
    transport.notify("msgList", R"([{"x":{"id":"d","seq":20},"y":{"id":"c","seq":3},)"
                                R"("z":{"id":"e","seq":18446744073709551615}}])");
    drain();
    EXPECT_THAT(recorder.messageTexts(),
                ElementsAre("pub b|||||||0||0|2", "pub a|||||||0||0|1", "pub |||||||0||0|0",
                            "pub c|||||||0||0|3", "pub d|||||||0||0|20",
                            "pub e|||||||0||0|-1"));
}

// The first element is the user and the third the reason; a missing reason reads as 0. An empty
// list must not turn into a callback for an empty user id.
TEST_F(RoomNotificationsTest, AUserLeftNoticeWithoutElementsNamesNobody) {
    transport.notify("participantLeft", "[]");
    transport.notify("participantLeft", R"(["u9"])");
    transport.notify("participantLeft", R"(["u8", "x", 4])");
    drain();
    EXPECT_EQ(recorder.count("onUserOffline u9 0"), 1u);
    EXPECT_EQ(recorder.count("onUserOffline u8 4"), 1u);
    // The two spaces are what a callback with an empty user id would leave in the text.
    EXPECT_EQ(recorder.count("onUserOffline  0"), 0u);
}

// The reason reads as an integer from any value: a text gives its leading number.
TEST_F(RoomNotificationsTest, AUserLeftReasonReadsAsAnInteger) {
    transport.notify("participantLeft", R"(["u7", "x", "5 seconds"])");
    // 4294967298 is 2^32 + 2, and its low 32 bits give the expected 2.
    transport.notify("participantLeft", R"(["u6", "x", 4294967298])");
    drain();
    EXPECT_EQ(recorder.count("onUserOffline u7 5"), 1u);
    EXPECT_EQ(recorder.count("onUserOffline u6 2"), 1u);
}

// The eviction itself ends the membership, so the leave that follows must neither report a second
// time nor tell the server.
TEST_F(RoomNotificationsTest, TheEvictedDefaultChannelReportsItsLeaveOnceAndSendsNoLeaveRoom) {
    transport.notify("participantEvicted", R"([{"reason":3}])");
    drain();
    // Already reported here, before leaveChannel has been called.
    EXPECT_EQ(recorder.count("onLeaveChannel"), 1u);
    EXPECT_THAT(recorder.messageTexts(), ElementsAre("evicted 3"));
    // The engine's leave of the default channel, as the owner runs it.
    channel->leaveChannel();
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(recorder.count("onLeaveChannel"), 1u);
    EXPECT_EQ(channel->joinStep(), 0);
    // No "leaveRoom": the server had ended the membership, so there was nothing to leave.
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom"));
    // A later membership leaves as usual again.
    joinAsPusher(*channel, transport);
    // The effect of the eviction belongs to the old membership alone; after the new join, this
    // leave sends "leaveRoom" again.
    channel->leaveChannel();
    drain();
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom", "joinRoom", "leaveRoom"));
}

// The server's push addresses, in notices and in a join answer, reach the application whole;
// their log lines show them masked.
TEST_F(RoomNotificationsTest, PushAddressesAreReportedWholeAndLoggedMasked) {
    LogLineRecorder log;
    const std::string url = "rtmp://cdn.example.com/live/secret-stream-key";
    // The segment live turns into six stars and the stream key keeps three characters at each end;
    // the room and user that end the log line follow.
    const std::string shown = "rtmp://cdn.example.com/******/sec******key cid:room1 uid:u1";
    // The added address comes as an object with a url key, the removed one as a bare text.
    transport.notify("onAddPublishStreamUrl", R"([{"url":")" + url + R"("}])");
    transport.notify("onRemovePublishStreamUrl", R"([")" + url + R"("])");
    // The third path is the answer to a join, so the channel first has to leave completely, pause
    // included, before it can join again.
    channel->leaveChannel();
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    // In the join answer the address is a key of pushAddrs, not a value, and it still has to be
    // reported whole.
    joinAsPusher(*channel, transport,
                 R"([0, {"cdnliveinfos":{"liveTranscoding":{},"pushAddrs":{")" + url +
                     R"(":1}}}])");
    std::vector<std::string> urls;
    // Keeps only texts that start with "url ", because the join answer carries transcoding state
    // too and other callbacks are not the subject here.
    for (const std::string& text : recorder.messageTexts())
        if (text.rfind("url ", 0) == 0)
            urls.push_back(text);
    EXPECT_THAT(urls, ElementsAre("url added " + url, "url removed " + url, "url added " + url));
    // The two notices and the join answer each write their own log line, so the masking has to
    // hold in three places.
    for (const char* line :
         {"handleAddLivingUrlEvent onAddPublishStreamUrl url= ",
          "handleRemoveLivingUrlEvent onRemovePublishStreamUrl url= ",
          "processCDNLiveMsg onAddPublishStreamUrl url= "})
        EXPECT_EQ(log.linesWith("[callback] OrvoChannelImpl::" + std::string(line) + shown).size(),
                  1u)
            << line;
    EXPECT_THAT(log.linesWith("secret"), IsEmpty());
}

// Without the engine's handler the default channel reports to nobody and another channel to
// its own handler, and both still act on what the server tells them.
TEST_F(RoomNotificationsTest, WithoutAnEngineHandlerBothChannelsStillFollowTheServer) {
    // A counted reference of the test's own, which keeps the object valid through the eviction and
    // the release below.
    const RefPtr<OrvoChannelImpl> hold(other);
    // Takes away the engine's handler from both channels; the handler registered on room2 itself
    // stays.
    channel->clearEngineHandler();
    other->clearEngineHandler();
    drain();
    // Drops the events of the joins, so the last loop sees only what came after the handler was
    // gone.
    recorder.clear();
    otherTransport.notify("onAddPublishStreamUrl", R"([{"url":"rtmp://cdn/a"}])");
    otherTransport.notify("participantEvicted", "[{}]");
    transport.notify("participantEvicted", "[{}]");
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    // Room2's two callbacks are the only ones: the default channel was evicted as well but has
    // nobody to tell. A missing reason reads as 0.
    EXPECT_THAT(recorder.messageTexts(), ElementsAre("url added rtmp://cdn/a", "evicted 0"));
    for (const RoomMessageRecorder::Event& event : recorder.messageEvents())
        EXPECT_EQ(event.channel, other);
    EXPECT_THAT(owner.setAside(), ElementsAre("room2"));
    EXPECT_EQ(other->joinStep(), 0);
    // Room2 does send "leaveRoom" after its eviction, unlike the default channel, whose list
    // further down holds only "joinRoom".
    EXPECT_THAT(otherTransport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));
    // The server ended the default channel's membership: the engine's leave sends nothing.
    channel->leaveChannel();
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom"));
    for (const RoomEventRecorder::Event& event : recorder.events())
        EXPECT_EQ(event.channel, other) << event.text;
    other->release();
    drain();
    // Tells TearDown that room2 is already released.
    other = nullptr;
}

// The evicted channel leaves the engine's lookups but keeps the map's reference: the
// application's pointer stays valid, a new join is refused, and its release ends it.
TEST_F(RoomNotificationsTest, AnEvictedChannelIsSetAsideUntilTheApplicationReleasesIt) {
    // Needed for counting references and for touching the object after the application's release.
    const RefPtr<OrvoChannelImpl> hold(other);
    otherTransport.notify("participantEvicted", "[{}]");
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_THAT(owner.setAside(), ElementsAre("room2"));
    // Set aside is not removed: the owner hears of a removal only after the release below.
    EXPECT_THAT(owner.removed(), IsEmpty());
    EXPECT_THAT(otherTransport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));
    ASSERT_EQ(recorder.messageEvents().size(), 1u);
    EXPECT_EQ(recorder.messageEvents()[0].text, "evicted 0");
    EXPECT_EQ(recorder.messageEvents()[0].channel, other);
    EXPECT_EQ(recorder.count("onLeaveChannel"), 1u);
    EXPECT_EQ(other->joinStep(), 0);
    // AddRef returns the count with the new reference included, so one is subtracted after giving
    // it back: with two holders it returns 3 and the answer is 2.
    const auto references = [&] {
        const int count = hold->AddRef();
        hold->Release();
        return count - 1;
    };
    EXPECT_EQ(references(), 2);  // the map's and this test's

    recorder.clear();
    // The pointer still works, but a join on it is refused with 5 and an onError carrying the
    // message for evicted channels.
    EXPECT_EQ(other->joinChannelEx("tok", nullptr, "u1", true, false, false), 5);
    drain();
    EXPECT_EQ(recorder.count(std::string("onError 5 ") + kEvictedChannelMessage), 1u);
    // The same list as before the attempt, so the refused join did not reach the server.
    EXPECT_THAT(otherTransport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));

    // Drops the map's reference, after which the owner records the removal and only hold remains.
    other->release();
    drain();
    EXPECT_THAT(owner.removed(), ElementsAre("room2"));
    EXPECT_EQ(references(), 1);  // this test's is the last
    other = nullptr;
}

// The callback takes the engine form even though room2 was closed, so the room's name is part of
// its text. The channel leaves with "leaveRoom" and is not removed from the owner.
TEST_F(RoomNotificationsTest, AForcedCloseTellsTheEngineHandlerAndLeavesTheChannel) {
    otherTransport.notify("onSDK_C2S", R"([{"name":"ChannelForceClosed","data":{"reasoncode":9}}])");
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    ASSERT_EQ(recorder.messageEvents().size(), 1u);
    EXPECT_EQ(recorder.messageEvents()[0].text, "force closed room2 9");
    EXPECT_EQ(recorder.messageEvents()[0].channel, nullptr);
    EXPECT_THAT(otherTransport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));
    EXPECT_THAT(owner.removed(), IsEmpty());
}

// Each answer to a move into room2 or back to room1 reaches the other-room result with its
// tag; a refusal, or an answer that is no JSON, also reaches onError and replays no room state.
TEST_F(RoomNotificationsTest, EveryAnswerToAMoveIntoAnotherRoomReachesItsResult) {
    struct Row {
        // Chooses the direction of the move and is the tag the answer is matched by.
        const char* tag;
        const char* ack;
        const char* heard;
        bool failed;
    };
    // The third answer begins with code 0 but breaks off inside its JSON, so it counts as a
    // failure with -1, just like text that is no JSON at all.
    const Row rows[] = {
        {"room2", "[0, {}]", "other room room2 0", false},
        {"room2", R"([9, "no"])", "other room room2 9", true},
        {"room2", R"([0, {"userlist": [)", "other room room2 -1", true},
        {"room1", "not json", "other room room1 -1", true},
        {"room1", "[0, {}]", "other room room1 0", false},
    };
    const std::string failure = std::string("onError 1 ") + kJoinOtherChannelFailedMessage;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + " " + row.ack);
        recorder.clear();
        // Read after the clear and used as the start of the slice below, so only what this row
        // caused is compared.
        const size_t heardBefore = recorder.messageTexts().size();
        const bool back = std::string(row.tag) == "room1";
        // Returns 0 as soon as the request is sent; whether the move worked is known only from the
        // answer.
        ASSERT_EQ(back ? channel->leaveOtherChannel("") : channel->joinOtherChannel("room2", ""),
                  0);
        drain();
        transport.ackTagged("joinOtherRoom", row.tag, row.ack);
        // Waits for the result to be recorded; the drain after it lets onError or the replayed
        // room state arrive before they are counted.
        ASSERT_TRUE(recorder.waitForMessage(row.heard));
        drain();
        const std::vector<std::string> heard = recorder.messageTexts();
        EXPECT_THAT(std::vector<std::string>(heard.begin() + heardBefore, heard.end()),
                    ElementsAre(row.heard));
        EXPECT_EQ(recorder.count(failure), row.failed ? 1u : 0u);
        // Serves as the sign of replayed room state: once after a success, absent after a failure.
        EXPECT_EQ(recorder.count("onMsgListEnd"), row.failed ? 0u : 1u);
        // The channel stays joined whatever the answer was, so the next row can start without a
        // new join.
        EXPECT_EQ(channel->joinStep(), 2);
    }
}

// The failure texts share state 3 and differ in code. The match is exact: "Connected" with a
// capital gives 0 and 0, the same as an empty text.
TEST(RelayStateTest, EachConnectionStateTextGivesItsStateAndCode) {
    struct Row {
        const char* connState;
        int state;
        int code;
    };
    const Row rows[] = {{"connecting", 1, 0},         {"connected", 2, 0},
                        {"invalidDestChannel", 3, 3}, {"clientRoleNotHost", 3, 5},
                        {"connectFail", 3, 7},        {"connectLost", 3, 8},
                        {"unknownError", 3, 9},       {"Connected", 0, 0},
                        {"", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connState);
        const RoomNotifications::RelayState relay = RoomNotifications::relayStateOf(row.connState);
        EXPECT_EQ(relay.state, row.state);
        EXPECT_EQ(relay.code, row.code);
    }
}

// The range check comes before the list length. 25 with one entry gives 0, not 1, while 3 is in
// range and is then lowered to the two entries present. Without a list the count is 0.
TEST(LiveTranscodingNoticeTest, TheStreamCountIsBoundedByTheRangeAndTheList) {
    struct Row {
        const char* json;
        int streamCount;
    };
    const Row rows[] = {
        {R"({"streamCount":2,"transcodingStreams":[{},{},{}]})", 2},
        {R"({"streamCount":3,"transcodingStreams":[{},{}]})", 2},
        {R"({"streamCount":25,"transcodingStreams":[{}]})", 0},
        {R"({"streamCount":0,"transcodingStreams":[{}]})", 0},
        {R"({"streamCount":-1,"transcodingStreams":[{}]})", 0},
        {R"({"streamCount":1})", 0},
        {R"({})", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        JsonValue value;
        ASSERT_TRUE(parseJson(row.json, value));
        EXPECT_EQ(CdnNotifications::transcodingRecord(value).streamCount, row.streamCount);
    }
    JsonObject stream;
    // Longer than the uid field, to show that the copy is cut and does not run over.
    stream["uid"] = std::string(2000, 'u');
    stream["type"] = "screen";
    JsonObject object;
    object["streamCount"] = 1;
    object["transcodingStreams"] = JsonArray{JsonValue(stream)};
    object["backgroundColor"] = uint32_t{4294967295u};
    const LiveTranscoding record = CdnNotifications::transcodingRecord(JsonValue(object));
    // 1023 letters and the terminator fill the field's 1024 bytes.
    EXPECT_EQ(std::string(record.transcodingStreams[0].uid), std::string(1023, 'u'));
    EXPECT_EQ(record.transcodingStreams[0].type, kMediaTypeScreen);
    // The list had a single entry, so this one was not filled and shows the default type.
    EXPECT_EQ(record.transcodingStreams[1].type, kMediaTypeVideo);
    EXPECT_EQ(record.backgroundColor, 4294967295u);
    // A key missing from the object leaves its field at 0.
    EXPECT_EQ(record.width, 0);
}

// Texts cut to their fields end at a whole UTF-8 character, as every fixed-size text does.
TEST(LiveTranscodingNoticeTest, TextsAreCutAtAWholeCharacter) {
    // With the two-byte letter the text has 1024 bytes, one more than fits beside the terminator.
    // A cut at 1023 would keep the letter's first byte alone, so the whole letter goes and 1022
    // bytes remain.
    const std::string cut(1022, 'u');
    const std::string over = cut + "\xC3\xA9";  // the letter's second byte would not fit
    JsonObject stream;
    stream["uid"] = over;
    stream["sourceID"] = over;
    JsonObject object;
    object["streamCount"] = 1;
    object["transcodingStreams"] = JsonArray{JsonValue(stream)};
    object["transcodingExtraInfo"] = over;
    const LiveTranscoding record = CdnNotifications::transcodingRecord(JsonValue(object));
    EXPECT_EQ(std::string(record.transcodingStreams[0].uid), cut);
    EXPECT_EQ(std::string(record.transcodingStreams[0].sourceID), cut);
    // The extra info lies outside the stream entries but follows the same rule and is cut at the
    // same length.
    EXPECT_EQ(std::string(record.transcodingExtraInfo), cut);
}

} // namespace orvo::test
