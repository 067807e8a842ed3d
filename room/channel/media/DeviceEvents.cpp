/*
 * Passes the media engine's events about local devices and remote streams on to the application's
 * handlers, the event reports and the device status. Each entry point copies its arguments into a
 * task for the engine thread, and the matching body with the suffix _i does the work there. Local
 * events are completed with the device in use, asked from the media engine when the body runs.
 * Remote state events are first checked against the publisher's mutes, and one dropped there
 * reaches neither handlers nor reports.
 */
#include "room/channel/media/DeviceEvents.h"

#include "common/JsonObject.h"
#include "common/JsonReader.h"
#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/media/CurrentDevice.h"
#include "room/channel/messages/MediaTypeNames.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"
#include "room/reports/ChannelReports.h"
#include "room/reports/EventReportRecord.h"

#include <cassert>
#include <utility>

namespace orvo {
namespace {

// The state numbers of the media engine that the channel tells apart.
constexpr int kCameraCapturing = 1;
constexpr int kCameraEncoding = 2;
constexpr int kRemoteVideoStopped = 0;
constexpr int kRemoteVideoDecoding = 1;
constexpr int kRemoteVideoChoppy = 2;
// Starting and Frozen are the ends of the range 1 to 3 in which a muted stream's audio states are
// dropped; state 2 lies in it without a name of its own here.
constexpr int kRemoteAudioStarting = 1;
constexpr int kRemoteAudioFrozen = 3;

} // namespace

// ---------------------------------------------------------------- entry points

void DeviceEvents::onLocalVideoStateChanged(int state, int error, const std::string& deviceId) {
    // The lambda holds its own copy of deviceId, since the caller's string may be gone by the time
    // the task runs.
    core_.post(
        [this, state, error, deviceId] { onLocalVideoStateChanged_i(state, error, deviceId); });
}

void DeviceEvents::onLocalAudioStateChanged(int state, int error) {
    core_.post([this, state, error] { onLocalAudioStateChanged_i(state, error); });
}

void DeviceEvents::onFirstRemoteVideoFrame(const std::string& uid,
                                           const std::string& mediaTypeName,
                                           const std::string& streamId, int width, int height) {
    // Comes on the media thread that decoded the frame: the handlers are read only on the
    // engine thread, where an unregistration is ordered with every call.
    core_.post([this, uid, mediaTypeName, streamId, width, height] {
        onFirstRemoteVideoFrame_i(uid, mediaTypeName, streamId, width, height);
    });
}

void DeviceEvents::onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                             const std::string& connectionId, int state,
                                             int reason) {
    core_.post([this, uid, type, connectionId, state, reason] {
        onRemoteVideoStateChanged_i(uid, type, connectionId, state, reason);
    });
}

void DeviceEvents::onRemoteVideoSizeChange(const std::string& uid,
                                           const std::string& mediaTypeName,
                                           const std::string& connectionId, int width,
                                           int height) {
    core_.post([this, uid, mediaTypeName, connectionId, width, height] {
        onRemoteVideoSizeChange_i(uid, mediaTypeName, connectionId, width, height);
    });
}

void DeviceEvents::onRemoteAudioStateChanged(const std::string& connectionId,
                                             const std::string& uid, int state, int reason) {
    core_.post([this, connectionId, uid, state, reason] {
        onRemoteAudioStateChanged_i(connectionId, uid, state, reason);
    });
}

void DeviceEvents::onFirstRemoteAudioFrame(const std::string& uid) {
    core_.post([this, uid] { onFirstRemoteAudioFrame_i(uid); });
}

// ---------------------------------------------------------------- local devices

void DeviceEvents::onLocalVideoStateChanged_i(int state, int error,
                                              const std::string& deviceId) {
    assert(core_.onEngineThread());
    // The channel may have been released between the post and this run; the event then leaves no
    // report and no status.
    if (core_.released())
        return;
    if (state == kCameraCapturing || state == kCameraEncoding)
        core_.reports().reportMediaEvent("device_camera_open", "succees", deviceId, deviceId,
                                         true);
    // This is the camera in use now, which need not be the one the event was raised for. So the
    // failure report carries both: deviceId from the event, and the name from this query.
    const CurrentDevice camera = CurrentDevice::camera(core_.mediaEngine());
    // A null event name means that this error has none, and no failure is reported. The status
    // below is set for every error value, 0 included, under the key of the queried camera and not
    // under deviceId.
    if (const char* failure = cameraErrorEventName(error))
        core_.reports().reportCameraOpen(failure, camera.name, deviceId, deviceId, error,
                                         camera.name);
    status_.setCameraStatus(camera.key, error);
}

void DeviceEvents::onLocalAudioStateChanged_i(int state, int error) {
    assert(core_.onEngineThread());
    // The engine handler hears it on every channel the media engine names.
    core_.notifier().notifyEngineHandler(
        [&](IOrvoEngineEventHandler* h) { h->onLocalAudioStateChanged(state, error); });
    const CurrentDevice microphone = CurrentDevice::microphone(core_.mediaEngine());
    status_.setMicStatus(microphone.key, error);
    // Success is judged by error alone; state goes to the engine handler but does not affect the
    // reports. Error 0 reports "device_mic_open", an error with an event name reports that
    // failure, and one without a name changes only the status set above.
    if (error == 0)
        core_.reports().reportMediaEvent("device_mic_open", microphone.name, "", "", true);
    else if (const char* failure = micErrorEventName(error))
        core_.reports().reportMicOpen(failure, microphone.name, "", "", error, microphone.name);
}

// ---------------------------------------------------------------- remote streams

void DeviceEvents::onFirstRemoteVideoFrame_i(const std::string& uid,
                                             const std::string& mediaTypeName,
                                             const std::string& streamId, int width,
                                             int height) {
    assert(core_.onEngineThread());
    const int mediaType = mediaTypeFromName(mediaTypeName);
    // One callback serves the engine handler and the other the channel handler, whose call also
    // names the channel. Both capture by reference, so they may be used only while this function's
    // arguments and locals exist.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) {
            ORVO_LOG_LINE(kSdkLogDebug)
                << "[callback] OrvoChannelImpl::onFirstRemoteVideoFrame streamID:" << streamId;
            handler->onFirstRemoteVideoFrame(uid.c_str(), mediaType, streamId.c_str(), width,
                                             height);
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onFirstRemoteVideoFrame(core_.notifier().channel(), uid.c_str(), mediaType,
                                             streamId.c_str(), width, height);
        });
}

// Gives the text handed to the application as stream information, in one of three forms. A
// connection without an attribute text gives an empty string. A text that does not parse, is not
// an object or lacks the member gives the word null, as {"a":1} does. Otherwise it is the JSON
// text of the StreamInfo value alone, so {"StreamInfo":5} gives 5.
std::string DeviceEvents::streamInfoOf(const std::string& connectionId) const {
    if (!streams_.hasAttributeText(connectionId))
        return std::string();
    // A stream recorded without attributes has an empty text, which names no information.
    JsonValue attributes;
    if (!parseJson(streams_.attributeText(connectionId), attributes) ||
        !attributes.is(kJsonObject))
        return "null";
    // The iterator from find points into this local object and is compared with its end(), so the
    // object must be kept until the value has been written out.
    const JsonObject object = attributes.asObject();
    const auto info = object.find("StreamInfo");
    if (info == object.end())
        return "null";
    std::string infoText;
    info->second.toJson(infoText);
    return infoText;
}

void DeviceEvents::onRemoteVideoStateChanged_i(const std::string& uid, const std::string& type,
                                               const std::string& connectionId, int state,
                                               int reason) {
    assert(core_.onEngineThread());
    const std::string streamInfo = streamInfoOf(connectionId);
    // A stream its publisher muted shows no picture: "running" would only mislead.
    if (remoteStreams_.getStreamMuteAttributes(connectionId, true) &&
        (state == kRemoteVideoDecoding || state == kRemoteVideoChoppy))
        return;
    // A muted stream's stopped state (0) still gets this far. Its choppy state (2) has already
    // returned, so it also skips the file mute and the "video_choppy" report below.
    const int mediaType = mediaTypeFromName(type);
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onRemoteVideoStateChanged(uid.c_str(), mediaType, connectionId.c_str(),
                                               state, reason, streamInfo.c_str());
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onRemoteVideoStateChanged(core_.notifier().channel(), uid.c_str(), mediaType,
                                               connectionId.c_str(), state, reason,
                                               streamInfo.c_str());
        });
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] onRemoteVideoStateChanged conntionID: "
                               << connectionId << " state: " << state << " reason: " << reason
                               << " mediaType=" << type << core_.logIds();
    // The recorded file mute is handed to the media engine again at each state change that passes
    // the mute check; without an engine the step is skipped.
    if (type == "file") {
        if (IMediaEngine* media = core_.mediaEngine())
            media->setRemoteFileMute(connectionId.c_str(),
                                     remoteStreams_.getStreamFileMute(connectionId));
    }
    // The reason is not consulted, so a stop caused by the publisher's mute is reported as a black
    // screen like any other. Decoding (1) writes no report.
    if (state == kRemoteVideoStopped)
        core_.reports().reportMediaEvent("black_screen", "black screen", connectionId, uid, true);
    else if (state == kRemoteVideoChoppy)
        core_.reports().reportMediaEvent("video_choppy", "choppy", connectionId, uid, true);
}

// The size goes to the handlers as it came: mutes are not checked here and no report is written.
void DeviceEvents::onRemoteVideoSizeChange_i(const std::string& uid,
                                             const std::string& mediaTypeName,
                                             const std::string& connectionId, int width,
                                             int height) {
    assert(core_.onEngineThread());
    const int mediaType = mediaTypeFromName(mediaTypeName);
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onRemoteVideoSizeChange(uid.c_str(), mediaType, connectionId.c_str(), width,
                                             height);
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onRemoteVideoSizeChange(core_.notifier().channel(), uid.c_str(), mediaType,
                                             connectionId.c_str(), width, height);
        });
}

void DeviceEvents::onRemoteAudioStateChanged_i(const std::string& connectionId,
                                               const std::string& uid, int state, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onRemoteAudioStateChanged(), "
                               << " state: " << state << " reason: " << reason << core_.logIds();
    // For a stream its publisher muted, states 1 to 3 end here after the log line. State 3 then
    // gives neither a callback nor the frozen report below, while state 0 falls outside the range
    // and is delivered, so the application still learns of the stop.
    if (remoteStreams_.getStreamMuteAttributes(connectionId, false) &&
        state >= kRemoteAudioStarting && state <= kRemoteAudioFrozen)
        return;
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) {
            handler->onRemoteAudioStateChanged(uid.c_str(), state, reason);
        },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onRemoteAudioStateChanged(core_.notifier().channel(), uid.c_str(), state,
                                               reason);
        });
    // Only a stream that is not muted can get here with state 3. The report carries no connection
    // or user, unlike the video ones.
    if (state == kRemoteAudioFrozen)
        core_.reports().reportMediaEvent("speaker_status", "audio frozen", "", "", true);
}

// The mute state is not consulted, and the handlers get the user alone, since the event names no
// connection.
void DeviceEvents::onFirstRemoteAudioFrame_i(const std::string& uid) {
    assert(core_.onEngineThread());
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* handler) { handler->onFirstRemoteAudioFrame(uid.c_str()); },
        [&](IOrvoChannelEventHandler* handler) {
            handler->onFirstRemoteAudioFrame(core_.notifier().channel(), uid.c_str());
        });
}

} // namespace orvo
