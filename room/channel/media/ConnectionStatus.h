#pragma once

#include <string>

namespace orvo {

class IChannelCore;
class LocalStreamUpdates;
class RemoteStreams;
class StreamMap;

// The two states the media engine reports per media connection, of which the channel acts on
// two moments. Completed (reached only through the media server's "ready"): a local stream
// announces its recorded mutes again; a remote one gets the mute-all settings, the quality layer
// of its user's video stream type and, when its publisher muted it, the muted state. Failed: the
// connection goes to Error in the retry table (a receiving connection under the subscription's
// own key where the channel keeps one apart from the stream's publication) and, when the table
// takes that, is unsubscribed (or unpublished) with reason 3 so that the table's retry starts
// that side again.
// Thread: the two media-engine entries on any thread (they copy and post); the bodies on the
// engine thread.
class ConnectionStatus {
public:
    // The remote state pair of a stream its publisher muted.
    static constexpr int kRemoteStateStopped = 0;
    static constexpr int kReasonRemoteMuted = 5;
    // The remote video stream type whose quality layer the media server is asked for.
    static constexpr int kLowStreamType = 1;

    ConnectionStatus(IChannelCore& core, StreamMap& streams, RemoteStreams& remoteStreams,
                     LocalStreamUpdates& localStreams)
        : core_(core), streams_(streams), remoteStreams_(remoteStreams),
          localStreams_(localStreams) {}

    // ICE state 3 is dropped at once: the media server's "ready" completes a connection.
    void onIceStatusChanged(const std::string& connectionId, int state);
    void onConnectionStatusChanged(const std::string& connectionId, int status);

    void onIceStatusChanged_i(int state, const std::string& connectionId);
    // connectionId: the stream's connection; mediaConnectionId: the media engine's name of it.
    void onConnectionStatusChanged_i(int status, const std::string& connectionId,
                                     const std::string& mediaConnectionId);

private:
    void announceLocalMutes(const std::string& connectionId);
    void applyRemoteSettings(const std::string& uid, const std::string& type,
                             const std::string& connectionId, const std::string& streamId,
                             int state);

    IChannelCore& core_;
    StreamMap& streams_;
    RemoteStreams& remoteStreams_;
    LocalStreamUpdates& localStreams_;
};

} // namespace orvo
