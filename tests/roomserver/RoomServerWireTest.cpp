// The room server against a far end made of hand-built datagrams: what it answers is read with
// the client's own readers, and what it is sent may be malformed on purpose.
#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"
#include "room/ChannelSessionInfo.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "tests/support/RawMessageClient.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// One address per test: ctest runs them side by side, each with port 3000.
const char kRefusalHost[] = "127.0.0.159";

class RoomServerWireTest : public ::testing::Test {
protected:
    void start(const char* host) {
        RoomServerOptions options;
        options.host = host;
        server = std::make_unique<RoomServer>(options, printer);
        ASSERT_TRUE(server->bound()) << host;
    }

    // A getconfig request as the channel builds it, as its wire bytes.
    static std::string getConfigRequest(uint64_t requestId, const std::string& channelId,
                                        const std::string& userId) {
        GetConfigQuery query;
        query.channelId = channelId;
        query.userId = userId;
        query.channelType = channelTypeText(0);
        HttpApiRequest request;
        request.requestId = requestId;
        request.host = "api.test";
        request.path = kGetConfigPath;
        request.query = getConfigQueryText(query);
        request.updateLengths();
        const std::vector<uint8_t> bytes = request.encode();
        return std::string(bytes.begin(), bytes.end());
    }

    // The API host's answer to `request`, decoded as the client decodes it.
    static HttpApiResponse apiAnswer(RawMessageClient& client, const std::string& request) {
        client.send(MessagePacket::kTypeApi, request);
        std::string body;
        HttpApiResponse response;
        EXPECT_TRUE(client.receive(MessagePacket::kTypeApi, body));
        EXPECT_TRUE(HttpApiResponse::decode(reinterpret_cast<const uint8_t*>(body.data()),
                                            body.size(), response));
        return response;
    }

    std::ostringstream printed;
    EventPrinter printer{printed};
    std::unique_ptr<RoomServer> server;
};

} // namespace

TEST_F(RoomServerWireTest, AGetConfigRefusalReachesTheClientWithItsCode) {
    ASSERT_NO_FATAL_FAILURE(start(kRefusalHost));
    struct Case {
        std::string channelId;
        std::string userId;
        int result;
    };
    const std::vector<Case> cases = {
        {"demo_1", "u1", RoomApiAnswers::kResultInvalidChannelId},
        {"demo", "u1:video", RoomApiAnswers::kResultMalformed},
    };
    RawMessageClient client(kRefusalHost, server->apiPort());
    uint64_t requestId = 40;
    for (const Case& c : cases) {
        const HttpApiResponse response =
            apiAnswer(client, getConfigRequest(++requestId, c.channelId, c.userId));
        EXPECT_EQ(requestId, response.requestId);
        ASSERT_EQ("200", response.status) << c.channelId;
        JsonValue answer;
        ASSERT_TRUE(parseJsonWithRapidJson(response.body, answer)) << response.body;
        ChannelSessionInfo session;
        const RoomCheckResult read = readCheckRoomAnswer(
            answer, session, [&session](const JsonObject& a) { return parseSerialInfo(a, session); });
        EXPECT_EQ(c.result, read.result) << response.body;
        EXPECT_TRUE(session.signalLines.empty());
    }
}
