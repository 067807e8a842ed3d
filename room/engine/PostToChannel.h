#pragma once

#include "common/RefPtr.h"

#include <functional>
#include <string>

namespace orvo {

class IEngineCore;
class OrvoChannelImpl;

// Runs deliver on the engine thread with the channel of that id, a reference held for the
// call and released there; an event for a channel that is gone (or never was) is dropped
// without a word. Any thread; never waits.
void postToChannel(IEngineCore& core, std::string channelId,
                   std::function<void(OrvoChannelImpl&)> deliver);

// Lets go of a reference taken on another thread (a media thread) on the engine thread, where
// the channel's work runs, so its last reference never goes there. Once the engine thread has
// stopped it goes at once. Any thread; never waits.
void releaseOnEngineThread(IEngineCore& core, RefPtr<OrvoChannelImpl> channel);

} // namespace orvo
