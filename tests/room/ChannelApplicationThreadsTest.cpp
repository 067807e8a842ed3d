#include "tests/room/StreamChannelFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

// Application threads call one channel at once while the engine thread joins, leaves and takes
// the channel's context again (createChannel of its id). Bounded: in each step of the test
// thread every application thread goes a few times through its operations, then waits for the
// next step. The steps are counted with relaxed atomics, which order nothing for
// ThreadSanitizer: only the channel's own synchronisation may order its threads.
class ChannelApplicationThreadsTest : public StreamChannelFixture {
protected:
    static constexpr int kRoundsPerStep = 3;

    // Starts `threads` application threads calling the operations in every step.
    void startCallers(int threads, std::vector<std::function<int(OrvoChannelImpl&)>> calls) {
        calls_ = std::move(calls);
        for (int i = 0; i < threads; ++i)
            callers_.emplace_back([this] {
                int seen = 0;
                while (true) {
                    const int step = step_.load(std::memory_order_relaxed);
                    if (step < 0)
                        return;
                    if (step == seen) {
                        std::this_thread::yield();
                        continue;
                    }
                    seen = step;
                    for (int round = 0; round < kRoundsPerStep; ++round)
                        for (const auto& call : calls_)
                            answers_.push(call(*channel));
                    done_.fetch_add(1, std::memory_order_relaxed);
                }
            });
    }
    // Lets every application thread go through its operations now; false when one did not
    // within the deadline.
    bool callersStep() {
        const int expected = done_.load(std::memory_order_relaxed) + int(callers_.size());
        step_.fetch_add(1, std::memory_order_relaxed);
        return waitUntil([&] { return done_.load(std::memory_order_relaxed) >= expected; });
    }
    void stopCallers() {
        step_.store(-1, std::memory_order_relaxed);
        for (std::thread& caller : callers_)
            caller.join();
        callers_.clear();
    }

    // The answers the application got, for the test to check.
    class Answers {
    public:
        void push(int answer) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.insert(answer);
        }
        std::set<int> seen() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_;
        }

    private:
        mutable std::mutex mutex_;
        std::set<int> seen_;
    };

    void TearDown() override {
        stopCallers();
        StreamChannelFixture::TearDown();
    }

    Answers answers_;

private:
    std::vector<std::function<int(OrvoChannelImpl&)>> calls_;
    std::vector<std::thread> callers_;
    std::atomic<int> step_{0};
    std::atomic<int> done_{0};
};

// The operations that run on the caller's thread read what the engine thread writes when the
// channel takes its context again and when it joins and leaves: ThreadSanitizer reports a read
// that is not synchronised with those writes.
TEST_F(ChannelApplicationThreadsTest, CallingThreadOperationsMeetContextChangesJoinsAndLeaves) {
    static const ChannelMediaInfo destination[] = {{"u9", "room9", "t9"}};
    static const ChannelMediaRelayConfiguration relay{destination, 1};
    startCallers(2, {
        [](OrvoChannelImpl& c) { return c.setProperty("p", "__all", R"({"a":1})"); },
        [](OrvoChannelImpl& c) { return c.sendChatMsg("__all", "hi", nullptr); },
        [](OrvoChannelImpl& c) {
            return c.pubMsg("n", "id", "__all", "{}", "", "", false, nullptr);
        },
        [](OrvoChannelImpl& c) { return c.delMsg("n", "id", "__all"); },
        [](OrvoChannelImpl& c) { return c.sendCustomMessage("n", "{}"); },
        [](OrvoChannelImpl& c) { return c.evictUser("u7", 1); },
        [](OrvoChannelImpl& c) { return c.addPublishStreamUrl("rtmp://cdn/a"); },
        [](OrvoChannelImpl& c) { return c.removePublishStreamUrl("rtmp://cdn/a"); },
        [](OrvoChannelImpl& c) { return c.startChannelMediaRelay(&relay); },
        [](OrvoChannelImpl& c) { return c.stopChannelMediaRelay(); },
        [](OrvoChannelImpl& c) { return c.setPublishStreamInfo(R"({"k":"v"})", "cam1"); },
        [](OrvoChannelImpl& c) { return c.setRemoteDefaultVideoStreamType(1); },
        [](OrvoChannelImpl& c) { return c.getConnectionState(); },
        [](OrvoChannelImpl& c) { return c.channelId() == std::string("room1") ? 0 : -99; },
    });
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        join(false);
        ASSERT_EQ(channel->joinStep(), 2);
        ASSERT_TRUE(callersStep());
        heardBy(&handler);
        ASSERT_TRUE(callersStep());
        leaveRoom();
        ASSERT_EQ(channel->joinStep(), 0);
        ASSERT_TRUE(callersStep());
    }
    stopCallers();
    // Joined or not, every answer is one the operations give.
    for (int answer : answers_.seen())
        EXPECT_TRUE(answer == 0 || answer == 113 || answer == -1 ||
                    (answer >= kConnectionStateDisconnected && answer <= kConnectionStateFailed))
            << answer;
}

// One application thread publishes a camera while another withdraws it, again and again; the
// server answers every "publish" in order with a stream id of its own. Once both are done and
// the camera is withdrawn for good, every stream the server made has been unpublished again and
// the channel tracks no publication: no interleaving leaves a stream in the room.
TEST_F(ChannelApplicationThreadsTest, PublishAndUnpublishFromTwoThreadsLeaveNoStreamBehind) {
    join(false);
    constexpr int kRounds = 200;
    std::atomic<int> finished{0};
    std::thread publishing([&] {
        for (int i = 0; i < kRounds; ++i)
            answers_.push(channel->publish("cam0"));
        finished.fetch_add(1);
    });
    std::thread withdrawing([&] {
        for (int i = 0; i < kRounds; ++i)
            answers_.push(channel->unpublish("cam0"));
        finished.fetch_add(1);
    });
    // The server's side: each "publish" is answered with the next stream id.
    size_t answered = 0;
    std::set<std::string> made;
    auto answerPublishes = [&] {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (; answered < sent.size(); ++answered) {
            if (sent[answered].message.event != "publish")
                continue;
            const std::string id = "p" + std::to_string(made.size());
            made.insert(id);
            transport.ackSent(sent[answered].message, R"([0,")" + id + R"("])");
        }
    };
    ASSERT_TRUE(waitUntil([&] {
        answerPublishes();
        return finished.load() == 2;
    }, std::chrono::seconds(60)));
    publishing.join();
    withdrawing.join();
    ASSERT_EQ(channel->unpublish("cam0"), 0);
    drain();
    answerPublishes();
    drain();
    EXPECT_FALSE(made.empty());
    std::set<std::string> unpublished;
    for (const std::string& args : argsOf("unpublish"))
        unpublished.insert(args.substr(2, args.find('"', 2) - 2));
    for (const std::string& id : made)
        EXPECT_EQ(unpublished.count(id), 1u) << id << " stays in the room";
    EXPECT_FALSE(channel->isTrackedPublication("u1:audio:audio"));
    for (int answer : answers_.seen())
        EXPECT_TRUE(answer == 0 || answer == -1) << answer;
}

} // namespace
} // namespace orvo::test
