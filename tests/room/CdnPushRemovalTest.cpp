#include "tests/room/FakeTransportChannel.h"
#include "tests/room/RoomMessageRecorder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAreArray;

namespace {

constexpr char kRemoved[] = "rtmp://cdn/a";

// A CDN live pusher in room1, whose room pushes to rtmp://cdn/a and rtmp://cdn/b.
class CdnPushRemovalTest : public FakeTransportChannel {
protected:
    void SetUp() override {
        FakeTransportChannel::SetUp();
        engineHandler.set(&heard);
        channel->initChannel(contextFor(transport, true, &time));
        drain();
    }

    // A join answer whose push list holds urls.
    static std::string withPushes(const std::vector<std::string>& urls) {
        std::string list;
        for (const std::string& url : urls)
            list += (list.empty() ? "\"" : ",\"") + url + "\":1";
        return R"([0,{"cdnliveinfos":{"liveTranscoding":{},"pushAddrs":{)" + list + "}}}]";
    }

    void joinAsPusher() { joinAsCdnPusher(withPushes({kRemoved, "rtmp://cdn/b"})); }

    // The push addresses heard added and removed, from the one numbered from on.
    std::vector<std::string> urlsHeard(size_t from = 0) const {
        std::vector<std::string> urls;
        for (const std::string& text : heard.messageTexts())
            if (text.rfind("url ", 0) == 0)
                urls.push_back(text);
        urls.erase(urls.begin(), urls.begin() + static_cast<long>(std::min(from, urls.size())));
        return urls;
    }

    // What was sent and heard before a removal.
    struct Before {
        size_t removals;
        size_t urls;
    };
    // Joins as the pusher with nothing heard yet, and asks to remove kRemoved.
    Before joinAndAskRemoval() {
        joinAsPusher();
        heard.clear();
        const Before before{removalsSent(), urlsHeard().size()};
        EXPECT_EQ(channel->removePublishStreamUrl(kRemoved), 0);
        drain();
        return before;
    }

    size_t removalsSent() const {
        const std::vector<std::string> events = transport.sentEvents();
        return static_cast<size_t>(
            std::count(events.begin(), events.end(), "removePublishStreamUrl"));
    }

    RoomMessageRecorder heard;
};

} // namespace

// A removal the line lost on its way, or whose notice the lost line never brought, is settled
// by the rejoin: a push the rejoin's answer no longer lists is heard removed at once; one it
// still lists, or an answer without a push list, asks the server again, and its notice (or its
// refusal: no such push) is heard. Either way it is heard removed once and never listed again.
TEST_F(CdnPushRemovalTest, ARemovalLostWithTheLineIsHeardOnceTheRejoinSettlesIt) {
    const struct {
        const char* what;
        bool noticeBeforeTheLoss;
        std::string rejoinAck;
        const char* answerToAskingAgain;  // null: nothing asked again
        std::vector<std::string> heard;
        size_t removals;
    } rows[] = {
        {"still listed: asked again, its notice heard", false,
         withPushes({kRemoved, "rtmp://cdn/b"}), nullptr,
         {"url added rtmp://cdn/b", "url removed rtmp://cdn/a", "url added rtmp://cdn/b"}, 2},
        {"listed no more: heard at once", false, withPushes({"rtmp://cdn/b"}), nullptr,
         {"url added rtmp://cdn/b", "url removed rtmp://cdn/a", "url added rtmp://cdn/b"}, 1},
        {"no push list: asked again, refused as unknown", false, "[0,{}]",
         R"([9,"no such address"])",
         {"url removed rtmp://cdn/a", "url added rtmp://cdn/b"}, 2},
        {"its notice came before the loss", true, withPushes({"rtmp://cdn/b"}), nullptr,
         {"url removed rtmp://cdn/a", "url added rtmp://cdn/b", "url added rtmp://cdn/b"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Before before = joinAndAskRemoval();
        if (row.noticeBeforeTheLoss) {
            transport.notify("onRemovePublishStreamUrl", std::string("[\"") + kRemoved + "\"]");
            drain();
        }
        loseLine();
        rejoinWith(row.rejoinAck);
        const bool askedAgain = removalsSent() - before.removals == 2;
        if (row.answerToAskingAgain) {
            transport.ackTagged("removePublishStreamUrl", kRemoved, row.answerToAskingAgain);
            drain();
        } else if (askedAgain) {
            transport.notify("onRemovePublishStreamUrl", std::string("[\"") + kRemoved + "\"]");
            drain();
        }
        // Settled: a later rejoin neither asks again nor tells of it.
        loseLine();
        rejoinWith(withPushes({"rtmp://cdn/b"}));
        EXPECT_THAT(urlsHeard(before.urls), ElementsAreArray(row.heard));
        EXPECT_EQ(removalsSent() - before.removals, row.removals);
        leaveRoom();
    }
}

// The application's own leave ends every removal still awaited: the next join of the room
// lists the push again and asks nothing.
TEST_F(CdnPushRemovalTest, ALeaveForgetsTheRemovalsStillAwaited) {
    joinAsPusher();
    ASSERT_EQ(channel->removePublishStreamUrl(kRemoved), 0);
    drain();
    leaveRoom();
    const size_t removals = removalsSent();
    heard.clear();
    const size_t messagesBefore = urlsHeard().size();
    joinAsPusher();
    EXPECT_THAT(urlsHeard(messagesBefore),
                ElementsAreArray({"url added rtmp://cdn/a", "url added rtmp://cdn/b"}));
    EXPECT_EQ(removalsSent(), removals);
}

// A removal still awaited belongs to the room it was asked in: after a move into room2, whose
// pushes happen to hold the same address, room2's push is heard and left alone.
TEST_F(CdnPushRemovalTest, AMoveLeavesTheRemovalsOfTheOldRoomBehind) {
    joinAsPusher();
    ASSERT_EQ(channel->removePublishStreamUrl(kRemoved), 0);
    drain();
    const size_t removals = removalsSent();
    const size_t messagesBefore = urlsHeard().size();
    ASSERT_NO_FATAL_FAILURE(moveInto("room2", withPushes({kRemoved})));
    EXPECT_THAT(urlsHeard(messagesBefore), ElementsAreArray({"url added rtmp://cdn/a"}));
    EXPECT_EQ(removalsSent(), removals);
}

// The server refuses a removal where it was asked (the room the user is in has no such push,
// say one of the room it moved away from): the application hears why through onError(1, the
// server's text) and never that the push was removed, and no rejoin asks for it again. An
// accepted removal reports no error: its notice tells it.
TEST_F(CdnPushRemovalTest, ARemovalTheServerRefusesReportsWhyAndIsNotAskedAgain) {
    const struct {
        const char* answer;
        size_t errors;
    } rows[] = {
        {R"([6,"no such address in this room"])", 1},
        {"[0]", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const Before before = joinAndAskRemoval();
        transport.ackTagged("removePublishStreamUrl", kRemoved, row.answer);
        drain();
        EXPECT_EQ(heard.count("onError 1 no such address in this room"), row.errors);
        EXPECT_THAT(urlsHeard(before.urls), ::testing::IsEmpty());
        if (row.errors != 0) {
            loseLine();
            rejoinWith(withPushes({kRemoved, "rtmp://cdn/b"}));
            EXPECT_THAT(urlsHeard(before.urls),
                        ElementsAreArray({"url added rtmp://cdn/a", "url added rtmp://cdn/b"}));
            EXPECT_EQ(removalsSent() - before.removals, 1u);
        }
        leaveRoom();
    }
}
