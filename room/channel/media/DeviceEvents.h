#pragma once

#include "room/channel/media/DeviceStatusTables.h"

#include <string>

namespace orvo {

class IChannelCore;
class RemoteStreams;
class StreamMap;

// The media engine's device and first-frame events of one channel on their way to the
// application: camera and microphone states (the default channel hears them; each records
// the device's last error for the connect and device reports and sends its event report),
// remote video and audio states (held back for a stream its publisher muted, with the
// black-screen, choppy and frozen-audio reports), remote video sizes and first remote frames.
// Thread: the entry points on any thread (a media thread included): each copies its
// arguments and runs its `_i` body on the engine thread, at once when called there, else
// posted with a reference to the channel and dropped once the channel has no invoker. The
// application callbacks are made on the engine thread, where an unregistered handler is
// never called again once its unregistration returned.
class DeviceEvents {
public:
    DeviceEvents(IChannelCore& core, StreamMap& streams, RemoteStreams& remoteStreams)
        : core_(core), streams_(streams), remoteStreams_(remoteStreams) {}

    void onLocalVideoStateChanged(int state, int error, const std::string& deviceId);
    void onLocalAudioStateChanged(int state, int error);
    void onFirstRemoteVideoFrame(const std::string& uid, const std::string& mediaTypeName,
                                 const std::string& streamId, int width, int height);
    void onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                   const std::string& connectionId, int state, int reason);
    void onRemoteVideoSizeChange(const std::string& uid, const std::string& mediaTypeName,
                                 const std::string& connectionId, int width, int height);
    void onRemoteAudioStateChanged(const std::string& connectionId, const std::string& uid,
                                   int state, int reason);
    void onFirstRemoteAudioFrame(const std::string& uid);

    // The last error of each camera and microphone. Any thread.
    const DeviceStatusTables& statusTables() const { return status_; }

private:
    void onLocalVideoStateChanged_i(int state, int error, const std::string& deviceId);
    void onLocalAudioStateChanged_i(int state, int error);
    void onFirstRemoteVideoFrame_i(const std::string& uid, const std::string& mediaTypeName,
                                   const std::string& streamId, int width, int height);
    void onRemoteVideoStateChanged_i(const std::string& uid, const std::string& type,
                                     const std::string& connectionId, int state, int reason);
    void onRemoteVideoSizeChange_i(const std::string& uid, const std::string& mediaTypeName,
                                   const std::string& connectionId, int width, int height);
    void onRemoteAudioStateChanged_i(const std::string& connectionId, const std::string& uid,
                                     int state, int reason);
    void onFirstRemoteAudioFrame_i(const std::string& uid);
    // The "StreamInfo" of the connection's attribute text as JSON text: empty without a
    // text, "null" when the text is no object or has no such member.
    std::string streamInfoOf(const std::string& connectionId) const;

    IChannelCore& core_;
    StreamMap& streams_;
    RemoteStreams& remoteStreams_;
    DeviceStatusTables status_;
};

} // namespace orvo
