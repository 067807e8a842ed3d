/*
 * Checks what the engine reports over HTTP about a join, a refused join and a reconnection. Each
 * test calls startRoom, waits until the recorder and the HTTP server have heard enough, then picks
 * reports by kind and event and compares their fields with the getconfig answer that startRoom
 * scripted. The reports arrive on their own time, so the waits must come before the reads, which
 * only see what has been received.
 */
#include "platform/os/SystemInfo.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ReceivedReports.h"

#include <string>

namespace orvo::test {
namespace {

constexpr char kCompany[] = "c&companyid=evil";  // must not add or override a pair

// Two signalling lines that acknowledge "joinRoom", and a local HTTP server standing for the
// client-log service and the API host of the reports.
class EngineReportsTest : public EngineRoomFixture {
protected:
    // Starts everything the engine will contact before it joins. Both lines acknowledge
    // "joinRoom", so a session that leaves the first can join again on the second. An empty
    // getConfigBody gives a successful answer with both lines; any other text is served as it is,
    // which is how a test gets a refusal.
    void startRoom(const std::string& loopback, const std::string& getConfigBody = "") {
        ASSERT_NO_FATAL_FAILURE(startServers(loopback, 2));
        ASSERT_TRUE(reports.start());
        const std::string joined = R"([0, {"roominfo":{"actionID":"act1"}}])";
        lineA->setAckArgs("joinRoom", joined);
        lineB->setAckArgs("joinRoom", joined);
        answerGetConfig(!getConfigBody.empty()
                            ? getConfigBody
                            : roomAnswer(line(*lineA, "api-a.test") + "," +
                                             line(*lineB, "api-b.test"),
                                         kCompany,
                                         R"({"self_ip":"203.0.113.9","city":"Turku"})"));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
        // The port can be read only once reports has started, and the endpoints are set before
        // joinChannel so that the join's first reports already go there.
        const std::string host = "127.0.0.1:" + std::to_string(reports.port());
        engine_->setChannelReportEndpoints("http://" + host + "/store-client-log/?act=", host);
        JoinChannelOptions options;
        ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
    }

    // The one report of the kind and event received so far; fails the test unless exactly one.
    ReceivedReport only(const std::string& kind, const std::string& event = "") {
        // Does not wait, so the caller must first wait for the report or for one that follows it.
        // A wrong count fails the test without stopping it: with none found an empty report is
        // returned, with several the first.
        const std::vector<ReceivedReport> found = reportsOf(receivedReports(reports), kind, event);
        EXPECT_EQ(found.size(), 1u) << kind << " " << event;
        return found.empty() ? ReceivedReport() : found.front();
    }

    // A member, so it outlives the test body and is still there while TearDown releases the
    // engine.
    HttpTestServer reports;
};

} // namespace

TEST_F(EngineReportsTest, AJoinReportsTheEntryItsDurationTheConnectAndTheDevices) {
    startRoom("127.0.0.231");
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));
    // The device report is the one waited for; the only() calls below read the entry, duration and
    // connect reports without waiting, so they count on those having come before it.
    ASSERT_TRUE(waitForReports(reports, "device", "", 1));

    const ReceivedReport entered = only("event", "room_enter");
    EXPECT_EQ(entered.text("description"), "success");
    EXPECT_EQ(entered.text("state"), "true");
    EXPECT_EQ(entered.text("app_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entered.text("user_id"), "u1");
    EXPECT_EQ(entered.text("company_id"), kCompany);
    // The API address given to lineA, the first line in the answer: the join went there and not to
    // api-b.test.
    EXPECT_EQ(entered.text("line"), "api-a.test");
    EXPECT_EQ(entered.text("sdk_version"), "cpp 3.6.0");
    EXPECT_EQ(entered.text("os_version"), os::osVersion());

    // The duration must equal the elapsed time the application was given with its join event, so
    // an elapsed time of 12 is reported as "duration:12".
    const ReceivedReport duration = only("event", "room_enter_duration");
    EXPECT_EQ(duration.text("description"),
              "duration:" + std::to_string(recorder.lastJoinElapsedMs()));
    EXPECT_EQ(duration.text("action_id"), "act1");

    const ReceivedReport connect = only("connect");
    // Sent unescaped, the company "c&companyid=evil" would split into companyid=c and
    // companyid=evil and make 21 pairs.
    ASSERT_EQ(connect.pairs.size(), 20u);  // the company's '&' added none
    EXPECT_EQ(connect.pairs.front().first, "serial");
    EXPECT_EQ(connect.pairs.back(), std::make_pair(std::string("redirectcount"), std::string("0")));
    EXPECT_EQ(connect.text("companyid"), kCompany);
    EXPECT_EQ(connect.text("peerid"), "u1");
    EXPECT_EQ(connect.text("ip"), "203.0.113.9");
    EXPECT_EQ(connect.text("city"), "Turku");
    EXPECT_EQ(connect.text("sdkversion"), "cpp 3.6.0");
    EXPECT_GE(std::stoi(connect.text("connecttime")), 0);
    // Connecting is a part of joining, so its time lies between 0 and the join's elapsed time.
    EXPECT_LE(std::stoi(connect.text("connecttime")), recorder.lastJoinElapsedMs());

    // The stand-in media engine has no device managers: empty names, no recorded state.
    const ReceivedReport device = only("device");
    EXPECT_EQ(device.text("app_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(device.text("user_id"), "u1");
    EXPECT_EQ(device.text("company_id"), kCompany);
    // The room id is the serial_id of the getconfig answer, "s1", and not the channel name
    // "room1".
    EXPECT_EQ(device.text("room_id"), "s1");
    EXPECT_EQ(device.fields.at("num_of_process").asInt64(), os::processorCount());
    EXPECT_EQ(device.fields.at("cpu_rate").asDouble(), 0.0);  // the channel's first reading
    EXPECT_EQ(device.text("video_device"), "");
    EXPECT_EQ(device.text("video_status"), "false");
    EXPECT_EQ(device.text("mic_status"), "false");
    EXPECT_EQ(device.text("speaker_status"), "true");

    // The application's own event goes out through the default channel, with its members.
    EXPECT_EQ(engine_->eventReport(R"({"event":"app_event","user_id":"other"})"), 0);
    ASSERT_TRUE(waitForReports(reports, "event", "app_event", 1));
    const ReceivedReport appEvent = only("event", "app_event");
    EXPECT_EQ(appEvent.text("user_id"), "u1");
    EXPECT_EQ(appEvent.text("action_id"), "act1");
    EXPECT_EQ(appEvent.text("company_id"), kCompany);

    // Every value went in so that no pair can be added: only the record's own '='.
    for (const HttpTestServer::Request& request : reports.requests()) {
        // These requests are left out because the check below expects a body with a single '='.
        if (request.path == "/LogData/equipment")
            continue;
        EXPECT_EQ(request.body.find('&'), std::string::npos) << request.body;
        // The second search starts one past the first hit: in "a=b=c" the first '=' is at 1 and
        // the search from 2 finds the one at 3, which fails. With no '=' at all, npos + 1 wraps to
        // 0 and the search again finds nothing, so such a body passes.
        EXPECT_EQ(request.body.find('=', request.body.find('=') + 1), std::string::npos)
            << request.body;
    }
}

TEST_F(EngineReportsTest, ARefusedJoinReportsItsFailureText) {
    // The non-empty body replaces the default answer: result 31001 and no lines, so the join ends
    // before any signalling connection.
    startRoom("127.0.0.232",
              R"({"result":31001,"course_addr":[],"join_signal_sign":"","user_info":{}})");
    ASSERT_TRUE(recorder.waitFor("onError 110 Join channel failed, failed to verify token."));
    ASSERT_TRUE(waitForReports(reports, "event", "room_enter", 1));
    const ReceivedReport refused = only("event", "room_enter");
    EXPECT_EQ(refused.text("description"), "token验证失败");
    EXPECT_EQ(refused.text("state"), "false");
    // The failure is carried twice, as the description and inside the nested "data" object, where
    // errflag holds the result code as a string.
    const JsonObject data = refused.fields.at("data").asObject();
    EXPECT_EQ(data.at("errflag").asString(), "31001");
    EXPECT_EQ(data.at("message").asString(), "token验证失败");
    // Read after room_enter has arrived. A refused join has neither a connection nor devices to
    // report.
    EXPECT_TRUE(reportsOf(receivedReports(reports), "connect").empty());
    EXPECT_TRUE(reportsOf(receivedReports(reports), "device").empty());
}

// Manual time: the first line goes silent and the session gives up once the clock has passed
// its silence limit; the channels and the transport run on the same hand-moved clock.
TEST_F(EngineReportsTest, ASilentLineReportsTheReconnectionAndTheRejoin) {
    // Has to precede startRoom, which initialises the engine; the clocks are set before that.
    useManualTime();
    startRoom("127.0.0.233");
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));
    // The first join's reports must all be in before the line falls silent, so that the second
    // device report below can only come from the rejoin.
    ASSERT_TRUE(waitForReports(reports, "device", "", 1));
    lineA->setSilent(true);

    ASSERT_TRUE(
        waitAdvancing([&] { return recorder.count("onRejoinChannelSuccess room1 u1") > 0; }));
    ASSERT_TRUE(waitForReports(reports, "device", "", 2));
    const ReceivedReport reconnect = only("event", "reconnect_signal");
    EXPECT_EQ(reconnect.text("description"), "asyncOnError");
    EXPECT_EQ(reconnect.text("state"), "false");
    EXPECT_EQ(reconnect.text("line"), "api-b.test");
    // Both fields name the line that the session moved to, not the one that went silent.
    EXPECT_EQ(reconnect.text("extra_data"), "api-b.test");
    EXPECT_EQ(reconnect.fields.at("code").asInt64(), -1);

    // One snapshot serves all the counts below, so they describe the same moment.
    const std::vector<ReceivedReport> all = receivedReports(reports);
    const std::vector<ReceivedReport> lines = reportsOf(all, "event", "signal_line");
    ASSERT_EQ(lines.size(), 2u);
    // The reports stand in the order received: index 0 belongs to the first join, index 1 to the
    // rejoin on lineB.
    EXPECT_EQ(lines[1].text("line"), "api-b.test");
    // Two of each, one for the join and one for the rejoin, while reconnect_signal was found just
    // once above.
    EXPECT_EQ(reportsOf(all, "event", "room_enter").size(), 2u);
    EXPECT_EQ(reportsOf(all, "connect").size(), 2u);
}

} // namespace orvo::test
