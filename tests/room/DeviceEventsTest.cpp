/*
 * Feeds device, remote-state and first-frame events to a joined channel and checks what comes of
 * them: callbacks to the application, reports received by an HTTP server and the status kept per
 * device. Reports pass through a recording transfer client to a loopback server, so posts are
 * counted on the client and then awaited on the server. Events are queued to the engine thread,
 * which is why a drain comes before the checks. The device status outlives a join, and the tests
 * on join reports depend on that.
 */
#include "platform/os/SystemInfo.h"
#include "room/channel/media/DeviceStatusTables.h"
#include "tests/room/StreamChannelFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ReceivedReports.h"
#include "tests/support/RecordingTransferClient.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

// A joined channel over the stand-in media engine whose reports reach a loopback HTTP server,
// with a room of remote streams: u2's camera (muted by its publisher, with a stream
// information), u3's camera, u4's file and u5's camera recorded without attributes.
class DeviceEventsTest : public StreamChannelFixture {
protected:
    // The order matters: the server must run before its port can go into the host text, the report
    // settings are in place before the base SetUp, and the devices are set after it. Error reports
    // carry a device's name, while its status is stored under its id.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        reportTransferClient = client.get();
        reportLogUrlBase = "http://" + host + "/store-client-log/?act=";
        reportApiHost = host;
        StreamChannelFixture::SetUp();
        media().setCurrentDevice("getCurrentDevice", "cam-1", "Cam One");
        media().setCurrentDevice("getCurrentRecordingDevice", "mic-1", "Mic One");
        media().setCurrentDevice("getCurrentPlayoutDevice", "spk-1", "Speaker One");
    }

    // s2 has an empty attributes object and s4 no attributes member at all. Both must give "null"
    // as stream information, unlike a connection without a stream, which gives empty text.
    void addRoomStreams() {
        notify("onAddStream",
               R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0",)"
               R"("attributes":{"mute_video":true,"mute_audio":true,"StreamInfo":"info-1"}})");
        notify("onAddStream",
               R"({"id":"s2","user":"u3","extensionId":"u3:video:cam0","attributes":{}})");
        notify("onAddStream",
               R"({"id":"s3","user":"u4","extensionId":"u4:file:f1",)"
               R"("attributes":{"mute_file":true}})");
        notify("onAddStream", R"({"id":"s4","user":"u5","extensionId":"u5:video:cam0"})");
    }

    // The reports a step posted, once the server has them, as
    // "event|description|stream_id|target_user_id|state|data|errno|extra_data".
    std::vector<std::string> reportsOfStep(const std::function<void()>& step) {
        // Counts on the client, where a post is known before the server has handled it. With 4
        // posts before the step and 6 after it, this waits for at least 6 reports on the server
        // and returns those at index 4 and 5, relying on the server keeping the order of posting.
        const size_t before = client->posts().size();
        step();
        drain();
        const size_t after = client->posts().size();
        EXPECT_TRUE(waitUntil([&] { return receivedReports(server).size() >= after; }));
        const std::vector<ReceivedReport> reports = receivedReports(server);
        std::vector<std::string> texts;
        // The second bound keeps the loop inside the list when the wait timed out; the expectation
        // above has then already failed the test.
        for (size_t i = before; i < after && i < reports.size(); ++i) {
            std::string text;
            for (const char* key : {"event", "description", "stream_id", "target_user_id",
                                    "state", "data", "errno"})
                text += reports[i].text(key) + "|";
            // A key the report lacks adds an empty piece, so the text for an opened camera ends in
            // three bars with nothing between them.
            texts.push_back(text + reports[i].text("extra_data"));
        }
        return texts;
    }

    // An empty optional means that nothing was stored under this key, which differs from 0, the
    // code an opened device leaves.
    std::optional<int32_t> cameraStatus(const std::string& key) {
        return channel->deviceStatus().cameraStatus(key);
    }
    std::optional<int32_t> micStatus(const std::string& key) {
        return channel->deviceStatus().micStatus(key);
    }

    HttpTestServer server;
    RefPtr<RecordingTransferClient> client =
        RefPtr<RecordingTransferClient>::adopt(new RecordingTransferClient());
};

// One step of the table. The rows run in order on one channel whose device status is not reset
// between them, so the two status fields show what this row and the earlier ones add up to.
struct DeviceRow {
    const char* name;
    std::function<void(OrvoChannelImpl&)> event;
    std::vector<std::string> reports;
    std::vector<std::string> callbacks;
    std::optional<int32_t> camera;  // the status of "cam-1" afterwards
    std::optional<int32_t> mic;     // the status of "mic-1" afterwards
};

} // namespace

// What each device, remote-state and first-frame event makes: the application's callback, the
// event reports and the device status kept for the connect and device reports.
TEST_F(DeviceEventsTest, DeviceEventTable) {
    join(false);
    addRoomStreams();
    std::thread::id engineThreadId;
    onEngine([&] { engineThreadId = std::this_thread::get_id(); });
    // Camera errors put their code in "data", microphone errors in "errno". The camera status
    // stays -1 after the row that stores it, the microphone's stays 9. Video callbacks give the
    // type as a number, "video" as 3 and "screen" as 6, and end with the stream information as
    // JSON: "info-1" in quotes, null for a stream without any, nothing where no stream matches.
    // Mute holds back choppy video and frozen audio, but not a black screen or stopped audio.
    const std::vector<DeviceRow> rows = {
        {"camera opened",
         [](OrvoChannelImpl& c) { c.onLocalVideoStateChanged(1, 0, "cam-1"); },
         {"device_camera_open|succees|cam-1|cam-1|true|||"}, {}, 0, std::nullopt},
        {"camera busy",
         [](OrvoChannelImpl& c) { c.onLocalVideoStateChanged(0, 3, "cam-1"); },
         {"device_camera_busy|Cam One|cam-1|cam-1|false|3||Cam One"}, {}, 3, std::nullopt},
        {"camera encoding again",
         [](OrvoChannelImpl& c) { c.onLocalVideoStateChanged(2, 0, "cam-1"); },
         {"device_camera_open|succees|cam-1|cam-1|true|||"}, {}, 0, std::nullopt},
        {"a camera error without a name: stored, not reported",
         [](OrvoChannelImpl& c) { c.onLocalVideoStateChanged(0, 7, "cam-1"); }, {}, {}, 7,
         std::nullopt},
        {"a negative camera error has no name either",
         [](OrvoChannelImpl& c) { c.onLocalVideoStateChanged(0, -1, "cam-1"); }, {}, {}, -1,
         std::nullopt},
        {"microphone opened", [](OrvoChannelImpl& c) { c.onLocalAudioStateChanged(1, 0); },
         {"device_mic_open|Mic One|||true|||"}, {"onLocalAudioStateChanged 1 0"}, -1, 0},
        {"microphone muted", [](OrvoChannelImpl& c) { c.onLocalAudioStateChanged(0, 6); },
         {"device_mic_muted|Mic One|||false||6|Mic One"}, {"onLocalAudioStateChanged 0 6"}, -1,
         6},
        {"a microphone error without a name", [](OrvoChannelImpl& c) { c.onLocalAudioStateChanged(0, 9); },
         {}, {"onLocalAudioStateChanged 0 9"}, -1, 9},
        {"a muted stream's choppy video is held back",
         [](OrvoChannelImpl& c) { c.onRemoteVideoStateChanged("u2", "video", "u2:video:cam0", 2, 0); },
         {}, {}, -1, 9},
        {"a muted stream's black screen is told with its stream information",
         [](OrvoChannelImpl& c) { c.onRemoteVideoStateChanged("u2", "video", "u2:video:cam0", 0, 5); },
         {"black_screen|black screen|u2:video:cam0|u2|true|||"},
         {"onRemoteVideoStateChanged u2 3 u2:video:cam0 0 5 \"info-1\""}, -1, 9},
        {"choppy video without stream information",
         [](OrvoChannelImpl& c) { c.onRemoteVideoStateChanged("u3", "video", "u3:video:cam0", 2, 1); },
         {"video_choppy|choppy|u3:video:cam0|u3|true|||"},
         {"onRemoteVideoStateChanged u3 3 u3:video:cam0 2 1 null"}, -1, 9},
        {"a stream recorded without attributes has no stream information either",
         [](OrvoChannelImpl& c) { c.onRemoteVideoStateChanged("u5", "video", "u5:video:cam0", 1, 0); },
         {}, {"onRemoteVideoStateChanged u5 3 u5:video:cam0 1 0 null"}, -1, 9},
        {"decoding video of a connection without a stream",
         [](OrvoChannelImpl& c) { c.onRemoteVideoStateChanged("u9", "screen", "u9:screen:x", 1, 0); },
         {}, {"onRemoteVideoStateChanged u9 6 u9:screen:x 1 0 "}, -1, 9},
        {"frozen audio",
         [](OrvoChannelImpl& c) { c.onRemoteAudioStateChanged("u3:video:cam0", "u3", 3, 1, 0); },
         {"speaker_status|audio frozen|||true|||"}, {"onRemoteAudioStateChanged u3 3 1"}, -1, 9},
        {"a muted stream's frozen audio is held back",
         [](OrvoChannelImpl& c) { c.onRemoteAudioStateChanged("u2:video:cam0", "u2", 3, 1, 0); },
         {}, {}, -1, 9},
        {"a muted stream's stopped audio is told",
         [](OrvoChannelImpl& c) { c.onRemoteAudioStateChanged("u2:video:cam0", "u2", 0, 5, 0); },
         {}, {"onRemoteAudioStateChanged u2 0 5"}, -1, 9},
        {"first remote video frame",
         [](OrvoChannelImpl& c) { c.onFirstRemoteVideoFrame("u3", "x", "video", "s2", 640, 480); },
         {}, {"onFirstRemoteVideoFrame u3 3 s2 640 480"}, -1, 9},
        {"first remote audio frame", [](OrvoChannelImpl& c) { c.onFirstRemoteAudioFrame("u3"); },
         {}, {"onFirstRemoteAudioFrame u3"}, -1, 9},
        {"remote video size",
         [](OrvoChannelImpl& c) { c.onRemoteVideoSizeChange("u3", "video", "u3:video:cam0", 320, 180); },
         {}, {"onRemoteVideoSizeChange u3 3 u3:video:cam0 320 180"}, -1, 9},
    };
    for (const DeviceRow& row : rows) {
        SCOPED_TRACE(row.name);
        handler.clear();
        // From a thread of its own, as the media engine's threads call.
        const std::vector<std::string> reports =
            reportsOfStep([&] { std::thread([&] { row.event(*channel); }).join(); });
        // Reports and callbacks are independent: a microphone error without a name posts nothing
        // but still calls the handler, while the camera rows post reports and expect no callback.
        EXPECT_EQ(reports, row.reports);
        EXPECT_EQ(handler.texts(), row.callbacks);
        for (const RoomEventRecorder::Event& event : handler.events())
            EXPECT_EQ(event.thread, engineThreadId);
        EXPECT_EQ(cameraStatus("cam-1"), row.camera);
        EXPECT_EQ(micStatus("mic-1"), row.mic);
    }
}

// A file stream's state change applies the stream's "mute_file" to the media engine.
TEST_F(DeviceEventsTest, AFileStreamsStateAppliesItsFileMute) {
    join(false);
    addRoomStreams();
    media().journal().clear();
    channel->onRemoteVideoStateChanged("u4", "file", "u4:file:f1", 1, 0);
    // The counterexample: a camera stream must add no setRemoteFileMute call, and ElementsAre
    // would reject a second entry.
    channel->onRemoteVideoStateChanged("u3", "video", "u3:video:cam0", 1, 0);
    drain();
    EXPECT_THAT(calls("setRemoteFileMute"), ElementsAre("setRemoteFileMute(u4:file:f1,1)"));
}

// The connect and device reports of a join describe the devices by their last state change:
// usable after an open, not after a failure, until a later change of the same key.
TEST_F(DeviceEventsTest, JoinReportsTellTheDevicesLastStatus) {
    // Reported before any join, so the status has to be kept until the join reads it. The
    // microphone event names no device; its status goes to the current recording device.
    channel->onLocalVideoStateChanged(1, 0, "cam-1");
    channel->onLocalAudioStateChanged(1, 0);
    drain();
    reportsOfStep([&] { join(false); });
    // Reads the server's whole list afresh. Nothing clears it, so the connect reports grow from 1
    // to 3 over the three joins and the newest is the last.
    const auto reportsNow = [&] { return receivedReports(server); };
    std::vector<ReceivedReport> connects = reportsOf(reportsNow(), "connect");
    std::vector<ReceivedReport> devices = reportsOf(reportsNow(), "device");
    ASSERT_EQ(connects.size(), 1u);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(connects[0].text("videoinput"), "Cam One");
    EXPECT_EQ(connects[0].text("videousable"), "true");
    EXPECT_EQ(connects[0].text("audiousable"), "true");
    EXPECT_EQ(devices[0].text("video_device"), "Cam One");
    EXPECT_EQ(devices[0].text("video_status"), "true");
    EXPECT_EQ(devices[0].fields.at("video_status_code").asInt64(), 0);
    EXPECT_EQ(devices[0].text("mic_status"), "true");
    EXPECT_EQ(devices[0].fields.at("mic_status_code").asInt64(), 0);

    // Only the camera fails, so the second join must turn its flag to false while the microphone
    // keeps its status from before the first join.
    channel->onLocalVideoStateChanged(0, 3, "cam-1");
    drain();
    leaveRoom();
    reportsOfStep([&] { join(false); });
    connects = reportsOf(reportsNow(), "connect");
    devices = reportsOf(reportsNow(), "device");
    ASSERT_EQ(connects.size(), 2u);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(connects[1].text("videousable"), "false");
    EXPECT_EQ(connects[1].text("audiousable"), "true");
    EXPECT_EQ(devices[1].text("video_status"), "false");
    EXPECT_EQ(devices[1].fields.at("video_status_code").asInt64(), 3);

    // Another camera without a status of its own is usable again.
    media().setCurrentDevice("getCurrentDevice", "cam-2", "Cam Two");
    leaveRoom();
    reportsOfStep([&] { join(false); });
    connects = reportsOf(reportsNow(), "connect");
    ASSERT_EQ(connects.size(), 3u);
    EXPECT_EQ(connects[2].text("videoinput"), "Cam Two");
    EXPECT_EQ(connects[2].text("videousable"), "true");
}

// A device name longer than the query's buffer arrives cut to the buffer, never beyond it.
TEST_F(DeviceEventsTest, DeviceTextsAreBoundedCopies) {
    // The id of 700 characters and the name of 900 both come back as 511, which leaves room for
    // the terminator in a buffer of 512.
    media().setCurrentDevice("getCurrentDevice", std::string(700, 'k'), std::string(900, 'n'));
    const std::vector<std::string> reports =
        reportsOfStep([&] { channel->onLocalVideoStateChanged(0, 1, "cam-long"); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "device_camera_open_failed|" + std::string(511, 'n') +
                              "|cam-long|cam-long|false|1||" + std::string(511, 'n'));
    // The status key is the current camera's id as queried, cut to 511, and not the "cam-long" of
    // the event; that one appears only as the report's stream and target.
    EXPECT_EQ(cameraStatus(std::string(511, 'k')), 1);
}

// A channel that is not the default one still gives the microphone's state to the engine
// handler, and the remote events to its own handler with itself first.
TEST_F(DeviceEventsTest, AnotherChannelsEventsGoToItsOwnHandler) {
    // The false makes this the context of a channel that is not the default. The fixture's channel
    // is initialised again with it, and the handler registered anew.
    ChannelContext other = contextFor(transport, false, &time);
    other.mediaHold = &mediaHold;
    channel->initChannel(other);
    channel->registerEventHandler(&handler);
    drain();
    handler.clear();
    channel->onLocalAudioStateChanged(1, 0);
    channel->onFirstRemoteAudioFrame("u3");
    drain();
    const std::vector<RoomEventRecorder::Event> events = handler.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "onLocalAudioStateChanged 1 0");
    // The engine handler's callback has no channel to pass, so null tells which of the two
    // handlers was called.
    EXPECT_EQ(events[0].channel, nullptr);
    EXPECT_EQ(events[1].text, "onFirstRemoteAudioFrame u3");
    EXPECT_EQ(events[1].channel, channel);
    channel->registerEventHandler(nullptr);
}

// The statistics and the device report read one CPU meter: a device report after the
// statistics measured gives the usage since then, not a first reading's 0.
TEST_F(DeviceEventsTest, TheDeviceReportMeasuresTheCpuSinceTheStatisticsLastDid) {
    // The join is started but not yet answered: the device report follows the answer, and the
    // statistics have to measure before it.
    JoinChannelOptions options = quietOptions();
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    channel->onRtcStats();
    drain();
    const double busyFrom = os::processCpuSeconds();
    // Spins on the CPU time of the process, not on the clock. A sleep would use almost no CPU and
    // could leave the rate at 0; this ends once 0.02 seconds were really consumed.
    while (os::processCpuSeconds() - busyFrom < 0.02) {
    }
    reportsOfStep([&] { answerJoin(); });
    const std::vector<ReceivedReport> devices = reportsOf(receivedReports(server), "device");
    ASSERT_EQ(devices.size(), 1u);
    // A meter of the report's own would be at its first reading and give 0, so a value above 0
    // shows that it is shared.
    EXPECT_GT(devices[0].fields.at("cpu_rate").asDouble(), 0.0);
}
