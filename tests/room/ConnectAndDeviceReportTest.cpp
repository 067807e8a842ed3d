/*
 * Pins the exact text of two reports built from plain input structures: a connect report of
 * key=value pairs joined by '&', and a device report written as a JSON object. Two helpers supply
 * filled-in inputs, and each test changes only the fields it is about. Member order is part of the
 * expected text, so reordering the output fails these tests even when the values are right. The
 * two reports treat a device with no recorded reason differently: the connect report calls it
 * usable, the device report not working.
 */
#include "room/reports/ConnectReport.h"
#include "room/reports/DeviceReport.h"

#include "common/RapidJsonReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvo;

namespace {

// The user id fills three pairs, peerid, peername and routename. The microphone has no reason and
// the speaker a nonzero one, yet audio is still expected to be usable.
ConnectReportInputs connectInputs() {
    ConnectReportInputs inputs;
    inputs.serialId = "serial-9";
    inputs.companyId = "co-1";
    inputs.userId = "u1";
    inputs.clientRole = 2;
    inputs.selfIp = "127.0.0.1";
    inputs.city = "Espoo";
    inputs.deviceModel = "";
    inputs.cpuArchitecture = "x86_64";
    inputs.sdkVersion = "cpp 3.6.0";
    inputs.osVersion = "6.1.0";
    inputs.connectTimeMs = 850;
    inputs.camera = {"Cam A", 0};
    inputs.microphone = {"Mic B", std::nullopt};
    inputs.speaker = {"Speaker C", 4};
    return inputs;
}

DeviceReportInputs deviceInputs() {
    DeviceReportInputs inputs;
    inputs.appId = "app42";
    inputs.userId = "u1";
    inputs.companyId = "co-1";
    inputs.serialId = "serial-9";
    inputs.processorCount = 4;
    inputs.cpuRate = 12.5;
    inputs.camera = {"Cam A", 0};
    inputs.microphone = {"Mic B", 2};
    // The nonzero reason is there to show that it has no effect: speaker_status stays "true" and
    // the record has no code for the speaker.
    inputs.speaker = {"Speaker C", 3};
    return inputs;
}

} // namespace

TEST(ConnectReportTest, TwentyPairsInOrder) {
    EXPECT_EQ(connectReportText(connectInputs()),
              "serial=serial-9&companyid=co-1&peerid=u1&peername=u1&peerrole=2&ip=127.0.0.1"
              "&city=Espoo&devicemodel=&cpuarchitecture=x86_64&sdkversion=cpp 3.6.0"
              "&sdkdate=20210715&osversion=6.1.0&connecttime=850&routename=u1"
              "&videoinput=Cam A&audioinput=Mic B&audiooutput=Speaker C"
              "&videousable=true&audiousable=true&redirectcount=0");
}

TEST(ConnectReportTest, UsabilityFollowsEachDevicesOwnReason) {
    const struct {
        std::optional<int32_t> camera, microphone, speaker;
        const char* video;
        const char* audio;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "true", "true"},
        {0, 0, 5, "true", "true"},  // the speaker never decides the microphone
        {3, 0, 0, "false", "true"},
        {0, -2, 0, "true", "false"},
    };
    // A device is unusable only when it has a reason other than 0, so a negative one such as -2
    // counts too. The search includes the pair after audiousable, so that the whole value is
    // matched.
    for (const auto& c : cases) {
        ConnectReportInputs inputs = connectInputs();
        inputs.camera.lastReason = c.camera;
        inputs.microphone.lastReason = c.microphone;
        inputs.speaker.lastReason = c.speaker;
        const std::string text = connectReportText(inputs);
        EXPECT_NE(text.find(std::string("&videousable=") + c.video + "&audiousable=" + c.audio +
                            "&redirectcount=0"),
                  std::string::npos)
            << text;
    }
}

TEST(ConnectReportTest, NoDevicesGiveEmptyValues) {
    ConnectReportInputs inputs = connectInputs();
    // With neither name nor reason the keys stay, so the report keeps its number of pairs.
    inputs.camera = {};
    inputs.microphone = {};
    inputs.speaker = {};
    EXPECT_NE(connectReportText(inputs).find(
                  "&videoinput=&audioinput=&audiooutput=&videousable=true&audiousable=true&"),
              std::string::npos);
}

// An unencoded '&' in the camera name would start a second peerid pair. Only '&' and '=' are seen
// to change here; the spaces in other values stay as they are.
TEST(ConnectReportTest, ValuesThatCouldAddOrOverrideAPairAreEncoded) {
    ConnectReportInputs inputs = connectInputs();
    inputs.camera.name = "Cam&peerid=admin";
    inputs.city = "a=b";
    inputs.userId = "u&1";
    const std::string text = connectReportText(inputs);
    EXPECT_EQ(text,
              "serial=serial-9&companyid=co-1&peerid=u%261&peername=u%261&peerrole=2"
              "&ip=127.0.0.1&city=a%3Db&devicemodel=&cpuarchitecture=x86_64"
              "&sdkversion=cpp 3.6.0&sdkdate=20210715&osversion=6.1.0&connecttime=850"
              "&routename=u%261&videoinput=Cam%26peerid%3Dadmin&audioinput=Mic B"
              "&audiooutput=Speaker C&videousable=true&audiousable=true&redirectcount=0");
    // Still exactly twenty pairs of one '=' each.
    size_t pairs = 1;
    // Counting starts at one pair because twenty pairs have nineteen separators between them.
    size_t equals = 0;
    for (char c : text) {
        pairs += c == '&';
        equals += c == '=';
    }
    EXPECT_EQ(pairs, 20u);
    EXPECT_EQ(equals, 20u);
}

TEST(DeviceReportTest, RecordMembersInOrder) {
    EXPECT_EQ(deviceRecordText(deviceInputs()),
              "{\"app_id\":\"app42\",\"user_id\":\"u1\",\"company_id\":\"co-1\","
              "\"room_id\":\"serial-9\",\"num_of_process\":4,\"cpu_rate\":12.5,"
              "\"video_device\":\"Cam A\",\"video_status\":\"true\",\"video_status_code\":0,"
              "\"mic_device\":\"Mic B\",\"mic_status\":\"false\",\"mic_status_code\":2,"
              "\"speaker_device\":\"Speaker C\",\"speaker_status\":\"true\"}");
}

TEST(DeviceReportTest, DevicesWithoutARecordedStateAreNotWorking) {
    // Left at its defaults, a camera or microphone reports code -1 and "false", while the speaker
    // still reads "true".
    DeviceReportInputs inputs;
    EXPECT_EQ(deviceRecordText(inputs),
              "{\"app_id\":\"\",\"user_id\":\"\",\"company_id\":\"\",\"room_id\":\"\","
              "\"num_of_process\":0,\"cpu_rate\":0.0,"
              "\"video_device\":\"\",\"video_status\":\"false\",\"video_status_code\":-1,"
              "\"mic_device\":\"\",\"mic_status\":\"false\",\"mic_status_code\":-1,"
              "\"speaker_device\":\"\",\"speaker_status\":\"true\"}");
}

TEST(DeviceReportTest, NamesAreEscaped) {
    DeviceReportInputs inputs = deviceInputs();
    // A quote, a backslash and a newline each need escaping in JSON. Parsing the record and
    // comparing the name checks the round trip without fixing how the escapes are written.
    inputs.camera.name = "Cam \"HD\"\\\n";
    JsonValue parsed;
    ASSERT_TRUE(parseJsonWithRapidJson(deviceRecordText(inputs), parsed));
    EXPECT_EQ(parsed.asObject().at("video_device").asString(), inputs.camera.name);
    EXPECT_DOUBLE_EQ(parsed.asObject().at("cpu_rate").asDouble(), 12.5);
}
