#include "room/engine/NetworkTests.h"

#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/NotYetBuilt.h"

namespace orvo {

bool NetworkTests::isNetworkTesting() {
    const RefPtr<OrvoChannelImpl> channel = channels_.defaultChannel();
    return channel && channel->isTestChannel();
}

int NetworkTests::startEchoTest(int /*intervalInSeconds*/) { return kNotYetBuilt; }
int NetworkTests::stopEchoTest() { return kNotYetBuilt; }
int NetworkTests::startLastmileProbeTest(const LastmileProbeConfig* /*config*/) {
    return kNotYetBuilt;
}
int NetworkTests::stopLastmileProbeTest() { return kNotYetBuilt; }

} // namespace orvo
