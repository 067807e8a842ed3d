#include "tests/room/StreamChannelFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvo::test {
namespace {

// Room messages sent from application threads while the engine thread starts a leave: the
// fake transport writes every hand-over down in order, as the server would hear it.
class RoomSendsAroundLeaveTest : public StreamChannelFixture {
protected:
    // One application thread's answers, each with the tag its message carries.
    struct Sent {
        std::string tag;
        int result;
    };

    // The first message handed over with event, from the message numbered from on; -1 when none.
    long firstSent(const std::string& event, size_t from) const {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].message.event == event)
                return static_cast<long>(i);
        return -1;
    }
    // Where each tag was handed over, from the message numbered from on.
    std::map<std::string, std::vector<size_t>> positionsOfTags(size_t from) const {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        std::map<std::string, std::vector<size_t>> found;
        for (size_t i = from; i < sent.size(); ++i) {
            const std::string& args = sent[i].message.args;
            const size_t first = args.find('#');
            const size_t second = args.find('#', first + 1);
            const size_t third = args.find('#', second + 1);
            if (first != std::string::npos && third != std::string::npos)
                found[args.substr(first, third - first + 1)].push_back(i);
        }
        return found;
    }
};

// The tag "#<thread>#<n>#", unique as a substring of any argument text.
std::string tagOf(int thread, int n) {
    return "#" + std::to_string(thread) + "#" + std::to_string(n) + "#";
}

} // namespace

// Four application threads send room messages (chat, property, CDN push, custom message) while
// the channel leaves. What the server hears from the channel ends with "leaveRoom": every
// message answered 0 was handed over once, ahead of it; every one answered 113 was never
// handed over; and once a thread got 113, every later call of it got 113 too. Calls made
// before the leave reached the engine thread go out ahead of "leaveRoom", as they must.
TEST_F(RoomSendsAroundLeaveTest, NothingFollowsLeaveRoomAndEveryLaterSendAnswers113) {
    const std::vector<std::function<int(OrvoChannelImpl&, const std::string&)>> senders = {
        [](OrvoChannelImpl& c, const std::string& tag) {
            return c.sendChatMsg("__all", tag.c_str(), nullptr);
        },
        [](OrvoChannelImpl& c, const std::string& tag) {
            return c.setProperty(tag.c_str(), "__all", R"({"a":1})");
        },
        [](OrvoChannelImpl& c, const std::string& tag) {
            return c.addPublishStreamUrl(("rtmp://cdn/" + tag).c_str());
        },
        [](OrvoChannelImpl& c, const std::string& tag) {
            return c.sendCustomMessage(tag.c_str(), "{}");
        },
    };
    const int threads = static_cast<int>(senders.size());
    // Calls each thread makes once it has been refused, to show that refusals stay.
    constexpr int kCallsAfterRefusal = 3;
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        join(false);
        ASSERT_EQ(channel->joinStep(), 2);
        const size_t from = transport.sent().size();
        const size_t errorsBefore = handler.count("onError 113 ");
        std::vector<std::vector<Sent>> answers(threads);
        std::vector<std::atomic<int>> accepted(threads);
        std::atomic<int> running{threads};
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t)
            callers.emplace_back([&, t] {
                const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                int refusals = 0;
                for (int n = 0; refusals <= kCallsAfterRefusal &&
                                std::chrono::steady_clock::now() < give;
                     ++n) {
                    const std::string tag = tagOf(t, n);
                    const int result = senders[t](*channel, tag);
                    answers[t].push_back({tag, result});
                    if (result == 0)
                        accepted[t].fetch_add(1);
                    else
                        ++refusals;
                }
                running.fetch_sub(1);
            });
        // Messages flow from every thread before the leave is asked for.
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(accepted.begin(), accepted.end(),
                               [](const std::atomic<int>& n) { return n.load() >= 8; });
        }));
        channel->leaveChannel();
        ASSERT_TRUE(waitUntil([&] { return running.load() == 0; }));
        for (std::thread& caller : callers)
            caller.join();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        ASSERT_EQ(channel->joinStep(), 0);

        const long leaveRoom = firstSent("leaveRoom", from);
        ASSERT_GE(leaveRoom, 0);
        EXPECT_EQ(transport.sent().size(), static_cast<size_t>(leaveRoom) + 1)
            << "messages follow leaveRoom";
        const std::map<std::string, std::vector<size_t>> positions = positionsOfTags(from);
        size_t refused = 0;
        for (int t = 0; t < threads; ++t) {
            SCOPED_TRACE(t);
            bool refusedOnce = false;
            size_t handedOver = 0;
            for (const Sent& s : answers[t]) {
                const auto found = positions.find(s.tag);
                const std::vector<size_t> at =
                    found == positions.end() ? std::vector<size_t>() : found->second;
                if (s.result == 0) {
                    EXPECT_FALSE(refusedOnce) << s.tag << " answered 0 after a 113";
                    ASSERT_EQ(at.size(), 1u) << s.tag;
                    EXPECT_LT(static_cast<long>(at[0]), leaveRoom) << s.tag;
                    ++handedOver;
                } else {
                    EXPECT_EQ(s.result, 113) << s.tag;
                    EXPECT_TRUE(at.empty()) << s.tag << " refused yet sent";
                    refusedOnce = true;
                    ++refused;
                }
            }
            EXPECT_GT(handedOver, 0u);
            EXPECT_TRUE(refusedOnce);
        }
        EXPECT_EQ(handler.count("onError 113 ") - errorsBefore, refused);
    }
}

// An application's transcoding request that found the channel joined asks the media engine
// for the default video source, and the leave sends "leaveRoom" meanwhile: the request is
// refused (113, onError(113, "")) when it comes to be handed over, instead of reaching the
// server from a member that has left.
TEST_F(RoomSendsAroundLeaveTest, ARequestCheckedBeforeTheLeaveAndHandedOverAfterIsRefused) {
    join(false);
    const size_t from = transport.sent().size();
    const size_t errorsBefore = handler.count("onError 113 ");
    std::atomic<bool> inside{false};
    media().onCall("getDefaultVideoSourceId", [&] {
        if (engineThread.IsCurrent())
            return;
        inside.store(true);
        EXPECT_TRUE(waitUntil([&] { return firstSent("leaveRoom", from) >= 0; }));
    });
    LiveTranscoding transcoding;
    transcoding.streamCount = 1;  // its empty source id names the default video source
    std::atomic<int> result{-2};
    std::thread caller([&] { result.store(channel->setLiveTranscoding(&transcoding)); });
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }));
    channel->leaveChannel();
    caller.join();
    media().onCall("getDefaultVideoSourceId", [] {});
    // The report waits behind the leave's pause.
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();

    EXPECT_EQ(result.load(), 113);
    EXPECT_EQ(handler.count("onError 113 ") - errorsBefore, 1u);
    const std::vector<std::string> events = transport.sentEvents();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(from), events.end()),
              std::vector<std::string>{"leaveRoom"});
}

} // namespace orvo::test
