/*
 * Drives a channel through joining, messaging, leaving and being released, and checks the result
 * from outside: the queries the API host got, the messages the signalling servers got, and the
 * events the recorder heard. A usual test scripts the getconfig answers first, joins, and waits
 * for an event before it looks at any list, since the work runs on the engine thread. Retries wait
 * on the transport's hand-driven clock, so they come only when a test advances it. The recorder
 * keeps its events for the whole test, so a second wait for the same text needs a count of 2.
 */
#include "platform/thread/Event.h"
#include "room/ChannelErrors.h"
#include "tests/room/ChannelFixture.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::EndsWith;

namespace {

class ChannelJoinTest : public ChannelFixture {};

// The texts the lineB server received, from the event name on.
std::vector<std::string> eventsReceived(const SignalTestServer& server) {
    // Repeats stay in the list, so a test can tell one join and leave from two.
    std::vector<std::string> events;
    for (const SignalTestServer::Received& received : server.received())
        events.push_back(received.message.event);
    return events;
}

} // namespace

TEST_F(ChannelJoinTest, JoinSendsTheExactQueryAndConnectsOnlyTheUsableLineOnTheEngineThread) {
    start("127.0.0.101");
    // The first line points at lineA but lacks its secure port: it must never be used.
    const std::string unusable = R"({"signal_tcp_addr":"10.0.0.1","signal_tcp_port_msg":7000,)"
                                 R"("signal_udp_addr":"127.0.0.101","signal_udp_port_msg":)" +
                                 std::to_string(lineA->port()) + R"(,"api_addr":"a"})";
    // The second entry of dev_related_cfgs has a type but no value; the owner is expected to hear
    // only of "jniaudio", as the check of relatedConfigs() shows.
    api->script(kGetConfigPath, {okAnswer(getConfigBody(
                                    {unusable, lineJson("127.0.0.101", lineB->port())},
                                    R"(,"dev_configs":["c1","c2"],"dev_related_cfgs":[{"type":"jniaudio","value":"1"},{"type":"x"}])"))});
    join("u1", "tok");
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));

    const std::vector<ApiTestHost::Received> requests = api->received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.path, "/ClientAPI/v3/getconfig");
    EXPECT_EQ(requests[0].request.host, "api-host.test");
    EXPECT_EQ(requests[0].request.query,
              "channel_id=room1&user_id=u1&app_id=app1&token=tok&restrict=0&channel_type=1"
              "&bundle_id=com.example.test");

    // Invoke runs the lambda on the engine thread, so this is the id that callbacks made there
    // carry.
    const std::thread::id engineId = engineThread.Invoke([] { return std::this_thread::get_id(); });
    const std::vector<RoomEventRecorder::Event> events = handler.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "onChannelConnectionState 2 0");
    EXPECT_EQ(events[1].text, "onChannelConnectionState 3 1");
    for (const RoomEventRecorder::Event& event : events) {
        EXPECT_EQ(event.thread, engineId);
        EXPECT_EQ(event.channel, nullptr);  // the default channel reports to the engine handler
    }
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateConnected);
    EXPECT_EQ(owner.devConfigs(), (std::vector<std::vector<std::string>>{{"c1", "c2"}}));
    EXPECT_EQ(owner.relatedConfigs(), std::vector<std::string>{"room1:jniaudio=1"});

    // Only the second line's server hears the channel: leaving sends it "leaveRoom".
    channel->leaveChannel();
    // Two messages are the joinRoom sent on connecting and the leaveRoom. start() withholds the
    // joinRoom acknowledgement, so the leave is made from the connected state and not from a
    // completed join.
    ASSERT_TRUE(lineB->waitReceived(2, 5s));
    EXPECT_THAT(eventsReceived(*lineB), ElementsAre("joinRoom", "leaveRoom"));
    EXPECT_THAT(lineB->received()[1].text, EndsWith(R"("leaveRoom", null])"));
    EXPECT_TRUE(lineA->received().empty());
}

TEST_F(ChannelJoinTest, EmptyUserIdBecomesAGuidAndEmptyTokenLeavesThePairOut) {
    start("127.0.0.102", false);
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson("127.0.0.102", lineA->port())}))});
    // The null user id is replaced by a generated one and the null token drops "token=" from the
    // query altogether, instead of sending it empty.
    channel->joinChannel(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(api->waitReceived(1, 5s));
    const std::string query = api->received()[0].request.query;
    // Lets the engine thread finish what was posted before this thread reads the channel's user
    // id.
    drain();
    const std::string uid = channel->userIdRef();
    // A GUID in text form is 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(uid.size(), 36u);
    EXPECT_EQ(query, "channel_id=room1&user_id=" + uid +
                         "&app_id=app1&restrict=0&channel_type=1&bundle_id=com.example.test");
}

TEST_F(ChannelJoinTest, RefusedJoinsReportTheirErrorAndStartNothing) {
    start("127.0.0.103", false);
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson("127.0.0.103", lineA->port())}))});
    // Unsafe query values, then a join while one runs.
    join("a&b", "tok");
    // A space is refused like the '&' before it. Neither refusal counts as a running join, so u2
    // is accepted next, and u3 then meets the join of u2.
    join("u1", "t k");
    join("u2", "tok");
    join("u3", "tok");
    // The connected state is the last event expected, so once it is there the three errors and the
    // connecting state can be compared as one ordered list.
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    EXPECT_THAT(handler.texts(),
                ElementsAre(std::string("onError 2 ") + kUnsafeQueryValueMessage,
                            std::string("onError 2 ") + kUnsafeQueryValueMessage,
                            std::string("onError 17 ") + kAlreadyJoinedMessage,
                            "onChannelConnectionState 2 0", "onChannelConnectionState 3 1"));
    // Only the good join reached the API host; errors went to the channel handler with the
    // channel.
    ASSERT_EQ(api->received().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so 0 means the query starts
    // with this text.
    EXPECT_EQ(api->received()[0].request.query.rfind("channel_id=room1&user_id=u2&", 0), 0u);
    for (const RoomEventRecorder::Event& event : handler.events())
        EXPECT_EQ(event.channel, static_cast<IOrvoChannel*>(channel));
}

// An app id or bundle id holding '&' would add a second "&token=" to the query.
TEST_F(ChannelJoinTest, AnAppIdOrBundleIdThatWouldReshapeTheQueryIsRefusedByTheJoin) {
    start("127.0.0.119", false);
    for (const bool app : {true, false}) {
        ChannelContext bad = context(false);
        (app ? bad.appId : bad.bundleId) = "x&token=forged";
        channel->initChannel(bad);
        join("u1", "tok");
        // The join must have run before the next round initialises the channel with another
        // context.
        drain();
    }
    EXPECT_THAT(handler.texts(),
                ElementsAre(std::string("onError 2 ") + kUnsafeAppOrBundleIdMessage,
                            std::string("onError 2 ") + kUnsafeAppOrBundleIdMessage));
    // Step 0 means no join is under way, the same value a finished leave gives.
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_TRUE(api->received().empty());
}

TEST_F(ChannelJoinTest, ChannelIdsThatAreNotLettersAndDigitsAreRefusedByTheJoin) {
    // The hyphen is what makes "a-b" invalid. Creating and initialising the channel still succeed;
    // the error appears only with the join.
    start("127.0.0.104", false, "a-b");
    join();
    ASSERT_TRUE(handler.waitFor(std::string("onError 2 ") + kInvalidChannelIdMessage));
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_TRUE(api->received().empty());
}

TEST_F(ChannelJoinTest, ServerRefusalsAndMalformedAnswersGiveTheirErrors) {
    start("127.0.0.105", false);
    // The first four rows hold result codes from the server: three have an error of their own,
    // while 12345 falls to the general error 5 with the code in its text. The last four are
    // answers that can't be used, and they report -1 even where "result" is 0, as with the line
    // whose port is 0.
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {R"({"result":4999,"course_addr":[],"join_signal_sign":"","user_info":{}})",
         "onError 104 Join channel failed, user is in blacklist."},
        {R"({"result":31003,"course_addr":[],"join_signal_sign":"","user_info":{}})",
         "onError 109 Join channel failed"},
        {R"({"result":4112,"course_addr":[],"join_signal_sign":"","user_info":{}})",
         "onError 107 Enterprise concurrent points exceed the limit."},
        {R"({"result":12345,"course_addr":[],"join_signal_sign":"","user_info":{}})",
         "onError 5 Join channel failed (12345)."},
        {R"({"result":0})", "onError 5 Join channel failed (-1)."},  // keys missing
        {R"({"result":0,"serial_id":"","company_id":"c","course_addr":[1],"join_signal_sign":"",)"
         R"("user_info":{}})",
         "onError 5 Join channel failed (-1)."},  // empty serial
        {getConfigBody({lineJson("127.0.0.105", 0)}), "onError 5 Join channel failed (-1)."},
        {"not json", "onError 5 Join channel failed (-1)."},
    };
    // Events pile up over the rows, so the wait asks for the running total: 1 after the first row,
    // 8 after the last.
    size_t expected = 0;
    for (const auto& c : cases) {
        api->script(kGetConfigPath, {okAnswer(c.body)});
        join();
        ++expected;
        ASSERT_TRUE(handler.waitForEvents(expected)) << c.body;
        EXPECT_EQ(handler.texts().back(), c.error) << c.body;
        // The error can be recorded while the engine thread is still busy with the failed join.
        // Without this wait the step could be read too early.
        drain();
        EXPECT_EQ(channel->joinStep(), 0) << c.body;
    }
    EXPECT_EQ(handler.events().size(), expected);  // no connection state was ever reported
}

TEST_F(ChannelJoinTest, FailedStatusReportsOnlyTheFirstAttemptAndTheRetryGoesOn) {
    start("127.0.0.106", false);
    // Two 404 answers precede the good one, so the join needs three requests, and the second
    // failure is the one that must stay silent.
    ApiTestHost::Answer notFound;
    notFound.status = "404";
    notFound.reason = "Not Found";
    api->script(kGetConfigPath,
                {notFound, notFound,
                 okAnswer(getConfigBody({lineJson("127.0.0.106", lineA->port())}))});
    join();
    ASSERT_TRUE(handler.waitFor("onError 1 http request failed"));
    // The retry is timed on the transport's clock, which stands still otherwise; 5000 ms are
    // enough to make it due. The second failure raises no event, so the test follows it by the
    // number of requests instead.
    advanceTransport(5000);
    ASSERT_TRUE(api->waitReceived(2, 5s));
    advanceTransport(5000);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    EXPECT_EQ(api->received().size(), 3u);
    EXPECT_EQ(handler.count("onError 1 http request failed"), 1u);
}

TEST_F(ChannelJoinTest, SendersWriteTheThreeArgumentShapes) {
    start("127.0.0.107");
    joinConnected();
    // The senders are called on the engine thread, where the channel does its work.
    onEngine([&] {
        JsonObject reason;
        reason["reason"] = 0;
        channel->sendSignalMessage(kRoom, "setClientRole", JsonValue("host"), false, "");
        // Two values after the event name become two further elements of the message. The true
        // asks for an acknowledgement, which is why this message is the one checked for an id
        // above 0.
        channel->sendSignalMessage2(kRoom, "unpublish", JsonValue("s1"), JsonValue(reason), true,
                                    "tag");
        channel->sendSignalMessageNoArgs(kRoom, "ping", false, "");
        // Nothing goes out without a session name or an event.
        channel->sendSignalMessageNoArgs("", "ping", false, "");
        channel->sendSignalMessage(kRoom, "", JsonValue("x"), false, "");
    });
    // Four are the joinRoom from connecting and the three valid sends, in that order, so index 1
    // is the first message sent here.
    ASSERT_TRUE(lineA->waitReceived(4, 5s));
    const std::vector<SignalTestServer::Received> received = lineA->received();
    EXPECT_EQ(received[0].message.event, "joinRoom");
    EXPECT_THAT(received[1].text, EndsWith(R"("setClientRole", "host"])"));
    EXPECT_THAT(received[2].text, EndsWith(R"("unpublish", "s1", {"reason":0}])"));
    EXPECT_GT(received[2].message.id, 0);  // an acknowledged message gets an id
    EXPECT_THAT(received[3].text, EndsWith(R"("ping", null])"));
    // A message from either call with an empty name would raise the count above 4.
    drain();
    EXPECT_EQ(lineA->received().size(), 4u);
}

TEST_F(ChannelJoinTest, NotificationsAreDispatchedByName) {
    start("127.0.0.108");
    joinConnected();
    onEngine([&] { channel->sendSignalMessageNoArgs(kRoom, "hello", false, ""); });
    ASSERT_TRUE(lineA->waitReceived(1, 5s));
    // The server can notify only an address it knows, so the test takes the client's endpoint from
    // a message the channel has already sent.
    const auto client = lineA->received()[0].client;

    lineA->notify(client, "setProperty", "[]");  // no argument: dropped
    // The absent sender and properties reach the application as empty texts, hence "onSetProperty
    // __all||".
    lineA->notify(client, "setProperty", R"([{"id":"__all"}])");
    // The 5 is a second argument after the object and leaves no trace in the event. As this is the
    // last notice, waiting for it also shows that the empty one gave nothing.
    lineA->notify(client, "setProperty",
                  R"([{"id":"a","fromID":"b","properties":{"k":[1,"v"]}}, 5])");
    ASSERT_TRUE(handler.waitFor("onSetProperty a|b|{\"k\":[1,\"v\"]}"));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onSetProperty __all||", "onSetProperty a|b|{\"k\":[1,\"v\"]}"));

    // "forceReconnect": the room is left without a callback and getconfig is asked again.
    lineA->notify(client, "forceReconnect", "[null]");
    ASSERT_TRUE(api->waitReceived(2, 5s));
    // The three messages are joinRoom, hello and leaveRoom, so the leave is at index 2; the new
    // joinRoom follows it.
    ASSERT_TRUE(lineA->waitReceived(3, 5s));
    EXPECT_EQ(lineA->received()[2].message.event, "leaveRoom");
    // The first such event came from joinConnected, so only a second one proves the reconnect.
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 2));
    EXPECT_EQ(handler.count("onLeaveChannel"), 0u);
}

TEST_F(ChannelJoinTest, LeaveThenJoinFromAnApplicationThreadCanLeaveAgain) {
    start("127.0.0.109");
    joinConnected();
    channel->leaveChannel();
    // No drain stands between the leave and this join: the join is asked for while the leave may
    // still be running, and has to take effect after it.
    join();
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 2));
    channel->leaveChannel();
    ASSERT_TRUE(lineA->waitReceived(4, 5s));
    EXPECT_THAT(eventsReceived(*lineA),
                ElementsAre("joinRoom", "leaveRoom", "joinRoom", "leaveRoom"));
    // Also waits out a pausing leave, so the step and the count of delayed posts below are final.
    drain();
    EXPECT_EQ(channel->joinStep(), 0);
    // One delayed post for each of the two leaves, whose tail runs after a pause.
    EXPECT_EQ(time.delayedPosts(), 2);
    // A quitting leave reports nothing, and what a closed session says is not heard.
    EXPECT_EQ(handler.count("onChannelConnectionState 1 5"), 0u);
    EXPECT_EQ(handler.count("onChannelConnectionState 1 2"), 0u);
}

TEST_F(ChannelJoinTest, AnAnswerToACancelledRequestIsNeverHeard) {
    start("127.0.0.110");
    ApiTestHost::Answer late = okAnswer(getConfigBody({lineJson("127.0.0.110", lineA->port())}));
    // The delay keeps the first answer back long enough for the leave to cancel its request. It
    // names lineA and the second answer names lineB, so the server that hears the channel tells
    // which answer was used.
    late.delayMs = 200;
    api->script(kGetConfigPath, {late, okAnswer(getConfigBody({lineJson("127.0.0.110",
                                                                         lineB->port())}))});
    join();
    // The request must have reached the host before the leave, or there would be no late answer to
    // ignore.
    ASSERT_TRUE(api->waitReceived(1, 5s));
    channel->leaveChannel();
    drain();
    join();
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    // Only the second answer's line was connected.
    channel->leaveChannel();
    ASSERT_TRUE(lineB->waitReceived(1, 5s));
    EXPECT_TRUE(lineA->received().empty());
    // The connecting state is reported only after a usable answer, so a single one means the first
    // answer was never acted on.
    EXPECT_EQ(handler.count("onChannelConnectionState 2 0"), 1u);
}

TEST_F(ChannelJoinTest, ReleaseAfterTheEngineHandlerWentStillLeavesTheRoomAndTheOwnersMap) {
    start("127.0.0.117");
    joinConnected();
    channel->clearEngineHandler();
    EXPECT_EQ(channel->release(), 0);
    // With the pointer null, TearDown does not destroy the channel a second time and drain no
    // longer looks at it.
    channel = nullptr;  // the release dropped the map's reference
    // The channel still in the room leaves it quietly before it goes.
    ASSERT_TRUE(lineA->waitReceived(2, 5s));
    EXPECT_EQ(lineA->received()[1].message.event, "leaveRoom");
    // The removal comes with the leave's tail, which follows the send.
    ASSERT_TRUE(waitUntil([&] { return !owner.removed().empty(); }));
    // Without a channel to ask, drain is a single pass through the engine thread and does not wait
    // for a pausing leave; the wait for the removal above does that.
    drain();
    EXPECT_EQ(owner.removed(), std::vector<std::string>{kRoom});
    // The two are the connecting and connected states from joinConnected.
    EXPECT_EQ(handler.texts().size(), 2u);  // nothing after the handler was cleared
}

TEST_F(ChannelJoinTest, TheLogOfARefusedJoinHoldsNoSignatureNoTokenAndOnlyAMaskedAppId) {
    // Recording begins before start(), so the lines logged while the channel is set up are
    // searched too.
    LogLineRecorder log;
    start("127.0.0.118", false);
    api->script(kGetConfigPath,
                {okAnswer(R"({"result":4001,"course_addr":[],"join_signal_sign":"sign-secret",)"
                          R"("user_info":{"token":"tok-secret"},"renew_token":"renew-secret"})")});
    join("u1", "tok-secret");
    ASSERT_TRUE(handler.waitFor("onError 101 Join channel failed, invalid company."));
    // The log line is waited for separately, since the error event alone does not show that it has
    // been written.
    ASSERT_TRUE(log.waitForLine("handleCheckRoomResult. ret = 4001"));
    const std::vector<LogLineRecorder::Line> refused = log.linesWith("ret = 4001");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, kSdkLogError);
    EXPECT_NE(refused[0].text.find("\"result\":4001"), std::string::npos) << refused[0].text;
    for (const LogLineRecorder::Line& line : log.lines()) {
        EXPECT_EQ(line.text.find("sign-secret"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok-secret"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("renew-secret"), std::string::npos) << line.text;
        // The '=' limits the search to the id written as a value, as in "app_id=app1".
        EXPECT_EQ(line.text.find("=app1"), std::string::npos) << line.text;
    }
    const std::vector<LogLineRecorder::Line> query = log.linesWith("getconfig query: ");
    ASSERT_EQ(query.size(), 1u);
    // The masked query keeps its shape: the app id turns into asterisks, the token's value is left
    // out after its '=', and the user id stays readable.
    EXPECT_THAT(query[0].text, EndsWith("channel_id=room1&user_id=u1&app_id=******&token="
                                        "&restrict=0&channel_type=1&bundle_id=com.example.test"));
}

TEST_F(ChannelJoinTest, ReleaseAndTheEnginesDestroyTogetherDropTheMapsReferenceOnce) {
    start("127.0.0.188");
    for (const bool releaseFirst : {true, false}) {
        SCOPED_TRACE(releaseFirst ? "release first" : "destroy first");
        // Each round takes a fresh channel, as the one before has been given up by both calls.
        OrvoChannelImpl* other = OrvoChannelImpl::create("room2");
        other->initChannel(context(false));
        other->setChannelOwner(&owner);
        // Both bodies wait behind this one, so neither has run when the other is asked for.
        Event gate(true, false);
        // The gate also keeps the channel alive for the second call: if the first body ran at
        // once, it could drop the last reference before "other" is used again. The 5000 ms limit
        // keeps a failing test from blocking the engine thread for good.
        engineThread.PostTask([&gate] { gate.Wait(5000); });
        if (releaseFirst) {
            EXPECT_EQ(other->release(), 0);
            other->destroy(true);
        } else {
            other->destroy(true);
            // The release is accepted with 0 even though a destroy is already waiting.
            EXPECT_EQ(other->release(), 0);
        }
        gate.Set();
        // The gate is local to the round and captured by reference, so the task waiting on it must
        // have ended before the round does.
        drain();
    }
    // One removal per round; if both calls had dropped the reference, "room2" would appear more
    // than twice.
    EXPECT_EQ(owner.removed(), (std::vector<std::string>{"room2", "room2"}));
}
