/*
 * Pins the exact JSON text of event reports, member order included, by comparing whole strings
 * made from one shared context. The media event record is the base, and the failure, device and
 * reconnect records append their extras to the same members. An application event instead arrives
 * as JSON text, is merged with the channel's members and comes out sorted by name. Device error
 * names and the join duration text are checked on their own.
 */
#include "room/reports/EventReportRecord.h"

#include "common/RapidJsonReader.h"
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

// The values are repeated as literals in kHead and kTail, so both must change together. No two are
// alike, so swapped members would break a comparison.
EventReportContext context() {
    EventReportContext c;
    c.appId = "app42";
    c.actionId = "act-5";
    c.userId = "u1";
    c.companyId = "co-1";
    c.companyType = 2;
    c.serialType = 3;
    c.serialId = "serial-9";
    c.clientIp = "127.0.0.1";
    c.line = "127.0.0.9:3000";
    c.osVersion = "6.1.0";
    c.cpuArchitecture = "x86_64";
    c.sdkVersion = "cpp 3.6.0";
    return c;
}

// Members 2 to 3 and 7 to 20 of every record made from context(), for "state" true.
const std::string kHead = "\"app_id\":\"app42\",\"action_id\":\"act-5\"";
// The user id fills both "user_id" and "nickname". Platform and SDK date are not set in the
// context: an empty one gives the same two values.
const std::string kTail =
    "\"user_id\":\"u1\",\"nickname\":\"u1\",\"platform\":\"c++\",\"company_id\":\"co-1\","
    "\"company_mode\":2,\"roomtype\":3,\"serial\":\"serial-9\",\"client_ip\":\"127.0.0.1\","
    "\"line\":\"127.0.0.9:3000\",\"os_version\":\"6.1.0\",\"cpu\":\"x86_64\","
    "\"sdk_version\":\"cpp 3.6.0\",\"sdk_date\":\"20210715\"";

} // namespace

TEST(EventReportRecordTest, MediaEventKeepsTheFixedOrderAndLeavesOutEmptyTexts) {
    // The arguments run event, description, stream, target user, state, but the record puts the
    // stream id before the description.
    EXPECT_EQ(mediaEventRecord(context(), {"room_enter", "success", "", "", true}),
              "{\"event\":\"room_enter\"," + kHead + ",\"description\":\"success\","
              "\"state\":\"true\"," + kTail + "}");
    EXPECT_EQ(mediaEventRecord(context(), {"media_sub", "subscribe failed", "s1", "u2", false}),
              "{\"event\":\"media_sub\"," + kHead + ",\"stream_id\":\"s1\","
              "\"description\":\"subscribe failed\",\"target_user_id\":\"u2\","
              "\"state\":\"false\"," + kTail + "}");
    // Only stream id, description and target user are left out when empty. The event name and the
    // context's texts stay as "", its two numbers as 0.
    EXPECT_EQ(mediaEventRecord(EventReportContext(), {"", "", "", "", true}),
              "{\"event\":\"\",\"app_id\":\"\",\"action_id\":\"\",\"state\":\"true\","
              "\"user_id\":\"\",\"nickname\":\"\",\"platform\":\"c++\",\"company_id\":\"\","
              "\"company_mode\":0,\"roomtype\":0,\"serial\":\"\",\"client_ip\":\"\","
              "\"line\":\"\",\"os_version\":\"\",\"cpu\":\"\",\"sdk_version\":\"\","
              "\"sdk_date\":\"20210715\"}");
}

TEST(EventReportRecordTest, ExtrasOfEachKindFollowTheRecord) {
    const std::string roomEnterHead = "{\"event\":\"room_enter\"," + kHead;
    const std::string failed = ",\"state\":\"false\"," + kTail;
    // Codes become text: 101 is "101" in the nested errflag, the camera's 3 goes to "data" and the
    // microphone's 6 to "errno". An ack failure's code is cut to 15 characters, so INT64_MIN keeps
    // its sign and 14 digits, and its empty message stays, unlike an empty description. The
    // reconnect record takes extra_data from the context's line and ends with a bare number, -1.
    const struct {
        std::string record;
        std::string expected;
    } cases[] = {
        {joinFailureRecord(context(), {"room_enter", "no such app", "", "", false}, 101,
                           "no such app"),
         roomEnterHead + ",\"description\":\"no such app\"" + failed +
             ",\"data\":{\"errflag\":\"101\",\"message\":\"no such app\"}}"},
        {channelModeMismatchRecord(context(),
                                   {"room_enter", "channel type is not match", "", "", false},
                                   "channel type is not match"),
         roomEnterHead + ",\"description\":\"channel type is not match\"" + failed +
             ",\"data\":{\"errflag\":\"CHANNEL_MODE_MISMATCH\","
             "\"message\":\"channel type is not match\"}}"},
        {ackFailureRecord(context(), {"room_enter", "enter failed", "", "", false}, 7, ""),
         roomEnterHead + ",\"description\":\"enter failed\"" + failed +
             ",\"data\":{\"errflag\":\"7\",\"message\":\"\"}}"},
        {ackFailureRecord(context(), {"room_enter", "enter failed", "", "", false}, INT64_MIN,
                          "x"),
         roomEnterHead + ",\"description\":\"enter failed\"" + failed +
             ",\"data\":{\"errflag\":\"-92233720368547\",\"message\":\"x\"}}"},
        {cameraOpenRecord(context(),
                          {"device_camera_busy", "Cam A", "dev-1", "dev-1", false}, 3, "Cam A"),
         "{\"event\":\"device_camera_busy\"," + kHead +
             ",\"stream_id\":\"dev-1\",\"description\":\"Cam A\",\"target_user_id\":\"dev-1\"" +
             failed + ",\"data\":\"3\",\"extra_data\":\"Cam A\"}"},
        {micOpenRecord(context(), {"device_mic_muted", "Mic B", "", "", false}, 6, "Mic B"),
         "{\"event\":\"device_mic_muted\"," + kHead + ",\"description\":\"Mic B\"" + failed +
             ",\"errno\":\"6\",\"extra_data\":\"Mic B\"}"},
        {signalReconnectRecord(context(), {"reconnect_signal", "asyncOnError", "", "", false}),
         "{\"event\":\"reconnect_signal\"," + kHead + ",\"description\":\"asyncOnError\"" +
             failed + ",\"extra_data\":\"127.0.0.9:3000\",\"code\":-1}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.record, c.expected);
}

TEST(EventReportRecordTest, TextsAreEscapedSoTheRecordStaysOneJsonObject) {
    EventReportContext c = context();
    c.userId = "a\"b\\c\n\x01";
    const std::string record =
        micOpenRecord(c, {"device_mic_busy", "Mic \"B\"", "", "", false}, 3, "Mic \"B\"");
    JsonValue parsed;
    // Parsing back instead of comparing text accepts any valid spelling of an escape and still
    // proves that quote, backslash, newline and control character survive.
    ASSERT_TRUE(parseJsonWithRapidJson(record, parsed)) << record;
    const JsonObject object = parsed.asObject();
    EXPECT_EQ(object.at("user_id").asString(), c.userId);
    EXPECT_EQ(object.at("nickname").asString(), c.userId);
    EXPECT_EQ(object.at("extra_data").asString(), "Mic \"B\"");
}

TEST(EventReportRecordTest, DeviceErrorNames) {
    // Null marks a code without an event name: 0, -1 and 7 for both devices, and 6 for the camera,
    // as only a microphone can be muted here.
    const struct {
        int32_t code;
        const char* camera;
        const char* mic;
    } cases[] = {
        {0, nullptr, nullptr},
        {1, "device_camera_open_failed", "device_mic_open_failed"},
        {2, "device_camera_no_permission", "device_mic_no_permission"},
        {3, "device_camera_busy", "device_mic_busy"},
        {4, "device_camera_capture_failed", "device_mic_record_failed"},
        {5, "device_camera_encode_failed", "device_mic_encode_failed"},
        {6, nullptr, "device_mic_muted"},
        {7, nullptr, nullptr},
        {-1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* camera = cameraErrorEventName(c.code);
        const char* mic = micErrorEventName(c.code);
        // The "-" stands for null on both sides, since a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(camera ? std::string(camera) : "-", c.camera ? c.camera : "-") << c.code;
        EXPECT_EQ(mic ? std::string(mic) : "-", c.mic ? c.mic : "-") << c.code;
    }
}

// The number is written as given: a negative one keeps its sign and INT64_MAX all 19 digits, with
// no cut as in the ack failure's code.
TEST(EventReportRecordTest, JoinDurationDescription) {
    EXPECT_EQ(joinDurationDescription(850), "duration:850");
    EXPECT_EQ(joinDurationDescription(0), "duration:0");
    EXPECT_EQ(joinDurationDescription(-12), "duration:-12");
    EXPECT_EQ(joinDurationDescription(INT64_MAX), "duration:9223372036854775807");
}

TEST(EventReportRecordTest, ApplicationEventGetsTheChannelMembersOverItsOwn) {
    // The records above have a fixed "c++" here; an application event carries the operating
    // system's name.
    const std::string platform = "\"platform\":\"" + os::osName() + "\"";
    // Split from laterMembers because the result is sorted by name, and "event", "os_version" and
    // "platform" fall between "cpu" and "roomtype".
    const std::string channelMembers =
        "\"action_id\":\"act-5\",\"client_ip\":\"127.0.0.1\",\"company_id\":\"co-1\","
        "\"company_mode\":2,\"cpu\":\"x86_64\",";
    const std::string laterMembers = "\"roomtype\":3,\"sdk_date\":\"20210715\","
                                     "\"sdk_version\":\"cpp 3.6.0\",\"serial\":\"serial-9\",";
    std::string text;
    // The application's "user_id" and "platform" give way to the channel's values, while "event"
    // and "zeta", which the channel does not set, stay.
    ASSERT_TRUE(applicationEventRecord(
        "{\"zeta\":1,\"event\":\"my_event\",\"user_id\":\"fake\",\"platform\":\"x\"}", context(),
        text));
    EXPECT_EQ(text, "{" + channelMembers + "\"event\":\"my_event\",\"os_version\":\"6.1.0\"," +
                        platform + "," + laterMembers + "\"user_id\":\"u1\",\"zeta\":1}");

    // Valid JSON that is not an object still succeeds: the array adds nothing and the channel's
    // members stand alone.
    ASSERT_TRUE(applicationEventRecord("[1,2]", context(), text));
    EXPECT_EQ(text, "{" + channelMembers + "\"os_version\":\"6.1.0\"," + platform + "," +
                        laterMembers + "\"user_id\":\"u1\"}");

    // When the input cannot be parsed, the output argument must stay as the caller left it.
    text = "untouched";
    EXPECT_FALSE(applicationEventRecord("not json", context(), text));
    EXPECT_EQ(text, "untouched");
}
