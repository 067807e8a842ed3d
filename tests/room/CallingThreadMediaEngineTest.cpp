#include "common/JsonReader.h"
#include "tests/room/StreamChannelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

class CallingThreadMediaEngineTest : public StreamChannelFixture {};

} // namespace

// An application thread composes transcodings from the media engine's default video source
// while the engine thread takes the channel's context again (as the engine's createChannel of
// the channel's id does): the caller reaches the media engine through a use of the hold the
// context hands over, never through what the engine thread writes meanwhile, and every
// transcoding names the default source.
TEST_F(CallingThreadMediaEngineTest, TranscodingsFindTheDefaultSourceWhileTheContextIsTakenAgain) {
    join(false);
    media().setDefaultSourceId("cam7");
    LiveTranscoding transcoding;
    transcoding.streamCount = 1;  // its empty source id names the default video source
    constexpr int kRounds = 200;
    std::thread caller([&] {
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(channel->setLiveTranscoding(&transcoding), 0);
    });
    ChannelContext again = contextFor(transport, true, &time);
    again.mediaHold = &mediaHold;
    for (int round = 0; round < kRounds; ++round) {
        channel->initChannel(again);
        drain();
    }
    caller.join();

    const std::vector<std::string> sent = argsOf("setLiveTranscoding");
    ASSERT_EQ(sent.size(), static_cast<size_t>(kRounds));
    for (const std::string& args : sent) {
        JsonValue value;
        ASSERT_TRUE(parseJson(args, value)) << args;
        const JsonObject stream =
            value.asArray().at(0).asObject().at("transcodingStreams").asArray().at(0).asObject();
        EXPECT_EQ(stream.at("sourceID").asString(), "cam7") << args;
    }
}

} // namespace orvo::test
