/*
 * Hands work and references over to the engine thread through postToEngine.
 */
#include "room/engine/PostToChannel.h"

#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

#include <cassert>
#include <utility>

namespace orvo {

void postToChannel(IEngineCore& core, std::string channelId,
                   std::function<void(OrvoChannelImpl&)> deliver) {
    // The task carries the id, not a reference, so the lookup happens when it runs and a queued
    // task keeps no channel alive.
    core.postToEngine([&core, channelId = std::move(channelId), deliver = std::move(deliver)] {
        assert(core.onEngineThread());
        if (const RefPtr<OrvoChannelImpl> channel = core.channels().channelById(channelId))
            deliver(*channel);
    });
}

void releaseOnEngineThread(IEngineCore& core, RefPtr<OrvoChannelImpl> channel) {
    // The body is empty on purpose: destroying the closure is what drops the reference.
    if (channel)
        core.postToEngine([held = std::move(channel)] {});
}

} // namespace orvo
