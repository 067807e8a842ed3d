/*
 * Posts reports through a transfer client that records each request, and lets a loopback HTTP
 * server receive them, so a report can be compared at both ends: id, URL, tag and timeout as
 * handed to the client, target and body as they arrive. The reporter posts only while it has a
 * client, and the three kinds of report draw their ids from one counter. A test waits for the
 * server before it reads the requests.
 */
#include "room/reports/ChannelReporter.h"

#include "room/reports/ConnectReport.h"
#include "room/reports/EventReportRecord.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/RecordingTransferClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvo;

namespace {

constexpr int kWaitMs = 10000;
// The path without its query. Event and device posts share it and differ in act=, so one wait for
// two requests covers both.
constexpr const char* kLogPath = "/store-client-log/";

class ChannelReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // The port is known only once the server runs, so the host and the reporter built from it
        // come after the start. No client is set here; each test does that when it needs one.
        host = "127.0.0.1:" + std::to_string(server.port());
        reporter = std::make_unique<ChannelReporter>(ChannelReporter::clientLogUrlBase(host), host);
    }

    HttpTestServer server;
    std::string host;
    RefPtr<RecordingTransferClient> client =
        RefPtr<RecordingTransferClient>::adopt(new RecordingTransferClient());
    // Declared last and so destroyed first, while the client and the server still exist.
    std::unique_ptr<ChannelReporter> reporter;
};

EventReportContext context() {
    EventReportContext c;
    c.appId = "app42";
    c.userId = "u1";
    c.line = "127.0.0.9";
    return c;
}

} // namespace

TEST(ChannelReporterUrlTest, ClientLogUrlBase) {
    EXPECT_EQ(ChannelReporter::clientLogUrlBase("log.example.invalid"),
              "http://log.example.invalid/store-client-log/?act=");
}

TEST_F(ChannelReporterTest, EachKindReachesItsServiceWithTheNextRequestId) {
    reporter->setTransferClient(client.get());

    const std::string event = mediaEventRecord(context(), {"room_enter", "success", "", "", true});
    const std::string device = "{\"app_id\":\"app42\",\"speaker_status\":\"true\"}";
    const std::string connect = "serial=s&companyid=c&redirectcount=0";
    // Ids are given in call order: 100, 101 and 102 here, which leaves 103 as the next.
    reporter->postEvent(event);
    reporter->postConnect(connect);
    reporter->postDevice(device);
    EXPECT_EQ(reporter->nextRequestId(), 103u);

    ASSERT_TRUE(server.waitForRequests(kLogPath, 2, kWaitMs));
    ASSERT_TRUE(server.waitForRequests("/LogData/equipment", 1, kWaitMs));
    const struct {
        const char* target;
        std::string body;
    } expected[] = {
        {"/store-client-log/?act=event", "eventjson=" + event},
        {"/LogData/equipment", connect},
        {"/store-client-log/?act=device", "devicejson=" + device},
    };
    const auto requests = server.requests();
    // Looked up by target, so the order of arrival does not matter; the three targets differ, so a
    // match is unique. The client's own list further down is compared by index, in call order.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.target);
        const HttpTestServer::Request* found = nullptr;
        for (const auto& r : requests) {
            if (r.target == e.target)
                found = &r;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->method, "POST");
        EXPECT_EQ(found->body, e.body);
        EXPECT_EQ(found->header("content-type"), "application/json");
    }

    const std::vector<RecordingTransferClient::Post> made = client->posts();
    ASSERT_EQ(made.size(), 3u);
    const struct {
        uint32_t id;
        const char* tag;
        std::string url;
        int32_t timeoutSec;
    } posts[] = {
        {100, "event", "http://" + host + "/store-client-log/?act=event", 15},
        {101, "/LogData/equipment", "http://" + host + "/LogData/equipment", 30},
        {102, "device", "http://" + host + "/store-client-log/?act=device", 15},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i].requestId, posts[i].id);
        EXPECT_EQ(made[i].tag, posts[i].tag);
        EXPECT_EQ(made[i].url, posts[i].url);
        EXPECT_EQ(made[i].timeoutSec, posts[i].timeoutSec);
        EXPECT_EQ(made[i].method, 1);
        EXPECT_TRUE(made[i].extraIsNull);
        EXPECT_EQ(made[i].jsonHeader, 1);
    }
}

TEST_F(ChannelReporterTest, ValuesThatCouldAddAPairArriveEncoded) {
    reporter->setTransferClient(client.get());

    EventReportContext c = context();
    // Unencoded, this id would end the eventjson value at '&' and add a pair state=false.
    c.userId = "u1&state=false";
    reporter->postEvent(mediaEventRecord(c, {"my=event", "", "", "", true}));
    ConnectReportInputs inputs;
    inputs.userId = "u1";
    inputs.camera.name = "Cam&peerid=admin";
    reporter->postConnect(connectReportText(inputs));

    ASSERT_TRUE(server.waitForRequests(kLogPath, 1, kWaitMs));
    ASSERT_TRUE(server.waitForRequests("/LogData/equipment", 1, kWaitMs));
    for (const auto& r : server.requests()) {
        if (r.path == kLogPath) {
            EXPECT_EQ(r.body.rfind("eventjson={\"event\":\"my%3Devent\"", 0), 0u) << r.body;
            EXPECT_NE(r.body.find("\"user_id\":\"u1%26state%3Dfalse\""), std::string::npos);
            EXPECT_EQ(r.body.find('&'), std::string::npos);
            // "eventjson" takes indexes 0 to 8 and its '=' index 9, so the search starts at 10.
            EXPECT_EQ(r.body.find('=', 10), std::string::npos);  // only the pair's own
        } else {
            // The '&' on each side pins the whole value: nothing of the camera's name spills into
            // a neighbouring pair.
            EXPECT_NE(r.body.find("&videoinput=Cam%26peerid%3Dadmin&"), std::string::npos)
                << r.body;
            EXPECT_EQ(r.body.find("&peerid=admin"), std::string::npos);
        }
    }
}

TEST_F(ChannelReporterTest, WithoutATransferClientNothingIsSentAndNoIdIsUsed) {
    EXPECT_FALSE(reporter->canPost());
    // Dropped, not queued: once a client is set below, the server gets only the late report, and
    // that one takes the first id.
    reporter->postEvent("{}");
    reporter->postConnect("serial=");
    reporter->postDevice("{}");
    EXPECT_EQ(reporter->nextRequestId(), ChannelReporter::kFirstRequestId);

    reporter->setTransferClient(client.get());
    EXPECT_TRUE(reporter->canPost());
    reporter->postEvent("{\"late\":1}");
    ASSERT_TRUE(server.waitForRequests(kLogPath, 1, kWaitMs));
    ASSERT_EQ(client->posts().size(), 1u);
    EXPECT_EQ(client->posts()[0].requestId, ChannelReporter::kFirstRequestId);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "eventjson={\"late\":1}");

    reporter->setTransferClient(nullptr);
    EXPECT_FALSE(reporter->canPost());
}
