#include "platform/avcore/IAudioDeviceManager.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/IVideoDeviceManager.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace orvo {
namespace {

// The media engine operations the channels make, each as the stand-in journals it: the
// method name and the arguments in call order, so tests can read back what a channel asked.
TEST(StandInMediaEngineJournalTest, ChannelOperationsAreJournaledWithTheirArguments) {
    MediaEngineScript& script = MediaEngineScript::instance();
    script.reset();
    IMediaEngine* engine = createMediaEngine("", "");
    ASSERT_NE(engine, nullptr);
    int width = 0;
    int height = 0;
    int fps = 0;
    int volume = 0;
    int count = 0;
    int total = 0;
    // Media times are 64-bit: the position 5000000000 used below doesn't fit in 32 bits and must
    // reach the journal whole.
    int64_t duration = 0;
    int64_t position = 0;
    MediaWindowEntry* windows = nullptr;
    SpeakerVolumeInfo speakers[3];
    // Fetched before the table because its last rows call the managers directly. These two fetches
    // are journaled as well, but the loop clears the journal before its first row.
    IAudioDeviceManager* audioDevices = engine->getAudioDeviceManager();
    IVideoDeviceManager* videoDevices = engine->getVideoDeviceManager();
    ASSERT_TRUE(audioDevices && videoDevices);
    char key[512];
    char name[512];

    // Each row pairs a call with its expected journal text. Booleans appear as 1 or 0, and
    // pointers that only receive results are left out, so getSourceVideoFormat shows just its two
    // texts. The lambdas capture the locals by reference and the order matters: getValidWindowList
    // fills windows before destroyValidWindowList is given it.
    const struct {
        std::function<void()> call;
        const char* journaled;
    } rows[] = {
        // Connections.
        {[&] { engine->generateOffer("room1", "u2:video:cam0", 1, 0); },
         "generateOffer(room1,u2:video:cam0,1,0)"},
        {[&] { engine->setRemoteAnswer("room1", "u1:video:cam0", "v=0", true); },
         "setRemoteAnswer(room1,u1:video:cam0,v=0,1)"},
        {[&] { engine->closeConnection("u2:video:cam0"); }, "closeConnection(u2:video:cam0)"},
        {[&] { engine->closePublishConnection("u1:video:cam0"); },
         "closePublishConnection(u1:video:cam0)"},
        {[&] { engine->resetSession(); }, "resetSession()"},
        // Local streams.
        {[&] { engine->enableLocalVideo(true, "cam0", 0); }, "enableLocalVideo(1,cam0,0)"},
        {[&] { engine->enableLocalAudio(false); }, "enableLocalAudio(0)"},
        {[&] { engine->muteLocalAudioStream(true); }, "muteLocalAudioStream(1)"},
        {[&] { engine->muteLocalVideoStream(true, "s1", "cam0"); },
         "muteLocalVideoStream(1,s1,cam0)"},
        {[&] { engine->videoConnectionIdForPublish("room1", "u1", "cam0"); },
         "videoConnectionIdForPublish(room1,u1,cam0)"},
        {[&] { engine->audioConnectionIdForPublish("room1", "u1", "cam0"); },
         "audioConnectionIdForPublish(room1,u1,cam0)"},
        {[&] { engine->getLocalAudioStreamId(); }, "getLocalAudioStreamId()"},
        {[&] { engine->getLocalStreamId(3, "cam0"); }, "getLocalStreamId(3,cam0)"},
        {[&] { engine->getDefaultVideoSourceId(); }, "getDefaultVideoSourceId()"},
        {[&] { engine->getStreamSourceId("cam0", 3); }, "getStreamSourceId(cam0,3)"},
        {[&] { engine->makeConnectionId("u1", "video", "cam0"); },
         "makeConnectionId(u1,video,cam0)"},
        {[&] { engine->getSourceVideoFormat("cam0", "video", &width, &height, &fps); },
         "getSourceVideoFormat(cam0,video)"},
        {[&] { engine->isSourceInUse("screen", "screen"); }, "isSourceInUse(screen,screen)"},
        // Files.
        {[&] { engine->stopPlayMediaFile("k1"); }, "stopPlayMediaFile(k1)"},
        {[&] { engine->pauseMediaFile("k1", true); }, "pauseMediaFile(k1,1)"},
        {[&] { engine->getMovieInfo("/m.mp4", 1, 2); }, "getMovieInfo(/m.mp4,1,2)"},
        {[&] { engine->setMoviePosition("k1", 5000000000); }, "setMoviePosition(k1,5000000000)"},
        {[&] { engine->getMovieProgress("k1", &duration, &position); }, "getMovieProgress(k1)"},
        {[&] { engine->setupLocalMovie("/m.mp4", nullptr); }, "setupLocalMovie(/m.mp4,0)"},
        {[&] { engine->setMediaFileVolume("k1", 50); }, "setMediaFileVolume(k1,50)"},
        {[&] { engine->getMediaFileVolume("k1", &volume); }, "getMediaFileVolume(k1)"},
        {[&] { engine->getMediaFileConnectionId("k1"); }, "getMediaFileConnectionId(k1)"},
        {[&] { engine->makeMediaFileConnectionId("room1", "u1", "k1"); },
         "makeMediaFileConnectionId(room1,u1,k1)"},
        {[&] { engine->setRemoteFileMute("u2:file:k1", true); },
         "setRemoteFileMute(u2:file:k1,1)"},
        // Screen.
        {[&] { engine->startScreenCapture("room1", "u1", nullptr); },
         "startScreenCapture(room1,u1)"},
        {[&] { engine->getScreenConnectionId("room1", "u1"); }, "getScreenConnectionId(room1,u1)"},
        {[&] { engine->getCapturingScreenConnectionId(); }, "getCapturingScreenConnectionId()"},
        {[&] { engine->stopScreenCapture(true); }, "stopScreenCapture(1)"},
        {[&] { engine->addExtWindowID(WindowId{7}); }, "addExtWindowID(7)"},
        {[&] { engine->removeExtWindowID(WindowId{7}); }, "removeExtWindowID(7)"},
        {[&] { engine->getValidWindowList(&windows, &count, 1); }, "getValidWindowList(1)"},
        {[&] { engine->destroyValidWindowList(windows); }, "destroyValidWindowList()"},
        {[&] { engine->startSpeakerCaptureWhileSharing(); }, "startSpeakerCaptureWhileSharing()"},
        {[&] { engine->stopSpeakerCaptureWhileSharing(); }, "stopSpeakerCaptureWhileSharing()"},
        // Others.
        {[&] { engine->addTestVideoSource("probe", 320, 240); },
         "addTestVideoSource(probe,320,240)"},
        {[&] { engine->removeTestVideoSource("probe"); }, "removeTestVideoSource(probe)"},
        {[&] { engine->getChannelSpeakerVolumes("room1", speakers, &count, &total); },
         "getChannelSpeakerVolumes(room1)"},
        {[&] { engine->getAudioDeviceManager(); }, "getAudioDeviceManager()"},
        {[&] { engine->getVideoDeviceManager(); }, "getVideoDeviceManager()"},
        {[&] { audioDevices->getCurrentRecordingDevice(key, name); },
         "getCurrentRecordingDevice()"},
        {[&] { audioDevices->getCurrentPlayoutDevice(key, name); }, "getCurrentPlayoutDevice()"},
        {[&] { videoDevices->getCurrentDevice(key, name); }, "getCurrentDevice()"},
    };
    for (const auto& row : rows) {
        // Clearing before each call leaves only that row's entry to compare.
        script.journal().clear();
        row.call();
        const std::vector<JournalEntry> entries = script.journal().entries();
        // Exactly one entry is allowed, so an operation that also journaled an inner call would
        // fail here. The check also guards the access to entries[0].
        ASSERT_EQ(entries.size(), 1u) << row.journaled;
        // Method and arguments are stored apart; joining them as "closeConnection" + "(" +
        // "u2:video:cam0" + ")" gives the text in the table.
        EXPECT_EQ(entries[0].method + "(" + entries[0].arguments + ")", row.journaled);
    }
    // The calls above may have raised events; they are drained while the engine still exists.
    script.drainEvents();
    destroyMediaEngine();
}

// The script answers by the name of the query method, so each kind of device is set on its own.
// The answers must fit the caller's 512-byte buffers, terminator included.
TEST(StandInMediaEngineJournalTest, DeviceQueriesAnswerTheScriptedDeviceWithinTheirBuffers) {
    MediaEngineScript& script = MediaEngineScript::instance();
    script.reset();
    IMediaEngine* engine = createMediaEngine("", "");
    ASSERT_NE(engine, nullptr);
    char key[512];
    char name[512];
    // Filling the buffers with 'x' proves that the query writes an empty text itself: an untouched
    // buffer wouldn't compare equal to "".
    std::memset(key, 'x', sizeof(key));
    std::memset(name, 'x', sizeof(name));
    // No device set: empty texts.
    EXPECT_EQ(engine->getVideoDeviceManager()->getCurrentDevice(key, name), 0);
    EXPECT_STREQ(key, "");
    EXPECT_STREQ(name, "");

    script.setCurrentDevice("getCurrentDevice", "cam-key", "Front camera");
    // 600 characters are longer than the buffer, so the name is cut to 511 and the last byte holds
    // the terminator.
    script.setCurrentDevice("getCurrentPlayoutDevice", "spk", std::string(600, 's'));
    engine->getVideoDeviceManager()->getCurrentDevice(key, name);
    EXPECT_STREQ(key, "cam-key");
    EXPECT_STREQ(name, "Front camera");
    engine->getAudioDeviceManager()->getCurrentPlayoutDevice(key, name);
    EXPECT_EQ(std::string(name), std::string(511, 's'));
    // The recording device was not set; the playout one does not answer for it.
    engine->getAudioDeviceManager()->getCurrentRecordingDevice(key, name);
    // The buffer still held the 511 characters of the playout name, so an empty text here shows
    // that the query overwrote it.
    EXPECT_STREQ(name, "");

    // A media engine without devices gives none.
    script.setResult("getAudioDeviceManager", -1);
    // The scripted result -1 turns the returned pointer into null, which lets a test act out an
    // engine with no audio devices.
    EXPECT_EQ(engine->getAudioDeviceManager(), nullptr);
    destroyMediaEngine();
}

} // namespace
} // namespace orvo
