/*
 * Turns media engine callbacks into records that tests can search and wait for. Callbacks without
 * a frame go through note, which joins their arguments into one text, stores the event in events_
 * and then runs the reaction set by reactWith. Frame callbacks go through noteVideo or noteAudio
 * instead, which sample the lent buffers into frames_; video then runs its own reaction, audio
 * runs none. Recording comes before reacting, and reactions are copied under reactionMutex_ but
 * run after it is released.
 */
#include "tests/avcore/RecordingMediaObserver.h"

#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <pthread.h>
#include <sstream>

namespace orvo::test {

namespace {

// Linux limits a thread name to 16 bytes including the terminator, so this buffer fits any name.
// It is zeroed first, so a failed lookup gives an empty string.
std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Streaming a null char pointer is undefined behaviour, so null is turned into visible text.
// Overload resolution prefers this non-template for C strings; other types take the template below
// and pass through unchanged.
const char* printable(const char* text) {
    return text ? text : "(null)";
}

template <class Value>
const Value& printable(const Value& value) {
    return value;
}

// Joins the arguments with ',' in call order. Booleans print as 1 or 0, so (640, 480, "cam", true)
// gives "640,480,cam,1". Commas inside an argument are not escaped, so splitting the text is
// reliable only where the arguments hold none.
template <class... Args>
std::string joined(const Args&... args) {
    std::ostringstream text;
    // Empty before the first argument and "," after it, which avoids a leading comma. With no
    // arguments the fold expands to nothing and the variable goes unused, hence the attribute.
    [[maybe_unused]] const char* separator = "";
    ((text << separator << printable(args), separator = ","), ...);
    return text.str();
}

// True when every byte of a plane of width x height (rows stride apart) equals the first.
bool planeIsUniform(const uint8_t* plane, int stride, int width, int height) {
    for (int row = 0; row < height; ++row) {
        // The row is widened to size_t before multiplying, so the offset of a large plane does not
        // overflow int.
        const uint8_t* line = plane + static_cast<size_t>(row) * stride;
        // Looks at width bytes of each row and ignores the padding up to stride, whose content may
        // differ without making the plane non-uniform.
        if (std::any_of(line, line + width, [&](uint8_t value) { return value != plane[0]; }))
            return false;
    }
    return true;
}

} // namespace

// Names must match the recorded spelling exactly, including case. A name that never arrived gives
// an empty list. Frame callbacks are kept in frames_ and are not found here.
std::vector<std::string> RecordingMediaObserver::argumentsOf(const std::string& name) const {
    std::vector<std::string> found;
    for (const MediaEvent& event : events_.items())
        if (event.name == name)
            found.push_back(event.arguments);
    return found;
}

std::vector<std::string> RecordingMediaObserver::connectionTrail() const {
    std::vector<std::string> trail;
    for (const MediaEvent& event : events_.items()) {
        if (event.name != "onIceStatusChanged" && event.name != "onConnectionStatusChanged")
            continue;
        // Both callbacks record the state as their last argument, so the text after the last comma
        // is the state: "ch,conn,3" yields "3" and the trail entry "ice 3". The ids in front are
        // dropped, so events of several connections end up in one trail.
        const std::string state = event.arguments.substr(event.arguments.rfind(',') + 1);
        trail.push_back((event.name == "onIceStatusChanged" ? "ice " : "status ") + state);
    }
    return trail;
}

// Counts all events of this name since recording began, including those that came before the call.
// To wait for one more after two have arrived, ask for three.
bool RecordingMediaObserver::waitFor(const std::string& name, size_t times,
                                     std::chrono::milliseconds deadline) const {
    return waitUntil([&] { return argumentsOf(name).size() >= times; }, deadline);
}

// Replaces the previous reaction; an empty function switches reactions off. A callback that has
// already copied the old reaction may still run it after this returns.
void RecordingMediaObserver::reactWith(std::function<void(const MediaEvent&)> reaction) {
    std::lock_guard<std::mutex> lock(reactionMutex_);
    reaction_ = std::move(reaction);
}

template <class... Args>
void RecordingMediaObserver::note(const char* name, const Args&... args) {
    // The arguments become text here, during the callback, so the record does not depend on the
    // engine's pointers staying valid.
    const MediaEvent event{name, joined(args...), threadName(), std::this_thread::get_id()};
    // Stored before the reaction runs, so a reaction can already find its own event in the log.
    // For the same reason a waiting test may wake before the reaction has finished.
    events_.add(event);
    // Copied under the lock and called outside it. Held during the call, the non-recursive mutex
    // would deadlock a reaction that calls reactWith or reactToVideo, or that triggers another
    // callback on this thread.
    std::function<void(const MediaEvent&)> reaction;
    {
        std::lock_guard<std::mutex> lock(reactionMutex_);
        reaction = reaction_;
    }
    if (reaction)
        reaction(event);
}

// Kept apart from the reaction of reactWith, which does not run for frames, but guarded by the
// same mutex.
void RecordingMediaObserver::reactToVideo(std::function<void(VideoFrame*)> reaction) {
    std::lock_guard<std::mutex> lock(reactionMutex_);
    videoReaction_ = std::move(reaction);
}

// Copies single samples and a uniformity flag instead of whole planes, because the frame is only
// lent for the length of the callback.
void RecordingMediaObserver::noteVideo(const char* callback, const std::string& labels,
                                       VideoFrame* frame) {
    FrameArrival arrival;
    arrival.callback = callback;
    arrival.labels = labels;
    arrival.threadName = threadName();
    arrival.threadId = std::this_thread::get_id();
    // A null frame or a missing plane is still recorded, with the defaults left in place: size 0,
    // samples -1 and uniform false.
    if (frame && frame->yBuffer && frame->uBuffer && frame->vBuffer) {
        arrival.width = frame->width;
        arrival.height = frame->height;
        arrival.yStride = frame->yStride;
        // Chroma planes have half the luma size in each direction, rounded up so that an odd size
        // keeps its last column or row: 641 x 479 gives 321 x 240.
        const int chromaWidth = (frame->width + 1) / 2;
        const int chromaHeight = (frame->height + 1) / 2;
        arrival.firstY = frame->yBuffer[0];
        // The bottom right pixel. Rows are yStride apart, not width: a 4 x 2 frame with stride 8
        // reads index 1 * 8 + 4 - 1 = 11.
        arrival.lastY = frame->yBuffer[static_cast<size_t>(frame->height - 1) * frame->yStride +
                                       frame->width - 1];
        arrival.firstU = frame->uBuffer[0];
        arrival.firstV = frame->vBuffer[0];
        arrival.uniform =
            planeIsUniform(frame->yBuffer, frame->yStride, frame->width, frame->height) &&
            planeIsUniform(frame->uBuffer, frame->uStride, chromaWidth, chromaHeight) &&
            planeIsUniform(frame->vBuffer, frame->vStride, chromaWidth, chromaHeight);
    }
    // Must come before the reaction, which receives a mutable frame; the record then shows what
    // the engine delivered.
    frames_.add(arrival);
    std::function<void(VideoFrame*)> reaction;
    {
        std::lock_guard<std::mutex> lock(reactionMutex_);
        reaction = videoReaction_;
    }
    // The frame is passed on as received, even when null, so a reaction has to check it. It must
    // not keep the pointer after returning.
    if (reaction)
        reaction(frame);
}

// Fills the same FrameArrival type as video, leaving the picture members at their defaults. No
// reaction runs for audio.
void RecordingMediaObserver::noteAudio(const char* callback, const std::string& labels,
                                       const AudioFrame* frame) {
    FrameArrival arrival;
    arrival.callback = callback;
    arrival.labels = labels;
    arrival.threadName = threadName();
    arrival.threadId = std::this_thread::get_id();
    // At least one sample is required because the first and last are read below. Otherwise the
    // arrival is logged with zero counts and values.
    if (frame && frame->buffer && frame->samples > 0) {
        // The buffer is read as 16-bit samples with the channels interleaved.
        const auto* samples = static_cast<const int16_t*>(frame->buffer);
        arrival.samples = frame->samples;
        arrival.channels = frame->channels;
        arrival.samplesPerSec = frame->samplesPerSec;
        arrival.firstSample = samples[0];
        // The first channel of the last sample group, since samples counts groups and each group
        // holds one value per channel. With 480 samples and 2 channels this is index 479 * 2 =
        // 958.
        arrival.secondHalfSample = samples[(frame->samples - 1) * frame->channels];
    }
    frames_.add(arrival);
}

void RecordingMediaObserver::onFirstLocalVideoFrame(int width, int height, const char* sourceId,
                                                    bool flag) {
    note("onFirstLocalVideoFrame", width, height, sourceId, flag);
}

void RecordingMediaObserver::onFirstRemoteVideoFrame(const char* channelId, const char* uid,
                                                     const char* text3,
                                                     const char* mediaTypeName,
                                                     const char* streamId, int width,
                                                     int height) {
    note("onFirstRemoteVideoFrame", channelId, uid, text3, mediaTypeName, streamId, width,
         height);
}

void RecordingMediaObserver::onLocalVideoStateChanged(int state, int error,
                                                      const char* deviceId) {
    note("onLocalVideoStateChanged", state, error, deviceId);
}

void RecordingMediaObserver::onRemoteVideoStateChanged(const char* channelId, const char* text2,
                                                       const char* text3, const char* text4,
                                                       int state, int reason) {
    note("onRemoteVideoStateChanged", channelId, text2, text3, text4, state, reason);
}

// The muted flag ends the text as 1 or 0, for example "2,80,1".
void RecordingMediaObserver::onAudioDeviceVolumeChanged(int deviceType, int volume,
                                                        bool muted) {
    note("onAudioDeviceVolumeChanged", deviceType, volume, muted);
}

void RecordingMediaObserver::onLocalVideoSizeChange(const char* sourceId, int width,
                                                    int height) {
    note("onLocalVideoSizeChange", sourceId, width, height);
}

void RecordingMediaObserver::onRemoteVideoSizeChange(const char* channelId, const char* text2,
                                                     const char* text3, const char* text4,
                                                     int width, int height) {
    note("onRemoteVideoSizeChange", channelId, text2, text3, text4, width, height);
}

// The stats are unpacked into bitrate, frame rate, width and height during the call. With null
// stats each becomes -1, so the number of fields and the position of the later values stay the
// same.
void RecordingMediaObserver::onLocalVideoStats(const char* channelId, const char* text2,
                                               const char* text3, const LocalVideoStats* stats,
                                               int value1, int value2, const char* text4) {
    note("onLocalVideoStats", channelId, text2, text3, stats ? stats->bitrate : -1,
         stats ? stats->frameRate : -1, stats ? stats->width : -1, stats ? stats->height : -1,
         value1, value2, text4);
}

// Null stats give three -1 fields, keeping value in the last place.
void RecordingMediaObserver::onRemoteVideoStats(const char* channelId, const char* text2,
                                                const char* text3, const char* text4,
                                                const RemoteVideoStats* stats, int value) {
    note("onRemoteVideoStats", channelId, text2, text3, text4, stats ? stats->bitrate : -1,
         stats ? stats->frameRate : -1, stats ? stats->extra : -1, value);
}

// Has no arguments, so its event carries an empty text; tests can still count it by name.
void RecordingMediaObserver::onFirstLocalAudioFrame() {
    note("onFirstLocalAudioFrame");
}

void RecordingMediaObserver::onFirstRemoteAudioFrame(const char* channelId, const char* uid) {
    note("onFirstRemoteAudioFrame", channelId, uid);
}

// Stored among the frames with empty labels, so wait for it with waitFrames, not waitFor.
void RecordingMediaObserver::onPlayoutAudioFrame(AudioFrame* frame) {
    noteAudio("onPlayoutAudioFrame", {}, frame);
}

void RecordingMediaObserver::onLocalAudioStateChanged(int state, int error) {
    note("onLocalAudioStateChanged", state, error);
}

void RecordingMediaObserver::onRemoteAudioStateChanged(const char* channelId, const char* text2,
                                                       const char* uid, int state, int reason,
                                                       int value) {
    note("onRemoteAudioStateChanged", channelId, text2, uid, state, reason, value);
}

void RecordingMediaObserver::onLocalAudioStats(const char* channelId,
                                               const LocalAudioStats* stats, int value) {
    note("onLocalAudioStats", channelId, stats ? stats->first : -1, stats ? stats->second : -1,
         stats ? stats->bitrate : -1, value);
}

void RecordingMediaObserver::onRemoteAudioStats(const char* channelId,
                                                const RemoteAudioStats* stats) {
    // For null stats the text field reads "(null)", the same as printable gives for a null
    // pointer, and the numbers read -1.
    note("onRemoteAudioStats", channelId, stats ? stats->peerText : "(null)",
         stats ? stats->loss : -1, stats ? stats->bitrate : -1);
}

void RecordingMediaObserver::onNetworkQuality(const char* channelId, const char* text2,
                                              const char* text3, int value1, int value2,
                                              int value3) {
    note("onNetworkQuality", channelId, text2, text3, value1, value2, value3);
}

void RecordingMediaObserver::onVideoDeviceStateChanged(const char* deviceId, int state) {
    note("onVideoDeviceStateChanged", deviceId, state);
}

void RecordingMediaObserver::onAudioDeviceStateChanged(const char* deviceId, int deviceType,
                                                       int state) {
    note("onAudioDeviceStateChanged", deviceId, deviceType, state);
}

void RecordingMediaObserver::onMovieStateChanged(const char* channelId, const char* text2,
                                                 const char* text3, int state, int reason) {
    note("onMovieStateChanged", channelId, text2, text3, state, reason);
}

void RecordingMediaObserver::onMoviePublish(const char* channelId, const char* text2,
                                            const char* text3, bool publish,
                                            const char* text4) {
    note("onMoviePublish", channelId, text2, text3, publish, text4);
}

void RecordingMediaObserver::onMovieFinish(const char* channelId, const char* text2) {
    note("onMovieFinish", channelId, text2);
}

// The SDP comes last, so it is everything after the third comma as long as the two ids hold none.
// Its line breaks are kept.
void RecordingMediaObserver::onOfferGenerated(const char* channelId, const char* connectionId,
                                              int direction, const char* sdp) {
    note("onOfferGenerated", channelId, connectionId, direction, sdp);
}

void RecordingMediaObserver::onIceCandidate(const char* channelId, const char* connectionId,
                                            int direction, const char* candidate,
                                            const char* sdpMid, int sdpMLineIndex) {
    note("onIceCandidate", channelId, connectionId, direction, candidate, sdpMid,
         sdpMLineIndex);
}

// state must stay the last argument, because connectionTrail takes the text after the last comma.
void RecordingMediaObserver::onIceStatusChanged(const char* channelId, const char* connectionId,
                                                int state) {
    note("onIceStatusChanged", channelId, connectionId, state);
}

// As with the ICE status, connectionTrail relies on status being last.
void RecordingMediaObserver::onConnectionStatusChanged(const char* channelId,
                                                       const char* connectionId, int status) {
    note("onConnectionStatusChanged", channelId, connectionId, status);
}

void RecordingMediaObserver::onMovieProgress(const char* channelId, const char* text2,
                                             int value1, int value2, int value3, int value4) {
    note("onMovieProgress", channelId, text2, value1, value2, value3, value4);
}

void RecordingMediaObserver::onRtcStats(const char* channelId) {
    note("onRtcStats", channelId);
}

void RecordingMediaObserver::onAudioEffectFinish(const char* channelId, int soundId) {
    note("onAudioEffectFinish", channelId, soundId);
}

// Recorded with its capital O, which lookups by name must repeat.
void RecordingMediaObserver::OnRenegotiationNeeded(const char* channelId,
                                                   const char* connectionId) {
    note("OnRenegotiationNeeded", channelId, connectionId);
}

void RecordingMediaObserver::OnSharedWindowClosed(const char* channelId, WindowId windowId) {
    note("OnSharedWindowClosed", channelId, windowId);
}

void RecordingMediaObserver::onStreamMessage(const char* channelId, const char* text2,
                                             const char* text3, int value, const char* data,
                                             int length) {
    // The length sets the end of the text, so data needs no terminator and zero bytes inside it
    // are kept. Null data or a length of zero or less gives an empty text, since a negative length
    // would turn into a huge size. The length is recorded as received: "hello" with length 3 is
    // logged as "hel" followed by 3.
    const std::string bytes = data && length > 0 ? std::string(data, length) : std::string();
    note("onStreamMessage", channelId, text2, text3, value, bytes, length);
}

// The answer is 0 for every source, given after the event is recorded and any reaction has run on
// the engine's thread. A reaction cannot change it.
int RecordingMediaObserver::onPublishRequest(const char* sourceId) {
    note("onPublishRequest", sourceId);
    return 0;
}

// Answers 0 in the same way as onPublishRequest.
int RecordingMediaObserver::onUnpublishRequest(const char* sourceId) {
    note("onUnpublishRequest", sourceId);
    return 0;
}

void RecordingMediaObserver::onLocalAudioFrame(AudioFrame* frame) {
    noteAudio("onLocalAudioFrame", {}, frame);
}

// The labels hold channel, user and value, for example "ch,user,0", which lets a test tell the
// arrivals of several users apart.
void RecordingMediaObserver::onProcessAudioFrame(const char* channelId, const char* uid,
                                                 int value, AudioFrame* frame) {
    noteAudio("onProcessAudioFrame", joined(channelId, uid, value), frame);
}

// The labels end with the flag as 1 or 0. The video reaction runs for local and remote frames
// alike and is not told which callback delivered the frame.
void RecordingMediaObserver::onLocalVideoFrame(VideoFrame* frame, const char* sourceId,
                                               bool flag) {
    noteVideo("onLocalVideoFrame", joined(sourceId, flag), frame);
}

// All five values besides the frame go into the labels in parameter order, with value last; null
// texts show as "(null)".
void RecordingMediaObserver::onRemoteVideoFrame(const char* channelId, const char* uid,
                                                const char* extra, const char* streamTypeName,
                                                int value, VideoFrame* frame) {
    noteVideo("onRemoteVideoFrame", joined(channelId, uid, extra, streamTypeName, value), frame);
}

} // namespace orvo::test
