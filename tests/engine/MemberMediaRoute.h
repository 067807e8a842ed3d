#pragma once

#include "platform/avcore/IMediaEngineObserver.h"
#include "room/OrvoChannelImpl.h"

namespace orvo::test {

// The observer of a member's own media engine: its connections' events go to the member's
// channel, as the engine routes them to its channels.
// Thread: the stand-in's media thread; each entry posts to the channel's engine thread.
class MemberMediaRoute : public IMediaEngineObserver {
public:
    explicit MemberMediaRoute(OrvoChannelImpl& member) : member_(member) {}

    void onOfferGenerated(const char*, const char* connectionId, int direction,
                          const char* sdp) override {
        member_.onOfferGenerated(sdp, connectionId, direction);
    }
    void onIceCandidate(const char*, const char* connectionId, int direction,
                        const char* candidate, const char* sdpMid, int sdpMLineIndex) override {
        member_.onIceCandidate(candidate, sdpMid, sdpMLineIndex, connectionId, direction);
    }
    void onIceStatusChanged(const char*, const char* connectionId, int state) override {
        member_.onIceStatusChanged(connectionId, state);
    }
    void onConnectionStatusChanged(const char*, const char* connectionId, int status) override {
        member_.onConnectionStatusChanged(connectionId, status);
    }
    int onPublishRequest(const char*) override { return 0; }
    int onUnpublishRequest(const char*) override { return 0; }

private:
    OrvoChannelImpl& member_;
};

} // namespace orvo::test
