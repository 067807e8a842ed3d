/*
 * Answers the media engine interface from a script: a method journals its call, lets the script
 * run a hook, and returns the scripted result or its own fallback. Offers, candidates and
 * connection progress go out as queued events that carry the serial of their connection, which is
 * checked again at delivery. Streams and file playback are left to the emitters, the connected
 * media and the player, and stop ends them together. The mutex guards this object's own flags,
 * member observer, port counter, screen capture state and last text answer, and is released before
 * the script, the streams or an observer are called.
 */
#include "platform/avcore/StandInMediaEngine.h"

#include "common/BoundedText.h"
#include "common/TextOrEmpty.h"
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/avcore/ProbeSample.h"
#include "platform/avcore/ScreenCaptureConfig.h"
#include "platform/avcore/StandInSessionDescription.h"

#include <algorithm>
#include <cstring>

namespace orvo {

namespace {

// The ICE states and connection statuses the observer hears.
constexpr int kIceChecking = 1;
constexpr int kIceConnected = 2;
constexpr int kIceCompleted = 3;
constexpr int kIceFailed = 4;
constexpr int kStatusConnecting = 1;
constexpr int kStatusConnected = 2;
constexpr int kStatusFailed = 4;

// The entries of the array getChannelSpeakerVolumes fills.
constexpr size_t kSpeakerEntries = 3;

// The type part of a connection id (user, type and source joined by ':').
std::string typeOfConnection(const std::string& connectionId) {
    // For "u1:video:cam" the colons stand at 2 and 8, so 5 characters from position 3 give
    // "video". Without a first colon the type is empty; without a second one it runs to the end of
    // the id.
    const size_t first = connectionId.find(':');
    if (first == std::string::npos)
        return {};
    const size_t second = connectionId.find(':', first + 1);
    return connectionId.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                       : second - first - 1);
}

} // namespace

StandInMediaEngine::StandInMediaEngine(MediaEngineScript& script, const std::string& audioLayer,
                                       const std::string& videoLayer, bool member)
    : script_(script), member_(member), emitters_(script), connectedMedia_(emitters_), player_(script),
      audioDevices_(script),
      videoDevices_(script) {
    // Journaled like a method call, so a hook or a test sees the creation with its layers. A
    // constructor has no result to return, so the scripted one is dropped.
    call("createMediaEngine", 0, audioLayer.c_str(), videoLayer.c_str());
}

StandInMediaEngine::~StandInMediaEngine() = default;

// Queues an event that is valid only for one opening of a connection. The serial is compared when
// the event runs, not when it is queued, so a connection closed in between hears nothing more.
void StandInMediaEngine::emitForConnection(const std::string& connectionId, uint64_t serial,
                                           std::function<void(IMediaEngineObserver*)> event) {
    // The engine outlives every event it queued: destroyMediaEngine drains them first.
    script_.post([this, connectionId, serial, event = std::move(event)] {
        // Looked up at delivery: an observer set after the queueing hears the event, and one
        // removed by then does not.
        IMediaEngineObserver* observer = connectionObserver();
        if (observer && connections_.isCurrent(connectionId, serial))
            event(observer);
    });
}

void StandInMediaEngine::emitConnectionProgress(
    const std::string& connectionId, const MediaConnectionTable::Connection& connection) {
    // ICE states and connection statuses share numbers but go to different observer calls, so each
    // step says which of the two its value belongs to.
    struct Step {
        bool ice;
        int value;
    };
    // Each outcome begins with these two steps. A connecting one goes on with ICE connected,
    // status connected and ICE completed, five events in all; a failing one adds two for four; a
    // stalled one stays at two. The outcome is read once here, so a later change in the script
    // does not alter steps already queued.
    std::vector<Step> steps{{true, kIceChecking}, {false, kStatusConnecting}};
    switch (script_.connectionOutcome(connectionId)) {
    case MediaEngineScript::ConnectionOutcome::kConnects:
        steps.insert(steps.end(), {{true, kIceConnected}, {false, kStatusConnected},
                                   {true, kIceCompleted}});
        break;
    case MediaEngineScript::ConnectionOutcome::kFails:
        steps.insert(steps.end(), {{true, kIceFailed}, {false, kStatusFailed}});
        break;
    case MediaEngineScript::ConnectionOutcome::kStalls:
        break;
    }
    // Copied into the closures because they run later, when the record passed in may be gone:
    // setRemoteAnswer passes a local variable.
    const std::string channel = connection.channelId;
    const bool receiving = connection.receiving;
    for (const Step& step : steps) {
        // Each step is an event of its own, so a close made by the observer during one step
        // silences the steps after it.
        emitForConnection(connectionId, connection.serial,
                          [this, channel, connectionId, receiving,
                           step](IMediaEngineObserver* observer) {
                              if (step.ice) {
                                  observer->onIceStatusChanged(channel.c_str(),
                                                               connectionId.c_str(), step.value);
                                  return;
                              }
                              // The observer hears of the connection before its media is started,
                              // because connected is called only after this call has returned.
                              observer->onConnectionStatusChanged(
                                  channel.c_str(), connectionId.c_str(), step.value);
                              // Media flows once the connection is up.
                              if (step.value == kStatusConnected && script_.automaticMedia())
                                  connectedMedia_.connected(channel, connectionId, receiving);
                          });
    }
}

// Reports a failure on an open connection without closing it; the table entry stays until a close.
// False means that no such connection is open. True means the event was queued, and a close can
// still overtake it.
bool StandInMediaEngine::failConnection(const std::string& connectionId) {
    MediaConnectionTable::Connection connection;
    if (!connections_.find(connectionId, &connection))
        return false;
    const std::string channel = connection.channelId;
    // Both reports share one event, unlike the steps of emitConnectionProgress, so a close made
    // during the first does not hold back the second.
    emitForConnection(connectionId, connection.serial,
                      [channel, connectionId](IMediaEngineObserver* observer) {
                          observer->onIceStatusChanged(channel.c_str(), connectionId.c_str(),
                                                       kIceFailed);
                          observer->onConnectionStatusChanged(channel.c_str(),
                                                              connectionId.c_str(),
                                                              kStatusFailed);
                      });
    return true;
}

// The order matters: the entry is in the journal before the hook runs, and the result is read
// after it, so a hook can still script the result of the very call that triggered it. The fallback
// is what the method returns when nothing is scripted.
int StandInMediaEngine::record(const char* method, const std::string& arguments, int fallback) {
    script_.journal().record(method, arguments);
    script_.runHook(method);
    return script_.resultOf(method, arguments, fallback);
}

// Gives null for a non-zero result, otherwise a pointer into lastAnswer_. The next successful text
// answer of this engine, whichever method gives it, replaces that text, so a caller must copy it
// before asking again.
const char* StandInMediaEngine::answer(int result, std::string text) {
    if (result != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    lastAnswer_ = std::move(text);
    return lastAnswer_.c_str();
}

int StandInMediaEngine::setObserver(IMediaEngineObserver* observer) {
    // A member engine keeps its observer to itself. Otherwise it goes to the script, where the
    // frame and statistics streams look for theirs as well.
    if (member_) {
        std::lock_guard<std::mutex> lock(mutex_);
        observer_ = observer;
    } else {
        script_.setObserver(observer);
    }
    return call("setObserver", 0, observer != nullptr);
}

// The observer for connection events. In a member engine these go to its own observer, while its
// streams still report to the one set in the script.
IMediaEngineObserver* StandInMediaEngine::connectionObserver() const {
    if (!member_)
        return script_.observer();
    std::lock_guard<std::mutex> lock(mutex_);
    return observer_;
}

int StandInMediaEngine::setFrameObserver(IMediaFrameObserver* observer) {
    // Unlike the engine observer, this one is set in the script for a member engine too.
    script_.setFrameObserver(observer);
    return call("setFrameObserver", 0, observer != nullptr);
}

// Plain methods such as this one have no effect beyond the steps of record, and their fallback of
// 0 means success.
int StandInMediaEngine::setAppId(const char* appId) { return call("setAppId", 0, appId); }
int StandInMediaEngine::prepare() { return call("prepare", 0); }
int StandInMediaEngine::start() { return call("start", 0); }
int StandInMediaEngine::stop() {
    // Stopping the media ends every stream and playback before the call returns.
    stopEmitting();
    // Called last, so a hook on "stop" runs when the streams and playbacks have already been
    // ended.
    return call("stop", 0);
}

void StandInMediaEngine::closeConnections(const std::vector<std::string>& connectionIds) {
    // The table comes first, so events still queued for these connections are outdated before
    // their media is ended.
    for (const std::string& id : connectionIds)
        connections_.close(id);
    connectedMedia_.closed(connectionIds);
    std::lock_guard<std::mutex> lock(mutex_);
    // A screen connection remembered after its capture was stopped is forgotten once it is closed,
    // and getCapturingScreenConnectionId stops answering it.
    for (const std::string& id : connectionIds)
        if (id == stoppedScreen_)
            stoppedScreen_.clear();
}

void StandInMediaEngine::stopEmitting() {
    // The screen stream is ended through its own method because that also clears the capture
    // state; stopAll alone would leave a handle and a connection id behind for a stream that has
    // ended.
    endScreenCapture();
    // Waits for deliveries in flight, as the player does below. Called from inside an observer
    // call of one of these streams, it would wait for its own thread.
    emitters_.stopAll();
    connectedMedia_.forgetAll();
    player_.stopAll();
}

int StandInMediaEngine::setPaths(const char* moduleFolder, const char* tempFolder,
                                 const char* bundleId) {
    return call("setPaths", 0, moduleFolder, tempFolder, bundleId);
}

int StandInMediaEngine::applyDevConfigs(const char** names, int count) {
    std::string joined;
    // Joins the names with semicolons, so "a" and "b" become "a;b". A null array gives an empty
    // text, while the count is journaled as it was passed.
    for (int i = 0; names && i < count; ++i)
        joined += (i ? ";" : "") + textOrEmpty(names[i]);
    return call("applyDevConfigs", 0, joined, count);
}

int StandInMediaEngine::extension(int kind, int value1, int value2) {
    return call("extension", 0, kind, value1, value2);
}

int StandInMediaEngine::enablePPAPI(bool enabled) { return call("enablePPAPI", 0, enabled); }

int StandInMediaEngine::enableMultiStream(bool enabled) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag changes before the script is asked, so a scripted failure does not undo it. The
        // mute and dual stream setters work the same way.
        multiStream_ = enabled;
    }
    return call("enableMultiStream", 0, enabled);
}

bool StandInMediaEngine::isMultiStreamEnabled() {
    bool enabled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied out so that the lock is free again before the call: its hook may come back into
        // this engine, and std::mutex cannot be locked twice by one thread.
        enabled = multiStream_;
    }
    // The stored flag is only the fallback; a scripted result takes its place.
    return call("isMultiStreamEnabled", enabled) != 0;
}

const char* StandInMediaEngine::getDefaultVideoSourceId() {
    // The call precedes the lookup of the text, so a hook can still change what the script
    // answers. The other text getters keep this order.
    const int result = call("getDefaultVideoSourceId", 0);
    return answer(result, script_.defaultSourceId());
}

const char* StandInMediaEngine::getLocalStreamId(int type, const char* sourceId) {
    const int result = call("getLocalStreamId", 0, type, sourceId);
    return answer(result, script_.localStreamId());
}

const char* StandInMediaEngine::getLocalAudioStreamId() {
    const int result = call("getLocalAudioStreamId", 0);
    return answer(result, script_.localAudioStreamId());
}

const char* StandInMediaEngine::getChannelIdOfStream(const char* streamId) {
    const int result = call("getChannelIdOfStream", 0, streamId);
    return answer(result, script_.channelOfStream(textOrEmpty(streamId)));
}

const char* StandInMediaEngine::getStreamSourceId(const char* sourceId, int type) {
    const int result = call("getStreamSourceId", 0, sourceId, type);
    // Answers the source id it was given; the type is only journaled.
    return answer(result, textOrEmpty(sourceId));
}

const char* StandInMediaEngine::makeConnectionId(const char* uid, const char* typeName,
                                                 const char* sourceId) {
    const int result = call("makeConnectionId", 0, uid, typeName, sourceId);
    // "u1", "video" and "cam" give "u1:video:cam", the form that typeOfConnection takes apart
    // again.
    return answer(result,
                  textOrEmpty(uid) + ":" + textOrEmpty(typeName) + ":" + textOrEmpty(sourceId));
}

const char* StandInMediaEngine::videoConnectionIdForPublish(const char* channelId,
                                                            const char* uid,
                                                            const char* sourceId) {
    const int result = call("videoConnectionIdForPublish", 0, channelId, uid, sourceId);
    // The channel is journaled but is not part of the id, so one user and source have the same id
    // in every channel.
    return answer(result, textOrEmpty(uid) + ":video:" + textOrEmpty(sourceId));
}

const char* StandInMediaEngine::audioConnectionIdForPublish(const char* channelId,
                                                            const char* uid,
                                                            const char* sourceId) {
    const int result = call("audioConnectionIdForPublish", 0, channelId, uid, sourceId);
    // The source is left out as well: the user "u1" has the single audio id "u1:audio:audio", the
    // same text that audioConnectionIdOfUser gives.
    return answer(result, textOrEmpty(uid) + ":audio:audio");
}

const char* StandInMediaEngine::videoConnectionIdOfSource(const char* uid,
                                                          const char* sourceId) {
    const int result = call("videoConnectionIdOfSource", 0, uid, sourceId);
    // Must stay the same text as videoConnectionIdForPublish gives, so that both name one
    // connection.
    return answer(result, textOrEmpty(uid) + ":video:" + textOrEmpty(sourceId));
}

const char* StandInMediaEngine::audioConnectionIdOfUser(const char* uid) {
    const int result = call("audioConnectionIdOfUser", 0, uid);
    return answer(result, textOrEmpty(uid) + ":audio:audio");
}

int StandInMediaEngine::getSourceVideoFormat(const char* sourceId, const char* typeName,
                                             int* width, int* height, int* fps) {
    const int result = call("getSourceVideoFormat", 0, sourceId, typeName);
    // The format is written only as a whole: if one of the pointers is null, none is filled,
    // though the result is still 0.
    if (result == 0 && width && height && fps) {
        *width = 640;
        *height = 360;
        *fps = 15;
    }
    return result;
}

bool StandInMediaEngine::isSourceInUse(const char* typeName, const char* sourceId) {
    return call("isSourceInUse", 0, typeName, sourceId) != 0;
}

int StandInMediaEngine::addExternalVideoSource(const char* sourceId) {
    return call("addExternalVideoSource", 0, sourceId);
}

int StandInMediaEngine::deleteExternalVideoSource(const char* sourceId) {
    return call("deleteExternalVideoSource", 0, sourceId);
}

int StandInMediaEngine::addTestVideoSource(const char* sourceId, int width, int height) {
    return call("addTestVideoSource", 0, sourceId, width, height);
}

int StandInMediaEngine::removeTestVideoSource(const char* sourceId) {
    return call("removeTestVideoSource", 0, sourceId);
}

// Opens the connection and queues its offer, followed by one event for each candidate. The
// observer hears them later, through the script's queue and not from within this call.
int StandInMediaEngine::generateOffer(const char* channelId, const char* connectionId,
                                      int subscribe, int reserved) {
    const int result = call("generateOffer", 0, channelId, connectionId, subscribe, reserved);
    // A refused call returns before anything is opened, so there is no connection to take back and
    // no event to silence.
    if (result != 0)
        return result;
    const std::string channel = textOrEmpty(channelId);
    const std::string connection = textOrEmpty(connectionId);
    // Any non-zero subscribe becomes 1. The value goes to the observer as it is and tells the
    // table whether the connection receives.
    const int direction = subscribe ? 1 : 0;
    // The serial stands for this opening of the id, and each event below carries it. The
    // connection must therefore be open before the first event is queued.
    const uint64_t serial = connections_.open(channel, connection, direction != 0);
    int port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted under the lock, so two offers made at the same time get different ports.
        port = nextPort_++;
    }
    // The third argument is false just for the type "audio": "u1:audio:audio" gives false, while
    // "u1:screen:screen" and an id without a type give true.
    const StandInSessionDescription description(connection, direction != 0,
                                                typeOfConnection(connection) != "audio",
                                                script_.hostAddress(), port, serial);
    // The description is a local object, so its texts are copied into the events.
    emitForConnection(connection, serial,
                      [channel, connection, direction, sdp = description.offer()](
                          IMediaEngineObserver* observer) {
                          observer->onOfferGenerated(channel.c_str(), connection.c_str(),
                                                     direction, sdp.c_str());
                      });
    // Each candidate is its own event, so a close between them stops the rest.
    for (const StandInSessionDescription::Candidate& candidate : description.candidates()) {
        emitForConnection(connection, serial,
                          [channel, connection, direction, candidate](
                              IMediaEngineObserver* observer) {
                              observer->onIceCandidate(channel.c_str(), connection.c_str(),
                                                       direction, candidate.line.c_str(),
                                                       candidate.sdpMid.c_str(),
                                                       candidate.sdpMLineIndex);
                          });
    }
    return result;
}

int StandInMediaEngine::setRemoteAnswer(const char* channelId, const char* connectionId,
                                        const char* sdp, bool isPublisher) {
    // An answer needs an open connection of the same direction and some text to parse.
    MediaConnectionTable::Connection connection;
    const std::string id = textOrEmpty(connectionId);
    // A connection opened with a non-zero subscribe receives and takes an answer with isPublisher
    // false; a sending one needs true. The record is read only when find has filled it.
    const bool acceptable = connections_.find(id, &connection) &&
                            connection.receiving == !isPublisher && sdp && *sdp;
    const int result =
        call("setRemoteAnswer", acceptable ? 0 : -1, channelId, connectionId, sdp, isPublisher);
    // Both checks are needed. A script can force a 0 for an answer that was not acceptable, and
    // then there may be no connection record to report progress for.
    if (result == 0 && acceptable)
        emitConnectionProgress(id, connection);
    return result;
}

int StandInMediaEngine::closeConnection(const char* connectionId) {
    // Closed before the call, so a hook finds the connection gone, and a scripted failure does not
    // bring it back.
    closeConnections({textOrEmpty(connectionId)});
    return call("closeConnection", 0, connectionId);
}

int StandInMediaEngine::closePublishConnection(const char* connectionId) {
    // Publishing connections sit in the same table, so only the journaled name differs from
    // closeConnection.
    closeConnections({textOrEmpty(connectionId)});
    return call("closePublishConnection", 0, connectionId);
}

int StandInMediaEngine::resetSession() {
    // closeAll hands on the connections it closed, so the media is ended for just these. The
    // closes by user and by channel follow the same pattern.
    connectedMedia_.closed(connections_.closeAll());
    return call("resetSession", 0);
}

bool StandInMediaEngine::isRemoteConnection(const char* connectionId) {
    // The table is not asked: this and the two queries below answer true for any id unless the
    // script says otherwise.
    return call("isRemoteConnection", 1, connectionId) != 0;
}

bool StandInMediaEngine::remoteConnectionHasAudio(const char* connectionId) {
    return call("remoteConnectionHasAudio", 1, connectionId) != 0;
}

bool StandInMediaEngine::remoteConnectionHasVideo(const char* connectionId) {
    return call("remoteConnectionHasVideo", 1, connectionId) != 0;
}

int StandInMediaEngine::removeRemoteUser(const char* uid) {
    // The connections are found by the user, so the caller needs no ids, and their media ends
    // before a hook on this call runs.
    connectedMedia_.closed(connections_.closeUser(textOrEmpty(uid)));
    return call("removeRemoteUser", 0, uid);
}

int StandInMediaEngine::leaveChannel(const char* channelId) {
    connectedMedia_.closed(connections_.closeChannel(textOrEmpty(channelId)));
    return call("leaveChannel", 0, channelId);
}

int StandInMediaEngine::enableVideo() { return call("enableVideo", 0); }
int StandInMediaEngine::disableVideo() { return call("disableVideo", 0); }
int StandInMediaEngine::enableAudio() { return call("enableAudio", 0); }
int StandInMediaEngine::disableAudio() { return call("disableAudio", 0); }

int StandInMediaEngine::enableLocalAudio(bool enabled) {
    return call("enableLocalAudio", 0, enabled);
}

int StandInMediaEngine::enableLocalVideo(bool enabled, const char* sourceId, int reserved) {
    return call("enableLocalVideo", 0, enabled, sourceId, reserved);
}

int StandInMediaEngine::muteLocalAudioStream(bool mute) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        localAudioMuted_ = mute;
    }
    return call("muteLocalAudioStream", 0, mute);
}

int StandInMediaEngine::muteLocalVideoStream(bool mute, const char* streamId,
                                             const char* sourceId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept per source id. The stream id is journaled but plays no part in the lookup, so
        // isLocalVideoMuted must be asked with the same source.
        localVideoMuted_[textOrEmpty(sourceId)] = mute;
    }
    return call("muteLocalVideoStream", 0, mute, streamId, sourceId);
}

bool StandInMediaEngine::isLocalAudioMuted() {
    bool muted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        muted = localAudioMuted_;
    }
    return call("isLocalAudioMuted", muted) != 0;
}

bool StandInMediaEngine::isLocalVideoMuted(const char* sourceId) {
    bool muted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // For a source not seen before, operator[] adds an entry that is false. The lookup thus
        // changes the map, which is one more reason for the lock.
        muted = localVideoMuted_[textOrEmpty(sourceId)];
    }
    return call("isLocalVideoMuted", muted, sourceId) != 0;
}

int StandInMediaEngine::setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                                     const char* sourceId) {
    // A null configuration is journaled as "(null)" and fails with -1 by default, so the fields
    // below are read only through a valid pointer.
    if (!config)
        return call("setVideoEncoderConfiguration", -1, "(null)", sourceId);
    return call("setVideoEncoderConfiguration", 0, config->width, config->height, config->fps,
                sourceId);
}

bool StandInMediaEngine::isDualStreamModeEnabled() {
    bool enabled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        enabled = dualStream_;
    }
    return call("isDualStreamModeEnabled", enabled) != 0;
}

int StandInMediaEngine::enableDualStreamMode(bool enabled) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dualStream_ = enabled;
    }
    return call("enableDualStreamMode", 0, enabled);
}

int StandInMediaEngine::enableAudioVolumeIndication(bool enabled) {
    return call("enableAudioVolumeIndication", 0, enabled);
}

int StandInMediaEngine::getLocalAudioLevel() {
    // The level set in the script is the fallback, so a result scripted for the method itself
    // takes its place.
    return call("getLocalAudioLevel", script_.localAudioLevel());
}

int StandInMediaEngine::getChannelSpeakerVolumes(const char* channelId,
                                                 SpeakerVolumeInfo* speakers, int* count,
                                                 int* totalVolume) {
    const int result = call("getChannelSpeakerVolumes", 0, channelId);
    // The script is asked for speakers only on success, so a failed call ends with a count and a
    // total of 0.
    const std::vector<std::pair<std::string, int>> loudest =
        result == 0 ? script_.speakerVolumes(textOrEmpty(channelId))
                    : std::vector<std::pair<std::string, int>>();
    // The caller's array holds three entries; the count tells of every speaker.
    const bool unterminated = script_.speakerIdsUnterminated();
    int total = 0;
    for (size_t i = 0; i < loudest.size(); ++i) {
        // The total takes in the speakers that do not fit the array. Volumes of 40, 30, 20 and 10
        // fill three entries and give a count of 4 and a total of 100, so a caller must not use
        // the count as the bound of its array.
        total += loudest[i].second;
        if (speakers && i < kSpeakerEntries) {
            const std::string& uid = loudest[i].first;
            // This form writes no terminating NUL, and bytes after a shorter id stay as the caller
            // left them. A reader has to bound its scan by the size of the field.
            if (unterminated)
                std::memcpy(speakers[i].uid, uid.data(),
                            std::min(uid.size(), sizeof speakers[i].uid));
            else
                copyBoundedText(speakers[i].uid, sizeof(speakers[i].uid), uid);
            speakers[i].volume = loudest[i].second;
        }
    }
    // The array, the count and the total are each optional and are skipped when null.
    if (count)
        *count = static_cast<int>(loudest.size());
    if (totalVolume)
        *totalVolume = total;
    return result;
}

int StandInMediaEngine::setupLocalVideo(const VideoCanvas* canvas, int reserved) {
    // Of the canvas only the source id is journaled, or "(null)" when there is no canvas.
    return call("setupLocalVideo", 0, canvas ? canvas->sourceId : "(null)", reserved);
}

int StandInMediaEngine::setupRemoteVideo(const char* streamId, view_t view, int reserved) {
    return call("setupRemoteVideo", 0, streamId, view, reserved);
}

int StandInMediaEngine::setupRemoteVideoWithUserID(const char* uid, view_t view, int reserved) {
    return call("setupRemoteVideoWithUserID", 0, uid, view, reserved);
}

int StandInMediaEngine::setLocalRenderMode(int renderMode, int mirrorMode) {
    return call("setLocalRenderMode", 0, renderMode, mirrorMode);
}

int StandInMediaEngine::setRemoteRenderMode(const char* target, int renderMode,
                                            int mirrorMode) {
    return call("setRemoteRenderMode", 0, target, renderMode, mirrorMode);
}

int StandInMediaEngine::pushVideoFrame(const char* sourceId, VideoFrame* frame, int value1,
                                       int value2, int kind) {
    // Only the size of the frame is journaled, 0 by 0 for a null frame; the picture itself is not
    // looked at.
    return call("pushVideoFrame", 0, sourceId, frame ? frame->width : 0,
                frame ? frame->height : 0, value1, value2, kind);
}

int StandInMediaEngine::setExternalAudioSource(int sampleRate, int channels) {
    return call("setExternalAudioSource", 0, sampleRate, channels);
}

int StandInMediaEngine::setExternalAudioSink(int sampleRate, int channels) {
    return call("setExternalAudioSink", 0, sampleRate, channels);
}

int StandInMediaEngine::pushAudioFrame(void* samples, void* format, int value) {
    return call("pushAudioFrame", 0, samples, format, value);
}

int StandInMediaEngine::pullAudioFrame(void* samples, void* format) {
    return call("pullAudioFrame", 0, samples, format);
}

int StandInMediaEngine::setRecordingAudioFrameParameters(int sampleRate, int channels,
                                                         int samplesPerCall) {
    return call("setRecordingAudioFrameParameters", 0, sampleRate, channels, samplesPerCall);
}

int StandInMediaEngine::setPlaybackAudioFrameParameters(int sampleRate, int channels,
                                                        int samplesPerCall) {
    return call("setPlaybackAudioFrameParameters", 0, sampleRate, channels, samplesPerCall);
}

int StandInMediaEngine::setAudioQuality(int quality) {
    return call("setAudioQuality", 0, quality);
}

int StandInMediaEngine::setLocalVoicePitch(double pitch) {
    return call("setLocalVoicePitch", 0, pitch);
}

int StandInMediaEngine::setLocalVoiceEqualization(int bandFrequency, int gain) {
    return call("setLocalVoiceEqualization", 0, bandFrequency, gain);
}

int StandInMediaEngine::setLocalVoiceReverb(int reverbType, double value) {
    return call("setLocalVoiceReverb", 0, reverbType, value);
}

int StandInMediaEngine::setAudioEffectPreset(int preset) {
    return call("setAudioEffectPreset", 0, preset);
}

int StandInMediaEngine::enableDeepLearningDenoise(bool enabled) {
    return call("enableDeepLearningDenoise", 0, enabled);
}

int StandInMediaEngine::enableSoundPositionIndication(bool enabled) {
    return call("enableSoundPositionIndication", 0, enabled);
}

int StandInMediaEngine::setRemoteVoicePosition(const char* channelId, const char* uid,
                                               double pan, double gain) {
    return call("setRemoteVoicePosition", 0, channelId, uid, pan, gain);
}

bool StandInMediaEngine::startRecordingVoiceClip(const char* filePath, int seconds, int type) {
    // The fallback is 1 because this method reports success as true, while the methods returning
    // int report it as 0.
    return call("startRecordingVoiceClip", 1, filePath, seconds, type) != 0;
}

int StandInMediaEngine::stopRecordingVoiceClip(const char* clip) {
    return call("stopRecordingVoiceClip", 0, clip);
}

// Journals the whole record, then hands it to the player. The preloaded bytes appear only as set
// or not set, since an address would differ from one run to the next.
int StandInMediaEngine::startPlayMediaFile(const MediaFileSource& source) {
    // Every field, so a test can read the record back as the media engine got it.
    const int result = call(
        "startPlayMediaFile", 0, MediaFilePlayer::keyOf(source), boundedTextOf(source.filePath),
        static_cast<int>(source.isEffect), source.soundId, source.loopCount,
        static_cast<int>(source.localOnly), source.volume, boundedTextOf(source.channelId),
        boundedTextOf(source.userId), boundedTextOf(source.text3), boundedTextOf(source.text5),
        boundedTextOf(source.extraInfo), static_cast<int>(source.flag2),
        static_cast<int>(source.movieFlag), static_cast<int>(source.flag4),
        source.effectParams[0], source.effectParams[1], source.effectParams[2],
        source.effectParams[3], source.preloadedData != nullptr, source.preloadedSize,
        source.pitch, source.pan, static_cast<int>(source.flag5));
    // A scripted failure returns here, so the file does not reach the player and no playback of
    // the same key is replaced.
    if (result != 0)
        return result;
    // The player can still refuse with -1, for example a movie without a path. The journal then
    // holds the call all the same, but the hook for started files does not run.
    const int played = player_.play(source);
    if (played == 0)
        script_.runFileStartedHook();
    return played;
}

int StandInMediaEngine::stopPlayMediaFile(const char* key) {
    // A scripted refusal leaves the file playing, as a media engine that refuses a stop would.
    if (const int refused = call("stopPlayMediaFile", 0, key))
        return refused;
    // The player is asked only after the script has agreed. A key that is not playing gives -1.
    return player_.stopFile(textOrEmpty(key)) ? 0 : -1;
}

int StandInMediaEngine::pauseMediaFile(const char* key, bool pause) {
    // The player acts first because its answer decides the fallback. A scripted refusal therefore
    // changes only the result and not the pause, unlike in stopPlayMediaFile.
    const bool known = player_.pause(textOrEmpty(key), pause);
    return call("pauseMediaFile", known ? 0 : -1, key, pause);
}

int StandInMediaEngine::getMovieInfo(const char* path, int value1, int value2) {
    return call("getMovieInfo", 0, path, value1, value2);
}

int StandInMediaEngine::setMoviePosition(const char* key, int64_t position) {
    // The seek has taken effect before the script is asked, in the order of pauseMediaFile; an
    // unknown key gives -1.
    const bool known = player_.seek(textOrEmpty(key), position);
    return call("setMoviePosition", known ? 0 : -1, key, position);
}

int StandInMediaEngine::getMovieProgress(const char* key, int64_t* duration,
                                         int64_t* position) {
    // A key that is not playing leaves the values as they were.
    const bool known = player_.progress(textOrEmpty(key), duration, position);
    // The values of a known key are filled in by now, so a scripted failure changes the result but
    // does not clear them.
    return call("getMovieProgress", known ? 0 : -1, key);
}

int StandInMediaEngine::setupLocalMovie(const char* path, view_t view) {
    return call("setupLocalMovie", 0, path, view);
}

int StandInMediaEngine::setMediaFileVolume(const char* key, int volume) {
    // The volume is changed before the script decides, so a scripted failure leaves the new volume
    // in place.
    const bool known = player_.setVolume(textOrEmpty(key), volume);
    return call("setMediaFileVolume", known ? 0 : -1, key, volume);
}

int StandInMediaEngine::getMediaFileVolume(const char* key, int* volume) {
    const bool known = player_.volume(textOrEmpty(key), volume);
    return call("getMediaFileVolume", known ? 0 : -1, key);
}

const char* StandInMediaEngine::getMediaFileConnectionId(const char* key) {
    const int result = call("getMediaFileConnectionId", 0, key);
    // A key without a published stream gives an empty text, while null stands for a scripted
    // failure. Callers have to tell the two apart.
    return answer(result, player_.publishedConnectionId(textOrEmpty(key)));
}

const char* StandInMediaEngine::makeMediaFileConnectionId(const char* channelId,
                                                          const char* uid, const char* key) {
    const int result = call("makeMediaFileConnectionId", 0, channelId, uid, key);
    // Built from the user and the key alone, so the id can be asked for before the file plays or
    // after it has ended.
    return answer(result, MediaFilePlayer::fileConnectionId(textOrEmpty(uid), textOrEmpty(key)));
}

int StandInMediaEngine::setRemoteFileMute(const char* connectionId, bool mute) {
    return call("setRemoteFileMute", 0, connectionId, mute);
}

bool StandInMediaEngine::startScreenCapture(const char* channelId, const char* uid,
                                            const ScreenCaptureConfig* config) {
    // Here 0 is a refusal. It is checked before any state is touched, so a capture already running
    // goes on.
    if (screenCaptureCall(channelId, uid, config) == 0)
        return false;
    int previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = screenStream_;
        // Taken out under the lock, so that a single caller ends the old stream. 0 can stand for
        // no stream because the emitters' handles start at 1.
        screenStream_ = 0;
        // Set before the stream is started, as the sign that a capture is wanted; a stop that
        // comes in meanwhile clears it again.
        capturingScreen_ = textOrEmpty(uid) + ":screen:screen";
        stoppedScreen_.clear();
    }
    if (previous)
        emitters_.stop(previous);
    // Neither the stop above nor this start holds the lock: a stop waits for a delivery in flight,
    // and the observer in that delivery may call into this engine and need the mutex.
    const int stream = emitters_.startFrames(script_.displayStream());
    bool stoppedMeanwhile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty id means that a stop ran while the stream was being started, and a handle
        // already set means that another start was faster. In both cases nobody would hold this
        // stream's handle, so it is ended again below.
        stoppedMeanwhile = capturingScreen_.empty() || screenStream_ != 0;
        if (!stoppedMeanwhile)
            screenStream_ = stream;
    }
    if (stoppedMeanwhile)
        emitters_.stop(stream);
    // True also when the capture was ended in the meantime, since the start itself was accepted.
    return true;
}

int StandInMediaEngine::screenCaptureCall(const char* channelId, const char* uid,
                                          const ScreenCaptureConfig* config) {
    // A missing configuration still succeeds by default and is journaled with the channel and user
    // only.
    if (!config)
        return call("startScreenCapture", 1, channelId, uid);
    int32_t region[4];
    // The region is a byte array in the record. Copying its 16 bytes into four 32-bit integers
    // reads x, y, width and height without a pointer cast that would break the aliasing rules.
    memcpy(region, config->displayOptions, sizeof(region));
    return call("startScreenCapture", 1, channelId, uid, config->sourceId, config->sourceKind,
                region[0], region[1], region[2], region[3], static_cast<int>(config->active),
                static_cast<int>(config->flag1), static_cast<int>(config->flag0),
                config->value0);
}

const char* StandInMediaEngine::getScreenConnectionId(const char* channelId, const char* uid) {
    const int result = call("getScreenConnectionId", 0, channelId, uid);
    // Must stay the same text that startScreenCapture stores, because closeConnections finds the
    // stopped screen by comparing ids.
    return answer(result, textOrEmpty(uid) + ":screen:screen");
}

const char* StandInMediaEngine::getCapturingScreenConnectionId() {
    const int result = call("getCapturingScreenConnectionId", 0);
    std::string capturing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A running capture comes first, then one that was stopped but whose connection is not
        // closed yet. With neither, the answer is an empty text.
        capturing = capturingScreen_.empty() ? stoppedScreen_ : capturingScreen_;
    }
    return answer(result, capturing);
}

bool StandInMediaEngine::stopScreenCapture(bool all) {
    // A scripted refusal stops nothing: the capture goes on.
    const bool stopped = call("stopScreenCapture", 1, all) != 0;
    if (!stopped)
        return false;
    {
        // Its connection stays known until it is closed, as the channel closes it after the
        // stop.
        std::lock_guard<std::mutex> lock(mutex_);
        // Remembered before endScreenCapture clears the running id, so a query between the two
        // steps still finds it. The check keeps a repeated stop from replacing the remembered id
        // with an empty one.
        if (!capturingScreen_.empty())
            stoppedScreen_ = capturingScreen_;
    }
    endScreenCapture();
    return true;
}

// Ends the screen stream and clears its state, for stopScreenCapture and for the engine's own
// stop. It remembers no connection, which is why stopScreenCapture saves the id first.
void StandInMediaEngine::endScreenCapture() {
    int stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream = screenStream_;
        screenStream_ = 0;
        // Also tells a startScreenCapture that is still starting its stream that it has been
        // overtaken.
        capturingScreen_.clear();
    }
    // The lock is released by now, as the stop waits for a delivery in flight.
    if (stream)
        emitters_.stop(stream);
}

int StandInMediaEngine::addExtWindowID(WindowId windowId) {
    return call("addExtWindowID", 0, windowId);
}

int StandInMediaEngine::removeExtWindowID(WindowId windowId) {
    return call("removeExtWindowID", 0, windowId);
}

int StandInMediaEngine::getValidWindowList(MediaWindowEntry** list, int* count, int flag) {
    const int result = call("getValidWindowList", 0, flag);
    // Both outputs are reset first, so each return below leaves a null list and a count of 0
    // unless windows are really handed out.
    if (list)
        *list = nullptr;
    if (count)
        *count = 0;
    const std::vector<std::pair<WindowId, std::string>> windows = script_.windows();
    // Nothing is allocated when there are no windows or when one of the outputs is missing, so the
    // caller then has nothing to free. No windows with a result of 0 is a success.
    if (result != 0 || !list || !count || windows.empty())
        return result;
    // Freed by destroyValidWindowList.
    *list = new MediaWindowEntry[windows.size()];
    for (size_t i = 0; i < windows.size(); ++i) {
        (*list)[i].windowId = windows[i].first;
        copyBoundedText((*list)[i].title, sizeof((*list)[i].title), windows[i].second);
    }
    *count = static_cast<int>(windows.size());
    return result;
}

int StandInMediaEngine::destroyValidWindowList(MediaWindowEntry* list) {
    // Matches the new[] in getValidWindowList, and null is allowed. The memory is freed whatever
    // the script answers, so the list must not be used or passed in again.
    delete[] list;
    return call("destroyValidWindowList", 0);
}

int StandInMediaEngine::startSpeakerCaptureWhileSharing() {
    return call("startSpeakerCaptureWhileSharing", 0);
}

int StandInMediaEngine::stopSpeakerCaptureWhileSharing() {
    return call("stopSpeakerCaptureWhileSharing", 0);
}

IAudioDeviceManager* StandInMediaEngine::getAudioDeviceManager() {
    // A scripted failure stands for a media engine without audio devices.
    return call("getAudioDeviceManager", 0) == 0 ? &audioDevices_ : nullptr;
}

IVideoDeviceManager* StandInMediaEngine::getVideoDeviceManager() {
    // The manager is a member of this engine: a caller must not delete it or use it after the
    // engine is gone.
    return call("getVideoDeviceManager", 0) == 0 ? &videoDevices_ : nullptr;
}

int StandInMediaEngine::getProbeSample(const char* connectionId, ProbeSample* sample) {
    const std::string id = textOrEmpty(connectionId);
    // Read before the call, so a hook that closes the connection no longer changes the fallback of
    // this query.
    const bool open = connections_.isOpen(id);
    const int result = call("getProbeSample", open ? 0 : -1, connectionId);
    // The script is asked for a sample only when it can be handed over. A 0 scripted for a closed
    // connection succeeds but leaves the caller's record as it was.
    if (result == 0 && open && sample)
        *sample = script_.takeProbeSample(id);
    return result;
}

} // namespace orvo
