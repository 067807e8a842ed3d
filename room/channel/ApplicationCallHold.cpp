#include "room/channel/ApplicationCallHold.h"

#include "room/OrvoChannelImpl.h"

namespace orvo {

ApplicationCallHold::ApplicationCallHold(OrvoChannelImpl& channel)
    : engine_(channel.useMediaEngine()), channel_(&channel) {}

ApplicationCallHold::~ApplicationCallHold() = default;

} // namespace orvo
