#pragma once

namespace orvo {

// Told when the network becomes reachable or unreachable.
// Thread: called on any thread; must not block.
class INetworkObserver {
public:
    virtual ~INetworkObserver() = default;
    virtual void onNetworkAlive(bool alive) = 0;
};

} // namespace orvo
