#include "tests/room/FakeTransportChannel.h"
#include "tests/room/RoomMessageRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::IsEmpty;

// An application that leaves its channel once, from inside the first callback of the kind
// `trigger` names ("onUserPublished", "pub", "record" or "transcoding"), and writes down
// everything it hears.
class LeaveOnceHandler : public RoomMessageRecorder {
public:
    explicit LeaveOnceHandler(std::string trigger) : trigger_(std::move(trigger)) {}

    void onUserPublished(const char* uid, int mediaType, const char* connectionId) override {
        RoomMessageRecorder::onUserPublished(uid, mediaType, connectionId);
        leaveOn("onUserPublished");
    }
    void onPubMsg(const char* id, const char* name, const char* fromId, const char* toId,
                  const char* data, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* extraData, bool fromJoinList, int64_t seq) override {
        RoomMessageRecorder::onPubMsg(id, name, fromId, toId, data, associatedUserId,
                                      associatedMsgId, ts, extraData, fromJoinList, seq);
        leaveOn("pub");
    }
    void onRecordControl(const char* data) override {
        RoomMessageRecorder::onRecordControl(data);
        leaveOn("record");
    }
    void onSetLiveTranscoding(const LiveTranscoding* settings) override {
        RoomMessageRecorder::onSetLiveTranscoding(settings);
        leaveOn("transcoding");
    }

    OrvoChannelImpl* channel = nullptr;

private:
    void leaveOn(const char* kind) {
        if (trigger_ == kind && !left_.exchange(true))
            channel->leaveChannel();
    }
    const std::string trigger_;
    std::atomic<bool> left_{false};
};

// A room of two streams, two stored messages, a recording notice and the CDN settings of a
// live pusher, replayed in this order.
constexpr char kJoinAck[] =
    R"([0, {"roominfo":{"streams":[)"
    R"({"id":"s1","user":"u2","extensionId":"u2:video:cam0","attributes":{}},)"
    R"({"id":"s2","user":"u3","extensionId":"u3:video:cam0","attributes":{}}]},)"
    R"("msglist":[{"id":"m1","name":"n","seq":1},{"id":"m2","name":"n","seq":2}],)"
    R"("sdkmsglist":{"RecordControl":{"name":"RecordControl","data":{"recordState":1}}},)"
    R"("cdnliveinfos":{"liveTranscoding":{"width":640},"pushAddrs":{"rtmp://cdn/a":1}}}])";

class JoinAnswerReplayLeaveTest : public FakeTransportChannel {
protected:
    // Joins as a CDN live pusher with kJoinAck, heard by `leaving`, and lets the leave's pause
    // run out.
    void joinHeardBy(LeaveOnceHandler& leaving) {
        leaving.channel = channel;
        hear(&leaving);
        joinAsCdnPusher(kJoinAck);
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }

    void hear(IOrvoEngineEventHandler* heard) {
        engineHandler.set(heard);
        channel->initChannel(contextFor(transport, true, &time));
        drain();
    }

    // The events sent after the first "leaveRoom" from the sent message at `from` on.
    std::vector<std::string> sentAfterLeave(size_t from) const {
        const std::vector<std::string> all = transport.sentEvents();
        const auto begin = all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size()));
        const auto leave = std::find(begin, all.end(), "leaveRoom");
        return leave == all.end() ? std::vector<std::string>{}
                                  : std::vector<std::string>(leave + 1, all.end());
    }

    // The handler goes before the channel does.
    void TearDown() override {
        hear(&handler);
        FakeTransportChannel::TearDown();
    }
};

} // namespace

// A callback that leaves the room ends the replay of the join answer there: nothing more of
// the answer reaches the application or the server, and nothing of it stays in the channel
// (no stream, no running retry timer).
TEST_F(JoinAnswerReplayLeaveTest, ACallbackThatLeavesEndsTheReplayOfTheAnswer) {
    const struct {
        const char* trigger;
        size_t published;    // onUserPublished calls heard
        bool messageListEnd;  // onMsgListEnd heard
        std::vector<std::string> messages;
    } rows[] = {
        {"onUserPublished", 1, false, {}},
        {"pub", 2, false, {"pub m1|n||||||0||1|1"}},
        {"record", 2, true,
         {"pub m1|n||||||0||1|1", "pub m2|n||||||0||1|2", R"(record {"recordState":1})"}},
        {"transcoding", 2, true,
         {"pub m1|n||||||0||1|1", "pub m2|n||||||0||1|2", R"(record {"recordState":1})",
          "transcoding width 640 count 0 kinds 3"}},
    };
    for (const auto& row : rows) {
        LeaveOnceHandler leaving(row.trigger);
        const size_t sentBefore = transport.sentEvents().size();
        joinHeardBy(leaving);
        EXPECT_EQ(leaving.count("onUserPublished u2 3 u2:video:cam0") +
                      leaving.count("onUserPublished u3 3 u3:video:cam0"),
                  row.published)
            << row.trigger;
        EXPECT_EQ(leaving.count("onMsgListEnd"), row.messageListEnd ? 1u : 0u) << row.trigger;
        EXPECT_EQ(leaving.messageTexts(), row.messages) << row.trigger;
        EXPECT_EQ(leaving.texts().back(), "onLeaveChannel") << row.trigger;
        EXPECT_THAT(sentAfterLeave(sentBefore), IsEmpty()) << row.trigger;
        EXPECT_EQ(channel->joinStep(), 0) << row.trigger;
        EXPECT_EQ(channel->streamCount(), 0u) << row.trigger;
        EXPECT_FALSE(time.isRunning(IChannelTime::TimerTag::kRetry)) << row.trigger;
    }
}

} // namespace orvo::test
