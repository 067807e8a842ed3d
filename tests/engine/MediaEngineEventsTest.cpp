/*
 * Raises events on the observer that the engine gave the media engine, and checks what the
 * application's handler hears of them. EngineEventLog turns each callback into one line of text,
 * so order and arguments can be compared as a list of strings. The fixture brings up an
 * initialised engine and makes that log its handler. Events are posted to the engine thread, so
 * each test flushes that thread before it reads the log. The second test also compares the calls
 * the engine makes back into the media engine.
 */
#include "platform/avcore/IMediaEngineObserver.h"
#include "tests/engine/MediaControlsFixture.h"
#include "tests/support/RecordedEvents.h"

#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

// The engine events the application hears, as "name(arguments)", with the thread of each.
class EngineEventLog : public RecordingEventHandler {
public:
    void onFirstLocalVideoFrame(int width, int height, const char* sourceId) override {
        add("firstLocalVideoFrame(" + std::to_string(width) + "x" + std::to_string(height) +
            "," + sourceId + ")");
    }
    // Logged under a name of its own, so that the test can tell which of the two first-frame
    // callbacks the engine chose.
    void onFirstLocalVideoFrameEx(int width, int height, const char* sourceId) override {
        add("firstLocalVideoFrameEx(" + std::to_string(width) + "x" + std::to_string(height) +
            "," + sourceId + ")");
    }
    void onLocalVideoSizeChange(int width, int height, const char* sourceId) override {
        add("localVideoSize(" + std::to_string(width) + "x" + std::to_string(height) + "," +
            sourceId + ")");
    }
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override {
        add("deviceVolume(" + std::to_string(deviceType) + "," + std::to_string(volume) + "," +
            (muted ? "muted" : "on") + ")");
    }
    void onFirstLocalAudioFrame() override { add("firstLocalAudioFrame()"); }
    // Appends the latest media engine call at the moment of the report. This ties the order of two
    // separate records together: a mute that came after the report would not be named here.
    void onVideoDeviceStateChanged(int deviceType, int state, const char* deviceId) override {
        const std::vector<std::string> calls = MediaEngineScript::instance().journal().methods();
        add("videoDevice(" + std::to_string(deviceType) + "," + std::to_string(state) + "," +
            deviceId + ") after " + (calls.empty() ? "" : calls.back()));
    }
    void onAudioDeviceStateChanged(int deviceType, int state, const char* deviceId) override {
        add("audioDevice(" + std::to_string(deviceType) + "," + std::to_string(state) + "," +
            deviceId + ")");
    }
    // The text is appended as a C string, which must not be null, so the engine has to replace a
    // null id with an empty text before it calls the handler.
    void onLocalVideoStateChanged(int state, int error, const char* deviceId) override {
        add("localVideoState(" + std::to_string(state) + "," + std::to_string(error) + "," +
            deviceId + ")");
    }
    void onMicRecordingFile(const char* text1, const char* text2, int value1,
                            int value2) override {
        add("micRecordingFile(" + std::string(text1) + "," + text2 + "," +
            std::to_string(value1) + "," + std::to_string(value2) + ")");
    }

    std::vector<std::string> events() const { return events_.texts(); }
    std::vector<std::thread::id> threads() const { return events_.threads(); }

private:
    void add(std::string event) { events_.add(nullptr, std::move(event)); }

    RecordedEvents events_;
};

class MediaEngineEventsTest : public MediaControlsFixture {
protected:
    void SetUp() override {
        MediaControlsFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
        // Registered after enter(), so that the log is the handler in force. The fixture's own
        // handler_ hears nothing from here on, which is why the tests read log_ and not the errors
        // in an Outcome.
        engine_->registerEventHandler(&log_);
    }

    // Raises the events from a thread of the test's own, as a media thread would.
    template <class Raise>
    void raiseFromMediaThread(Raise raise) {
        // The observer exists because SetUp initialised the engine.
        IMediaEngineObserver& observer = *media().observer();
        // Joined before the flush, so that every event is already queued when the flush is posted
        // behind them. The join also keeps the captured references valid for the whole life of the
        // thread.
        std::thread([&] { raise(observer); }).join();
        flushEngineThread();
        // The second flush covers a body that posted another one while the first flush was
        // waiting.
        flushEngineThread();
    }

    EngineEventLog log_;
};

// Every engine event reaches the application's handler on the engine thread, in the order the
// media thread raised them, with its arguments in the application's order; a null text reads
// as empty.
TEST_F(MediaEngineEventsTest, EngineEventsReachTheApplicationInOrderOnTheEngineThread) {
    raiseFromMediaThread([](IMediaEngineObserver& observer) {
        observer.onFirstLocalVideoFrame(640, 480, "camera0", false);
        // The last argument selects the callback: false for camera0 gives the plain one, true for
        // camera1 the Ex one.
        observer.onFirstLocalVideoFrame(1280, 720, "camera1", true);
        observer.onLocalVideoSizeChange("camera0", 320, 240);
        observer.onAudioDeviceVolumeChanged(1, 77, true);
        observer.onFirstLocalAudioFrame();
        // The observer takes the device id first and the application takes it last, so "mic-2", 0,
        // 4 is expected as audioDevice(0,4,mic-2).
        observer.onAudioDeviceStateChanged("mic-2", 0, 4);
        // The null id has to arrive as an empty text, which leaves nothing after the last comma in
        // localVideoState(2,0,).
        observer.onLocalVideoStateChanged(2, 0, nullptr);
        observer.onMicRecordingFile(nullptr, "clip", 3, 4);
    });
    const std::vector<std::string> expected = {
        "firstLocalVideoFrame(640x480,camera0)", "firstLocalVideoFrameEx(1280x720,camera1)",
        "localVideoSize(320x240,camera0)",       "deviceVolume(1,77,muted)",
        "firstLocalAudioFrame()",                "audioDevice(0,4,mic-2)",
        "localVideoState(2,0,)",                 "micRecordingFile(,clip,3,4)"};
    EXPECT_EQ(log_.events(), expected);
    const std::thread::id engineThread = engineThreadId();
    for (std::thread::id thread : log_.threads())
        EXPECT_EQ(thread, engineThread);
}

// A video device that reports state 8 has its local video stream muted before the application
// hears of it, state 1 unmuted; any other state is only reported.
TEST_F(MediaEngineEventsTest, VideoDeviceStatesMuteAndUnmuteBeforeTheReport) {
    struct Row {
        int state;
        std::vector<std::string> mediaCalls;
        // The last call in the whole journal when the report arrives, which need not be one that
        // this row caused.
        const char* lastCallAtReport;
    };
    // The rows share one engine and one journal, so their order matters. State 2 makes no media
    // call, and its report still names the muteLocalVideoStream left by the row for state 1.
    const std::vector<Row> rows = {
        {8, {"getLocalStreamId(3,camera0)", "muteLocalVideoStream(1,,camera0)"},
         "muteLocalVideoStream"},
        {1, {"getLocalStreamId(3,camera0)", "muteLocalVideoStream(0,,camera0)"},
         "muteLocalVideoStream"},
        {2, {}, "muteLocalVideoStream"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // The log keeps growing from row to row, so each row is judged by what it adds.
        const size_t eventsBefore = log_.events().size();
        // run() flushes the engine thread after the call, so the posted body has made its media
        // calls and its report before the outcome is compared.
        const Outcome outcome = run([&] {
            media().observer()->onVideoDeviceStateChanged("camera0", row.state);
            return 0;
        });
        EXPECT_EQ(outcome.mediaCalls, row.mediaCalls);
        const std::vector<std::string> events = log_.events();
        ASSERT_EQ(events.size(), eventsBefore + 1);
        // For state 8 the full text is "videoDevice(3,8,camera0) after muteLocalVideoStream". A
        // report sent between the two media calls would end in getLocalStreamId.
        EXPECT_EQ(events.back(), "videoDevice(3," + std::to_string(row.state) + ",camera0) after " +
                                     row.lastCallAtReport);
    }
}

} // namespace
} // namespace orvo::test
