/*
 * Drives a RoomDirectory in memory, with no socket: a test hands it one event of one session and
 * gets back a RoomReply holding the acknowledgement, the notices for other sessions and a log
 * line. Most checks compare these as exact text, so key order, notice order and wording are part
 * of what is pinned down. A session must join before its other events are served, and what a room
 * keeps is read back by letting one more user join and parsing that answer. The session name ("a")
 * and the user id ("u1") are separate, which is what lets tests replace a session or move it.
 */
#include "tools/roomserver/RoomDirectory.h"

#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/JoinRoomBody.h"
#include "tests/support/RoomMemberClient.h"
#include "transport/SignalMessage.h"
#include "transport/UdpMessageSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// A parse failure is recorded with the offending text but does not stop the test, because
// EXPECT_TRUE is not fatal. The caller still goes on with whatever asArray() gives for the value,
// so the first message in the output is the one to read.
JsonArray parsedArgs(const std::string& text) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

// googletest builds a new fixture object for each TEST_F, so a test starts with an empty
// directory, stream ids that begin again at 1 and message sequences that begin again at 1. Nothing
// has to be cleaned up at the end of a test.
class RoomDirectoryTest : public ::testing::Test {
protected:
    // The body exactly as a channel builds it, signed as the API host signs it.
    JsonObject joinBody(const std::string& userId, const std::string& roomId,
                        int channelProfile = 0) {
        // The room id goes in twice, as channelId and serialId, and the signature covers the same
        // room and user pair. A test that alters one of these in the finished body gets a
        // signature mismatch on top of the change it meant to make.
        JoinRoomInputs inputs;
        inputs.userId = userId;
        inputs.channelId = roomId;
        // The nick equals the user id, so an expected {"nick":"u1"} further down shows both whose
        // properties were delivered and that they are still the ones given at the join.
        inputs.joinInfo = "{\"nick\":\"" + userId + "\"}";
        inputs.channelProfile = channelProfile;
        inputs.serialId = roomId;
        inputs.joinSignalSign = signer.sign(roomId, userId);
        inputs.sdkName = "C++ SDK";
        inputs.sdkVersion = "cpp 3.6.0";
        return joinRoomBody(inputs);
    }

    RoomReply send(const std::string& member, const std::string& event, const std::string& args) {
        // Calls onMessage directly with a constant message id, so framing and delivery by the
        // transport play no part here. The arguments are raw JSON text of the whole array, which
        // lets tests pass malformed or oddly typed values that a typed builder could not produce.
        SignalMessage message;
        message.id = 1;
        message.event = event;
        message.args = args;
        return directory.onMessage(member, message);
    }

    RoomReply join(const std::string& member, const JsonObject& body) {
        // The body is the single element of the argument array. The member is a session name
        // chosen by the test, so the same body sent under another name acts as the same user
        // connecting again.
        return send(member, "joinRoom", "[" + jsonText(JsonValue(body)) + "]");
    }

    RoomReply publish(const std::string& member, const std::string& connectionId) {
        // The attributes are set to type "video" whatever the connection id says, so
        // "u1:audio:audio" or "u1:file:3" publish with them too. The empty text after the body is
        // the second argument of a publish; the library file test puts an address there.
        JsonObject body = RoomMemberClient::publishBody(connectionId);
        body["attributes"] = JsonObject{{"type", JsonValue("video")}};
        return send(member, "publish", "[" + jsonText(JsonValue(body)) + ", \"\"]");
    }

    // The first element of an acknowledgement is the result code. The tests below meet 0 for
    // success, 1 for a session that is in no room, 2 for a stream that is unknown or not visible,
    // 3 for an unknown event, 5 for a channel mode mismatch and 6 for a refusal.
    static int32_t code(const RoomReply& reply) { return parsedArgs(reply.ackArgs)[0].asInt(); }

    // The client always sends [stream id, {"reason": whole number}]: `event` of stream "1"
    // without it is refused, told to nobody, with the line `line` + " refused, ...".
    void expectRefusedWithoutAWholeReason(const std::string& member, const std::string& event,
                                          const std::string& line) {
        // Eight ways to lack a whole number: no second argument, null, an empty object, a bare
        // number instead of an object, then the key holding text, a fraction, a boolean and null.
        // Stream "1" must exist and suit the member, or the refusal would come from another check.
        for (const char* args : {"[\"1\"]", "[\"1\", null]", "[\"1\", {}]", "[\"1\", 0]",
                                 "[\"1\", {\"reason\":\"0\"}]", "[\"1\", {\"reason\":1.5}]",
                                 "[\"1\", {\"reason\":true}]", "[\"1\", {\"reason\":null}]"}) {
            const RoomReply refused = send(member, event, args);
            EXPECT_EQ("[6,\"no object with a whole \\\"reason\\\"\"]", refused.ackArgs) << args;
            EXPECT_EQ(line + " refused, no object with a whole \"reason\"", refused.line) << args;
            EXPECT_TRUE(refused.notifications.empty()) << args;
        }
    }

    // Flattens the notices to "member event args" in delivery order. Comparing the whole vector
    // therefore checks who was told, what, in which order, and that nobody else was told.
    static std::vector<std::string> described(const RoomReply& reply) {
        std::vector<std::string> texts;
        for (const RoomDelivery& d : reply.notifications)
            texts.push_back(d.member + " " + d.event + " " + d.args);
        return texts;
    }

    // Must stay declared above the directory: members are initialised in declaration order, and
    // the directory's constructor takes the signer. joinBody signs with the same object, so the
    // directory accepts those signatures.
    JoinSigner signer{"secret of the test"};
    // The clock stands still at 1700000000123 milliseconds. A join answer carries that number as
    // it is, while a relayed room message carries whole seconds in "ts", 1700000000, so both can
    // be compared exactly.
    RoomDirectory directory{signer, [] { return int64_t{1700000000123}; }};
};

} // namespace

// Two joins with a publish between them: the first answer shows an empty room, the second shows
// what the first member left there. The joiner is not listed in its own answer, and the notice
// about it goes to the member already present.
TEST_F(RoomDirectoryTest, JoinAnswersTheRoomStateAndTellsTheOthers) {
    RoomReply first = join("a", joinBody("u1", "demo"));
    AckResult firstResult = readAckResult(kJoinRoomEvent, parsedArgs(first.ackArgs));
    EXPECT_EQ(0, firstResult.code);
    JoinAckRoom empty = readJoinAckRoom(parsedArgs(first.ackArgs));
    EXPECT_TRUE(empty.hasServerTimestamp);
    EXPECT_EQ(1700000000123, empty.serverTimestamp);
    EXPECT_TRUE(empty.users.empty());
    EXPECT_TRUE(empty.streams.empty());
    // The message list is expected in the answer although nothing has been kept, so a reader can
    // tell an empty list from one that was left out.
    EXPECT_TRUE(empty.hasMessageList);
    EXPECT_TRUE(first.notifications.empty());
    EXPECT_EQ("u1 joined demo (rtc, host); 0 users already there, 0 streams", first.line);

    // Fatal on failure, since the stream checks below would make no sense without the published
    // stream.
    ASSERT_EQ(0, code(publish("a", "u1:video:cam0")));
    RoomReply second = join("b", joinBody("u2", "demo"));
    JoinAckRoom room = readJoinAckRoom(parsedArgs(second.ackArgs));
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u1", room.users[0].userId);
    // This is the joinInfo text from u1's join body, handed back as the user's properties.
    EXPECT_EQ("{\"nick\":\"u1\"}", room.users[0].propertiesText);
    ASSERT_EQ(1u, room.streams.size());
    EXPECT_EQ("1", room.streams[0].asObject()["id"].asString());
    EXPECT_EQ("u1:video:cam0", room.streams[0].asObject()["extensionId"].asString());
    EXPECT_EQ(std::vector<std::string>{"a participantJoined [{\"id\":\"u2\",\"properties\":"
                                       "{\"nick\":\"u2\"}}]"},
              described(second));
    // The line switches to the singular for one user, one stream and one member, and has the
    // "told" part because a notice went out. The first join's line above has none, as nobody was
    // there to tell.
    EXPECT_EQ("u2 joined demo (rtc, host); 1 user already there, 1 stream; told 1 member",
              second.line);
    // Users come back in the order they joined; the tests about rejoining and moving rely on this
    // to see a user go to the end.
    EXPECT_EQ((std::vector<std::string>{"u1", "u2"}), directory.usersOf("demo"));
}

TEST_F(RoomDirectoryTest, RoomsAreSeparate) {
    join("a", joinBody("u1", "one"));
    // Both sessions use one directory and differ in the room id alone, so an empty user list and
    // no notice show that neither the answer nor the announcement crosses rooms.
    RoomReply other = join("b", joinBody("u2", "two"));
    EXPECT_TRUE(other.notifications.empty());
    EXPECT_TRUE(readJoinAckRoom(parsedArgs(other.ackArgs)).users.empty());
    EXPECT_EQ(2u, directory.roomCount());
}

TEST_F(RoomDirectoryTest, RefusedJoinsChangeNothing) {
    // One valid body is the base for all cases. Each case breaks one thing in a copy, so a refusal
    // can be put down to that change.
    JsonObject good = joinBody("u1", "demo");
    struct Case {
        const char* name;
        // Edits the copy in place. The two signature cases make a well-formed signature for a
        // different pair, ("demo", "u9") and ("x", "u1"), so they check the comparison with the
        // body and not merely that a signature is there.
        std::function<void(JsonObject&)> spoil;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"no userId", [](JsonObject& b) { b.erase("userId"); }, 6},
        {"empty roomId", [](JsonObject& b) { b["roomId"] = ""; }, 6},
        {"no signKey", [](JsonObject& b) { b.erase("signKey"); }, 6},
        {"sign of another user", [&](JsonObject& b) { b["signKey"] = signer.sign("demo", "u9"); },
         6},
        {"sign of another room", [&](JsonObject& b) { b["signKey"] = signer.sign("x", "u1"); }, 6},
        {"version as text", [](JsonObject& b) { b["version"] = "3"; }, 6},
        {"no vcodec", [](JsonObject& b) { b.erase("vcodec"); }, 6},
        {"no sdkinfo", [](JsonObject& b) { b.erase("sdkinfo"); }, 6},
        {"sdkinfo without channelname",
         [](JsonObject& b) {
             // Takes a copy of the nested object, drops one key and writes it back, so the rest of
             // sdkinfo stays valid and the missing channelname is the sole difference.
             JsonObject info = b["sdkinfo"].asObject();
             info.erase("channelname");
             b["sdkinfo"] = info;
         },
         6},
        {"odd channelmode", [](JsonObject& b) { b["channelmode"] = "tv"; }, 6},
        {"odd clientrole", [](JsonObject& b) { b["clientrole"] = "boss"; }, 6},
    };
    for (const Case& c : cases) {
        // A new copy per case keeps the damage of earlier cases from piling up.
        JsonObject body = good;
        c.spoil(body);
        RoomReply reply = join("a", body);
        EXPECT_EQ(c.code, code(reply)) << c.name;
        // A room must not come into being before its first join is accepted; otherwise refused
        // joins would leave empty rooms behind.
        EXPECT_EQ(0u, directory.roomCount()) << c.name;
    }
    // The arguments are valid JSON here, an array whose element is text where the body object
    // belongs, so the refusal comes from the element's type and not from a parse error.
    RoomReply notJson = send("a", "joinRoom", "[\"text\"]");
    EXPECT_EQ(6, code(notJson));
    // The untouched body joins in the end. This shows that the base was valid and that the
    // refusals before it did not block the session.
    EXPECT_EQ(0, code(join("a", good)));
}

// The mode of the member already in the room decides: u1 joined with profile 0, so u2 with profile
// 1 gets code 5 and its report text instead of the general refusal 6, and the user list stays as
// it was.
TEST_F(RoomDirectoryTest, ChannelModeMustMatchTheRoom) {
    join("a", joinBody("u1", "demo", 0));
    RoomReply live = join("b", joinBody("u2", "demo", 1));
    AckResult result = readAckResult(kJoinRoomEvent, parsedArgs(live.ackArgs));
    EXPECT_EQ(5, result.code);
    EXPECT_EQ(AckResult::kChannelModeMismatchReport, result.report);
    EXPECT_TRUE(live.notifications.empty());
    EXPECT_EQ(std::vector<std::string>{"u1"}, directory.usersOf("demo"));
}

TEST_F(RoomDirectoryTest, PublishAnswersTheStreamIdAndAnnouncesTheRecord) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // The answer is [0,"1"]: the code, then the stream id as text. The announced record is the
    // published body with "id", "type" and "user" added, its keys in alphabetical order, which the
    // exact comparison depends on.
    RoomReply reply = publish("a", "u1:video:cam0");
    JsonArray ack = parsedArgs(reply.ackArgs);
    ASSERT_EQ(2u, ack.size());
    EXPECT_EQ(0, ack[0].asInt());
    EXPECT_EQ("1", ack[1].asString());
    EXPECT_EQ(std::vector<std::string>{"b onAddStream [{\"attributes\":{\"type\":\"video\"},"
                                       "\"audio\":true,\"data\":false,"
                                       "\"extensionId\":\"u1:video:cam0\",\"id\":\"1\","
                                       "\"minVideoBW\":0,\"norecord\":false,\"state\":\"ms\","
                                       "\"superversion\":1,\"type\":\"video\",\"user\":\"u1\"}]"},
              described(reply));
    EXPECT_EQ("u1 in demo: published u1:video:cam0 as stream 1; told 1 member", reply.line);
    // A second connection of the same member takes the next id, 2, and does not replace the first,
    // because its connection id differs.
    EXPECT_EQ("2", parsedArgs(publish("a", "u1:audio:audio").ackArgs)[1].asString());
}

// The connection id identifies a stream to its publisher, so publishing it again is a replacement.
// The stream gets a new id, 2 instead of 1, and the others hear the removal of 1 before the new
// stream is added, so they do not hold two streams for one connection.
TEST_F(RoomDirectoryTest, PublishingAConnectionAgainReplacesItsStream) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply again = publish("a", "u1:video:cam0");
    EXPECT_EQ("2", parsedArgs(again.ackArgs)[1].asString());
    ASSERT_EQ(2u, again.notifications.size());
    EXPECT_EQ("b onRemoveStream [{\"id\":\"1\"}]", described(again)[0]);
    EXPECT_EQ("onAddStream", again.notifications[1].event);
    // A later joiner finds one stream, so the old record left the room's state as well and was not
    // merely announced as removed.
    EXPECT_EQ(1u, readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs))
                      .streams.size());
}

TEST_F(RoomDirectoryTest, PublishRefusals) {
    EXPECT_EQ(1, code(publish("a", "u1:video:cam0")));  // not in a room
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // The connection id names the user others will see; it must be the publisher.
    for (const char* foreign : {"u2:video:cam0", "u10:video:cam0", "u1", ""}) {
        // "u10:video:cam0" begins with "u1" but belongs to another user, so comparing a bare
        // prefix would let it through. "u1" has the right user but no connection part after it,
        // and the empty text names nobody.
        RoomReply reply = publish("a", foreign);
        EXPECT_EQ(6, code(reply)) << foreign;
        // No stream id, and the text where the client reads a publish refusal's text.
        EXPECT_EQ("[6,null,\"the extensionId does not name the publisher\"]", reply.ackArgs);
        EXPECT_TRUE(reply.notifications.empty()) << foreign;
    }
    // Fills the member's allowance exactly, with a different connection id per stream so that none
    // replaces another. The four refused publishes above must not have counted, or the last ones
    // here would fail. One stream more is then refused with 6.
    for (size_t i = 0; i < RoomDirectory::kMaxStreamsPerMember; ++i)
        ASSERT_EQ(0, code(publish("a", "u1:file:" + std::to_string(i))));
    EXPECT_EQ(6, code(publish("a", "u1:file:one-more")));
}

TEST_F(RoomDirectoryTest, SubscribeAndUnsubscribe) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    // A subscription is between the member and the server: it is answered [0,true] and the
    // publisher hears nothing of it.
    RoomReply known = send("b", "subscribe", "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]");
    EXPECT_EQ("[0,true]", known.ackArgs);
    EXPECT_TRUE(known.notifications.empty());
    EXPECT_EQ("u2 in demo: subscribed stream 1 (u1:video:cam0)", known.line);
    // An unknown stream gives 2, and a session that never joined gives 1 even for a stream that
    // exists, since a stream id has a meaning only inside the sender's room.
    EXPECT_EQ(2, code(send("b", "subscribe", "[{\"streamId\":\"7\"}, \"\"]")));
    EXPECT_EQ(1, code(send("z", "subscribe", "[{\"streamId\":\"1\"}, \"\"]")));
    EXPECT_EQ("[0]", send("b", "unsubscribe", "[\"1\", {\"reason\":0}]").ackArgs);
}

TEST_F(RoomDirectoryTest, AnUnsubscribeWithoutAWholeReasonIsRefusedAndKeepsTheSubscription) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    ASSERT_EQ("[0,true]",
              send("b", "subscribe", "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]").ackArgs);
    // Runs all eight malformed forms against the same subscription. If one of them ended it, the
    // next would fail with the code for a missing subscription instead of the expected refusal.
    expectRefusedWithoutAWholeReason("b", "unsubscribe", "u2 in demo: unsubscribe of stream 1");
    // Still subscribed: the well-formed unsubscribe ends it, and a second finds nothing.
    EXPECT_EQ("[0]", send("b", "unsubscribe", "[\"1\", {\"reason\":3}]").ackArgs);
    // The same request now gets 2: the subscription is gone although the stream itself is still
    // published.
    EXPECT_EQ(2, code(send("b", "unsubscribe", "[\"1\", {\"reason\":3}]")));
}

TEST_F(RoomDirectoryTest, AttributeChangesAreRelayedAndKeptForLaterJoiners) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    // The change is relayed as it was sent, with the changed attribute alone. The room merges it
    // into the stored record, where the published "type" must survive.
    RoomReply muted =
        send("a", "updateStreamAttributes", "[{\"attrs\":{\"mute_video\":true},\"id\":\"1\"}]");
    EXPECT_EQ("[0]", muted.ackArgs);
    EXPECT_EQ(std::vector<std::string>{"b onUpdateAttributeStream "
                                       "[{\"attrs\":{\"mute_video\":true},\"id\":\"1\"}]"},
              described(muted));
    EXPECT_EQ("u1 in demo: attributes of stream 1 now {\"mute_video\":true}; told 1 member",
              muted.line);
    // The join answer shows the merged result: {"type":"video"} from the publish and
    // {"mute_video":true} from the update together give both keys.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs));
    ASSERT_EQ(1u, later.streams.size());
    EXPECT_EQ("{\"mute_video\":true,\"type\":\"video\"}",
              jsonText(later.streams[0].asObject()["attributes"]));

    // Only the publisher changes its stream, and only with an "attrs" object.
    const struct {
        const char* member;
        const char* args;
        // The order of the checks shows in the codes: 1 for a session in no room, 2 for a stream
        // the room does not have, and 6 where the stream exists but the sender is not its
        // publisher or "attrs" is missing or no object.
        int32_t code;
    } refusals[] = {
        {"b", "[{\"attrs\":{\"mute_audio\":true},\"id\":\"1\"}]", 6},
        {"a", "[{\"attrs\":true,\"id\":\"1\"}]", 6},
        {"a", "[{\"id\":\"1\"}]", 6},
        {"a", "[{\"attrs\":{},\"id\":\"9\"}]", 2},
        {"z", "[{\"attrs\":{},\"id\":\"1\"}]", 1},
    };
    for (const auto& refusal : refusals) {
        RoomReply reply = send(refusal.member, "updateStreamAttributes", refusal.args);
        EXPECT_EQ(refusal.code, code(reply)) << refusal.args;
        EXPECT_TRUE(reply.notifications.empty()) << refusal.args;
    }
}

TEST_F(RoomDirectoryTest, OnlyThePublisherUnpublishes) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    // u2 can see the stream, so the attempt is a refusal, 6. A stream that does not exist gives 2
    // even to a member that has published something.
    RoomReply foreign = send("b", "unpublish", "[\"1\", {\"reason\":0}]");
    EXPECT_EQ(6, code(foreign));
    EXPECT_TRUE(foreign.notifications.empty());
    EXPECT_EQ(2, code(send("a", "unpublish", "[\"9\", {\"reason\":0}]")));
    RoomReply own = send("a", "unpublish", "[\"1\", {\"reason\":0}]");
    EXPECT_EQ("[0]", own.ackArgs);
    EXPECT_EQ(std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]"}, described(own));
    // Once withdrawn, the id is as unknown to subscribers as one that was never given out.
    EXPECT_EQ(2, code(send("b", "subscribe", "[{\"streamId\":\"1\"}, \"\"]")));
}

TEST_F(RoomDirectoryTest, AnUnpublishWithoutAWholeReasonIsRefusedAndKeepsTheStream) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    // The refusal must come before anything is removed. After the eight attempts the stream still
    // has to be there for the subscription that follows.
    expectRefusedWithoutAWholeReason("a", "unpublish", "u1 in demo: unpublish of stream 1");
    // Still published: the other member subscribes it, and the well-formed unpublish ends it.
    EXPECT_EQ("[0,true]",
              send("b", "subscribe", "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]").ackArgs);
    // The reason may be a whole number other than 0, and it stays with the server: the removal
    // told to the other member holds the stream id and nothing else.
    RoomReply own = send("a", "unpublish", "[\"1\", {\"reason\":2}]");
    EXPECT_EQ("[0]", own.ackArgs);
    EXPECT_EQ(std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]"}, described(own));
}

TEST_F(RoomDirectoryTest, LeavingRemovesTheStreamsThenTheUser) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply left = send("a", "leaveRoom", "[null]");
    // All stream removals go out before the first participantLeft, so a receiver does not see a
    // user vanish whose stream it still holds. The last value tells how the member went: 0 here
    // for a leaveRoom, 1 below for a session that ended, and 2 in the eviction test.
    EXPECT_EQ((std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]",
                                        "c onRemoveStream [{\"id\":\"1\"}]",
                                        "b participantLeft [\"u1\",\"demo\",0]",
                                        "c participantLeft [\"u1\",\"demo\",0]"}),
              described(left));
    // The count is of notices and not of people: two members with two notices each make 4.
    EXPECT_EQ("u1 in demo left; told 4 members", left.line);
    EXPECT_EQ((std::vector<std::string>{"u2", "u3"}), directory.usersOf("demo"));
    // The session's end usually follows a leave. It must find nothing to do then, or the others
    // would hear of the same departure twice.
    EXPECT_TRUE(directory.onSessionEnded("a", "its session ended").notifications.empty());

    RoomReply dropped = directory.onSessionEnded("b", "its session ended");
    EXPECT_EQ(std::vector<std::string>{"c participantLeft [\"u2\",\"demo\",1]"},
              described(dropped));
    EXPECT_EQ("u2 in demo dropped (its session ended); told 1 member", dropped.line);
    // The last member's leave takes the room away with it, so the directory ends with no rooms.
    send("c", "leaveRoom", "[null]");
    EXPECT_EQ(0u, directory.roomCount());
}

TEST_F(RoomDirectoryTest, ARejoinOverANewSessionDropsTheEarlierOne) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    // The same user id arrives under another session name. The earlier session is dropped first,
    // with its stream and with cause 1, and only then is the new one announced, all in the reply
    // to the one join.
    RoomReply rejoin = join("a2", joinBody("u1", "demo"));
    EXPECT_EQ((std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]",
                                        "b participantLeft [\"u1\",\"demo\",1]",
                                        "b participantJoined [{\"id\":\"u1\",\"properties\":"
                                        "{\"nick\":\"u1\"}}]"}),
              described(rejoin));
    JoinAckRoom room = readJoinAckRoom(parsedArgs(rejoin.ackArgs));
    // The answer is built after the old session has gone: u1 does not find itself, or its own old
    // stream, in the room.
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u2", room.users[0].userId);
    EXPECT_TRUE(room.streams.empty());
    // The returning user now stands behind u2, because it counts as a new join.
    EXPECT_EQ((std::vector<std::string>{"u2", "u1"}), directory.usersOf("demo"));
    // The replaced session is no member any more.
    EXPECT_EQ(1, code(publish("a", "u1:video:cam0")));
    // The old session's end may be reported later than the rejoin. It must not be taken for the
    // end of the new session, which carries the same user id.
    EXPECT_TRUE(directory.onSessionEnded("a", "its session ended").notifications.empty());
}

TEST_F(RoomDirectoryTest, ASessionJoiningAnotherRoomLeavesItsFirst) {
    join("a", joinBody("u1", "one"));
    join("b", joinBody("u2", "one"));
    // A plain joinRoom into a second room takes the session out of the first, so one session is in
    // one room at a time. The others see cause 1 here, unlike the 0 they see when the member uses
    // joinOtherRoom.
    RoomReply moved = join("a", joinBody("u1", "two"));
    EXPECT_EQ(std::vector<std::string>{"b participantLeft [\"u1\",\"one\",1]"}, described(moved));
    EXPECT_EQ(std::vector<std::string>{"u2"}, directory.usersOf("one"));
    EXPECT_EQ(std::vector<std::string>{"u1"}, directory.usersOf("two"));
}

TEST_F(RoomDirectoryTest, AnUnknownEventIsRefusedWithAnAnswer) {
    join("a", joinBody("u1", "demo"));
    // An unknown event still gets an acknowledgement, code 3, so a sender waiting for an answer is
    // not left hanging. The line quotes the event name as it was sent.
    RoomReply reply = send("a", "noSuchEvent", "[{}]");
    EXPECT_EQ("[3,\"unknown event\"]", reply.ackArgs);
    EXPECT_TRUE(reply.notifications.empty());
    EXPECT_EQ("u1 in demo: \"noSuchEvent\" is not served here, refused", reply.line);
    // A served event from the same member, for contrast: the earlier refusal did not affect its
    // membership.
    EXPECT_EQ("u1 in demo: client role audience",
              send("a", "setClientRole", "[\"audience\"]").line);
}

TEST_F(RoomDirectoryTest, AClientRoleIsHostOrAudience) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    EXPECT_EQ(1, code(send("z", "setClientRole", "[\"host\"]")));
    for (const char* role : {"\"Audience\"", "\"\"", "2", "null"}) {
        // The role is pasted in as raw JSON, which is why the line shows text with its quotes and
        // 2 or null without. The match is exact: "Audience" with a capital is refused, as is empty
        // text.
        RoomReply reply = send("a", "setClientRole", std::string("[") + role + "]");
        EXPECT_EQ(RoomDirectory::kAckRefused, code(reply)) << role;
        EXPECT_EQ(std::string("u1 in demo: client role ") + role +
                      " refused, neither host nor audience",
                  reply.line);
    }
    // Still a host, so still allowed what only a host may do.
    EXPECT_EQ(0, code(send("a", "evictParticipant", "[{\"id\":\"u2\",\"reason\":0}]")));
}

TEST_F(RoomDirectoryTest, AnOfferIsAnsweredToItsSenderThenReady) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    const std::string offer =
        "[{\"msg\":{\"sdp\":\"v=0\\r\\nm=video 9 RTP/AVP 96\\r\\n\",\"type\":\"offer\"},"
        "\"streamId\":\"1\"}, \"\"]";
    // A receiving connection is negotiated only once its stream is subscribed.
    const std::string subscription = "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]";
    // The direction comes from who sends it: u1 published stream 1, so its connection is
    // "sending", and u2's is "receiving". For the receiving side a subscription has to exist
    // first.
    RoomReply early = send("b", "signaling_message", offer);
    EXPECT_EQ(RoomDirectory::kAckRefused, code(early));
    EXPECT_TRUE(early.notifications.empty());
    EXPECT_EQ("u2 in demo: signaling message \"offer\" of stream 1 (u1:video:cam0, receiving) "
              "refused, not subscribed",
              early.line);
    ASSERT_EQ(0, code(send("b", "subscribe", subscription)));
    // The common start of the expected answer. The media line of the offer comes back in it, and
    // the text stops before the direction, which differs between the two senders and is added in
    // the loop.
    const std::string answer =
        "\"sdp\":\"v=0\\r\\no=orvo-room-server 1 1 IN IP4 0.0.0.0\\r\\ns=-\\r\\nt=0 0\\r\\n"
        "a=group:BUNDLE 0\\r\\nm=video 9 RTP/AVP 96\\r\\nc=IN IP4 0.0.0.0\\r\\na=mid:0\\r\\n";
    const struct {
        const char* member;
        const char* publisher;
        // The direction is seen from the server. Towards the publisher it receives, so the answer
        // says recvonly; towards the subscriber it sends, so the answer says sendonly. The flag
        // "ispublisher" in the notice follows the same split.
        const char* direction;
        const char* line;
    } senders[] = {
        {"a", "true", "a=recvonly", "u1 in demo: offer of stream 1 (u1:video:cam0, sending) answered, ready"},
        {"b", "false", "a=sendonly", "u2 in demo: offer of stream 1 (u1:video:cam0, receiving) answered, ready"},
    };
    for (const auto& sender : senders) {
        // Both members send the identical offer text, so any difference in the answers stems from
        // their role towards the stream. The two notices go back to the sender alone, the answer
        // before "ready".
        RoomReply reply = send(sender.member, "signaling_message", offer);
        EXPECT_EQ("[0]", reply.ackArgs);
        EXPECT_EQ((std::vector<std::string>{
                      std::string(sender.member) + " signaling_message_mediaserver [{\"ispublisher\":" +
                          sender.publisher + ",\"mess\":{" + answer + sender.direction +
                          "\\r\\n\",\"type\":\"answer\"},\"streamId\":\"1\"}]",
                      std::string(sender.member) + " signaling_message_mediaserver [{\"ispublisher\":" +
                          sender.publisher + ",\"mess\":{\"type\":\"ready\"},\"streamId\":\"1\"}]"}),
                  described(reply));
        EXPECT_EQ(sender.line, reply.line);
    }

    // Candidates and stream settings are for the media server: noted, nobody told.
    const struct {
        const char* member;
        const char* args;
        // The rows also show the order of checks. The same offer without "sdp" gives 6 on stream
        // 1, 2 when the stream id is empty, and 1 from a session in no room: membership, then the
        // stream, then the content of the message.
        int32_t code;
        const char* line;
    } others[] = {
        {"a", "[{\"msg\":{\"candidate\":{\"candidate\":\"a=candidate:1\",\"sdpMLineIndex\":\"0\","
              "\"sdpMid\":\"0\"},\"type\":\"candidate\"},\"streamId\":\"1\"}, \"\"]",
         0, "u1 in demo: candidate of stream 1 (u1:video:cam0, sending)"},
        {"b", "[{\"msg\":{\"config\":{\"muteStream\":{\"audio\":true}},\"type\":\"updatestream\"},"
              "\"streamId\":\"1\"}]",
         0, "u2 in demo: stream settings of stream 1 (u1:video:cam0, receiving): "
            "{\"muteStream\":{\"audio\":true}}"},
        // Without what the client always writes into each kind, nothing is answered.
        {"a", "[{\"msg\":{\"type\":\"offer\"},\"streamId\":\"1\"}, \"\"]", 6,
         "u1 in demo: signaling message \"offer\" of stream 1 (u1:video:cam0, sending) refused, "
         "no \"sdp\" text"},
        {"b", "[{\"msg\":{\"sdp\":7,\"type\":\"offer\"},\"streamId\":\"1\"}, \"\"]", 6,
         "u2 in demo: signaling message \"offer\" of stream 1 (u1:video:cam0, receiving) refused, "
         "no \"sdp\" text"},
        {"a",
         "[{\"msg\":{\"candidate\":\"a=candidate:1\",\"type\":\"candidate\"},"
         "\"streamId\":\"1\"}, \"\"]",
         6, "u1 in demo: signaling message \"candidate\" of stream 1 (u1:video:cam0, sending) "
            "refused, no \"candidate\" object"},
        {"a", "[{\"msg\":{\"candidate\":{\"candidate\":\"a=candidate:1\",\"sdpMLineIndex\":0,"
              "\"sdpMid\":\"0\"},\"type\":\"candidate\"},\"streamId\":\"1\"}, \"\"]",
         6, "u1 in demo: signaling message \"candidate\" of stream 1 (u1:video:cam0, sending) "
            "refused, no \"candidate\".\"sdpMLineIndex\" text"},
        {"b", "[{\"msg\":{\"type\":\"updatestream\"},\"streamId\":\"1\"}]", 6,
         "u2 in demo: signaling message \"updatestream\" of stream 1 (u1:video:cam0, receiving) "
         "refused, no \"config\" object"},
        {"a", "[{\"msg\":{\"type\":\"bogus\"},\"streamId\":\"1\"}]", 6,
         "u1 in demo: signaling message \"bogus\" of stream 1 (u1:video:cam0, sending) refused, "
         "unknown type"},
        {"a", "[{\"msg\":{\"type\":\"offer\"},\"streamId\":\"\"}, \"\"]", 2,
         "u1 in demo: signaling_message offer of unknown stream \"\""},
        {"z", "[{\"msg\":{\"type\":\"offer\"},\"streamId\":\"1\"}, \"\"]", 1,
         "z: signaling_message offer refused, not in a room"},
    };
    for (const auto& other : others) {
        // Both accepted and refused rows must tell nobody, so the line is what separates a noted
        // candidate from one that was turned down. It also gives the missing key by name;
        // "sdpMLineIndex" as the number 0 fails where the text "0" passes.
        RoomReply reply = send(other.member, "signaling_message", other.args);
        EXPECT_EQ(other.code, code(reply)) << other.args;
        EXPECT_TRUE(reply.notifications.empty()) << other.args;
        EXPECT_EQ(other.line, reply.line);
    }
    // Unsubscribed, or subscribed by a member that left and came back: nothing to negotiate.
    send("b", "unsubscribe", "[\"1\", {\"reason\":0}]");
    // The subscription is looked up again for each offer: the one that was answered before is
    // refused as soon as the subscription has ended.
    EXPECT_EQ(RoomDirectory::kAckRefused, code(send("b", "signaling_message", offer)));
    ASSERT_EQ(0, code(send("b", "subscribe", subscription)));
    send("b", "leaveRoom", "[null]");
    // u2 comes back under the same session name and user id. Its subscription did not outlive the
    // leave, so the offer is refused until it subscribes again.
    join("b", joinBody("u2", "demo"));
    EXPECT_EQ(RoomDirectory::kAckRefused, code(send("b", "signaling_message", offer)));
}

TEST_F(RoomDirectoryTest, AMessageToAServerSideServiceIsNotedAndToldToNobody) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // The event is acknowledged with [0], so the sender sees success although the line is the sole
    // trace it leaves here.
    RoomReply reply = send("a", "SASS_C2SMSG", R"(["svc", {"q":1}])");
    EXPECT_EQ("[0]", reply.ackArgs);
    EXPECT_TRUE(reply.notifications.empty());
    EXPECT_EQ("u1 in demo: SASS_C2SMSG noted", reply.line);
}

TEST_F(RoomDirectoryTest, RoomMessagesGoToTheMembersTheyAreAddressedTo) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    const struct {
        const char* event;
        const char* args;
        // Who is told follows "toID": "__all" means the other members, a user id means that user,
        // and "__none" means nobody, apart from the translation request. The sender's id is added
        // as "fromID", and for setProperty the "toID" itself does not travel on.
        std::vector<std::string> told;
    } cases[] = {
        {"setProperty", "[{\"id\":\"u1\",\"properties\":{\"nick\":\"x\"},\"toID\":\"__all\"}]",
         {"b setProperty [{\"fromID\":\"u1\",\"id\":\"u1\",\"properties\":{\"nick\":\"x\"}}]",
          "c setProperty [{\"fromID\":\"u1\",\"id\":\"u1\",\"properties\":{\"nick\":\"x\"}}]"}},
        {"sendChatMessage", "[{\"extraData\":null,\"msg\":\"hi\",\"toID\":\"u3\"}]",
         {"c sendChatMessage [{\"extraData\":null,\"fromID\":\"u1\",\"msg\":\"hi\",\"toID\":\"u3\"}]"}},
        {"sendChatMessage", "[{\"extraData\":null,\"msg\":\"hi\",\"toID\":\"__none\"}]", {}},
        // A translation request comes back to its sender only.
        {"sendChatMessage",
         "[{\"extraData\":{\"fromTranslateLanguage\":\"zh-Hans\"},\"msg\":\"hi\",\"toID\":\"__none\"}]",
         {"a sendChatMessage [{\"extraData\":{\"fromTranslateLanguage\":\"zh-Hans\"},"
          "\"fromID\":\"u1\",\"msg\":\"hi\",\"toID\":\"__none\"}]"}},
        // A value merely holding the word is no translation request.
        {"sendChatMessage",
         "[{\"extraData\":{\"note\":\"fromTranslateLanguage\"},\"msg\":\"hi\",\"toID\":\"__none\"}]",
         {}},
        {"pubMsg",
         "[{\"associatedMsgID\":\"\",\"associatedUserID\":\"\",\"data\":{\"k\":1},\"id\":\"\","
         "\"name\":\"board\",\"toID\":\"u2\"}]",
         {"b pubMsg [{\"associatedMsgID\":\"\",\"associatedUserID\":\"\",\"data\":{\"k\":1},"
          "\"fromID\":\"u1\",\"id\":\"board\",\"name\":\"board\",\"seq\":1,\"toID\":\"u2\","
          "\"ts\":1700000000}]"}},
        {"delMsg", "[{\"id\":\"board\",\"name\":\"board\",\"toID\":\"u2\"}]",
         {"b delMsg [{\"fromID\":\"u1\",\"id\":\"board\",\"name\":\"board\",\"seq\":1,"
          "\"toID\":\"u2\",\"ts\":1700000000}]"}},
        {"SDK_C2S", "[{\"data\":{\"x\":1},\"name\":\"hello\"}]",
         {"b onSDK_C2S [{\"data\":{\"x\":1},\"fromID\":\"u1\",\"name\":\"hello\"}]",
          "c onSDK_C2S [{\"data\":{\"x\":1},\"fromID\":\"u1\",\"name\":\"hello\"}]"}},
        // Nobody speaks for the server.
        {"SDK_C2S", "[{\"data\":{\"reasoncode\":1},\"name\":\"ChannelForceClosed\"}]", {}},
        {"SDK_C2S", "[{\"data\":{\"hasPermission\":false},\"name\":\"pubPermissionControl\"}]", {}},
    };
    // The rows run in order in one room. The pubMsg with an empty id takes its name "board" as its
    // id and gets sequence 1; the delMsg after it also shows 1, since a deletion takes no new
    // number. The time is the constant clock in whole seconds.
    for (const auto& row : cases)
        EXPECT_EQ(row.told, described(send("a", row.event, row.args))) << row.event << " " << row.args;
    // The rows above look at recipients and would pass for a request that was accepted and told to
    // nobody. This checks that a name reserved for the server is refused with a code.
    EXPECT_EQ(6, code(send("a", "SDK_C2S", "[{\"name\":\"ChannelForceClosed\"}]")));
    EXPECT_EQ(1, code(send("z", "sendChatMessage", "[{\"msg\":\"hi\"}]")));
    // Each room message carries the texts the client always writes into it.
    const struct {
        const char* event;
        const char* args;
        // The end of the expected line, naming the first text that is missing or of the wrong
        // type. A number or null counts as missing, as the rows with "msg":7 and "id":null show.
        const char* line;
    } incomplete[] = {
        {"setProperty", R"([{"id":"u1","properties":null}])", "no \"toID\" text"},
        {"sendChatMessage", R"([{"msg":7,"toID":"__all"}])", "no \"msg\" text"},
        {"pubMsg", R"([{"data":"d","id":"m7","toID":"__all"}])", "no \"name\" text"},
        {"delMsg", R"([{"id":null,"name":"n","toID":"__all"}])", "no \"id\" text"},
        {"SDK_C2S", R"([{"data":{"x":1}}])", "no \"name\" text"},
    };
    for (const auto& row : incomplete) {
        RoomReply reply = send("a", row.event, row.args);
        EXPECT_EQ(RoomDirectory::kAckRefused, code(reply)) << row.event;
        EXPECT_TRUE(reply.notifications.empty()) << row.event;
        EXPECT_EQ(std::string("u1 in demo: ") + row.event + " refused, " + row.line, reply.line);
    }

    // Own properties are what the next joiner finds in the user list.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("d", joinBody("u4", "demo")).ackArgs));
    // The joiner u4 is left out, so u1, u2 and u3 remain. The first entry has the nick "x" from
    // the setProperty row and not the "u1" of its join.
    ASSERT_EQ(3u, later.users.size());
    EXPECT_EQ("{\"nick\":\"x\"}", later.users[0].propertiesText);
}

// A client sends a room message as long as its frame fits one message; the relay carries more
// (the sender's id, a time, a sequence, numbers written out in full), so a message that fits on
// the way in may not fit on the way out. Such a relay is refused, not answered 0 and lost.
TEST_F(RoomDirectoryTest, ARoomMessageWhoseRelayWouldNotFitOneMessageIsRefused) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // Gives the delMsg row something to delete and takes sequence 1, which the check for sequence
    // 2 near the end depends on.
    send("a", "pubMsg", R"([{"data":"d","id":"kept","name":"n","toID":"__all"}])");
    // A huge number is written in its full fixed form: some 300 digits for five bytes.
    std::string numbers = "[1e300";
    // An entry is six bytes, so the loop stops at 16667 entries and 100002 bytes. Written out with
    // 301 digits apiece, the same numbers need about five million characters, so this small
    // request becomes far too large on the way out.
    while (numbers.size() < 100000)
        numbers += ",1e300";
    numbers += "]";
    const struct {
        const char* event;
        std::string before;  // the arguments up to the filler text
        std::string after;
    } cases[] = {
        {"setProperty", R"([{"id":"u1","properties":{"nick":")", R"("},"toID":""}])"},
        {"sendChatMessage", R"([{"extraData":null,"msg":")", R"(","toID":"__all"}])"},
        {"sendChatMessage", R"([{"extraData":{"fromTranslateLanguage":"en"},"msg":")",
         R"(","toID":"__none"}])"},
        {"pubMsg", R"([{"data":")", R"(","id":"m1","name":"n","toID":"__all"}])"},
        {"delMsg", R"([{"data":")", R"(","id":"kept","name":"n","toID":"__all"}])"},
        {"SDK_C2S", R"([{"data":")", R"(","name":"hello"}])"},
        {"SDK_C2S", R"([{"data":{"actionMethod":"startServerRecord","pad":")",
         R"(","recordState":1},"name":"RecordControl"}])"},
    };
    for (const auto& row : cases) {
        // The frame a client sends without an id, [-1, "event", ...], exactly as large as one
        // message may be.
        const size_t frame = std::strlen(row.event) + 8 + row.before.size() + row.after.size();
        // The filler takes what remains of the limit, so the frame fits to the byte. The 8 added
        // above is what the frame needs besides the event name and the arguments; if the framing
        // changes, the assertion on toFrame() fails first and points at this sum.
        const std::string args =
            row.before + std::string(UdpMessageSession::kMaxMessageBytes - frame, 'x') + row.after;
        // Built for measuring alone. The event itself goes through send() below.
        SignalMessage sent;
        sent.id = -1;
        sent.event = row.event;
        sent.args = args;
        ASSERT_EQ(UdpMessageSession::kMaxMessageBytes, sent.toFrame().size()) << row.event;
        const RoomReply reply = send("a", row.event, args);
        EXPECT_EQ("[6,\"too large to relay\"]", reply.ackArgs) << row.event << row.after;
        EXPECT_TRUE(reply.notifications.empty()) << row.event << row.after;
    }
    // Here the size of the incoming text says nothing about the relay's size. The check has to be
    // made on the text that would go out.
    const RoomReply amplified = send(
        "a", "pubMsg", R"([{"data":)" + numbers + R"(,"id":"m2","name":"n","toID":"__all"}])");
    EXPECT_EQ("[6,\"too large to relay\"]", amplified.ackArgs);
    EXPECT_TRUE(amplified.notifications.empty());

    // Nothing refused changed the room: the member's properties are those it joined with, the
    // kept message is still kept, and the next message takes the next sequence.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs));
    // The setProperty row tried to replace u1's nick with filler text. The old value shows that
    // the size check came before the change was stored.
    ASSERT_EQ(2u, later.users.size());
    EXPECT_EQ("{\"nick\":\"u1\"}", later.users[0].propertiesText);
    // Sequence 2 follows directly on the 1 of "kept", so the refused pubMsg rows used up no
    // number. The message is for u2, so u3, who has joined by now, is not told.
    EXPECT_EQ(std::vector<std::string>{"b pubMsg [{\"data\":\"d\",\"fromID\":\"u1\",\"id\":\"next\","
                                       "\"name\":\"n\",\"seq\":2,\"toID\":\"u2\","
                                       "\"ts\":1700000000}]"},
              described(send("a", "pubMsg", R"([{"data":"d","id":"next","name":"n","toID":"u2"}])")));
    // u3 joins once more from its own session just to obtain a current answer. The kept message is
    // looked up in the text of the room state, the second element of the answer.
    const JsonArray kept = parsedArgs(join("c", joinBody("u3", "demo")).ackArgs);
    EXPECT_NE(std::string::npos, jsonText(kept[1]).find("\"id\":\"kept\"")) << jsonText(kept[1]);
}

TEST_F(RoomDirectoryTest, TheNextJoinerGetsTheKeptMessagesInOrder) {
    join("a", joinBody("u1", "demo"));
    // The id doubles as the data. Anything in `extra` is pasted inside the object after the last
    // key, so it has to begin with a comma.
    auto pub = [this](const std::string& id, const std::string& extra) {
        return send("a", "pubMsg", "[{\"data\":\"" + id + "\",\"id\":\"" + id +
                                       "\",\"name\":\"n\",\"toID\":\"__all\"" + extra + "}]");
    };
    pub("m1", "");
    pub("m2", "");
    pub("m3", "");
    pub("m1", "");  // published again: kept once, now after m3
    send("a", "delMsg", "[{\"id\":\"m2\",\"name\":\"n\",\"toID\":\"__all\"}]");
    // The key "do_not_save" keeps the message out of the board even though its value is empty
    // text. The message still uses up a sequence number.
    pub("gone", ",\"do_not_save\":\"\"");
    // Too large to keep, though it is relayed.
    EXPECT_EQ("u1 in demo: published message \"huge\", not kept",
              pub("huge", ",\"extraData\":\"" +
                              std::string(RoomMessageBoard::kMaxKeptMessageBytes, 'x') + "\"")
                  .line);
    // u9 is not in the room yet. A message for a single user is kept too, and given to that user
    // alone when it joins.
    send("a", "pubMsg", "[{\"id\":\"private\",\"name\":\"n\",\"toID\":\"u9\"}]");

    // Joins a new user and lists what it was given as "id@seq", so one comparison covers which
    // messages were kept, in what order and with what number.
    const auto keptIds = [this](const std::string& member, const std::string& userId) {
        const JoinAckRoom room = readJoinAckRoom(parsedArgs(join(member, joinBody(userId, "demo")).ackArgs));
        std::vector<std::string> ids;
        for (const JsonObject& message : room.storedMessages)
            ids.push_back(message.at("id").asString() + "@" +
                          std::to_string(message.at("seq").asInt64()));
        return ids;
    };
    // The numbers run m1=1, m2=2, m3=3, m1 again=4, gone=5, huge=6, private=7; the deletion of m2
    // takes none. What remains is m3@3 and m1@4. u2 gets these two, and u9 below also gets
    // private@7.
    EXPECT_EQ((std::vector<std::string>{"m3@3", "m1@4"}), keptIds("b", "u2"));
    EXPECT_EQ((std::vector<std::string>{"m3@3", "m1@4", "private@7"}), keptIds("c", "u9"));
}

// A kept message is its sender's, and a member's properties are its own: another member can
// neither overwrite nor delete them, and nobody hears of the attempt.
TEST_F(RoomDirectoryTest, KeptMessagesAndPropertiesAreChangedOnlyByTheirOwner) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    // The two messages prepare both sides of the rule: m1 is kept and so belongs to u1, while m2
    // is passed on without being kept and belongs to nobody.
    send("a", "pubMsg", R"([{"data":"mine","id":"m1","name":"n","toID":"__all"}])");
    send("a", "pubMsg", R"([{"data":"passing","do_not_save":"","id":"m2","name":"n","toID":"__all"}])");
    const struct {
        const char* member;
        const char* event;
        const char* args;
        int32_t code;
        // The number of notices. An accepted message reaches the two other members and a refused
        // one nobody, so 2 and 0 are the values that occur.
        size_t told;
    } cases[] = {
        {"b", "pubMsg", R"([{"data":"forged","id":"m1","name":"n","toID":"__all"}])", 6, 0},
        {"b", "pubMsg", R"([{"data":"forged","do_not_save":"","id":"m1","name":"n","toID":""}])", 6,
         0},
        // An empty id is the name, which names the kept message as well.
        {"b", "pubMsg", R"([{"data":"forged","id":"","name":"m1","toID":"__all"}])", 6, 0},
        {"b", "delMsg", R"([{"id":"m1","name":"n","toID":"__all"}])", 6, 0},
        {"b", "delMsg", R"([{"data":{},"id":"m1","name":"n","toID":"u3"}])", 6, 0},
        // What is not kept has no owner here: it is relayed as before.
        {"b", "pubMsg", R"([{"data":"mine too","do_not_save":"","id":"m2","name":"n","toID":""}])",
         0, 2},
        {"b", "delMsg", R"([{"id":"m9","name":"n","toID":"__all"}])", 0, 2},
        {"b", "setProperty", R"([{"id":"u1","properties":{"nick":"x"},"toID":"__all"}])", 6, 0},
        {"b", "setProperty", R"([{"id":"u2","properties":{"nick":"b"},"toID":"__all"}])", 0, 2},
        {"b", "setProperty", R"([{"id":"board","properties":{"k":1},"toID":"__all"}])", 0, 2},
        // The owner itself may.
        {"a", "pubMsg", R"([{"data":"mine again","id":"m1","name":"n","toID":"__all"}])", 0, 2},
    };
    for (const auto& row : cases) {
        // The rows share one room, and m1 must still be u1's when the last row publishes it again.
        // An id that is neither kept nor another member's, such as "m9" or the property id
        // "board", is open to everyone in the room.
        const RoomReply reply = send(row.member, row.event, row.args);
        EXPECT_EQ(row.code, code(reply)) << row.event << " " << row.args;
        EXPECT_EQ(row.told, reply.notifications.size()) << row.event << " " << row.args;
    }
    EXPECT_EQ("u2 in demo: delMsg of message \"m1\" refused, the kept one is u1's",
              send("b", "delMsg", R"([{"id":"m1","name":"n","toID":"__all"}])").line);
    // Clearing another member's properties with null is refused in the same way as replacing them,
    // and the line names the user whose properties were meant.
    EXPECT_EQ("u2 in demo: properties of \"u1\" refused, another member's",
              send("b", "setProperty", R"([{"id":"u1","properties":null,"toID":"u3"}])").line);

    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("d", joinBody("u4", "demo")).ackArgs));
    // Of everything relayed, just m1 was kept, with the owner's last data. The list would hold
    // more entries if a forged copy had been stored beside it.
    ASSERT_EQ(1u, later.storedMessages.size());
    EXPECT_EQ("mine again", later.storedMessages[0].at("data").asString());
    EXPECT_EQ("u1", later.storedMessages[0].at("fromID").asString());
    ASSERT_EQ(3u, later.users.size());
    EXPECT_EQ("{\"nick\":\"u1\"}", later.users[0].propertiesText);
    // u2's change of its own properties went through, while u1's entry above still has the nick
    // from its join.
    EXPECT_EQ("{\"nick\":\"b\"}", later.users[1].propertiesText);
    // The owner can delete what others could not, and the next joiner then gets an empty list.
    EXPECT_EQ(0, code(send("a", "delMsg", R"([{"id":"m1","name":"n","toID":"__all"}])")));
    EXPECT_TRUE(readJoinAckRoom(parsedArgs(join("e", joinBody("u5", "demo")).ackArgs))
                    .storedMessages.empty());
}

TEST_F(RoomDirectoryTest, AHostEvictsAnotherMember) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    publish("b", "u2:video:cam0");
    // Takes the host role away from u3, so its attempt below fails for its role; the target u2 is
    // a valid one.
    send("c", "setClientRole", "[\"audience\"]");
    const struct {
        const char* member;
        const char* target;
        int32_t code;
    } refusals[] = {{"c", "u2", 6}, {"a", "u9", 6}, {"a", "u1", 6}, {"z", "u2", 1}};
    for (const auto& refusal : refusals) {
        RoomReply reply = send(refusal.member, "evictParticipant",
                               std::string("[{\"id\":\"") + refusal.target + "\",\"reason\":3}]");
        EXPECT_EQ(refusal.code, code(reply)) << refusal.member << " " << refusal.target;
        EXPECT_TRUE(reply.notifications.empty());
    }
    // The client always sends the user id and a whole reason.
    for (const char* body : {"{\"id\":\"u2\"}", "{\"id\":\"u2\",\"reason\":\"3\"}",
                             "{\"id\":\"u2\",\"reason\":1.5}", "{\"id\":\"u2\",\"reason\":true}",
                             "{\"id\":2,\"reason\":3}"}) {
        // The sender is a host and u2 is present, so the form of the request is the one thing that
        // can fail. The reason must be a whole number, and the id must be text.
        RoomReply reply = send("a", "evictParticipant", std::string("[") + body + "]");
        EXPECT_EQ(RoomDirectory::kAckRefused, code(reply)) << body;
        EXPECT_TRUE(reply.notifications.empty()) << body;
    }
    // The evicted member is told first and gets nothing else; the others hear of its stream and
    // then of its departure with cause 2. The reason 3 goes to the evicted member and into the
    // line, but not to the others.
    RoomReply evicted = send("a", "evictParticipant", "[{\"id\":\"u2\",\"reason\":3}]");
    EXPECT_EQ((std::vector<std::string>{"b participantEvicted [{\"reason\":3}]",
                                        "a onRemoveStream [{\"id\":\"1\"}]",
                                        "c onRemoveStream [{\"id\":\"1\"}]",
                                        "a participantLeft [\"u2\",\"demo\",2]",
                                        "c participantLeft [\"u2\",\"demo\",2]"}),
              described(evicted));
    // One notice to u2 plus two each to u1 and u3 make 5.
    EXPECT_EQ("u1 in demo: evicted u2 in demo (reason 3); told 5 members", evicted.line);
    EXPECT_EQ((std::vector<std::string>{"u1", "u3"}), directory.usersOf("demo"));
    // The session may still be connected, but it is a member no more, so its publish gets 1.
    EXPECT_EQ(1, code(publish("b", "u2:video:cam0")));
}

TEST_F(RoomDirectoryTest, RecordingRelayAndCdnCommandsAreAnsweredWithTheirNotices) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    const std::string record = "[{\"data\":{\"actionMethod\":\"startServerRecord\",\"convert\":0,"
                               "\"layout\":2,\"recordState\":1,\"recordchat\":true,"
                               "\"recordtype\":1},\"name\":\"RecordControl\"}]";
    const std::string relay =
        "[{\"data\":{\"action\":\"start\",\"destChannelInfos\":{\"demo\":{\"token\":\"t0\","
        "\"uid\":\"r\"},\"other\":{\"token\":\"t1\",\"uid\":\"r\"},\"x\":{\"token\":\"\","
        "\"uid\":\"r\"}}},\"name\":\"ChannelMediaRelayControl\"}]";
    // Builds the notice a relay's owner gets about one destination. It has no "fromID", since it
    // comes from the server and not from a member.
    auto relayState = [](const char* member, const char* destination, const char* state,
                         const char* description) {
        return std::string(member) + " onSDK_C2S [{\"data\":{\"connState\":\"" + state +
               "\",\"destChannelName\":\"" + destination + "\",\"stateDesc\":\"" + description +
               "\"},\"name\":\"ChannelMediaRelayState\"}]";
    };
    const struct {
        const char* member;
        const char* event;
        std::string args;
        // The rows build on one another. The relay start leaves "other" as the one live
        // destination, since "demo" is the source room and "x" has an empty token; the stop that
        // follows therefore reports "other" alone. A push address added twice is announced once.
        std::vector<std::string> told;
    } cases[] = {
        {"a", "SDK_C2S", record,
         {"a onSDK_C2S " + record.substr(0, record.size()), "b onSDK_C2S " + record}},
        {"a", "SDK_C2S", relay,
         {relayState("a", "demo", "invalidDestChannel", "the source channel itself"),
          relayState("a", "other", "connecting", "connecting"),
          relayState("a", "other", "connected", "connected"),
          relayState("a", "x", "connectFail", "no token or user id")}},
        {"a", "SDK_C2S", "[{\"data\":{\"action\":\"stop\"},\"name\":\"ChannelMediaRelayControl\"}]",
         {relayState("a", "other", "stopped", "relay stopped")}},
        {"a", "SDK_C2S",
         "[{\"data\":{\"action\":\"start\",\"destChannelInfos\":{\"1\":{},\"2\":{},\"3\":{},"
         "\"4\":{},\"5\":{}}},\"name\":\"ChannelMediaRelayControl\"}]",
         {}},
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/live\", {}]",
         {"a onAddPublishStreamUrl [{\"url\":\"rtmp://cdn/live\"}]",
          "b onAddPublishStreamUrl [{\"url\":\"rtmp://cdn/live\"}]"}},
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/live\", {}]", {}},
        // The client always sends the options object after the address.
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/two\"]", {}},
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/two\", null]", {}},
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/two\", \"{}\"]", {}},
        {"a", "addPublishStreamUrl", "[\"rtmp://cdn/two\", {}]",
         {"a onAddPublishStreamUrl [{\"url\":\"rtmp://cdn/two\"}]",
          "b onAddPublishStreamUrl [{\"url\":\"rtmp://cdn/two\"}]"}},
        {"b", "removePublishStreamUrl", "[\"rtmp://cdn/two\"]",
         {"a onRemovePublishStreamUrl [\"rtmp://cdn/two\"]",
          "b onRemovePublishStreamUrl [\"rtmp://cdn/two\"]"}},
        {"b", "removePublishStreamUrl", "[\"rtmp://cdn/two\"]", {}},
        {"a", "setLiveTranscoding", "[{\"streamCount\":0,\"width\":640}]",
         {"a onSetLiveTranscoding [{\"streamCount\":0,\"width\":640}]",
          "b onSetLiveTranscoding [{\"streamCount\":0,\"width\":640}]"}},
        {"a", "setLiveTranscoding", "[\"no object\"]", {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.told, described(send(row.member, row.event, row.args))) << row.args;

    // An audience member relays nothing.
    send("b", "setClientRole", "[\"audience\"]");
    // u2 still gets a notice for the destination it asked for, saying that just hosts relay. There
    // is no "connecting" before it, and u1 is told nothing.
    EXPECT_EQ(std::vector<std::string>{relayState("b", "other", "clientRoleNotHost",
                                                  "only a host relays")},
              described(send("b", "SDK_C2S",
                             "[{\"data\":{\"action\":\"start\",\"destChannelInfos\":{\"other\":"
                             "{\"token\":\"t1\",\"uid\":\"r\"}}},\"name\":\"ChannelMediaRelayControl\"}]")));

    // The next joiner hears the last control notices and the live settings with the pushes.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs));
    // The kept control notice is the recording command. The relay states were sent to one member
    // and are not part of what a joiner hears.
    ASSERT_TRUE(later.hasControlMessage);
    EXPECT_EQ("RecordControl", later.controlMessage.asObject()["name"].asString());
    ASSERT_TRUE(later.hasLiveTranscoding);
    // 640 is from the accepted settings; the later call with text instead of an object did not
    // overwrite them.
    EXPECT_EQ(640, later.liveTranscoding.at("width").asInt());
    EXPECT_EQ(std::vector<std::string>{"rtmp://cdn/live"}, later.pushUrls);
}

// A CDN push is its room's: a member that moved into another room removes only that room's
// pushes. Its removal of one of the room it left is refused with a code and a text and told to
// nobody, and the push stays with the room it was added in. Either request is exactly what the
// client sends.
TEST_F(RoomDirectoryTest, APushRemovalIsOfTheSendersRoomAndExactlyAsTheClientSendsIt) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    send("a", "setLiveTranscoding", "[{\"streamCount\":0}]");
    ASSERT_EQ(0, code(send("a", "addPublishStreamUrl", "[\"rtmp://cdn/a\", {}]")));
    const struct {
        const char* event;
        const char* args;
        // Surplus arguments are refused even when the ones before them are right, and the text
        // says which form was expected.
        const char* answer;
    } refusals[] = {
        {"addPublishStreamUrl", "[\"rtmp://cdn/b\", {}, {}]",
         "[6,\"not the address and an options object\"]"},
        {"removePublishStreamUrl", "[\"rtmp://cdn/a\", {}]", "[6,\"more than the address\"]"},
    };
    for (const auto& refusal : refusals) {
        const RoomReply refused = send("a", refusal.event, refusal.args);
        EXPECT_EQ(refusal.answer, refused.ackArgs) << refusal.args;
        EXPECT_TRUE(refused.notifications.empty()) << refusal.args;
    }

    ASSERT_EQ(0, code(send("a", "joinOtherRoom", "[\"other\", null]")));
    // The address exists in "demo", but the sender now stands in "other". The lookup is made in
    // the sender's present room, which the line names.
    const RoomReply refused = send("a", "removePublishStreamUrl", "[\"rtmp://cdn/a\"]");
    EXPECT_EQ("[6,\"no such address in this room\"]", refused.ackArgs);
    EXPECT_EQ("u1 in other: removePublishStreamUrl refused, no such address in this room",
              refused.line);
    EXPECT_TRUE(refused.notifications.empty());
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs));
    // The refused removal left the push alone, and it also outlived the departure of the member
    // that added it.
    EXPECT_EQ(std::vector<std::string>{"rtmp://cdn/a"}, later.pushUrls);

    // Back in its room, the member removes it: the room hears it, and the sender has [0].
    ASSERT_EQ(0, code(send("a", "joinOtherRoom", "[\"demo\", null]")));
    const RoomReply removed = send("a", "removePublishStreamUrl", "[\"rtmp://cdn/a\"]");
    EXPECT_EQ("[0]", removed.ackArgs);
    // u1 is told last because it came back after u2 and u3 had joined: notices go out in the order
    // of membership, sender included.
    EXPECT_EQ((std::vector<std::string>{"b onRemovePublishStreamUrl [\"rtmp://cdn/a\"]",
                                        "c onRemovePublishStreamUrl [\"rtmp://cdn/a\"]",
                                        "a onRemovePublishStreamUrl [\"rtmp://cdn/a\"]"}),
              described(removed));
}

TEST_F(RoomDirectoryTest, ARecordingControlWithoutItsActionAndStateIsRefused) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // The client always sends {"actionMethod": one of its four, "recordState": whole number}.
    for (const char* data :
         {"", ",\"data\":null", ",\"data\":{}", ",\"data\":{\"recordState\":1}",
          ",\"data\":{\"actionMethod\":\"startServerRecord\"}",
          ",\"data\":{\"actionMethod\":\"eraseServerRecord\",\"recordState\":1}",
          ",\"data\":{\"actionMethod\":7,\"recordState\":1}",
          ",\"data\":{\"actionMethod\":\"stopServerRecord\",\"recordState\":\"0\"}",
          ",\"data\":{\"actionMethod\":\"stopServerRecord\",\"recordState\":0.5}"}) {
        // `data` begins with its own comma, or is empty for the case without the key, so that it
        // can be pasted straight behind the name.
        const RoomReply refused =
            send("a", "SDK_C2S", std::string("[{\"name\":\"RecordControl\"") + data + "}]");
        EXPECT_EQ(6, code(refused)) << data;
        EXPECT_TRUE(refused.notifications.empty()) << data;
        EXPECT_EQ("u1 in demo: recording control refused, no \"data\" with a known "
                  "\"actionMethod\" and a whole \"recordState\"",
                  refused.line)
            << data;
    }
    for (const char* action :
         {"startServerRecord", "stopServerRecord", "pauseServerRecord", "resumeServerRecord"}) {
        // The four known actions pass with the same state value. Two notices mean that the sender
        // hears the recording command as well as the other member.
        const RoomReply served = send("a", "SDK_C2S",
                                      std::string("[{\"data\":{\"actionMethod\":\"") + action +
                                          "\",\"recordState\":1},\"name\":\"RecordControl\"}]");
        EXPECT_EQ(0, code(served)) << action;
        EXPECT_EQ(2u, served.notifications.size()) << action;
    }
    EXPECT_TRUE(readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs))
                    .hasControlMessage);
}

TEST_F(RoomDirectoryTest, PushAddressesAndTranscodingSettingsTooLargeForAJoinAnswerAreRefused) {
    join("a", joinBody("u1", "demo"));
    const std::string longest =
        "rtmp://cdn/" + std::string(RoomMessageBoard::kMaxPushUrlBytes - 11, 'k');
    // `textBytes` is the size of the settings object without the array brackets around it. It must
    // be at least 39, or the filler length would wrap around.
    auto settings = [](size_t textBytes) {
        // {"transcodingExtraInfo":"...","width":640} is 39 bytes besides the extra text.
        return "[{\"transcodingExtraInfo\":\"" + std::string(textBytes - 39, 'x') +
               "\",\"width\":640}]";
    };
    const struct {
        const char* event;
        std::string args;
        size_t told;  // to the one member
    } cases[] = {
        {"addPublishStreamUrl", "[\"" + longest + "\", {}]", 1},
        {"addPublishStreamUrl", "[\"" + longest + "k\", {}]", 0},
        {"setLiveTranscoding", settings(RoomMessageBoard::kMaxLiveTranscodingBytes), 1},
        {"setLiveTranscoding", "[{\"width\":320}]", 1},
        {"setLiveTranscoding", settings(RoomMessageBoard::kMaxLiveTranscodingBytes + 1), 0},
    };
    for (const auto& row : cases) {
        // Row order matters for the last checks: the largest allowed settings are accepted,
        // {"width":320} replaces them, and the oversized ones are refused. So 320 must be what is
        // left.
        const RoomReply reply = send("a", row.event, row.args);
        EXPECT_EQ(row.told, reply.notifications.size()) << row.event << " " << row.args.size();
        EXPECT_EQ(row.told == 1 ? 0 : 6, code(reply)) << row.event << " " << row.args.size();
    }
    // A joiner hears the settings and the address that were kept.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("b", joinBody("u2", "demo")).ackArgs));
    ASSERT_TRUE(later.hasLiveTranscoding);
    EXPECT_EQ(320, later.liveTranscoding.at("width").asInt());
    EXPECT_EQ(std::vector<std::string>{longest}, later.pushUrls);
}

// The recording state is kept for every joiner's answer: one member must not make the room too
// large to join with it.
TEST_F(RoomDirectoryTest, ARecordingStateTooLargeToKeepIsRefused) {
    join("a", joinBody("u1", "demo"));
    // The notice as the client writes it and the server keeps it, `bytes` long.
    auto notice = [](size_t bytes) {
        // `bytes` must be no less than the two fixed parts together, since the subtraction is
        // unsigned. The keys stand in alphabetical order, so that this text can be compared with
        // the stored object when it is written out again.
        const std::string before = R"({"data":{"actionMethod":"startServerRecord","pad":")";
        const std::string after = R"(","recordState":1},"name":"RecordControl"})";
        return before + std::string(bytes - before.size() - after.size(), 'x') + after;
    };
    const struct {
        size_t bytes;
        int code;
    } cases[] = {
        {RoomMessageBoard::kMaxControlBytes, 0},
        {RoomMessageBoard::kMaxControlBytes + 1, 6},
        // Still relayed as one message, but no join answer could carry it.
        {UdpMessageSession::kMaxMessageBytes - 100, 6},
    };
    for (const auto& row : cases) {
        // The first row sits exactly on the limit and the second is one byte over it. The accepted
        // notice goes to one recipient, the sender itself, as nobody else is in the room yet.
        const RoomReply reply = send("a", "SDK_C2S", "[" + notice(row.bytes) + "]");
        EXPECT_EQ(row.code, code(reply)) << row.bytes;
        EXPECT_EQ(row.code == 0 ? 1u : 0u, reply.notifications.size()) << row.bytes;
    }
    // A joiner still joins, and hears the state that was kept.
    const JsonArray answer = parsedArgs(join("b", joinBody("u2", "demo")).ackArgs);
    ASSERT_EQ(0, answer[0].asInt());
    // The kept state is the one from the first row, byte for byte: the two refused notices neither
    // replaced nor cleared it. The answer files such states under their name in "sdkmsglist".
    EXPECT_EQ(notice(RoomMessageBoard::kMaxControlBytes),
              jsonText(answer[1].asObject().at("sdkmsglist").asObject().at("RecordControl")));
}

TEST_F(RoomDirectoryTest, ARelayDestinationLeftOutOfAStartOrUpdateIsReportedStopped) {
    join("a", joinBody("u1", "demo"));
    auto relay = [this](const char* action, const std::vector<const char*>& destinations) {
        // Builds the destinations object, with a comma before each entry except the first. An
        // empty list gives {}, which the "update" step uses to drop what is left.
        std::string infos;
        for (const char* name : destinations)
            infos += std::string(infos.empty() ? "" : ",") + "\"" + name +
                     "\":{\"token\":\"t\",\"uid\":\"r\"}";
        return described(send("a", "SDK_C2S",
                              std::string("[{\"data\":{\"action\":\"") + action +
                                  "\",\"destChannelInfos\":{" + infos +
                                  "}},\"name\":\"ChannelMediaRelayControl\"}]"));
    };
    // For the two connection states the description is the same word as the state. A stop has its
    // own wording, hence the separate helper below.
    auto told = [](const char* destination, const char* state) {
        return std::string("a onSDK_C2S [{\"data\":{\"connState\":\"") + state +
               "\",\"destChannelName\":\"" + destination + "\",\"stateDesc\":\"" + state +
               "\"},\"name\":\"ChannelMediaRelayState\"}]";
    };
    auto stopped = [](const char* destination) {
        return std::string("a onSDK_C2S [{\"data\":{\"connState\":\"stopped\","
                           "\"destChannelName\":\"") +
               destination + "\",\"stateDesc\":\"relay stopped\"},\"name\":"
                             "\"ChannelMediaRelayState\"}]";
    };
    const struct {
        // The steps are a sequence on one relay. After "one" and "two", the update to "three" and
        // "two" stops "one" and reports both listed destinations as connecting anew. A later
        // "start" replaces the list just as an update does, and the last "stop" finds nothing left
        // to report.
        const char* action;
        std::vector<const char*> destinations;
        std::vector<std::string> told;
    } steps[] = {
        {"start", {"one", "two"},
         {told("one", "connecting"), told("one", "connected"), told("two", "connecting"),
          told("two", "connected")}},
        // "one" is no longer relayed: said before the new list's states.
        {"update", {"three", "two"},
         {stopped("one"), told("three", "connecting"), told("three", "connected"),
          told("two", "connecting"), told("two", "connected")}},
        {"start", {"four"},
         {stopped("three"), stopped("two"), told("four", "connecting"),
          told("four", "connected")}},
        {"update", {}, {stopped("four")}},
        {"stop", {}, {}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.told, relay(step.action, step.destinations)) << step.action;
    // The states were a's: a joiner hears none of them.
    EXPECT_FALSE(
        readJoinAckRoom(parsedArgs(join("b", joinBody("u2", "demo")).ackArgs)).hasControlMessage);
}

TEST_F(RoomDirectoryTest, ARelayThatEndsWithItsSessionOrAMoveIsReportedToItsUser) {
    // Takes the member as text because the session names are made up per case.
    auto relayState = [](const std::string& member, const char* destination, const char* state,
                         const char* description) {
        return member + " onSDK_C2S [{\"data\":{\"connState\":\"" + state +
               "\",\"destChannelName\":\"" + destination + "\",\"stateDesc\":\"" + description +
               "\"},\"name\":\"ChannelMediaRelayState\"}]";
    };
    // Keeps the notices of one session. The space after the name is part of the comparison,
    // otherwise "left-a" would also match lines for "left-a2".
    auto toMember = [](const std::string& member, const RoomReply& reply) {
        std::vector<std::string> told;
        for (const std::string& line : described(reply))
            if (line.compare(0, member.size() + 1, member + " ") == 0)
                told.push_back(line);
        return told;
    };
    const std::string start =
        "[{\"data\":{\"action\":\"start\",\"destChannelInfos\":{\"other\":{\"token\":\"t\","
        "\"uid\":\"r\"},\"third\":{\"token\":\"t\",\"uid\":\"r\"}}},"
        "\"name\":\"ChannelMediaRelayControl\"}]";
    enum class End { kRejoin, kSessionEnded, kLeft };
    const struct {
        const char* room;
        // Without the other member the room disappears when the session ends. The "emptied" case
        // shows that the report to the user still survives that.
        bool withOther;  // a second member keeps the room
        End end;
        bool lost;
    } cases[] = {
        {"rejoined", true, End::kRejoin, true},
        {"dropped", true, End::kSessionEnded, true},
        {"emptied", false, End::kSessionEnded, true},
        {"left", true, End::kLeft, false},
    };
    for (const auto& row : cases) {
        const std::string room = row.room;
        // Three session names for the same user: the one that loses the relay, the one that
        // returns and is told, and a later one that must hear nothing. The room name in front
        // keeps the cases apart in the shared directory.
        const std::string first = room + "-a", back = room + "-a2", later = room + "-a3";
        join(first, joinBody("u1", room));
        if (row.withOther)
            join(room + "-b", joinBody("u2", room));
        // Two destinations, each with "connecting" and "connected", make 4 notices. Without them
        // the case would prove nothing about a lost relay.
        ASSERT_EQ(4u, described(send(first, "SDK_C2S", start)).size()) << room;
        // There is no branch for kRejoin: in that case the old session is still a member, and the
        // join under the new name below is what drops it.
        if (row.end == End::kSessionEnded)
            directory.onSessionEnded(first, "silent");
        else if (row.end == End::kLeft)
            send(first, "leaveRoom", "[null]");
        // Stays empty for a member that left by itself. It ended its relay knowingly, so its next
        // session is told nothing.
        std::vector<std::string> expected;
        if (row.lost)
            for (const char* destination : {"other", "third"})
                expected.push_back(relayState(back, destination, "connectLost",
                                              "the relay ended with the dropped session"));
        EXPECT_EQ(expected, toMember(back, join(back, joinBody("u1", room)))) << room;
        // Told once: the user's next return hears nothing of it.
        directory.onSessionEnded(back, "silent");
        // The report is used up by the first return. The second session started no relay, so its
        // own end leaves nothing behind to report.
        EXPECT_TRUE(toMember(later, join(later, joinBody("u1", room))).empty()) << room;
    }

    // A move takes the member out of the room its relay carried.
    join("m", joinBody("u5", "demo"));
    ASSERT_EQ(4u, described(send("m", "SDK_C2S", start)).size());
    // A move keeps the session, so the states go to the mover itself in the same reply, as
    // "stopped" and not as "connectLost".
    EXPECT_EQ((std::vector<std::string>{
                  relayState("m", "other", "stopped", "relay stopped by the move"),
                  relayState("m", "third", "stopped", "relay stopped by the move")}),
              toMember("m", send("m", "joinOtherRoom", "[\"elsewhere\", null]")));
    // A stop after the move reports no destination, which shows that the relay is really gone and
    // was not merely announced as stopped.
    EXPECT_TRUE(described(send("m", "SDK_C2S",
                               "[{\"data\":{\"action\":\"stop\"},\"name\":"
                               "\"ChannelMediaRelayControl\"}]"))
                    .empty());
}

TEST_F(RoomDirectoryTest, AStreamWithTargetsIsAnnouncedToThemOnly) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    JsonObject body = RoomMemberClient::publishBody("u1:video:cam0");
    // The targets are given as an array here and as plain text in the changeStreamToID below; both
    // forms are taken, and the record repeats the form that was sent.
    body["toID"] = JsonArray{JsonValue("u2")};
    RoomReply targeted = send("a", "publish", "[" + jsonText(JsonValue(body)) + ", \"\"]");
    ASSERT_EQ(0, code(targeted));
    // The record as published, with the server's id, kind and owner.
    const std::string published =
        "{\"audio\":true,\"data\":false,\"extensionId\":\"u1:video:cam0\",\"id\":\"1\","
        "\"minVideoBW\":0,\"norecord\":false,\"state\":\"ms\",\"superversion\":1,";
    EXPECT_EQ(std::vector<std::string>{"b onAddStream [" + published +
                                       "\"toID\":[\"u2\"],\"type\":\"video\",\"user\":\"u1\"}]"},
              described(targeted));
    // For anyone else the stream does not exist.
    EXPECT_EQ(2, code(send("c", "subscribe", "[{\"streamId\":\"1\"}, \"\"]")));
    // u2 is a target and may subscribe; the same request from u3 just above got 2, the code for a
    // stream that does not exist, and not a refusal that would give its presence away.
    EXPECT_EQ("[0,true]", send("b", "subscribe", "[{\"streamId\":\"1\"}, \"\"]").ackArgs);
    EXPECT_TRUE(readJoinAckRoom(parsedArgs(join("d", joinBody("u4", "demo")).ackArgs))
                    .streams.empty());

    // New targets: u3 gains the stream, u2 loses it, u4 never had it.
    RoomReply moved = send("a", "changeStreamToID", "[{\"streamId\":\"1\",\"toID\":\"u3\"}]");
    // The change is worked out as a difference between who saw the stream before and who sees it
    // now. u2 is told of a removal and u3 of an addition; u4 appears in neither group.
    EXPECT_EQ((std::vector<std::string>{
                  "b onRemoveStream [{\"id\":\"1\"}]",
                  "c onAddStream [" + published +
                      "\"toID\":\"u3\",\"type\":\"video\",\"user\":\"u1\"}]"}),
              described(moved));
    EXPECT_EQ(6, code(send("c", "changeStreamToID", "[{\"streamId\":\"1\",\"toID\":null}]")));
    // Without targets everyone sees it; the withdrawal reaches exactly those who saw it.
    const std::string open = "onAddStream [" + published + "\"type\":\"video\",\"user\":\"u1\"}]";
    // With null, "toID" disappears from the record and the stream is open. u2 and u4 gain it; u3
    // saw it already and hears nothing, so it does not get the same stream twice.
    EXPECT_EQ((std::vector<std::string>{"b " + open, "d " + open}),
              described(send("a", "changeStreamToID", "[{\"streamId\":\"1\",\"toID\":null}]")));
    EXPECT_EQ((std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]",
                                        "c onRemoveStream [{\"id\":\"1\"}]",
                                        "d onRemoveStream [{\"id\":\"1\"}]"}),
              described(send("a", "unpublish", "[\"1\", {\"reason\":0}]")));
}

TEST_F(RoomDirectoryTest, AMemberMovesIntoAnotherRoomAndBack) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "other"));
    // A room in the other channel mode, as a destination that u1's mode does not fit.
    join("d", joinBody("u4", "live", 1));
    publish("a", "u1:video:cam0");
    const struct {
        const char* args;
        // The own room and a malformed id with a space give 6, while the room in the other mode
        // gives 5, as a join would. None of them may move the member, which the successful move
        // from "demo" afterwards relies on.
        int32_t code;
    } refusals[] = {{"[\"demo\", null]", 6}, {"[\"bad id\", null]", 6}, {"[\"live\", null]", 5}};
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.code, code(send("a", "joinOtherRoom", refusal.args))) << refusal.args;

    // The acknowledgement is a full join answer for the new room. The notices cover both rooms:
    // the old one sees the stream removed and a departure with cause 0, the new one an arrival
    // that carries "fromChannelName".
    RoomReply moved = send("a", "joinOtherRoom", "[\"other\", null]");
    const JoinAckRoom other = readJoinAckRoom(parsedArgs(moved.ackArgs));
    ASSERT_EQ(1u, other.users.size());
    EXPECT_EQ("u3", other.users[0].userId);
    EXPECT_EQ((std::vector<std::string>{
                  "b onRemoveStream [{\"id\":\"1\"}]", "b participantLeft [\"u1\",\"demo\",0]",
                  "c participantJoined [{\"fromChannelName\":\"demo\",\"id\":\"u1\","
                  "\"properties\":{\"nick\":\"u1\"}}]"}),
              described(moved));
    EXPECT_EQ((std::vector<std::string>{"u3", "u1"}), directory.usersOf("other"));
    // Whoever joins the other room now learns where u1 comes from.
    const JoinAckRoom later = readJoinAckRoom(parsedArgs(join("e", joinBody("u5", "other")).ackArgs));
    ASSERT_EQ(2u, later.users.size());
    // The origin is kept with the member, so it appears in answers given later and not just in the
    // notice of the move.
    EXPECT_EQ("demo", later.users[1].fromChannelName);

    RoomReply back = send("a", "joinOtherRoom", "[\"demo\", null]");
    EXPECT_EQ(0, code(back));
    // Coming home is announced without "fromChannelName". No stream is added back either: the one
    // published before the move ended with it.
    EXPECT_EQ((std::vector<std::string>{
                  "c participantLeft [\"u1\",\"other\",0]", "e participantLeft [\"u1\",\"other\",0]",
                  "b participantJoined [{\"id\":\"u1\",\"properties\":{\"nick\":\"u1\"}}]"}),
              described(back));
}

TEST_F(RoomDirectoryTest, ALibraryFileReachesItsPublisherTooAndIsSoughtAndPausedByIt) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // State "url" with type "media" and an address as the second argument make this a file instead
    // of a camera.
    JsonObject body = RoomMemberClient::publishBody("u1:media:77");
    body["state"] = "url";
    body["attributes"] = JsonObject{{"type", JsonValue("media")}};
    RoomReply published =
        send("a", "publish", "[" + jsonText(JsonValue(body)) + ", \"http://l/clip.mp4\"]");
    ASSERT_EQ(0, code(published));
    const std::string streamId = parsedArgs(published.ackArgs)[1].asString();
    // Unlike a camera stream, the file is announced to its own publisher as well, ahead of the
    // other member.
    ASSERT_EQ(published.notifications.size(), 2u);
    EXPECT_EQ(published.notifications[0].member, "a");
    EXPECT_EQ(published.notifications[1].member, "b");

    // "pos" in the request becomes the attribute "position" in the update, and the update goes to
    // the same two members as the announcement.
    RoomReply sought =
        send("a", "controlmedia", "[\"" + streamId + "\", {\"pos\":900,\"type\":\"seek\"}]");
    EXPECT_EQ(0, code(sought));
    const std::string update = "onUpdateAttributeStream [{\"attrs\":{\"position\":900},\"id\":\"" +
                               streamId + "\"}]";
    EXPECT_EQ(described(sought), (std::vector<std::string>{"a " + update, "b " + update}));
    RoomReply paused =
        send("a", "controlmedia", "[\"" + streamId + "\", {\"pause\":true,\"type\":\"pause\"}]");
    EXPECT_EQ(0, code(paused));
    EXPECT_EQ(paused.notifications.size(), 2u);
    // The largest position the client can send is relayed as it came.
    RoomReply far =
        send("a", "controlmedia",
             "[\"" + streamId + "\", {\"pos\":18446744073709551615,\"type\":\"seek\"}]");
    // The position is the largest unsigned 64-bit number. A signed 64-bit integer cannot hold it
    // and a double would round it, so finding the digits unchanged shows that it passed through as
    // unsigned.
    EXPECT_EQ(0, code(far));
    ASSERT_EQ(far.notifications.size(), 2u);
    EXPECT_NE(far.notifications[1].args.find("\"position\":18446744073709551615"),
              std::string::npos)
        << far.notifications[1].args;
    // Sets the position back to 900, so that the answer to the later joiner can be told apart from
    // the huge value sent just before.
    send("a", "controlmedia", "[\"" + streamId + "\", {\"pos\":900,\"type\":\"seek\"}]");
    // A later joiner hears the file as it is now.
    RoomReply third = join("c", joinBody("u3", "demo"));
    // The pause was sent before the last two seeks, and both values are in the record: a seek does
    // not clear a pause.
    EXPECT_NE(third.ackArgs.find("\"pause\":true"), std::string::npos) << third.ackArgs;
    EXPECT_NE(third.ackArgs.find("\"position\":900"), std::string::npos) << third.ackArgs;

    struct Refusal {
        const char* name;
        std::string member;
        std::string args;
    };
    const std::vector<Refusal> refusals = {
        {"another member's file", "b", "[\"" + streamId + "\", {\"pause\":true,\"type\":\"pause\"}]"},
        {"neither seek nor pause", "a", "[\"" + streamId + "\", {\"type\":\"stop\"}]"},
        {"no value", "a", "[\"" + streamId + "\", {\"type\":\"seek\"}]"},
        // A position is an unsigned whole number and a pause a boolean, as the client sends them.
        {"negative position", "a", "[\"" + streamId + "\", {\"pos\":-1,\"type\":\"seek\"}]"},
        {"position as text", "a", "[\"" + streamId + "\", {\"pos\":\"900\",\"type\":\"seek\"}]"},
        {"part of a position", "a", "[\"" + streamId + "\", {\"pos\":1.5,\"type\":\"seek\"}]"},
        {"pause as text", "a", "[\"" + streamId + "\", {\"pause\":\"yes\",\"type\":\"pause\"}]"},
        {"pause as number", "a", "[\"" + streamId + "\", {\"pause\":1,\"type\":\"pause\"}]"},
        {"unknown stream", "a", "[\"999\", {\"pos\":1,\"type\":\"seek\"}]"},
    };
    for (const Refusal& refusal : refusals) {
        // Adds the case name to every failure inside the loop body, since the assertions
        // themselves carry no message.
        SCOPED_TRACE(refusal.name);
        RoomReply reply = send(refusal.member, "controlmedia", refusal.args);
        EXPECT_NE(0, code(reply));
        EXPECT_TRUE(reply.notifications.empty());
    }
    // All three members had the file, including the publisher and the late joiner, so the removal
    // goes to 3.
    RoomReply removed = send("a", "unpublish", "[\"" + streamId + "\", {\"reason\":0}]");
    EXPECT_EQ(removed.notifications.size(), 3u);  // a, b and c
}

namespace {

constexpr char kTestUser[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
// The room name is the user id followed by a suffix. The tests below use this one form, and
// changing just one of the two constants would break the match.
constexpr char kTestRoom[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:serverMediaNetDect";

// A network-test room: its one member hears of its own streams, subscribes them back with a
// delay, and names the direction of each negotiation about them.
class EchoRoomTest : public RoomDirectoryTest {
protected:
    // Runs before each test of this class. A failed ASSERT here makes googletest skip the test
    // body, so the tests can take "m" as joined.
    void SetUp() override { ASSERT_EQ(0, code(join("m", joinBody(kTestUser, kTestRoom)))); }

    // The connection id has to begin with the user's own id, as in any room, or the publish would
    // be refused.
    const std::string microphone = std::string(kTestUser) + ":audio:audio";
};

} // namespace

TEST_F(EchoRoomTest, TheMemberHearsItsOwnStreamAndSubscribesItDelayed) {
    RoomReply published = publish("m", microphone);
    ASSERT_EQ(0, code(published));
    // In an ordinary room a lone publisher tells nobody. Here the single notice goes back to the
    // sender, which can then subscribe its own stream by the announced id.
    ASSERT_EQ(1u, published.notifications.size());
    EXPECT_EQ("m", published.notifications[0].member);
    EXPECT_EQ("onAddStream", published.notifications[0].event);
    const JsonObject announced = parsedArgs(published.notifications[0].args)[0].asObject();
    EXPECT_EQ(microphone, announced.at("extensionId").asString());
    EXPECT_EQ(kTestUser, announced.at("user").asString());

    RoomReply subscribed =
        send("m", "subscribe", R"([{"delay":2000,"streamId":"1","superversion":1},""])");
    // The answer looks like that of an undelayed subscription; the delay shows in the line.
    EXPECT_EQ("[0,true]", subscribed.ackArgs);
    EXPECT_EQ(std::string(kTestUser) + " in " + kTestRoom + ": subscribed stream 1 (" +
                  microphone + "), delayed 2000 ms",
              subscribed.line);

    RoomReply withdrawn = send("m", "unpublish", R"(["1",{"reason":0}])");
    EXPECT_EQ(std::vector<std::string>{"m onRemoveStream [{\"id\":\"1\"}]"}, described(withdrawn));
}

TEST_F(EchoRoomTest, ADelayMustBeAWholeCountOfMilliseconds) {
    ASSERT_EQ(0, code(publish("m", microphone)));
    // The refused values are a negative number, a fraction, a number written as text, a boolean
    // and null. Zero is a valid delay and is accepted at the end, which also shows that the stream
    // was there all along.
    for (const char* delay : {"-1", "1.5", "\"2000\"", "true", "null"}) {
        RoomReply reply = send("m", "subscribe",
                               std::string(R"([{"delay":)") + delay + R"(,"streamId":"1"},""])");
        EXPECT_EQ(RoomDirectory::kAckRefused, code(reply)) << delay;
    }
    EXPECT_EQ(0, code(send("m", "subscribe", R"([{"delay":0,"streamId":"1"},""])")));
}

TEST_F(EchoRoomTest, AnOfferAboutAnOwnStreamNamesItsDirectionAndASettingIsTheSenders) {
    ASSERT_EQ(0, code(publish("m", microphone)));
    // Needed for the case with "ispublisher" false: the member then speaks as a receiver, and an
    // offer for receiving is refused without a subscription.
    ASSERT_EQ(0, code(send("m", "subscribe", R"([{"delay":0,"streamId":"1"},""])")));
    const struct {
        const char* ispublisher;
        int32_t code;
        // Here the member is both publisher and subscriber of the stream, so the sender does not
        // settle the direction. An offer must state it as a boolean, and leaving it out or sending
        // 1 is refused; nullptr marks those rows.
        const char* answered;
    } cases[] = {
        {",\"ispublisher\":true", 0, "\"ispublisher\":true"},
        {",\"ispublisher\":false", 0, "\"ispublisher\":false"},
        {"", RoomDirectory::kAckRefused, nullptr},
        {",\"ispublisher\":1", RoomDirectory::kAckRefused, nullptr},
    };
    for (const auto& c : cases) {
        // The raw strings leave \r\n as JSON escapes, so that the parser and not the C++ compiler
        // turns them into line ends.
        RoomReply reply = send("m", "signaling_message",
                               std::string(R"([{"msg":{"sdp":"v=0\r\nm=audio 9 RTP/AVP 111\r\n",)"
                                           R"("type":"offer"},"streamId":"1")") +
                                   c.ispublisher + "},\"\"]");
        EXPECT_EQ(c.code, code(reply)) << c.ispublisher << " " << reply.line;
        if (!c.answered) {
            EXPECT_TRUE(reply.notifications.empty());
            continue;
        }
        ASSERT_EQ(2u, reply.notifications.size());
        EXPECT_NE(std::string::npos, reply.notifications[0].args.find(c.answered))
            << reply.notifications[0].args;
    }
    // The client's bandwidth setting of its stream names no direction: it is the sender's.
    const struct {
        const char* ispublisher;
        int32_t code;
        // A setting without the key counts as the publisher's, ", sending)", whereas an offer
        // without it is refused. A value that is no boolean is refused for both.
        const char* connection;
    } settings[] = {
        {"", 0, ", sending)"},
        {",\"ispublisher\":false", 0, ", receiving)"},
        {",\"ispublisher\":1", RoomDirectory::kAckRefused, nullptr},
    };
    for (const auto& c : settings) {
        RoomReply reply = send("m", "signaling_message",
                               std::string(R"([{"msg":{"config":{"maxVideoBW":97},)"
                                           R"("type":"updatestream"},"streamId":"1")") +
                                   c.ispublisher + "},\"\"]");
        EXPECT_EQ(c.code, code(reply)) << c.ispublisher << " " << reply.line;
        if (c.connection) {
            EXPECT_NE(std::string::npos, reply.line.find(c.connection)) << reply.line;
        }
    }
}

// Every joiner receives the room's kept messages, streams and users in one answer, so what a
// member makes the room keep is bounded, and a room that still outgrows an answer refuses the
// joiner instead of leaving it waiting for an answer that cannot leave.
TEST_F(RoomDirectoryTest, WhatARoomKeepsStaysWithinOneJoinAnswer) {
    join("a", joinBody("u1", "demo"));
    // Twenty messages of a little over 60000 bytes add up to more than 1.2 million, which is meant
    // to exceed what the board keeps, so some have to go.
    const std::string bulk(60000, 'x');
    for (int i = 0; i < 20; ++i)
        send("a", "pubMsg", "[{\"data\":\"" + bulk + "\",\"id\":\"m" + std::to_string(i) +
                                "\",\"name\":\"n\",\"toID\":\"__all\"}]");
    RoomReply second = join("b", joinBody("u2", "demo"));
    const JoinAckRoom room = readJoinAckRoom(parsedArgs(second.ackArgs));
    // The oldest went; the newest are kept in order.
    ASSERT_FALSE(room.storedMessages.empty());
    EXPECT_LT(room.storedMessages.size(), 20u);
    EXPECT_EQ("m19", room.storedMessages.back().at("id").asString());
    // The last ones must be kept without a gap: with 20 published and k kept, the first of them is
    // m(20-k). If 8 were kept, it would be m12.
    EXPECT_EQ("m" + std::to_string(20 - room.storedMessages.size()),
              room.storedMessages.front().at("id").asString());
    // Adds up the messages as JSON text, the form in which they take up room in the answer.
    size_t keptBytes = 0;
    for (const JsonObject& message : room.storedMessages)
        keptBytes += jsonText(JsonValue(message)).size();
    EXPECT_LE(keptBytes, RoomMessageBoard::kMaxKeptBytes);

    // A stream's record cannot be made to grow past its bound, in any of the ways it changes.
    const std::string big(RoomDirectory::kMaxStreamRecordBytes, 'y');
    // The first of three ways to grow a record: an extra key in the publish body. The attribute
    // updates and the new targets further down are the other two.
    JsonObject blob = RoomMemberClient::publishBody("u1:video:cam0");
    blob["blob"] = big;
    EXPECT_EQ(6, code(send("a", "publish", "[" + jsonText(JsonValue(blob)) + ", \"\"]")));
    ASSERT_EQ(0, code(publish("a", "u1:video:cam0")));
    // A piece adds slightly more than 1000 bytes to the record, 1008 for "k0" with its quotes,
    // colon and comma. The bounds on `accepted` are loose so that small changes in the record's
    // own fields do not break the test.
    const std::string piece(1000, 'z');
    int accepted = 0;
    for (int i = 0; i < 40; ++i) {
        RoomReply reply = send("a", "updateStreamAttributes",
                               "[{\"attrs\":{\"k" + std::to_string(i) + "\":\"" + piece +
                                   "\"},\"id\":\"1\"}]");
        if (code(reply) != 0) {
            // The first refusal ends the loop. The attribute is not told to u2 either, so the
            // others' view of the stream stays equal to the stored record.
            EXPECT_EQ(6, code(reply));
            EXPECT_TRUE(reply.notifications.empty());
            EXPECT_EQ("u1 in demo: attributes of stream 1 refused, the stream's record would "
                      "grow too large",
                      reply.line);
            break;
        }
        ++accepted;
    }
    EXPECT_GT(accepted, 10);
    EXPECT_LT(accepted, 17);
    EXPECT_EQ(6, code(send("a", "changeStreamToID",
                           "[{\"streamId\":\"1\",\"toID\":[\"" + big + "\"]}]")));
    const JoinAckRoom third = readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs));
    ASSERT_EQ(1u, third.streams.size());
    // The record is measured as a joiner receives it, after the accepted updates and both kinds of
    // refused growth.
    EXPECT_LE(jsonText(JsonValue(third.streams[0])).size(), RoomDirectory::kMaxStreamRecordBytes);
    // The oversized target list was not stored. Had it been, the stream would also have become
    // invisible to u3.
    EXPECT_EQ(third.streams[0].asObject().count("toID"), 0u);

    // Members' own properties still add up past one answer.
    JsonObject heavy = joinBody("u4", "demo");
    // Half an answer's size of properties. u5 can still join, since its answer holds u4's half but
    // not its own; for u6 the two halves plus the messages and the stream are more than one answer
    // carries.
    heavy["properties"] = JsonValue(std::string(RoomDirectory::kMaxAnswerBytes / 2, 'p'));
    ASSERT_EQ(0, code(join("d", heavy)));
    JsonObject heavier = joinBody("u5", "demo");
    heavier["properties"] = JsonValue(std::string(RoomDirectory::kMaxAnswerBytes / 2, 'q'));
    ASSERT_EQ(0, code(join("e", heavier)));
    RoomReply refused = join("f", joinBody("u6", "demo"));
    EXPECT_EQ(6, code(refused));
    EXPECT_TRUE(refused.notifications.empty());
    EXPECT_EQ("joinRoom of u6 to demo refused, the room holds more than one answer can carry",
              refused.line);
    // The same user gets into another room at once, so the refusal was about the size of "demo".
    // This also sets up the move that follows.
    ASSERT_EQ(0, code(join("f", joinBody("u6", "other"))));
    EXPECT_EQ(6, code(send("f", "joinOtherRoom", "[\"demo\", null]")));
    // A move is held to the same limit as a join, and the check comes before the member leaves: u6
    // is still in "other" and is not stranded between the rooms.
    EXPECT_EQ((std::vector<std::string>{"u1", "u2", "u3", "u4", "u5"}), directory.usersOf("demo"));
    EXPECT_EQ(std::vector<std::string>{"u6"}, directory.usersOf("other"));
}
