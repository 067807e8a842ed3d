/*
 * Raises device and media events through the script and checks what the observer and the device
 * managers make of them. A raise has two effects that are tested apart: an event queued for the
 * media thread, which needs a wait before it can be read, and the current device, which is queried
 * straight after the raise. Whether an event is delivered depends on the observer set on the
 * engine, as the last test shows by taking it away for a while.
 */
#include "tests/avcore/StandInEngineFixture.h"

#include "platform/avcore/IAudioDeviceManager.h"
#include "platform/avcore/IVideoDeviceManager.h"

#include <functional>

namespace orvo::test {
namespace {

using StandInDeviceEventsTest = StandInEngineFixture;

TEST_F(StandInDeviceEventsTest, RaisedEventsReachTheirSlotOnTheMediaThread) {
    MediaEventRaiser& raise = script().events();
    // The expected arguments are a std::string, not a C string, because the stream message row
    // holds a zero byte that would cut a C string short.
    struct Row {
        std::function<void()> raise;
        const char* slot;
        std::string arguments;
    };
    // Expected arguments follow the slot's order, not the raiser's: the speaker row raises state 2
    // before the id and expects the id, device type 0, then the state. It shares its slot with the
    // recording device row, which has type 1. Numbers are recorded in decimal, so window 0x5001
    // becomes 20481. The stream message is built with explicit lengths, 3 for the payload and 20
    // for the whole text, to keep its zero byte.
    const std::vector<Row> rows = {
        {[&] { raise.cameraStateChanged(1, 0, "cam-1", "Front camera"); },
         "onLocalVideoStateChanged", "1,0,cam-1"},
        {[&] { raise.microphoneStateChanged(0, 6, "mic-1", "Desk microphone"); },
         "onLocalAudioStateChanged", "0,6"},
        {[&] { raise.speakerStateChanged(2, "spk-1", "Headset"); }, "onAudioDeviceStateChanged",
         "spk-1,0,2"},
        {[&] { raise.videoDeviceStateChanged("cam-1", 8); }, "onVideoDeviceStateChanged",
         "cam-1,8"},
        {[&] { raise.audioDeviceStateChanged("mic-1", MediaEventRaiser::kRecordingDevice, 1); },
         "onAudioDeviceStateChanged", "mic-1,1,1"},
        {[&] { raise.audioDeviceVolumeChanged(1, 70, true); }, "onAudioDeviceVolumeChanged",
         "1,70,1"},
        {[&] { raise.firstLocalVideoFrame(640, 360, "camera0", true); },
         "onFirstLocalVideoFrame", "640,360,camera0,1"},
        {[&] { raise.firstLocalAudioFrame(); }, "onFirstLocalAudioFrame", ""},
        {[&] { raise.firstRemoteVideoFrame("room1", "u2", "x", "screen", "s-9", 1280, 720); },
         "onFirstRemoteVideoFrame", "room1,u2,x,screen,s-9,1280,720"},
        {[&] { raise.firstRemoteAudioFrame("room1", "u2"); }, "onFirstRemoteAudioFrame",
         "room1,u2"},
        {[&] { raise.localVideoSizeChanged("camera0", 320, 240); }, "onLocalVideoSizeChange",
         "camera0,320,240"},
        {[&] { raise.remoteVideoStateChanged("room1", "u2", "video", "u2:video:cam0", 2, 5); },
         "onRemoteVideoStateChanged", "room1,u2,video,u2:video:cam0,2,5"},
        {[&] { raise.remoteVideoSizeChanged("room1", "u2", "file", "u2:file:m1", 160, 90); },
         "onRemoteVideoSizeChange", "room1,u2,file,u2:file:m1,160,90"},
        {[&] { raise.remoteAudioStateChanged("room1", "u2:audio:audio", "u2", 3, 1, 9); },
         "onRemoteAudioStateChanged", "room1,u2:audio:audio,u2,3,1,9"},
        {[&] { raise.renegotiationNeeded("room1", "u1:video:cam0"); }, "OnRenegotiationNeeded",
         "room1,u1:video:cam0"},
        {[&] { raise.sharedWindowClosed("room1", 0x5001); }, "OnSharedWindowClosed",
         "room1,20481"},
        {[&] { raise.streamMessage("room1", "u2", "s-1", 3, std::string("a\0b", 3)); },
         "onStreamMessage", std::string("room1,u2,s-1,3,a\0b,3", 20)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        // The observer is shared by all rows and its events pile up, so each row is measured
        // against the count before it.
        const size_t before = observer_.events().size();
        row.raise();
        ASSERT_TRUE(observer_.waitEvents(before + 1));
        // Once the first event is in, the drain gives a second one from the same raise time to
        // arrive; the exact count after it would then fail.
        script().drainEvents();
        const std::vector<MediaEvent> events = observer_.events();
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back().name, row.slot);
        EXPECT_EQ(events.back().arguments, row.arguments);
        EXPECT_EQ(events.back().threadName, "avcore_media");
    }
}

TEST_F(StandInDeviceEventsTest, DeviceManagersAnswerTheDeviceOfTheLastStateChange) {
    char key[512];
    char name[512];
    MediaEventRaiser& raise = script().events();
    // Two cameras are raised so that the later one has to replace the earlier. It wins although
    // its first argument is 0 where cam-1 had 1.
    raise.cameraStateChanged(1, 0, "cam-1", "Front camera");
    raise.cameraStateChanged(0, 3, "cam-2", "USB camera");
    raise.microphoneStateChanged(1, 0, "mic-1", "Desk microphone");
    raise.speakerStateChanged(1, "spk-1", "Headset");
    struct Row {
        std::function<int()> query;
        const char* key;
        const char* name;
    };
    IVideoDeviceManager* cameras = engine_->getVideoDeviceManager();
    IAudioDeviceManager* audio = engine_->getAudioDeviceManager();
    const Row rows[] = {
        {[&] { return cameras->getCurrentDevice(key, name); }, "cam-2", "USB camera"},
        {[&] { return audio->getCurrentRecordingDevice(key, name); }, "mic-1",
         "Desk microphone"},
        {[&] { return audio->getCurrentPlayoutDevice(key, name); }, "spk-1", "Headset"},
    };
    // No drain comes before the queries, so a raise has to update the current device before it
    // returns. Each query overwrites the shared key and name buffers, which is why they are
    // compared within the same pass.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_EQ(row.query(), 0);
        EXPECT_STREQ(key, row.key);
        EXPECT_STREQ(name, row.name);
    }
    // The camera events arrive in the order they were raised.
    ASSERT_TRUE(observer_.waitFor("onLocalVideoStateChanged", 2));
    EXPECT_EQ(observer_.argumentsOf("onLocalVideoStateChanged"),
              (std::vector<std::string>{"1,0,cam-1", "0,3,cam-2"}));
}

TEST_F(StandInDeviceEventsTest, EventsRaisedWithoutAnObserverAreDropped) {
    engine_->setObserver(nullptr);
    script().events().cameraStateChanged(1, 0, "cam-1", "Front camera");
    // The event has to be handled while no observer is set. Without this drain it could still be
    // queued when the observer comes back, and be delivered after all.
    script().drainEvents();
    engine_->setObserver(&observer_);
    script().events().firstLocalAudioFrame();
    ASSERT_TRUE(observer_.waitEvents(1));
    // Gives a late camera event a last chance to show up before the count of one is checked.
    script().drainEvents();
    ASSERT_EQ(observer_.events().size(), 1u);
    EXPECT_EQ(observer_.events()[0].name, "onFirstLocalAudioFrame");
}

} // namespace
} // namespace orvo::test
