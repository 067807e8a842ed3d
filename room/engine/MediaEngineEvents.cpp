/*
 * Carries the media engine's reports to the application's event handler and to the channels.
 * Incoming C strings become std::string copies before work is handed on, because a body may run
 * after the callback has returned. Local device and first local frame events are posted to the
 * engine thread; most are raised there through the event handler slot, and some also reach the
 * default channel or the local video mute. Events that name a channel go to postToChannel with the
 * channel's id, except onFirstRemoteVideoFrame, which looks the channel up and calls it on the
 * reporting thread.
 */
#include "room/engine/MediaEngineEvents.h"

#include "common/RefPtr.h"
#include "common/TextOrEmpty.h"
#include "include/IOrvoEngineEventHandler.h"
#include "logger/LogStatement.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"
#include "room/engine/LocalVideoControls.h"
#include "room/engine/PostToChannel.h"

#include <string>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// The media engine's video devices report themselves as this device type.
constexpr int kVideoDeviceType = 3;
// These two states change the mute of the device's stream before the handler is told; any other
// state is passed on without touching the mute.
constexpr int kDeviceStateMuted = 8;
constexpr int kDeviceStateActive = 1;

} // namespace

// ---- Engine events.

void MediaEngineEvents::onFirstLocalVideoFrame(int width, int height, const char* sourceId,
                                               bool flag) {
    // The init capture is evaluated now, on the reporting thread, so sourceId is read while the
    // caller's pointer is still valid; the body then owns the text.
    core_.postToEngine([this, width, height, source = textOrEmpty(sourceId), flag] {
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onFirstLocalVideoFrame width="
                                   << width << " height=" << height;
        // The inner lambda captures by reference, so it must run before the posted body ends and
        // its captures go away. flag picks which of two handler methods is called, with the same
        // arguments for both.
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            if (flag)
                handler->onFirstLocalVideoFrameEx(width, height, source.c_str());
            else
                handler->onFirstLocalVideoFrame(width, height, source.c_str());
        });
    });
}

void MediaEngineEvents::onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
    core_.postToEngine([this, deviceType, volume, muted] {
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            handler->onAudioDeviceVolumeChanged(deviceType, volume, muted);
        });
    });
}

void MediaEngineEvents::onLocalVideoSizeChange(const char* sourceId, int width, int height) {
    core_.postToEngine([this, source = textOrEmpty(sourceId), width, height] {
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            // The handler takes the size first and the source last, the reverse of how the media
            // engine reports them.
            handler->onLocalVideoSizeChange(width, height, source.c_str());
        });
    });
}

void MediaEngineEvents::onFirstLocalAudioFrame() {
    core_.postToEngine([this] {
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] onFirstLocalAudioFrame";
        core_.eventHandler().call(
            [](IOrvoEngineEventHandler* handler) { handler->onFirstLocalAudioFrame(); });
    });
}

void MediaEngineEvents::onVideoDeviceStateChanged(const char* deviceId, int state) {
    // Copied once for both the log line and the body. The log comes first because the move below
    // empties this string, and it is written even if the post is dropped after the engine thread
    // has stopped.
    std::string device = textOrEmpty(deviceId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onVideoDeviceStateChanged: deviceId="
                               << device << " deviceState=" << state;
    core_.postToEngine([this, device = std::move(device), state] {
        // muteLocalVideoStream_i asserts the engine thread, so the mute belongs inside the posted
        // body. The device id serves as the source id there. For state 8 of device "cam1" the
        // stream is muted with (true, "cam1") and the handler then gets (3, 8, "cam1"); state 1
        // unmutes in the same way.
        if (state == kDeviceStateMuted)
            localVideo_.muteLocalVideoStream_i(true, device);
        else if (state == kDeviceStateActive)
            localVideo_.muteLocalVideoStream_i(false, device);
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            handler->onVideoDeviceStateChanged(kVideoDeviceType, state, device.c_str());
        });
    });
}

void MediaEngineEvents::onAudioDeviceStateChanged(const char* deviceId, int deviceType,
                                                  int state) {
    std::string device = textOrEmpty(deviceId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onAudioDeviceStateChanged: deviceId="
                               << device << "deviceType" << deviceType
                               << " deviceState=" << state;
    core_.postToEngine([this, device = std::move(device), deviceType, state] {
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            // Type and state are both int and change places with the id on the way to the handler,
            // so the compiler would not notice the two being swapped. The type is the reported
            // one, where the video event sends a constant.
            handler->onAudioDeviceStateChanged(deviceType, state, device.c_str());
        });
    });
}

void MediaEngineEvents::onMicRecordingFile(const char* text1, const char* text2, int value1,
                                           int value2) {
    core_.postToEngine(
        [this, first = textOrEmpty(text1), second = textOrEmpty(text2), value1, value2] {
            core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
                // Both texts and both numbers keep the order in which they were reported; the
                // c_str pointers are good only while the body's own strings live.
                handler->onMicRecordingFile(first.c_str(), second.c_str(), value1, value2);
            });
        });
}

// ---- Local device states.

void MediaEngineEvents::onLocalVideoStateChanged(int state, int error, const char* deviceId) {
    core_.postToEngine([this, state, error, device = textOrEmpty(deviceId)] {
        ORVO_LOG_LINE(kSdkLogInfo)
            << "[callback] OrvoChannelImpl::onLocalVideoStateChanged localVideoState" << state
            << " error" << error << " deviceID" << device;
        // The default channel hears of the state before the application does, so a handler that
        // calls back into the engine finds the channel already told. Without a default channel the
        // handler is still called. The RefPtr keeps the channel alive during the call.
        if (const RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel())
            channel->onLocalVideoStateChanged(state, error, device);
        core_.eventHandler().call([&](IOrvoEngineEventHandler* handler) {
            handler->onLocalVideoStateChanged(state, error, device.c_str());
        });
    });
}

void MediaEngineEvents::onLocalAudioStateChanged(int state, int error) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoEngineImpl::onLocalAudioStateChanged: state="
                               << state << " error=" << error;
    core_.postToEngine([this, state, error] {
        // The default channel is the one receiver here: the event handler is not called from this
        // body, and without a default channel the event ends with its log line.
        if (const RefPtr<OrvoChannelImpl> channel = core_.channels().defaultChannel())
            channel->onLocalAudioStateChanged(state, error);
    });
}

// ---- Channel events.

void MediaEngineEvents::onFirstRemoteVideoFrame(const char* channelId, const char* uid,
                                                const char* text3, const char* mediaTypeName,
                                                const char* streamId, int width, int height) {
    const std::string channelText = textOrEmpty(channelId);
    const std::string user = textOrEmpty(uid);
    const std::string stream = textOrEmpty(streamId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onFirstRemoteVideoFrame width="
                               << width << " height=" << height << " stremid" << stream
                               << "cid=" << channelText << " uid" << user;
    // The lookup takes a reference on this thread, which keeps the channel alive during the direct
    // call below. A report for an id that has no channel is dropped after its log line. The
    // pointer is not const because it is moved away at the end.
    RefPtr<OrvoChannelImpl> channel = core_.channels().channelById(channelText);
    if (!channel)
        return;
    // Called without a post, so the channel's method runs on the reporting thread and must not
    // count on being on the engine thread.
    channel->onFirstRemoteVideoFrame(user, textOrEmpty(text3), textOrEmpty(mediaTypeName), stream,
                                     width, height);
    // This may be the last reference if the channel was let go during the call. Handing it over
    // means the channel is not destroyed on the reporting thread, as it would be if the RefPtr
    // simply went out of scope.
    releaseOnEngineThread(core_, std::move(channel));
}

void MediaEngineEvents::onRemoteVideoStateChanged(const char* channelId, const char* uid,
                                                  const char* type, const char* connectionId,
                                                  int state, int reason) {
    // The body holds its own strings and numbers and receives the channel as an argument, so it
    // keeps no pointer to this object or to the caller's text. The other channel events below
    // follow the same form.
    postToChannel(core_, textOrEmpty(channelId),
                  [user = textOrEmpty(uid), kind = textOrEmpty(type),
                   connection = textOrEmpty(connectionId), state,
                   reason](OrvoChannelImpl& channel) {
                      channel.onRemoteVideoStateChanged(user, kind, connection, state, reason);
                  });
}

void MediaEngineEvents::onRemoteVideoSizeChange(const char* channelId, const char* uid,
                                                const char* mediaTypeName,
                                                const char* connectionId, int width, int height) {
    postToChannel(core_, textOrEmpty(channelId),
                  [user = textOrEmpty(uid), kind = textOrEmpty(mediaTypeName),
                   connection = textOrEmpty(connectionId), width,
                   height](OrvoChannelImpl& channel) {
                      // User, kind and connection are all strings, so a change of their order
                      // would still compile; they must match the channel's parameters by position.
                      channel.onRemoteVideoSizeChange(user, kind, connection, width, height);
                  });
}

void MediaEngineEvents::onFirstRemoteAudioFrame(const char* channelId, const char* uid) {
    std::string channelText = textOrEmpty(channelId);
    std::string user = textOrEmpty(uid);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] onFirstRemoteAudioFrame cid" << channelText
                               << " uid" << user;
    // channelText is copied and not moved, because the lambda needs it too for its log line. The
    // order in which the arguments are evaluated is not fixed, so a move in the first one could
    // leave the lambda's copy empty. user appears in one argument and can be moved.
    postToChannel(core_, channelText,
                  [channelText, user = std::move(user)](OrvoChannelImpl& channel) {
                      ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] onFirstRemoteAudioFrame_i cid:"
                                                 << channelText << " uid" << user;
                      channel.onFirstRemoteAudioFrame(user);
                  });
}

void MediaEngineEvents::onStreamMessage(const char* channelId, const char* text2,
                                        const char* text3, int value, const char* data,
                                        int length) {
    // The length decides how much is copied, so zero bytes inside the message survive. Null data
    // or a length of 0 or less gives an empty vector, and the message is still delivered. For
    // length 3 the bytes data[0] to data[2] are taken, and a char of -1 arrives as 255.
    std::vector<uint8_t> bytes;
    if (data && length > 0)
        bytes.assign(data, data + length);
    // The payload sits behind a shared pointer to const, so copying the body or passing the
    // message on shares one buffer and no receiver can alter it for another.
    StreamMessageBytes shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    postToChannel(core_, textOrEmpty(channelId),
                  [text = textOrEmpty(text2), ignored = textOrEmpty(text3), value,
                   shared = std::move(shared)](OrvoChannelImpl& channel) {
                      channel.onStreamMessage(text, ignored, value, shared);
                  });
}

void MediaEngineEvents::onRemoteAudioStateChanged(const char* channelId,
                                                  const char* connectionId, const char* uid,
                                                  int state, int reason, int value) {
    std::string channelText = textOrEmpty(channelId);
    std::string user = textOrEmpty(uid);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoEngineImpl::onRemoteAudioStateChanged: state="
                               << state << " reason=" << reason << " cid" << channelText
                               << " uid" << user;
    // Both strings are moved after the log line above has read them, and each is used in just one
    // argument, so the moves do not disturb each other.
    postToChannel(core_, std::move(channelText),
                  [connection = textOrEmpty(connectionId), user = std::move(user), state, reason,
                   value](OrvoChannelImpl& channel) {
                      // The connection comes before the user here, while onRemoteVideoStateChanged
                      // passes the user first. Both are strings, so a mix-up would compile.
                      channel.onRemoteAudioStateChanged(connection, user, state, reason, value);
                  });
}

void MediaEngineEvents::onNetworkQuality(const char* channelId, const char* id,
                                         const char* connectionId, int quality1, int quality2,
                                         int deliver) {
    postToChannel(core_, textOrEmpty(channelId),
                  [peer = textOrEmpty(id), connection = textOrEmpty(connectionId), quality1,
                   quality2, deliver](OrvoChannelImpl& channel) {
                      // The int becomes a bool at this point: 0 gives false and any other value,
                      // such as 2 or -1, gives true.
                      channel.onNetworkQuality(peer, connection, quality1, quality2,
                                               deliver != 0);
                  });
}

void MediaEngineEvents::onMovieStateChanged(const char* channelId, const char* movie,
                                            const char* text, int state, int reason) {
    postToChannel(core_, textOrEmpty(channelId),
                  [movieText = textOrEmpty(movie), second = textOrEmpty(text), state,
                   reason](OrvoChannelImpl& channel) {
                      // State and reason are passed on as plain numbers in the reported order,
                      // with no check of their range.
                      channel.onMovieStateChanged(movieText, second, state, reason);
                  });
}

void MediaEngineEvents::onMoviePublish(const char* channelId, const char* connectionId,
                                       const char* movieKey, bool publish,
                                       const char* streamInfo) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId), key = textOrEmpty(movieKey), publish,
                   info = textOrEmpty(streamInfo)](OrvoChannelImpl& channel) {
                      // The stream info travels as unparsed text, and the same event serves both
                      // values of publish, so the channel has to tell them apart by the flag.
                      channel.onMoviePublish(connection, key, publish, info);
                  });
}

void MediaEngineEvents::onMovieFinish(const char* channelId, const char* movieKey) {
    postToChannel(core_, textOrEmpty(channelId),
                  [key = textOrEmpty(movieKey)](OrvoChannelImpl& channel) {
                      channel.onMovieFinish(key);
                  });
}

void MediaEngineEvents::onOfferGenerated(const char* channelId, const char* connectionId,
                                         int direction, const char* sdp) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId), direction,
                   offer = textOrEmpty(sdp)](OrvoChannelImpl& channel) {
                      // The offer moves to the front, ahead of the connection it belongs to. Both
                      // are strings, so passing them in the callback's order would compile and
                      // hand the connection id over as the SDP.
                      channel.onOfferGenerated(offer, connection, direction);
                  });
}

void MediaEngineEvents::onIceCandidate(const char* channelId, const char* connectionId,
                                       int direction, const char* candidate, const char* sdpMid,
                                       int sdpMLineIndex) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId), direction,
                   line = textOrEmpty(candidate), mid = textOrEmpty(sdpMid),
                   sdpMLineIndex](OrvoChannelImpl& channel) {
                      // The candidate's own data comes first and its connection and direction
                      // last, unlike the callback's order. sdpMLineIndex and direction are both
                      // int and must not change places: in SDP terms the mid and the line index
                      // name the media section the candidate is for.
                      channel.onIceCandidate(line, mid, sdpMLineIndex, connection, direction);
                  });
}

void MediaEngineEvents::onIceStatusChanged(const char* channelId, const char* connectionId,
                                           int state) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId), state](OrvoChannelImpl& channel) {
                      // The state is not interpreted here; repeated reports of the same state each
                      // reach postToChannel, so any filtering is up to the channel.
                      channel.onIceStatusChanged(connection, state);
                  });
}

void MediaEngineEvents::onConnectionStatusChanged(const char* channelId,
                                                  const char* connectionId, int status) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId), status](OrvoChannelImpl& channel) {
                      channel.onConnectionStatusChanged(connection, status);
                  });
}

void MediaEngineEvents::onMovieProgress(const char* channelId, const char* movie, int value1,
                                        int value2, int value3, int value4) {
    postToChannel(core_, textOrEmpty(channelId),
                  [movieText = textOrEmpty(movie), value1, value2, value3,
                   value4](OrvoChannelImpl& channel) {
                      // The four numbers have one type and go through in the reported order, so
                      // their position is all that tells them apart.
                      channel.onMovieProgress(movieText, value1, value2, value3, value4);
                  });
}

void MediaEngineEvents::onAVFileFromLibraryStatus(const char* channelId, const char* uid,
                                                  const char* sourceId,
                                                  const char* connectionId, int status) {
    postToChannel(core_, textOrEmpty(channelId),
                  [user = textOrEmpty(uid), source = textOrEmpty(sourceId),
                   connection = textOrEmpty(connectionId), status](OrvoChannelImpl& channel) {
                      // User, source and connection are three strings in a row, matched to the
                      // channel's parameters by position alone.
                      channel.onAVFileFromLibraryStatus(user, source, connection, status);
                  });
}

void MediaEngineEvents::onAudioEffectFinish(const char* channelId, int soundId) {
    std::string channelText = textOrEmpty(channelId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoEngineImpl::onAudioEffectFinish: cid="
                               << channelText << " soundId=" << soundId;
    // The sound id is captured by value and the channel id is no longer needed after the log line,
    // so it can be moved into the call.
    postToChannel(core_, std::move(channelText),
                  [soundId](OrvoChannelImpl& channel) { channel.onAudioEffectFinish(soundId); });
}

void MediaEngineEvents::onRenegotiationNeeded(const char* channelId, const char* connectionId) {
    postToChannel(core_, textOrEmpty(channelId),
                  [connection = textOrEmpty(connectionId)](OrvoChannelImpl& channel) {
                      channel.OnRenegotiationNeeded(connection);
                  });
}

void MediaEngineEvents::onSharedWindowClosed(const char* channelId, WindowId windowId) {
    // The window id is captured by value, so the body needs nothing from the caller once this
    // returns.
    postToChannel(core_, textOrEmpty(channelId), [windowId](OrvoChannelImpl& channel) {
        channel.OnSharedWindowClosed(windowId);
    });
}

} // namespace orvo
