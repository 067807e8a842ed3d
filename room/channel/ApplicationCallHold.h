#pragma once

#include "common/RefPtr.h"
#include "room/engine/MediaEngineHold.h"

namespace orvo {

class ChannelMap;
class OrvoChannelImpl;

// What one operation called on an application's thread holds for its length: a reference to
// the channel, and a use of the engine's media engine. The application's pointer carries no
// reference, so a release of the channel (or of the engine, which destroys every channel) on
// another thread would otherwise delete the channel under the call; the use keeps the engine
// from ending its release meanwhile, so what the channel reaches of the engine (its thread,
// its transport) is still there. The reference goes first, so a channel released meanwhile is
// deleted while the engine still stands.
// Thread: the calling thread; never waits.
class ApplicationCallHold {
public:
    explicit ApplicationCallHold(OrvoChannelImpl& channel);
    // An engine operation that forwards to its default channel. The use is taken before the
    // lookup: a channel found then is one whose engine cannot end its release before the call
    // has; once the release has taken the media engine, no channel is found.
    ApplicationCallHold(MediaEngineHold& media, ChannelMap& channels);
    ~ApplicationCallHold();
    ApplicationCallHold(const ApplicationCallHold&) = delete;
    ApplicationCallHold& operator=(const ApplicationCallHold&) = delete;

    // The channel held; null when the engine had no default channel.
    OrvoChannelImpl* channel() const { return channel_.get(); }

private:
    MediaEngineHold::Use engine_;
    RefPtr<OrvoChannelImpl> channel_;
};

} // namespace orvo
