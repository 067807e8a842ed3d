#pragma once

#include <string>
#include <vector>

namespace orvo {

class IOrvoChannel;

// What a channel asks of the engine that keeps it. Implemented by the engine; every channel
// holds it without owning it.
// Thread: called on the engine thread; the engine may not call back into the channel
// synchronously from these operations except through its posted methods.
class IChannelOwner {
public:
    // Erases the channel from the engine's map; the channel then drops the map's reference
    // itself. An unknown id, or one the engine has given a new channel meanwhile, does nothing.
    virtual void removeChannel(const std::string& channelId, const IOrvoChannel* channel) = 0;
    // The server evicted the local user from this channel, not the default one: the engine
    // no longer finds it by its id, but keeps its reference until the application releases
    // the channel (removeChannel then) or the engine is released, so the application's
    // pointer stays valid. An unknown channel, or one no longer under the id, does nothing.
    virtual void setEvictedChannelAside(const std::string& channelId,
                                        const IOrvoChannel* channel) = 0;
    // The default channel was evicted by the server: the engine leaves it (posted).
    virtual void leaveDefaultChannel() = 0;
    // One {type, value} entry of the server's device-related configuration list.
    virtual void applyDeviceRelatedConfig(const std::string& channelId, const std::string& type,
                                          const std::string& value) = 0;
    // The server's device configuration list, also when it is empty.
    virtual void applyDevConfigs(std::vector<std::string> configs) = 0;

protected:
    // A channel never deletes its owner.
    virtual ~IChannelOwner() = default;
};

} // namespace orvo
