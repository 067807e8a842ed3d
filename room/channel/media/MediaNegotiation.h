#pragma once

#include "common/JsonValue.h"

#include <optional>
#include <string>

namespace orvo {

class ConnectionStatus;
class IChannelCore;
class RemoteStreams;
class StreamMap;

// The go-between of the media engine and the media servers, which the channel reaches only
// over its signalling session. The media engine's offers and candidates go out as
// "signaling_message" with every IPv4 address masked, and the offer of a local connection
// carries the video bandwidth of its source; "signaling_message_mediaserver" hands the answer to
// the media engine and "ready" marks the connection established. A renegotiation request of a
// local connection publishes it anew: a camera's through its source, any other as itself.
// Thread: the three media-engine entries on any thread (they copy and post); the rest on the
// engine thread.
class MediaNegotiation {
public:
    MediaNegotiation(IChannelCore& core, StreamMap& streams, RemoteStreams& remoteStreams,
                     ConnectionStatus& status)
        : core_(core), streams_(streams), remoteStreams_(remoteStreams), status_(status) {}

    void onOfferGenerated(const std::string& sdp, const std::string& connectionId,
                          int direction);
    void onIceCandidate(const std::string& candidate, const std::string& sdpMid,
                        int sdpMLineIndex, const std::string& connectionId, int direction);
    void OnRenegotiationNeeded(const std::string& connectionId);

    // The body of "signaling_message_mediaserver": an answer, "ready", or ignored.
    void handleNegociationCMD(const JsonValue& body);

    // What an offer's SDP becomes before it leaves: masked, then with the video bandwidth when
    // there is one (a local connection). Pure and thread-safe.
    static std::string outgoingSdp(const std::string& sdp, std::optional<int> videoKbps);
    // The first argument of an offer's "signaling_message". Pure and thread-safe.
    static JsonObject offerMessage(const std::string& streamId, const std::string& sdp);

private:
    void onOfferGenerated_i(const std::string& sdp, const std::string& connectionId,
                            int direction);
    void onIceCandidate_i(const std::string& candidate, const std::string& sdpMid,
                          int sdpMLineIndex, const std::string& connectionId, int direction);
    void OnRenegotiationNeeded_i(const std::string& connectionId);
    // isPublisher false: the ready connection is the one receiving the stream.
    void handleReady(const std::string& connectionId, const std::string& uid,
                     const std::string& sourceId, bool isPublisher);
    void send(JsonObject message, int direction);

    IChannelCore& core_;
    StreamMap& streams_;
    RemoteStreams& remoteStreams_;
    ConnectionStatus& status_;
};

} // namespace orvo
