/*
 * Turns each event a test raises into a call on the media engine's observer. Arguments are
 * captured by value in a lambda and handed to the script's emit, so a method returns once its
 * event is queued; a test that wants to see the effect calls drainEvents on the script first. The
 * camera, microphone and speaker methods also write the script's current-device entry, and do so
 * before queueing, so the entry is in place when the observer runs. No state is kept here beyond
 * the script reference.
 */
#include "platform/avcore/MediaEventRaiser.h"

#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/MediaEngineScript.h"

namespace orvo {

namespace {
// The device queries as the device managers journal them.
constexpr char kCameraQuery[] = "getCurrentDevice";
// The text has to equal the query name used when the script is asked for the current device; with
// another spelling the entry is stored but the query still gives empty texts.
constexpr char kMicrophoneQuery[] = "getCurrentRecordingDevice";
// Playout and recording have separate entries, so switching the speaker leaves the current
// microphone as it was.
constexpr char kSpeakerQuery[] = "getCurrentPlayoutDevice";
} // namespace

void MediaEventRaiser::cameraStateChanged(int state, int error, const std::string& key,
                                          const std::string& name) {
    // Set before the event is queued, so an observer that asks for the current camera from inside
    // its callback gets this key and name. The name reaches it only that way, as the event carries
    // just the key.
    script_.setCurrentDevice(kCameraQuery, key, name);
    script_.emit([state, error, key](IMediaEngineObserver* observer) {
        observer->onLocalVideoStateChanged(state, error, key.c_str());
    });
}

void MediaEventRaiser::microphoneStateChanged(int state, int error, const std::string& key,
                                              const std::string& name) {
    script_.setCurrentDevice(kMicrophoneQuery, key, name);
    // Neither key nor name is captured, because the slot has no room for them; the observer has to
    // query the current recording device to learn which one it is.
    script_.emit([state, error](IMediaEngineObserver* observer) {
        observer->onLocalAudioStateChanged(state, error);
    });
}

void MediaEventRaiser::speakerStateChanged(int state, const std::string& key,
                                           const std::string& name) {
    script_.setCurrentDevice(kSpeakerQuery, key, name);
    // Fixes the device type to kPlayoutDevice and shares the queueing below, so the observer sees
    // an ordinary audio device event.
    audioDeviceStateChanged(key, kPlayoutDevice, state);
}

// Leaves the current camera entry alone, unlike cameraStateChanged, so a test can report a device
// that is not the one in use.
void MediaEventRaiser::videoDeviceStateChanged(const std::string& key, int state) {
    script_.emit([key, state](IMediaEngineObserver* observer) {
        observer->onVideoDeviceStateChanged(key.c_str(), state);
    });
}

void MediaEventRaiser::audioDeviceStateChanged(const std::string& key, int deviceType,
                                               int state) {
    // The lambda owns a copy of key, and c_str() points into that copy; an observer that needs the
    // text after its callback returns must copy it.
    script_.emit([key, deviceType, state](IMediaEngineObserver* observer) {
        observer->onAudioDeviceStateChanged(key.c_str(), deviceType, state);
    });
}

// Type and volume are passed on as given, with no range check, so a test can also raise unusual
// values.
void MediaEventRaiser::audioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
    script_.emit([deviceType, volume, muted](IMediaEngineObserver* observer) {
        observer->onAudioDeviceVolumeChanged(deviceType, volume, muted);
    });
}

void MediaEventRaiser::firstLocalVideoFrame(int width, int height, const std::string& sourceId,
                                            bool secondPath) {
    script_.emit([width, height, sourceId, secondPath](IMediaEngineObserver* observer) {
        observer->onFirstLocalVideoFrame(width, height, sourceId.c_str(), secondPath);
    });
}

void MediaEventRaiser::firstLocalAudioFrame() {
    script_.emit([](IMediaEngineObserver* observer) { observer->onFirstLocalAudioFrame(); });
}

void MediaEventRaiser::firstRemoteVideoFrame(const std::string& channelId,
                                             const std::string& uid, const std::string& text3,
                                             const std::string& mediaTypeName,
                                             const std::string& streamId, int width,
                                             int height) {
    // Capturing by value copies the strings themselves although the parameters are references, so
    // the caller's arguments may be gone by the time the event runs.
    script_.emit([=](IMediaEngineObserver* observer) {
        observer->onFirstRemoteVideoFrame(channelId.c_str(), uid.c_str(), text3.c_str(),
                                          mediaTypeName.c_str(), streamId.c_str(), width,
                                          height);
    });
}

void MediaEventRaiser::firstRemoteAudioFrame(const std::string& channelId,
                                             const std::string& uid) {
    script_.emit([channelId, uid](IMediaEngineObserver* observer) {
        observer->onFirstRemoteAudioFrame(channelId.c_str(), uid.c_str());
    });
}

// The source id comes first here, while firstLocalVideoFrame takes the sizes first.
void MediaEventRaiser::localVideoSizeChanged(const std::string& sourceId, int width,
                                             int height) {
    script_.emit([sourceId, width, height](IMediaEngineObserver* observer) {
        observer->onLocalVideoSizeChange(sourceId.c_str(), width, height);
    });
}

void MediaEventRaiser::remoteVideoStateChanged(const std::string& channelId,
                                               const std::string& uid, const std::string& kind,
                                               const std::string& connectionId, int state,
                                               int reason) {
    script_.emit([=](IMediaEngineObserver* observer) {
        observer->onRemoteVideoStateChanged(channelId.c_str(), uid.c_str(), kind.c_str(),
                                            connectionId.c_str(), state, reason);
    });
}

void MediaEventRaiser::remoteVideoSizeChanged(const std::string& channelId,
                                              const std::string& uid, const std::string& kind,
                                              const std::string& connectionId, int width,
                                              int height) {
    script_.emit([=](IMediaEngineObserver* observer) {
        observer->onRemoteVideoSizeChange(channelId.c_str(), uid.c_str(), kind.c_str(),
                                          connectionId.c_str(), width, height);
    });
}

void MediaEventRaiser::remoteAudioStateChanged(const std::string& channelId,
                                               const std::string& connectionId,
                                               const std::string& uid, int state, int reason,
                                               int value) {
    // This slot takes the connection id before the user id, the reverse of the remote video slots.
    // Both are strings, so a swap would compile unnoticed.
    script_.emit([=](IMediaEngineObserver* observer) {
        observer->onRemoteAudioStateChanged(channelId.c_str(), connectionId.c_str(),
                                            uid.c_str(), state, reason, value);
    });
}

void MediaEventRaiser::renegotiationNeeded(const std::string& channelId,
                                           const std::string& connectionId) {
    // Only tells the observer; nothing in the script or its connections is changed by this call.
    script_.emit([channelId, connectionId](IMediaEngineObserver* observer) {
        observer->OnRenegotiationNeeded(channelId.c_str(), connectionId.c_str());
    });
}

void MediaEventRaiser::sharedWindowClosed(const std::string& channelId, WindowId windowId) {
    script_.emit([channelId, windowId](IMediaEngineObserver* observer) {
        observer->OnSharedWindowClosed(channelId.c_str(), windowId);
    });
}

void MediaEventRaiser::streamMessage(const std::string& channelId, const std::string& text2,
                                     const std::string& text3, int value,
                                     const std::string& data) {
    // The data goes out as pointer and length, so bytes after an embedded NUL still arrive: three
    // bytes with a NUL in the middle give length 3. The other texts end at their first NUL.
    script_.emit([=](IMediaEngineObserver* observer) {
        observer->onStreamMessage(channelId.c_str(), text2.c_str(), text3.c_str(), value,
                                  data.data(), static_cast<int>(data.size()));
    });
}

} // namespace orvo
