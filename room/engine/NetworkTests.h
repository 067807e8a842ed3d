#pragma once

#include "common/RefPtr.h"
#include "include/OrvoRecords.h"
#include "room/ChannelContext.h"

#include <functional>
#include <string>

namespace orvo {

class IChannelOwner;
class IEngineCore;
class OrvoTestChannelImpl;

// The echo test and the last-mile probe, each run by a network-test channel (a fresh id for
// every test) that stands as the default channel while it runs: a test starts only without a
// default channel, and either stop leaves the default channel when it is a test channel.
// Thread: every operation runs on the calling thread; the test channel's join is posted to
// the engine thread.
class NetworkTests {
public:
    // context gives what every channel of the engine is handed; owner owns the test channels.
    NetworkTests(IEngineCore& engine, IChannelOwner& owner,
                 std::function<ChannelContext()> context)
        : engine_(engine), owner_(owner), context_(std::move(context)) {}

    // True while a network-test channel is the default channel.
    bool isNetworkTesting();
    // 0 started, 7 (with onError(7, "")) before initialize, 16 while a default channel exists,
    // -1 when no test channel could be made.
    int startEchoTest(int intervalInSeconds);
    // As startEchoTest, or the test channel's refusal (-1); -1 for a null configuration, with
    // no test channel made.
    int startLastmileProbeTest(const LastmileProbeConfig* config);
    // Either stop ends whichever test runs: 0 and, on the engine thread, the engine's
    // leaveChannel while that test is still the default channel; -1 when none runs, 7 (with
    // onError(7, "")) before initialize.
    int stopEchoTest();
    int stopLastmileProbeTest();

private:
    // The test channel of the id, made the default channel, in `channel`; 16 while a default
    // channel exists. Under the channel map's lock, so a concurrent createChannel sees no test
    // channel or a complete one.
    int startTestChannel(const std::string& channelId, RefPtr<OrvoTestChannelImpl>& channel);
    int stopTest(const char* name);

    IEngineCore& engine_;
    IChannelOwner& owner_;
    const std::function<ChannelContext()> context_;
};

} // namespace orvo
