/*
 * Applies a role change in a fixed order: store it, tell the server if joined, then tell the
 * application. Outside a room the change is only stored and reported.
 */
#include "room/channel/ClientRoleControl.h"

#include "common/JsonValue.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"

#include <cassert>

namespace orvo {

void ClientRoleControl::setClientRole_i(int role) {
    assert(core_.onEngineThread());
    // Setting the current role again sends nothing and raises no callback.
    if (role == clientRole_)
        return;
    const int oldRole = clientRole_;
    // Stored before the callback, so a handler that reads clientRole() gets the new role.
    clientRole_ = role;
    if (core_.currentJoinStep() == JoinStep::kJoined)
        core_.signalling().sendSignalMessage(
            core_.roomId(), "setClientRole",
            JsonValue(role == kClientRoleHost ? "host" : "audience"), false, "");
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onClientRoleChanged"
                               << core_.logIds();
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) { h->onClientRoleChanged(oldRole, role); },
        [&](IOrvoChannelEventHandler* h) { h->onClientRoleChanged(channel, oldRole, role); });
}

} // namespace orvo
