/*
 * Takes a channel through joins, refusals, reconnections and application events, and reads the
 * reports it sends meanwhile from a loopback HTTP server. A scripted getconfig answer offers two
 * signalling lines; a test answers the joinRoom message on one of them after a chosen delay and
 * then compares the reports in order. The server keeps all requests of a test, so counts and
 * indexes run on from one step to the next.
 */
#include "platform/os/SystemInfo.h"
#include "tests/room/ChannelFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ReceivedReports.h"
#include "tests/support/RecordingTransferClient.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Reports name a line by its api address, so two different ones show which line the channel was
// using.
constexpr char kLineAApi[] = "api-a.test";
constexpr char kLineBApi[] = "api-b.test";

// The channel's reports go through a recording transfer client to a loopback HTTP server that
// stands for the client-log service and the API host.
class ChannelReportsTest : public ChannelFixture {
protected:
    // start() comes last: the client, URL base and host have to be in place when the channel is
    // brought up, and the port in them is known only after the server has started.
    void startReporting(const std::string& loopback) {
        ASSERT_TRUE(server.start());
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        transferClient = client.get();
        reportLogUrlBase = "http://" + host + "/store-client-log/?act=";
        reportApiHost = host;
        start(loopback);
    }

    // A getconfig answer with lines on lineA and lineB, each with its own api address.
    std::string twoLineAnswer(const std::string& extra = "") {
        // A join begins on lineA, listed first, and a reconnection moves to lineB. The text extra
        // lands after the ']' of course_addr, so one that adds members has to begin with a comma.
        return R"({"result":0,"serial_id":"s1","company_id":"c1","company_type":3,)"
               R"("serial_type":2,"join_signal_sign":"sign",)"
               R"("user_info":{"self_ip":"203.0.113.7","city":"Oslo&peerrole=2"},"course_addr":[)" +
               lineJson(loopback_, lineA->port(), "", kLineAApi) + "," +
               lineJson(loopback_, lineB->port(), "", kLineBApi) + "]" + extra + "}";
    }

    // Answers the count-th "joinRoom" that `line` receives with args, after `delayMs` of
    // channel time.
    void answerJoin(SignalTestServer& line, size_t count, const std::string& args,
                    int64_t delayMs = 0) {
        std::vector<SignalTestServer::Received> joinRooms;
        ASSERT_TRUE(waitUntil([&] {
            // Each poll walks the line's whole list again; without the clear the same message
            // would be counted once per poll and count could be reached too early.
            joinRooms.clear();
            for (const SignalTestServer::Received& received : line.received())
                if (received.message.event == "joinRoom")
                    joinRooms.push_back(received);
            return joinRooms.size() >= count;
        })) << "joinRoom " << count;
        const SignalTestServer::Received& joinRoom = joinRooms[count - 1];
        // The clock moves after the request has arrived and before the answer goes out, so delayMs
        // falls inside the span the channel measures for the join.
        time.advance(delayMs);
        line.notify(joinRoom.client, "joinRoom-ack", args, joinRoom.message.id);
    }

    // The events of the reports received so far, once `count` posts have reached the server.
    std::vector<std::string> eventsWhenPosted(size_t count) {
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. After a timeout the caller's comparison of the list fails as well.
        EXPECT_TRUE(waitForPosts(count));
        std::vector<std::string> events;
        for (const ReceivedReport& report : receivedReports(server))
            events.push_back(report.kind == "event" ? report.text("event") : report.kind);
        return events;
    }

    bool waitForPosts(size_t count) {
        // Counts the requests since the server started, not those of one step, and accepts more
        // than count.
        return waitUntil([&] { return server.requests().size() >= count; });
    }

    HttpTestServer server;
    RefPtr<RecordingTransferClient> client =
        RefPtr<RecordingTransferClient>::adopt(new RecordingTransferClient());
};

} // namespace

TEST_F(ChannelReportsTest, AJoinReportsEachStepWithTheNextRequestIds) {
    startReporting("127.0.0.226");
    api->script(kGetConfigPath, {okAnswer(twoLineAnswer())});
    join("u1", "tok");
    answerJoin(*lineA, 1, R"([0, {"roominfo":{"actionID":"act7"}}])", 850);
    ASSERT_TRUE(handler.waitFor("onJoinChannelSuccess room1 u1"));

    EXPECT_THAT(eventsWhenPosted(5), ElementsAre("signal_line", "signal_connect", "room_enter",
                                                 "connect", "room_enter_duration"));
    const std::vector<RecordingTransferClient::Post> posts = client->posts();
    ASSERT_EQ(posts.size(), 5u);
    for (size_t i = 0; i < posts.size(); ++i)
        EXPECT_EQ(posts[i].requestId, ChannelReporter::kFirstRequestId + i);

    const std::vector<ReceivedReport> reports = receivedReports(server);
    // In order of arrival. The fourth is the connect report, made of pairs and not an event
    // record; its null row makes the loop skip it, and it is compared after the loop.
    const struct {
        const char* description;
        const char* state;
        const char* actionId;
    } expected[] = {
        {"127.0.0.226", "true", ""},
        {"start enter", "true", ""},
        {"success", "true", ""},
        {nullptr, nullptr, nullptr},
        {"duration:850", "true", "act7"},
    };
    for (size_t i = 0; i < reports.size(); ++i) {
        if (!expected[i].description)
            continue;
        SCOPED_TRACE(reports[i].record);
        EXPECT_EQ(reports[i].text("description"), expected[i].description);
        EXPECT_EQ(reports[i].text("state"), expected[i].state);
        EXPECT_EQ(reports[i].text("action_id"), expected[i].actionId);
        EXPECT_EQ(reports[i].text("line"), kLineAApi);
        EXPECT_EQ(reports[i].text("serial"), "s1");
        EXPECT_EQ(reports[i].text("client_ip"), "203.0.113.7");
        // company_type 3 and serial_type 2 of the getconfig answer come back here as company_mode
        // and roomtype.
        EXPECT_EQ(reports[i].fields.at("company_mode").asInt64(), 3);
        EXPECT_EQ(reports[i].fields.at("roomtype").asInt64(), 2);
    }
    // The same span as the join callback; the city's '&' and '=' cannot add a pair.
    EXPECT_EQ(handler.lastJoinElapsedMs(), 850);
    EXPECT_THAT(reports[3].pairs,
                ElementsAreArray(std::vector<std::pair<std::string, std::string>>{
                    {"serial", "s1"}, {"companyid", "c1"}, {"peerid", "u1"}, {"peername", "u1"},
                    {"peerrole", "1"}, {"ip", "203.0.113.7"}, {"city", "Oslo&peerrole=2"},
                    {"devicemodel", ""}, {"cpuarchitecture", ""}, {"sdkversion", ""},
                    {"sdkdate", "20210715"}, {"osversion", ""}, {"connecttime", "850"},
                    {"routename", "u1"}, {"videoinput", ""}, {"audioinput", ""},
                    {"audiooutput", ""}, {"videousable", "true"}, {"audiousable", "true"},
                    {"redirectcount", "0"}}));
}

TEST_F(ChannelReportsTest, WithoutAnEngineHandlerTheDurationStillMeasuresTheJoin) {
    startReporting("127.0.0.230");
    // Without a handler there is no join callback to wait for, so the posts themselves show when
    // the join is done.
    channel->clearEngineHandler();
    api->script(kGetConfigPath, {okAnswer(twoLineAnswer())});
    join();
    answerJoin(*lineA, 1, "[0, {}]", 300);
    EXPECT_THAT(eventsWhenPosted(5), ElementsAre("signal_line", "signal_connect", "room_enter",
                                                 "connect", "room_enter_duration"));
    EXPECT_EQ(receivedReports(server)[4].text("description"), "duration:300");
    EXPECT_EQ(channel->joinStep(), 2);
}

TEST_F(ChannelReportsTest, RefusedJoinsReportTheirFailure) {
    startReporting("127.0.0.227");
    // A join can be refused at two points. A failing getconfig result ends it before a line is
    // used, so one room_enter is all that is reported. A refusing acknowledgement comes after
    // signal_line and signal_connect and gives two room_enter reports: one with the reason, one
    // that says failed.
    const struct {
        const char* getConfig;  // null: a usable answer, then the joinRoom acknowledgement
        const char* ack;
        std::vector<std::string> events;
        const char* description;  // of the first "room_enter"
        // The code as text, except that acknowledgement code 5 gives a name; there the server's
        // "x" also gives way to the channel's own message, while code 7 keeps the server's text.
        const char* errflag;
        const char* message;
        const char* error;
    } cases[] = {
        {R"({"result":4999,"course_addr":[],"join_signal_sign":"","user_info":{}})", nullptr,
         {"room_enter"}, "黑名单", "4999", "黑名单",
         "onError 104 Join channel failed, user is in blacklist."},
        {R"({"result":123,"course_addr":[],"join_signal_sign":"","user_info":{}})", nullptr,
         {"room_enter"}, "Join channel failed (123).", "123", "Join channel failed (123).",
         "onError 5 Join channel failed (123)."},
        {nullptr, R"([5, "x"])", {"signal_line", "signal_connect", "room_enter", "room_enter"},
         "channel type is not match", "CHANNEL_MODE_MISMATCH", "channel type is not match",
         "onError 1 channel type is not match"},
        {nullptr, R"([7, "full&state=true"])",
         {"signal_line", "signal_connect", "room_enter", "room_enter"}, "enter failed", "7",
         "full&state=true", "onError 1 full&state=true"},
        {nullptr, "[8]", {"signal_line", "signal_connect", "room_enter", "room_enter"},
         "enter failed", "8", "", "onError 1 "},
    };
    size_t postsBefore = 0;
    // Runs on over the cases, because answerJoin() counts a line's joinRoom messages from the
    // start of the test: the three acknowledged cases answer the first, second and third.
    size_t joinRooms = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getConfig ? c.getConfig : c.ack);
        api->script(kGetConfigPath, {okAnswer(c.getConfig ? c.getConfig : twoLineAnswer())});
        join();
        if (c.ack)
            answerJoin(*lineA, ++joinRooms, c.ack);
        ASSERT_TRUE(waitForPosts(postsBefore + c.events.size()));
        drain();
        EXPECT_EQ(channel->joinStep(), 0);
        std::vector<ReceivedReport> reports = receivedReports(server);
        // Cuts off the earlier cases' reports. postsBefore is 0, 1, 2, 6 and 10 over the five
        // cases, as the first two send one report each and the others four.
        reports.erase(reports.begin(), reports.begin() + static_cast<long>(postsBefore));
        postsBefore += c.events.size();
        ASSERT_EQ(reports.size(), c.events.size());
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(reports[i].text("event"), c.events[i]);
        const ReceivedReport& failure = reports[c.ack ? 2 : 0];
        EXPECT_EQ(failure.text("description"), c.description);
        EXPECT_EQ(failure.text("state"), "false");
        const JsonObject data = failure.fields.at("data").asObject();
        EXPECT_EQ(data.at("errflag").asString(), c.errflag);
        EXPECT_EQ(data.at("message").asString(), c.message);
        if (c.ack) {
            EXPECT_EQ(reports[3].text("description"), "failed");
            EXPECT_EQ(reports[3].text("state"), "false");
        }
        EXPECT_TRUE(handler.waitFor(c.error));
    }
}

TEST_F(ChannelReportsTest, ASignallingErrorReportsTheReconnectionWithTheLineItMovesTo) {
    startReporting("127.0.0.228");
    api->script(kGetConfigPath, {okAnswer(twoLineAnswer())});
    join();
    answerJoin(*lineA, 1, "[0, {}]");
    ASSERT_TRUE(handler.waitFor("onJoinChannelSuccess room1 u1"));
    // The first join's five reports have to be in before the error, so that the new ones start at
    // index 5.
    ASSERT_TRUE(waitForPosts(5));

    channel->OnError(kRoom, 10060);
    answerJoin(*lineB, 1, "[0, {}]", 40);
    ASSERT_TRUE(handler.waitFor("onRejoinChannelSuccess room1 u1"));
    EXPECT_THAT(eventsWhenPosted(11),
                ElementsAre("signal_line", "signal_connect", "room_enter", "connect",
                            "room_enter_duration", "signal_line", "reconnect_signal",
                            "signal_connect", "room_enter", "connect", "room_enter_duration"));
    std::vector<ReceivedReport> reports = receivedReports(server);
    // Refers into reports, which is assigned anew further down, so it must not be used after that.
    const ReceivedReport& reconnect = reports[6];
    EXPECT_EQ(reconnect.text("description"), "asyncOnError");
    EXPECT_EQ(reconnect.text("state"), "false");
    // lineA failed, yet the report names lineB: signal_line comes before it, so the new line is
    // already chosen.
    EXPECT_EQ(reconnect.text("line"), kLineBApi);
    EXPECT_EQ(reconnect.text("extra_data"), kLineBApi);
    EXPECT_EQ(reconnect.fields.at("code").asInt64(), -1);
    // The rejoin is measured from the start of the attempt, its leave pause included.
    const std::string rejoinMs = std::to_string(OrvoChannelImpl::kLeavePauseMs + 40);
    EXPECT_EQ(reports[9].text("connecttime"), rejoinMs);
    EXPECT_EQ(reports[10].text("description"), "duration:" + rejoinMs);

    // A new outage; once its window has passed the channel gives up and has left, so the
    // line is the channel's API host.
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 3));
    // One millisecond past the window, so the next error ends the attempts instead of starting
    // another.
    time.advance(OrvoChannelImpl::kReconnectWindowMs + 1);
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onConnectionLost"));
    // Four more than before: three for the new attempt, back on lineA, and a reconnect_signal for
    // giving up, which has no signal_line before it because no further line is chosen.
    EXPECT_THAT(eventsWhenPosted(15),
                ElementsAre("signal_line", "signal_connect", "room_enter", "connect",
                            "room_enter_duration", "signal_line", "reconnect_signal",
                            "signal_connect", "room_enter", "connect", "room_enter_duration",
                            "signal_line", "reconnect_signal", "signal_connect",
                            "reconnect_signal"));
    reports = receivedReports(server);
    EXPECT_EQ(reports[12].text("line"), kLineAApi);
    EXPECT_EQ(reports[14].text("line"), "api-host.test");
    EXPECT_EQ(reports[14].text("extra_data"), "api-host.test");
}

TEST_F(ChannelReportsTest, ApplicationEventsCarryTheChannelMembersOverTheirOwn) {
    startReporting("127.0.0.229");
    EXPECT_EQ(channel->eventReport(R"({"event":"my=thing","user_id":"spoof","platform":"x"})"),
              0);
    // JSON that is not an object is still reported, with nothing of its content. The two calls
    // after it are refused through onError, though they return 0 as well.
    EXPECT_EQ(channel->eventReport("[1,2]"), 0);
    EXPECT_EQ(channel->eventReport("not json"), 0);
    EXPECT_EQ(channel->eventReport(nullptr), 0);
    ASSERT_TRUE(handler.waitFor("onError 2 eventReport error param", 2));
    ASSERT_TRUE(waitForPosts(2));
    // Gives a report from the refused calls the chance to arrive before the exact count is
    // checked.
    drain();

    const std::vector<ReceivedReport> reports = receivedReports(server);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, "event");
    EXPECT_EQ(reports[0].text("event"), "my=thing");
    EXPECT_EQ(reports[0].text("user_id"), "");  // the channel's, not yet set by a join
    EXPECT_EQ(reports[0].text("platform"), os::osName());
    EXPECT_EQ(reports[0].text("sdk_date"), "20210715");
    EXPECT_EQ(reports[1].fields.size(), 12u);  // an array gives only the added members
    EXPECT_EQ(server.requests()[0].body.find("my=thing"), std::string::npos);  // encoded
    const std::vector<RecordingTransferClient::Post> posts = client->posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].tag, "event");
    EXPECT_EQ(posts[1].requestId, ChannelReporter::kFirstRequestId + 1);
}
