#pragma once

#include "platform/avcore/ProbeSample.h"
#include "room/OrvoTestChannelImpl.h"
#include "tests/room/StreamChannelFixture.h"

#include <string>

namespace orvo::test {

// A network-test channel over the fake transport, the stand-in media engine and manual time,
// as the engine makes it: the test plays the API host, the signalling server and the echo
// room by hand.
class TestChannelFixture : public StreamChannelFixture {
protected:
    static constexpr char kUser[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    static constexpr char kRoom[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:serverMediaNetDect";

    void SetUp() override {
        StreamChannelFixture::SetUp();
        // The ordinary channel of the fixture gives way to a test channel.
        channel->destroy(true);
        drain();
        testChannel = OrvoTestChannelImpl::create(kRoom);
        ChannelContext context = contextFor(transport, true, &time);
        context.mediaHold = &mediaHold;
        testChannel->initChannel(context);
        testChannel->setChannelOwner(&owner);
        channel = testChannel;
        drain();
    }

    static std::string user(const std::string& rest) { return std::string(kUser) + rest; }

    // The room announces a stream of the test's own user to it.
    void announceOwn(const std::string& streamId, const std::string& connectionId) {
        notify("onAddStream", R"({"id":")" + streamId + R"(","extensionId":")" + connectionId +
                                  R"(","user":")" + kUser + R"("})");
    }

    // A probe sample as the stand-in gives it.
    static ProbeSample reading(uint16_t quality, uint64_t bandwidth, uint64_t delay) {
        ProbeSample sample;
        sample.quality = quality;
        sample.bandwidth = bandwidth;
        sample.delay = delay;
        return sample;
    }

    int tickProbe(int ticks) {
        int ticked = 0;
        for (int i = 0; i < ticks; ++i)
            ticked += time.tick(TimerTag::kProbe);
        drain();
        return ticked;
    }

    OrvoTestChannelImpl* testChannel = nullptr;
};

} // namespace orvo::test
