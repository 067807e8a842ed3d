#pragma once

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

} // namespace orvo
