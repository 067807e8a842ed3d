/*
 * Checks how the engine's stream calls answer when they cannot reach a channel. Each test compares
 * two signals: the value returned at once and the error codes the handler collects. Before
 * initialize every refused call also reports a code; after it, without a default channel, the
 * refusals are silent. Reports may lag behind the calls, so each test waits before reading the
 * handler.
 */
#include "platform/avcore/IMediaEngine.h"
#include "tests/engine/EngineFixture.h"

#include <functional>
#include <vector>

namespace orvo::test {
namespace {

class EngineStreamForwardersTest : public EngineFixture {};

// Keeps the order of arrival, so a code's position names the call that caused it.
std::vector<int> codes(const RecordingEventHandler& handler) {
    std::vector<int> found;
    for (const RecordingEventHandler::Error& error : handler.errors())
        found.push_back(error.code);
    return found;
}

} // namespace

TEST_F(EngineStreamForwardersTest, BeforeInitializeANullTokenIsTwoAndTheRestSeven) {
    ASSERT_TRUE(engine_->registerEventHandler(&handler_));
    const std::function<int()> calls[] = {
        [&] { return engine_->renewToken(nullptr); },
        [&] { return engine_->renewToken("t"); },
        [&] { return engine_->subscribe("u2:video:cam0"); },
        [&] { return engine_->unsubscribe("u2:video:cam0"); },
        [&] { return engine_->publish("cam0"); },
        [&] { return engine_->unPublish("cam0"); },
        [&] { return engine_->setPublishStreamInfo("{}", "cam0"); },
    };
    // All seven return -1, so only the reported codes tell a null argument (2) from a missing
    // initialize (7).
    for (const auto& call : calls)
        EXPECT_EQ(call(), -1);
    ASSERT_TRUE(handler_.waitForErrors(std::size(calls)));
    EXPECT_EQ(codes(handler_), (std::vector<int>{2, 7, 7, 7, 7, 7, 7}));
    // A log record before initialize goes nowhere and reports nothing.
    engine_->addClientLog(2, "early", "file.cpp", 7);
}

TEST_F(EngineStreamForwardersTest, WithoutADefaultChannelOrAnEmptySourceUnderMultiStream) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    // No default channel: -1 and no report; publish and unPublish post and answer 0.
    EXPECT_EQ(engine_->subscribe("u2:video:cam0"), -1);
    EXPECT_EQ(engine_->unsubscribe("u2:video:cam0"), -1);
    EXPECT_EQ(engine_->renewToken(""), -1);
    EXPECT_EQ(engine_->setPublishStreamInfo("{}", "cam0"), -1);
    // A null source is accepted only while multi-stream is off; the same call gives -1 below.
    EXPECT_EQ(engine_->publish(nullptr), 0);
    EXPECT_EQ(engine_->unPublish("cam0"), 0);

    // Under multi-stream the source must be named.
    engine_->enableMultiStream(true);
    EXPECT_EQ(engine_->publish(""), -1);
    EXPECT_EQ(engine_->publish(nullptr), -1);
    EXPECT_EQ(engine_->unPublish(""), -1);
    EXPECT_EQ(engine_->setPublishStreamInfo("{}", nullptr), -1);
    EXPECT_EQ(engine_->publish("cam0"), 0);
    // The empty task runs behind earlier posted work, so a late error would already be recorded
    // when the list is checked.
    engine_->Invoke([] {});
    EXPECT_TRUE(handler_.errors().empty());
}

} // namespace orvo::test
