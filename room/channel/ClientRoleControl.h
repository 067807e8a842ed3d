#pragma once

#include "include/OrvoBase.h"

namespace orvo {

class IChannelCore;

// A channel's client role (host or audience) and the engine's role that each join applies:
// a change is sent as "setClientRole" while joined and reported as onClientRoleChanged.
// Thread: engine thread.
class ClientRoleControl {
public:
    explicit ClientRoleControl(IChannelCore& core) : core_(core) {}

    int clientRole() const { return clientRole_; }
    // The engine's role, applied after each join and rejoin.
    int engineClientRole() const { return engineClientRole_; }
    void setEngineClientRole(int role) { engineClientRole_ = role; }
    void setClientRole_i(int role);

private:
    IChannelCore& core_;
    int32_t engineClientRole_ = kClientRoleHost;
    int32_t clientRole_ = kClientRoleHost;
};

} // namespace orvo
