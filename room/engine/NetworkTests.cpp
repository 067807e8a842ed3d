#include "room/engine/NetworkTests.h"

#include "include/IOrvoEngine.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/EngineErrors.h"
#include "room/NetworkTestChannelId.h"
#include "room/OrvoTestChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

namespace orvo {

bool NetworkTests::isNetworkTesting() {
    const RefPtr<OrvoChannelImpl> channel = engine_.channels().defaultChannel();
    return channel && channel->isTestChannel();
}

int NetworkTests::startTestChannel(const std::string& channelId,
                                   RefPtr<OrvoTestChannelImpl>& channel) {
    ChannelMap& channels = engine_.channels();
    CritScope lock(channels.lock());
    if (channels.defaultChannel())
        return kOrvoErrAlreadyExists;
    if (!engine_.isInitialized()) {
        engine_.onError(kOrvoErrNotInitialized, kNotInitializedForChannelMessage);
        return kOrvoOk;
    }
    // Whatever other channels exist, the test is the default channel, so a stop reaches it.
    // The lock keeps other threads out; the claim also a join whose channel is being made.
    if (!channels.claimDefaultChannelId(channelId))
        return kOrvoErrAlreadyExists;
    channel = RefPtr<OrvoTestChannelImpl>(
        channels.createTestChannelLocked(channelId, context_(), &owner_));
    channels.endDefaultClaim();
    if (!channel)
        channels.clearDefaultChannelId();
    return kOrvoOk;
}

int NetworkTests::startEchoTest(int intervalInSeconds) {
    if (!engine_.checkInitialized())
        return kOrvoErrNotInitialized;
    const std::string channelId = makeNetworkTestChannelId();
    RefPtr<OrvoTestChannelImpl> channel;
    if (startTestChannel(channelId, channel) == kOrvoErrAlreadyExists)
        return kOrvoErrAlreadyExists;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::startEchoTest intervalInSeconds"
                               << intervalInSeconds;
    if (!channel)
        return kOrvoFailed;
    channel->startEchoTest(intervalInSeconds, channelId, networkTestUserId(channelId));
    return kOrvoOk;
}

int NetworkTests::startLastmileProbeTest(const LastmileProbeConfig* config) {
    if (!engine_.checkInitialized())
        return kOrvoErrNotInitialized;
    if (engine_.channels().defaultChannel())
        return kOrvoErrAlreadyExists;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::startLastmileProbeTest";
    // The test channel would refuse to start without it, but would stay the default channel:
    // every later join and createChannel would be refused as during a test.
    if (!config)
        return kOrvoFailed;
    const std::string channelId = makeNetworkTestChannelId();
    RefPtr<OrvoTestChannelImpl> channel;
    if (startTestChannel(channelId, channel) == kOrvoErrAlreadyExists)
        return kOrvoErrAlreadyExists;
    if (!channel)
        return kOrvoFailed;
    return channel->startLastmileProbeTest(config, channelId, networkTestUserId(channelId));
}

int NetworkTests::stopEchoTest() { return stopTest("stopEchoTest"); }

int NetworkTests::stopLastmileProbeTest() { return stopTest("stopLastmileProbeTest"); }

int NetworkTests::stopTest(const char* name) {
    if (!engine_.checkInitialized())
        return kOrvoErrNotInitialized;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::" << name;
    const RefPtr<OrvoChannelImpl> channel = engine_.channels().defaultChannel();
    if (!channel || !channel->isTestChannel())
        return kOrvoFailed;
    // Before the leave runs, the test may have ended by itself and a room been joined as the
    // default channel: the leave is for the test found here only (each test has its own id).
    engine_.postToEngine([this, testId = std::string(channel->channelId())] {
        if (engine_.channels().defaultChannelId() == testId)
            engine_.publicEngine().leaveChannel();
    });
    return kOrvoOk;
}

} // namespace orvo
