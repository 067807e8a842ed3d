/*
 * Builds the hold from a known channel or from the engine's default one, taking the media engine
 * use first in both cases.
 */
#include "room/channel/ApplicationCallHold.h"

#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"

namespace orvo {

ApplicationCallHold::ApplicationCallHold(OrvoChannelImpl& channel)
    : engine_(channel.useMediaEngine()), channel_(&channel) {}

ApplicationCallHold::ApplicationCallHold(MediaEngineHold& media, ChannelMap& channels)
    : engine_(media) {
    // Without a use no lookup is made and channel() stays null.
    if (engine_)
        channel_ = channels.defaultChannel();
}

ApplicationCallHold::~ApplicationCallHold() = default;

} // namespace orvo
