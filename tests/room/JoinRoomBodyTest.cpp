/*
 * Pins the request body that joinRoomBody builds from a JoinRoomInputs. The tests take
 * fullInputs() or default inputs, change the fields under test, and compare either the whole
 * serialized text or single keys looked up in the returned JsonObject. The whole-text checks fix
 * key names, values and key order together, so a key added, renamed or dropped in the body fails
 * them.
 */
#include "room/channel/join/JoinRoomBody.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

// Leaves the channel profile, the client role and the three client-action flags at their defaults,
// which give "rtc", "host" and no "clientActionid". A test that needs another value sets it on the
// returned copy.
JoinRoomInputs fullInputs() {
    JoinRoomInputs inputs;
    inputs.userId = "u1";
    inputs.channelId = "room7";
    inputs.joinInfo = "{\"nick\":\"Ann\"}";
    inputs.serialId = "serial-9";
    inputs.joinSignalSign = "sign-secret";
    inputs.location = {"FI", "Uusimaa", "Espoo", "isp-a", "127.0.0.1", "area-3"};
    inputs.sdkName = "C++ SDK";
    inputs.sdkVersion = "cpp 3.6.0";
    inputs.osVersion = "6.1.0";
    inputs.deviceModel = "";
    inputs.cpuArchitecture = "x86_64";
    return inputs;
}

std::string text(const JsonObject& body) {
    return jsonText(JsonValue(body));
}

} // namespace

// The serial id goes out as "roomId", while the channel id appears only as "channelname" inside
// "sdkinfo". The area joins the first three location texts with colons, here "FI:Uusimaa:Espoo".
// Keys are in alphabetical order at both levels.
TEST(JoinRoomBodyTest, FullBodyTextListsEveryKeyInWriterOrder) {
    EXPECT_EQ(text(joinRoomBody(fullInputs())),
              "{\"channelmode\":\"rtc\",\"clientrole\":\"host\","
              "\"properties\":{\"nick\":\"Ann\"},\"roomId\":\"serial-9\","
              "\"sdkinfo\":{\"area\":\"FI:Uusimaa:Espoo\",\"areaid\":\"area-3\","
              "\"channelname\":\"room7\",\"cpuarchitecture\":\"x86_64\",\"devicemodel\":\"\","
              "\"ip\":\"127.0.0.1\",\"name\":\"C++ SDK\",\"osversion\":\"6.1.0\","
              "\"perators\":\"isp-a\",\"version\":\"cpp 3.6.0\"},"
              "\"signKey\":\"sign-secret\",\"userId\":\"u1\",\"vcodec\":2,\"version\":3}");
}

// An empty area id drops its "areaid" key, whereas the other empty texts keep their keys with ""
// as the value. The area keeps both colons around its three empty parts.
TEST(JoinRoomBodyTest, EmptyLocationAndDefaultInfoGiveBareAreaAndEmptyProperties) {
    JoinRoomInputs inputs;
    inputs.joinInfo = "{}";
    EXPECT_EQ(text(joinRoomBody(inputs)),
              "{\"channelmode\":\"rtc\",\"clientrole\":\"host\",\"properties\":{},\"roomId\":\"\","
              "\"sdkinfo\":{\"area\":\"::\",\"channelname\":\"\",\"cpuarchitecture\":\"\","
              "\"devicemodel\":\"\",\"ip\":\"\",\"name\":\"\",\"osversion\":\"\","
              "\"perators\":\"\",\"version\":\"\"},"
              "\"signKey\":\"\",\"userId\":\"\",\"vcodec\":2,\"version\":3}");
}

// Text that does not parse, the empty text included, leaves the key out, and an array is accepted
// as well as an object.
TEST(JoinRoomBodyTest, PropertiesOnlyForJoinInfoThatIsJson) {
    const struct {
        const char* joinInfo;
        const char* properties;  // null: no key
    } cases[] = {
        {"", nullptr},
        {"abc", nullptr},
        {"[1,2]", "[1,2]"},
        {"{\"a\":{\"b\":true}}", "{\"a\":{\"b\":true}}"},
    };
    for (const auto& c : cases) {
        JoinRoomInputs inputs = fullInputs();
        inputs.joinInfo = c.joinInfo;
        const JsonObject body = joinRoomBody(inputs);
        auto it = body.find("properties");
        if (!c.properties) {
            EXPECT_EQ(it, body.end()) << c.joinInfo;
            continue;
        }
        // ASSERT stops the test here, because the lookup below must not dereference end().
        ASSERT_NE(it, body.end()) << c.joinInfo;
        std::string json;
        // Serializing the value again shows that it is held as parsed JSON; a plain string would
        // come back quoted and escaped.
        it->second.toJson(json);
        EXPECT_EQ(json, c.properties);
    }
}

// The flags rank cdnLivePusher, localRecorder, cloudMediaSource from weakest to strongest, so with
// all three set the body names "cloudMediaSource".
TEST(JoinRoomBodyTest, ClientActionIsTheLastSetFlagAndAbsentWithoutOne) {
    const struct {
        bool cdnLivePusher, localRecorder, cloudMediaSource;
        const char* action;  // null: no key
    } cases[] = {
        {false, false, false, nullptr},
        {true, false, false, "cdnLivePusher"},
        {false, true, false, "localRecorder"},
        {true, true, false, "localRecorder"},
        {true, false, true, "cloudMediaSource"},
        {true, true, true, "cloudMediaSource"},
    };
    for (const auto& c : cases) {
        JoinRoomInputs inputs = fullInputs();
        inputs.cdnLivePusher = c.cdnLivePusher;
        inputs.localRecorder = c.localRecorder;
        inputs.cloudMediaSource = c.cloudMediaSource;
        const JsonObject body = joinRoomBody(inputs);
        auto it = body.find("clientActionid");
        if (!c.action) {
            EXPECT_EQ(it, body.end());
            continue;
        }
        ASSERT_NE(it, body.end());
        EXPECT_EQ(it->second.asString(), c.action);
    }
}

// Values outside the expected pairs have fallbacks: profiles -1 and 7 read as "live", and roles 0
// and 3 as "host".
TEST(JoinRoomBodyTest, ModeAndRoleTexts) {
    const struct {
        int profile, role;
        const char* mode;
        const char* roleText;
    } cases[] = {
        {0, 1, "rtc", "host"},   {1, 2, "live", "audience"}, {-1, 0, "live", "host"},
        {0, 3, "rtc", "host"},   {7, 2, "live", "audience"},
    };
    for (const auto& c : cases) {
        JoinRoomInputs inputs = fullInputs();
        inputs.channelProfile = c.profile;
        inputs.clientRole = c.role;
        const JsonObject body = joinRoomBody(inputs);
        EXPECT_EQ(body.at("channelmode").asString(), c.mode);
        EXPECT_EQ(body.at("clientrole").asString(), c.roleText);
    }
}

TEST(JoinRoomBodyTest, TextsWithQuotesAndControlsStayValidJson) {
    JoinRoomInputs inputs = fullInputs();
    inputs.userId = "a\"b\nc";
    const std::string body = text(joinRoomBody(inputs));
    // The quote and the line feed must each arrive as a two-character escape, since either one raw
    // inside the string would make the JSON invalid.
    EXPECT_NE(body.find("\"userId\":\"a\\\"b\\nc\""), std::string::npos) << body;
}
