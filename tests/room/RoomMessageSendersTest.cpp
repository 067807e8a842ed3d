/*
 * Runs the sender calls of an OrvoChannelImpl over a fake transport and compares the return code,
 * the error callback and the wire message with expected values. A table of SenderCase rows feeds
 * two tests: one runs the rows before and after a join, the other from a second thread during a
 * leave's pause. The remaining tests look at masked log lines, the transcoding record and the size
 * bound. They work on the fixture's channel, transport, handler and hand-driven time, and a sender
 * is accepted after one order of calls: joinToAck, an acknowledged joinRoom, then drain.
 */
#include "common/JsonReader.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/WaitUntil.h"
#include "transport/UdpMessageSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::IsEmpty;

using Call = std::function<int(OrvoChannelImpl&)>;

// One sender call and what the joined channel does with it: its result, whether it reports
// invalid argument (2) through onError, and the message on the wire (none when event is empty).
struct SenderCase {
    // Put into the failure trace, so a failed check in the shared loop names its row.
    const char* name;
    // Takes the channel as a parameter instead of capturing it, so one row can run in more than
    // one test, each with its own fixture channel.
    Call call;
    // Return value once joined: 0 in the rows that send a message, 2 or -1 in the rows that send
    // none.
    int result;
    // Kept apart from result because a returned 2 does not imply the callback: "property not json"
    // returns 2 silently, "transcoding json not json" returns 2 and reports it.
    bool reportsInvalidArgument;
    // Must be empty text rather than null when nothing is sent, because the test reads its first
    // character.
    const char* event;
    // Compared as plain text, so key order and spacing count: object keys come out in alphabetical
    // order without spaces, while the two-element argument lists have a space after the comma.
    const char* args;
    bool needAck = false;
    // Expected userText of the message. The rows that set it also set needAck, and it repeats the
    // push address or the target room.
    const char* tag = "";
};

// Entries are uid, channel name and token. Name b stands before a here while the relay start row
// expects a first, which shows that the output does not follow list order. Both tokens share the
// prefix that the log test searches for.
const ChannelMediaInfo kTwoDestinations[] = {
    {"ub", "b", "secret-token-b"},
    {"ua", "a", "secret-token-a"},
};
// Five entries are one more than a relay accepts; the row that uses them expects 2 with onError.
const ChannelMediaInfo kFiveDestinations[] = {
    {"u1", "c1", "t1"}, {"u2", "c2", "t2"}, {"u3", "c3", "t3"}, {"u4", "c4", "t4"},
    {"u5", "c5", "t5"},
};
// Two entries with the same channel name x, told apart by uid and token.
const ChannelMediaInfo kSameNameTwice[] = {
    {"first", "x", "t-first"},
    {"later", "x", "t-later"},
};

// Hands over the pointer and not the entries, so the array has to outlive the calls that use the
// configuration. The count is taken as given, which lets a row pair a null list with a count of 1
// or a filled list with 0.
ChannelMediaRelayConfiguration relayOf(const ChannelMediaInfo* infos, int count) {
    ChannelMediaRelayConfiguration config;
    config.destInfos = infos;
    config.destCount = count;
    return config;
}

// Builds a new table on each call; its lambdas capture nothing. JSON arguments are embedded as
// parsed values: {"k":"v"} becomes an object, empty or null text becomes null, and text that does
// not parse gives 2 and no message, with the extra data of pubMsg as the exception.
std::vector<SenderCase> senderCases() {
    return {
        {"property", [](OrvoChannelImpl& c) { return c.setProperty("p1", "u2", R"({"k":"v"})"); },
         0, false, "setProperty", R"([{"id":"p1","properties":{"k":"v"},"toID":"u2"}])"},
        {"property without text", [](OrvoChannelImpl& c) { return c.setProperty("p1", "", ""); },
         0, false, "setProperty", R"([{"id":"p1","properties":null,"toID":""}])"},
        {"property not json", [](OrvoChannelImpl& c) { return c.setProperty("p1", "u2", "{"); },
         2, false, "", ""},
        {"chat", [](OrvoChannelImpl& c) { return c.sendChatMsg("u2", "hi", nullptr); }, 0, false,
         "sendChatMessage", R"([{"extraData":null,"msg":"hi","toID":"u2"}])"},
        // A quote or a line feed in the text stays inside its string: no key can be added.
        {"chat with quotes",
         [](OrvoChannelImpl& c) { return c.sendChatMsg("u2", "a\",\"toID\":\"x\n", nullptr); }, 0,
         false, "sendChatMessage", R"([{"extraData":null,"msg":"a\",\"toID\":\"x\n","toID":"u2"}])"},
        {"published, not saved, bad extra",
         [](OrvoChannelImpl& c) {
             // The empty id is replaced by the name, so "id" is "n". Not saving adds "do_not_save"
             // with an empty text. Extra data that does not parse only drops its key and the
             // result stays 0, whereas bad data would give 2.
             return c.pubMsg("n", "", "u2", R"({"a":1})", "au", "am", false, "{bad");
         },
         0, false, "pubMsg",
         R"([{"associatedMsgID":"am","associatedUserID":"au","data":{"a":1},"do_not_save":"",)"
         R"("id":"n","name":"n","toID":"u2"}])"},
        {"published, saved, with extra",
         [](OrvoChannelImpl& c) {
             // The counterpart of the row above: the given id i7 is kept, saving leaves
             // "do_not_save" out altogether, null data goes out as null, and valid extra data
             // appears as an object.
             return c.pubMsg("n", "i7", "__all", nullptr, "", "", true, R"({"e":2})");
         },
         0, false, "pubMsg",
         R"([{"associatedMsgID":"","associatedUserID":"","data":null,"extraData":{"e":2},)"
         R"("id":"i7","name":"n","toID":"__all"}])"},
        {"published, data not json",
         [](OrvoChannelImpl& c) { return c.pubMsg("n", "", "", "{", "", "", true, ""); }, 2,
         false, "", ""},
        {"deleted", [](OrvoChannelImpl& c) { return c.delMsg("n", "i7", "__all"); }, 0, false,
         "delMsg", R"([{"id":"i7","name":"n","toID":"__all"}])"},
        {"deleted with data", [](OrvoChannelImpl& c) { return c.delMsg2("n", "i7", "u2", "[1]"); },
         0, false, "delMsg", R"([{"data":[1],"id":"i7","name":"n","toID":"u2"}])"},
        {"deleted, data not json",
         [](OrvoChannelImpl& c) { return c.delMsg2("n", "i7", "u2", "[1"); }, 2, false, "", ""},
        {"custom", [](OrvoChannelImpl& c) { return c.sendCustomMessage("c", R"({"x":1})"); }, 0,
         false, "SDK_C2S", R"([{"data":{"x":1},"name":"c"}])"},
        {"evict", [](OrvoChannelImpl& c) { return c.evictUser("u2", -1); }, 0, false,
         "evictParticipant", R"([{"id":"u2","reason":-1}])"},
        {"translate language with a quote",
         [](OrvoChannelImpl& c) { return c.setSignalServerTranslateLanguage("p", "en\"}"); }, 0,
         false, "setProperty",
         R"([{"id":"p","properties":{"signalServerTranslateLanguage":"en\"}"},"toID":"__all"}])"},
        {"translation request",
         [](OrvoChannelImpl& c) { return c.requestChatTranslation("hello", ""); }, 0, false,
         "sendChatMessage",
         R"([{"extraData":{"fromTranslateLanguage":"zh-Hans"},"msg":"hello","toID":"__none"}])"},
        {"record start", [](OrvoChannelImpl& c) { return c.startServerRecord(1, 0, 2); }, 0, false,
         "SDK_C2S",
         R"([{"data":{"actionMethod":"startServerRecord","convert":0,"layout":2,)"
         R"("recordState":1,"recordchat":true,"recordtype":1},"name":"RecordControl"}])"},
        {"record stop", [](OrvoChannelImpl& c) { return c.stopServerRecord(); }, 0, false,
         "SDK_C2S",
         R"([{"data":{"actionMethod":"stopServerRecord","recordState":0},"name":"RecordControl"}])"},
        {"record pause", [](OrvoChannelImpl& c) { return c.pauseServerRecord(); }, 0, false,
         "SDK_C2S",
         R"([{"data":{"actionMethod":"pauseServerRecord","recordState":2},)"
         R"("name":"RecordControl"}])"},
        {"record resume", [](OrvoChannelImpl& c) { return c.resumeServerRecord(); }, 0, false,
         "SDK_C2S",
         R"([{"data":{"actionMethod":"resumeServerRecord","recordState":1},)"
         R"("name":"RecordControl"}])"},
        {"push url", [](OrvoChannelImpl& c) { return c.addPublishStreamUrl("rtmp://cdn/a"); }, 0,
         false, "addPublishStreamUrl", R"(["rtmp://cdn/a", {}])"},
        {"empty push url", [](OrvoChannelImpl& c) { return c.addPublishStreamUrl(""); }, -1, false,
         "", ""},
        {"push url removed",
         [](OrvoChannelImpl& c) { return c.removePublishStreamUrl("rtmp://cdn/a"); }, 0, false,
         "removePublishStreamUrl", R"(["rtmp://cdn/a"])", true, "rtmp://cdn/a"},
        {"transcoding json array",
         [](OrvoChannelImpl& c) { return c.setLiveTranscodingJson("[1, 2]"); }, 0, false,
         "setLiveTranscoding", "[[1,2]]"},
        {"transcoding json not json",
         [](OrvoChannelImpl& c) { return c.setLiveTranscodingJson("{"); }, 2, true, "", ""},
        {"relay start, names in key order",
         [](OrvoChannelImpl& c) {
             // Built inside the call, so it lives until the sender returns. The destinations
             // become the keys of one object, which puts a before b.
             const auto config = relayOf(kTwoDestinations, 2);
             return c.startChannelMediaRelay(&config);
         },
         0, false, "SDK_C2S",
         R"([{"data":{"action":"start","destChannelInfos":{"a":{"token":"secret-token-a",)"
         R"("uid":"ua"},"b":{"token":"secret-token-b","uid":"ub"}}},)"
         R"("name":"ChannelMediaRelayControl"}])"},
        {"relay update, a name twice keeps the later",
         [](OrvoChannelImpl& c) {
             // Both entries write the key x, so the second replaces the first and the message
             // holds uid "later" with token "t-later".
             const auto config = relayOf(kSameNameTwice, 2);
             return c.updateChannelMediaRelay(&config);
         },
         0, false, "SDK_C2S",
         R"([{"data":{"action":"update","destChannelInfos":{"x":{"token":"t-later",)"
         R"("uid":"later"}}},"name":"ChannelMediaRelayControl"}])"},
        {"relay with no destinations",
         [](OrvoChannelImpl& c) {
             // A count of 0 is a valid request: it goes out with an empty destChannelInfos instead
             // of being refused.
             const auto config = relayOf(kTwoDestinations, 0);
             return c.startChannelMediaRelay(&config);
         },
         0, false, "SDK_C2S",
         R"([{"data":{"action":"start","destChannelInfos":{}},)"
         R"("name":"ChannelMediaRelayControl"}])"},
        {"relay to four is the most",
         [](OrvoChannelImpl& c) {
             // Refused as a whole: the list is not cut down to the accepted number, and nothing is
             // sent.
             const auto config = relayOf(kFiveDestinations, 5);
             return c.startChannelMediaRelay(&config);
         },
         2, true, "", ""},
        {"relay without a list",
         [](OrvoChannelImpl& c) {
             // The count promises one entry that the null list cannot supply, so the update must
             // be refused without reading the list.
             const auto config = relayOf(nullptr, 1);
             return c.updateChannelMediaRelay(&config);
         },
         2, true, "", ""},
        {"relay json",
         [](OrvoChannelImpl& c) {
             // The first JSON value is the whole message body, with no data or name wrapped around
             // it. What follows it, here " tail", is dropped and does not make the text invalid.
             return c.startChannelMediaRelayJson(R"({"name":"ChannelMediaRelayControl"} tail)");
         },
         0, false, "SDK_C2S", R"([{"name":"ChannelMediaRelayControl"}])"},
        {"relay json not json",
         [](OrvoChannelImpl& c) { return c.updateChannelMediaRelayJson("{"); }, 2, true, "", ""},
        {"relay stop", [](OrvoChannelImpl& c) { return c.stopChannelMediaRelay(); }, 0, false,
         "SDK_C2S", R"([{"data":{"action":"stop"},"name":"ChannelMediaRelayControl"}])"},
        {"other room", [](OrvoChannelImpl& c) { return c.joinOtherChannel("room2", ""); }, 0,
         false, "joinOtherRoom", R"(["room2", null])", true, "room2"},
        {"other room is the own room",
         [](OrvoChannelImpl& c) { return c.joinOtherChannel("room1", ""); }, -1, false, "", ""},
        {"back from the other room",
         [](OrvoChannelImpl& c) { return c.leaveOtherChannel(R"({"a":1})"); }, 0, false,
         "joinOtherRoom", R"(["room1", {"a":1}])", true, "room1"},
        {"service message",
         [](OrvoChannelImpl& c) { return c.sendSassMsg2Server("svc", R"({"q":1})"); }, 0, false,
         "SASS_C2SMSG", R"(["svc", {"q":1}])"},
        {"service message not json",
         [](OrvoChannelImpl& c) { return c.sendSassMsg2Server("svc", "{"); }, 2, false, "", ""},
    };
}

class RoomMessageSendersTest : public FakeTransportChannel {};

// Runs the table twice on one channel, first out of the room and then joined. The channel stays
// joined from row to row, so the second pass measures growth against counts taken just before each
// call.
TEST_F(RoomMessageSendersTest, EverySenderRefusesBeforeTheJoinAndSendsItsExactArgumentsAfter) {
    // One table serves both passes, since its size is also the expected number of 113 errors.
    const std::vector<SenderCase> cases = senderCases();
    // Not joined: 113 and onError(113, "") for each, nothing on the wire.
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with bad arguments answer 113 here as well, so the join check comes before the
        // argument check: "property not json" gives 113 now and 2 once joined.
        EXPECT_EQ(c.call(*channel), 113);
    }
    // Lets the queued work finish before the handler and the transport are read. One drain is
    // enough here because only totals are compared.
    drain();
    EXPECT_EQ(handler.count("onError 113 "), cases.size());
    EXPECT_THAT(transport.sent(), IsEmpty());

    // Brings the join to the point where joinRoom awaits its answer; the acknowledgement with code
    // 0 then completes it.
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    // Stops the test if the join did not finish, as otherwise the rows below would all fail with
    // 113 and hide the cause.
    ASSERT_EQ(channel->joinStep(), 2);
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The transport keeps the messages of the join and of earlier rows, so each row needs its
        // own starting count.
        const size_t sentBefore = transport.sent().size();
        const size_t errorsBefore = handler.count("onError 2 ");
        EXPECT_EQ(c.call(*channel), c.result);
        drain();
        // A row that returns 2 without the callback must leave this count as it was.
        EXPECT_EQ(handler.count("onError 2 "), errorsBefore + (c.reportsInvalidArgument ? 1 : 0));
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        // For a silent row the unchanged size is the whole check; going on would compare the last
        // message of an earlier row.
        if (!*c.event) {
            EXPECT_EQ(sent.size(), sentBefore);
            continue;
        }
        // Stops at a wrong count, because back() below would then not be this row's single
        // message.
        ASSERT_EQ(sent.size(), sentBefore + 1);
        // The message goes out under the channel's own room even for joinOtherRoom; the target
        // room2 shows in args and userText only.
        EXPECT_EQ(sent.back().name, "room1");
        EXPECT_EQ(sent.back().message.event, c.event);
        EXPECT_EQ(sent.back().message.args, c.args);
        EXPECT_EQ(sent.back().needAck, c.needAck);
        EXPECT_EQ(sent.back().message.userText, c.tag);
    }
    // Still the number from the first pass, so no row was refused for a missing join during the
    // second.
    EXPECT_EQ(handler.count("onError 113 "), cases.size());
}

// Called from another thread while the channel pauses in its leave ("leaveRoom" has gone out),
// every sender answers as it answers out of the room, 113 with onError(113, ""), and nothing
// follows "leaveRoom": the senders that send from the caller's thread refuse at the call, the
// ones that wait for the engine thread once the tail has run.
TEST_F(RoomMessageSendersTest, FromAnotherThreadDuringALeavesPauseEverySenderAnswersOutOfTheRoom) {
    // Asks on the engine thread, so the count is not read while that thread is changing it.
    const auto queued = [&] {
        return engineThread.Invoke([&] { return channel->pausedBodyCount(); });
    };
    // Each row needs a join and a leave of its own, since advancing the time ends the pause the
    // row depends on.
    for (const SenderCase& c : senderCases()) {
        SCOPED_TRACE(c.name);
        joinToAck();
        transport.ack("joinRoom", "[0, {}]");
        drain();
        ASSERT_EQ(channel->joinStep(), 2);
        channel->leaveChannel();
        drain();
        // The pause lasts until the test advances the time, so the channel stays in this state
        // however long the second thread takes to start.
        ASSERT_TRUE(channel->leavePausing());
        // Taken after "leaveRoom" went out, so an equal count at the end means that nothing
        // followed it.
        const size_t sentBefore = transport.sent().size();
        const size_t errorsBefore = handler.count("onError 113 ");
        // Read before the thread starts; taken later, it could already include the sender's own
        // queued body and the wait below would miss it.
        const size_t queuedBefore = queued();
        std::atomic<bool> answered{false};
        // No row expects -2, so a result that was not stored cannot pass for an answer.
        std::atomic<int> result{-2};
        // The call needs its own thread: a sender that waits for the engine thread would otherwise
        // block the test before it could advance the time.
        std::thread caller([&] {
            result.store(c.call(*channel));
            answered.store(true);
        });
        // Ends on either outcome, a refusal at the call or one more queued body. Advancing without
        // this wait could finish the leave before the sender was called at all. It is an EXPECT
        // because returning here would destroy a joinable std::thread, which terminates the
        // program.
        EXPECT_TRUE(waitUntil([&] { return answered.load() || queued() > queuedBefore; }));
        // Has to come before the join below: a queued sender returns only once the pause is over,
        // so joining first would wait forever.
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        // The thread refers to c, result and answered by reference, so it must end before this
        // iteration does.
        caller.join();
        drain();
        ASSERT_FALSE(channel->leavePausing());
        // Holds for rows with invalid arguments too, as it does before a join.
        EXPECT_EQ(result.load(), 113);
        EXPECT_EQ(handler.count("onError 113 ") - errorsBefore, 1u);
        EXPECT_EQ(transport.sent().size(), sentBefore);
    }
}

// Sends the tokens both as a destination list and as JSON text, because the two forms reach the
// log through different arguments.
TEST_F(RoomMessageSendersTest, NoLogLineHoldsARelayDestinationToken) {
    // Created before the join so that the join's lines are covered by the search as well.
    LogLineRecorder log;
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    const auto config = relayOf(kTwoDestinations, 2);
    ASSERT_EQ(channel->startChannelMediaRelay(&config), 0);
    ASSERT_EQ(channel->updateChannelMediaRelay(&config), 0);
    ASSERT_EQ(channel->updateChannelMediaRelayJson(
                  R"({"data":{"destChannelInfos":{"a":{"token":"secret-token-a"}}}})"),
              0);
    // Confirms that the last relay message did go out, so the log search covers a completed call.
    ASSERT_EQ(transport.sent().back().message.event, "SDK_C2S");
    // Shows that the recorder catches this call's line; without it, an empty search for the token
    // would prove nothing.
    EXPECT_EQ(log.linesWith("[invoke] OrvoChannelImpl::startChannelMediaRelay cid:room1").size(),
              1u);
    // The common prefix finds either token, and also a token that was only partly cut.
    EXPECT_THAT(log.linesWith("secret-token"), IsEmpty());
}

// The push address goes out whole; its log lines show it masked.
TEST_F(RoomMessageSendersTest, PushAddressesAreLoggedMaskedAndSentWhole) {
    LogLineRecorder log;
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    // Has two parts that must not be logged: the last path segment and the value of auth.
    const char* url = "rtmp://cdn.example.com/live/secret-stream-key?auth=secret-auth-value";
    // A long part keeps three characters at each end: secret-stream-key becomes sec******key and
    // secret-auth-value becomes sec******lue. The short segment live turns into six stars, while
    // the host and the parameter name stay readable.
    const std::string shown = "rtmp://cdn.example.com/******/sec******key?auth=sec******lue";
    ASSERT_EQ(channel->addPublishStreamUrl(url), 0);
    ASSERT_EQ(channel->removePublishStreamUrl(url), 0);
    const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
    // Guards the index below: with fewer than two messages, size() - 2 would wrap around to a huge
    // value.
    ASSERT_GE(sent.size(), 2u);
    // The add call came first, so it is the second to last message. It carries an empty object
    // after the address, the removal does not.
    EXPECT_EQ(sent[sent.size() - 2].message.args, "[\"" + std::string(url) + "\", {}]");
    EXPECT_EQ(sent.back().message.args, "[\"" + std::string(url) + "\"]");
    for (const char* operation : {"addPublishStreamUrl", "removePublishStreamUrl"})
        EXPECT_EQ(log.linesWith(std::string("[invoke] OrvoChannelImpl::") + operation +
                                " url= " + shown + " cid:room1 uid:u1")
                      .size(),
                  1u)
            << operation;
    // Both hidden parts begin with this word and the masked form does not contain it, so one
    // search covers the two.
    EXPECT_THAT(log.linesWith("secret"), IsEmpty());
}

// The "setLiveTranscoding" object of a record: the stream list's bounds, the source defaults,
// the type names and the unsigned colour.
TEST_F(RoomMessageSendersTest, TheTranscodingRecordKeepsItsBoundsAndDefaults) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    // withStreams tells whether the count is inside the accepted range and the list is therefore
    // sent.
    struct CountCase {
        int streamCount;
        bool withStreams;
    };
    // The edges of the range 1 to 24: 0, 25 and -1 go out as count 0 without a list, 1 and 24 go
    // out as given with that many entries.
    const CountCase counts[] = {{0, false}, {25, false}, {-1, false}, {1, true}, {24, true}};
    // The record holds its streams and their fixed-size texts inside itself, so it is kept on the
    // heap. It is reused by all the steps below.
    auto settings = std::make_unique<LiveTranscoding>();
    // All 32 bits are set, so a signed conversion on the way would show up as -1.
    settings->backgroundColor = 0xFFFFFFFFu;
    for (const CountCase& row : counts) {
        SCOPED_TRACE(row.streamCount);
        settings->streamCount = row.streamCount;
        ASSERT_EQ(channel->setLiveTranscoding(settings.get()), 0);
        JsonValue sent;
        ASSERT_TRUE(parseJson(transport.sent().back().message.args, sent));
        const JsonObject object = sent.asArray().at(0).asObject();
        EXPECT_EQ(object.at("streamCount").asInt(), row.withStreams ? row.streamCount : 0);
        // For a refused count the key is missing altogether, not present with an empty list.
        EXPECT_EQ(object.count("transcodingStreams"), row.withStreams ? 1u : 0u);
        if (row.withStreams) {
            EXPECT_EQ(object.at("transcodingStreams").asArray().size(),
                      static_cast<size_t>(row.streamCount));
        }
        // Searches the raw text, so the digits themselves are checked with no integer conversion
        // of the reader in between.
        EXPECT_NE(transport.sent().back().message.args.find(R"("backgroundColor":4294967295)"),
                  std::string::npos);
    }

    // Pairs the numeric type and the given source with the type name and the source expected in
    // the message.
    struct EntryCase {
        int type;
        const char* sourceId;
        const char* sentType;
        const char* sentSource;
    };
    // Without a media engine the default video source is empty.
    const EntryCase entries[] = {{6, "", "screen", "screen"}, {3, "", "video", ""},
                                 {5, "", "file", ""},         {7, "", "audio", ""},
                                 {4, "lib1", "media", "lib1"}};
    // Brings the count down from the last row's 24 to the five entries filled in here.
    settings->streamCount = 5;
    for (int i = 0; i < 5; ++i) {
        settings->transcodingStreams[i].type = entries[i].type;
        // snprintf ends the text with a zero inside the array, unlike the extra info below, which
        // is filled to its last byte with no terminator.
        std::snprintf(settings->transcodingStreams[i].sourceID,
                      sizeof(settings->transcodingStreams[i].sourceID), "%s", entries[i].sourceId);
    }
    // A text that fills its whole array is read up to the array's end, never past it.
    std::memset(settings->transcodingExtraInfo, 'x', sizeof(settings->transcodingExtraInfo));
    ASSERT_EQ(channel->setLiveTranscoding(settings.get()), 0);
    JsonValue sent;
    ASSERT_TRUE(parseJson(transport.sent().back().message.args, sent));
    const JsonObject object = sent.asArray().at(0).asObject();
    // The expected length is the full sizeof, not one less, because the field has no terminator to
    // stop at.
    EXPECT_EQ(object.at("transcodingExtraInfo").asString(),
              std::string(sizeof(settings->transcodingExtraInfo), 'x'));
    const JsonArray streams = object.at("transcodingStreams").asArray();
    ASSERT_EQ(streams.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Type 6 becomes "screen", 3 "video", 5 "file", 7 "audio" and 4 "media". With no source
        // given, only the screen entry gets one, "screen"; the given "lib1" is passed on.
        EXPECT_EQ(streams[i].asObject().at("type").asString(), entries[i].sentType);
        EXPECT_EQ(streams[i].asObject().at("sourceID").asString(), entries[i].sentSource);
    }
}

// A message above the transport's bound is never handed to it: the caller hears 2 and
// onError(2, ""), as for any other argument it cannot send, instead of 0 for nothing sent.
TEST_F(RoomMessageSendersTest, AMessageTooLargeForTheTransportIsRefusedNotReportedSent) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    // The text alone already has as many bytes as the bound, so any frame around it is too large.
    const std::string big(UdpMessageSession::kMaxMessageBytes, 'a');
    // Quoted to make it valid JSON; the 2 then comes from the size and not from a failed parse.
    const std::string bigJson = "\"" + big + "\"";
    const char* text = big.c_str();
    const char* json = bigJson.c_str();
    // Only the uid is oversized. The array has to stay alive as long as relay, which points to it.
    const ChannelMediaInfo bigDestination[] = {{text, "c", "t"}};
    const auto relay = relayOf(bigDestination, 1);
    const std::pair<const char*, Call> cases[] = {
        {"property", [&](OrvoChannelImpl& c) { return c.setProperty("p", "u2", json); }},
        {"chat", [&](OrvoChannelImpl& c) { return c.sendChatMsg("u2", text, nullptr); }},
        {"published",
         [&](OrvoChannelImpl& c) { return c.pubMsg("n", "", "u2", json, "", "", true, ""); }},
        {"deleted", [&](OrvoChannelImpl& c) { return c.delMsg("n", text, "u2"); }},
        {"custom", [&](OrvoChannelImpl& c) { return c.sendCustomMessage("c", json); }},
        {"evict", [&](OrvoChannelImpl& c) { return c.evictUser(text, 0); }},
        {"push url", [&](OrvoChannelImpl& c) { return c.addPublishStreamUrl(text); }},
        {"push url removed", [&](OrvoChannelImpl& c) { return c.removePublishStreamUrl(text); }},
        {"transcoding json", [&](OrvoChannelImpl& c) { return c.setLiveTranscodingJson(json); }},
        {"relay start", [&](OrvoChannelImpl& c) { return c.startChannelMediaRelay(&relay); }},
        {"relay json", [&](OrvoChannelImpl& c) { return c.updateChannelMediaRelayJson(json); }},
        {"other room", [&](OrvoChannelImpl& c) { return c.joinOtherChannel("room2", json); }},
        {"back from the other room",
         [&](OrvoChannelImpl& c) { return c.leaveOtherChannel(json); }},
        {"service message", [&](OrvoChannelImpl& c) { return c.sendSassMsg2Server(text, ""); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        const size_t sentBefore = transport.sent().size();
        const size_t errorsBefore = handler.count("onError 2 ");
        EXPECT_EQ(call(*channel), 2);
        drain();
        // Every row here must report through onError, including senders such as setProperty that
        // return 2 silently for text that is not JSON.
        EXPECT_EQ(handler.count("onError 2 "), errorsBefore + 1);
        EXPECT_EQ(transport.sent().size(), sentBefore);
    }

    // The bound is the frame's: a chat whose frame is exactly the bound goes out, a byte more
    // does not.
    ASSERT_EQ(channel->sendChatMsg("u2", "", nullptr), 0);
    // The chat with an empty text just sent gives the fixed part of the frame.
    SignalMessage frame = transport.sent().back().message;
    // Both measurements use the same id, so the two frames differ in length only by the text.
    frame.id = -1;
    // The bytes left for the text. If the empty frame took 100 bytes, this would be the bound less
    // 100; each letter a needs one byte and no escape, so that many letters fill the frame
    // exactly.
    const size_t room = UdpMessageSession::kMaxMessageBytes - frame.toFrame().size();
    ASSERT_EQ(channel->sendChatMsg("u2", std::string(room, 'a').c_str(), nullptr), 0);
    frame = transport.sent().back().message;
    frame.id = -1;
    EXPECT_EQ(frame.toFrame().size(), UdpMessageSession::kMaxMessageBytes);
    const size_t sentBefore = transport.sent().size();
    // One letter more than fits: refused at the call, with the send count unchanged.
    EXPECT_EQ(channel->sendChatMsg("u2", std::string(room + 1, 'a').c_str(), nullptr), 2);
    EXPECT_EQ(transport.sent().size(), sentBefore);
}

} // namespace
} // namespace orvo::test
