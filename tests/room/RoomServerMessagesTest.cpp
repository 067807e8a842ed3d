#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/ChannelContext.h"
#include "room/EventHandlerSlot.h"
#include "room/OrvoChannelImpl.h"
#include "tests/room/FakeChannelOwner.h"
#include "tests/room/RoomMessageRecorder.h"
#include "tests/support/CuttableSignalTransport.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/RealChannelTime.h"
#include "tests/support/SharedTextBuffer.h"
#include "tests/support/WaitUntil.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"
#include "transport/UdpClientMgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kRoom[] = "room1";

// Members of one room of the loopback room server: each a channel with its own client manager
// on the real clock, all on one engine thread. The first is the default channel (its callbacks
// take the engine form), the others are channels of their own with their own handler.
class RoomServerMessagesTest : public ::testing::Test {
protected:
    struct Member {
        RoomMessageRecorder recorder;
        EventHandlerSlot<IOrvoEngineEventHandler> engineHandler;
        FakeChannelOwner owner;
        UdpClientMgr* udp = nullptr;
        // The member's signalling goes through it: a test may cut its line.
        std::unique_ptr<CuttableSignalTransport> lines;
        OrvoChannelImpl* channel = nullptr;
        // The test's own reference, so a channel outlives whatever its owner does with it.
        RefPtr<OrvoChannelImpl> hold;
    };

    void start(const std::string& loopback) {
        loopback_ = loopback;
        RoomServerOptions options;
        options.host = loopback;
        server = std::make_unique<RoomServer>(options, printer);
        ASSERT_TRUE(server->bound()) << loopback;
        ASSERT_TRUE(engineThread.SetName("OrvoEngineImplThread", nullptr));
        ASSERT_TRUE(engineThread.Start());
        invoker = std::make_shared<AsyncInvoker>();
    }

    void TearDown() override {
        // All leave at once, and the test is over: their pauses need not be sat out.
        realTime.runDelayedAtOnce(true);
        for (auto& member : members)
            member->channel->destroy(true);
        for (auto& member : members) {
            ASSERT_TRUE(waitUntil([&] { return engineThread.Invoke([&] {
                return !member->channel->leavePausing();
            }); }));
        }
        for (auto& member : members) {
            member->udp->fini();
            member->udp->Release();
        }
        engineThread.Stop();
        members.clear();
    }

    // Joins the room as uid (a CDN live pusher when asked) and waits for the end of the join's
    // message list.
    Member& join(const std::string& uid, bool cdnLivePusher = false) {
        auto member = std::make_unique<Member>();
        member->engineHandler.set(&member->recorder);
        member->udp = UdpClientMgr::create();
        EXPECT_TRUE(member->udp->init(loopback_, 3000, 15));
        member->lines = std::make_unique<CuttableSignalTransport>(*member->udp);
        const bool isDefault = members.empty();
        ChannelContext context;
        context.appId = "app1";
        context.workerThread = &engineThread;
        context.asyncInvoker = invoker;
        context.eventHandler = &member->engineHandler;
        context.apiTransport = member->udp;
        context.signalTransport = member->lines.get();
        context.apiHost = loopback_;
        context.isDefaultChannel = isDefault;
        context.time = &realTime;
        member->channel = OrvoChannelImpl::create(kRoom);
        member->hold = RefPtr<OrvoChannelImpl>(member->channel);
        member->channel->initChannel(context);
        member->channel->setChannelOwner(&member->owner);
        if (!isDefault)
            member->channel->registerEventHandler(&member->recorder);
        JoinChannelOptions options;
        if (cdnLivePusher)
            member->channel->joinChannelEx("tok", nullptr, uid.c_str(), true, false, false);
        else
            member->channel->joinChannel("tok", nullptr, uid.c_str(), &options);
        EXPECT_TRUE(member->recorder.waitFor("onMsgListEnd")) << uid;
        members.push_back(std::move(member));
        return *members.back();
    }

    // The chat a test's application thread sends as its n-th: "t<thread>-<n>".
    static std::string chatText(int thread, int n) {
        return "t" + std::to_string(thread) + "-" + std::to_string(n);
    }
    // The chat texts member heard from uid, in order.
    static std::vector<std::string> chatsHeard(const Member& member, const std::string& uid) {
        const std::string prefix = "chat " + uid + "|";
        std::vector<std::string> heard;
        for (const std::string& text : member.recorder.messageTexts())
            if (text.rfind(prefix, 0) == 0)
                heard.push_back(text.substr(prefix.size(),
                                            text.find('|', prefix.size()) - prefix.size()));
        return heard;
    }

    bool serverPrinted(const std::string& part) {
        return waitUntil([&] { return printedText().find(part) != std::string::npos; });
    }
    std::string printedText() const { return printedBuffer.text(); }

    std::string loopback_;
    SharedTextBuffer printedBuffer;
    std::ostream printed{&printedBuffer};
    EventPrinter printer{printed};
    std::unique_ptr<RoomServer> server;
    RealChannelTime realTime;
    Thread engineThread;
    std::shared_ptr<AsyncInvoker> invoker;
    std::vector<std::unique_ptr<Member>> members;
};

} // namespace

TEST_F(RoomServerMessagesTest, MembersExchangeChatPropertiesAndMessagesAndEvictEachOther) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.183"));
    Member& first = join("u1");
    Member& second = join("u2");

    ASSERT_EQ(first.channel->sendChatMsg("__all", "hello \"you\"", R"({"k":1})"), 0);
    EXPECT_TRUE(second.recorder.waitForMessage(R"(chat u1|hello "you"|{"k":1})"));
    ASSERT_EQ(second.channel->setProperty("p1", "__all", R"({"color":"red"})"), 0);
    EXPECT_TRUE(first.recorder.waitFor(R"(onSetProperty p1|u2|{"color":"red"})"));
    ASSERT_EQ(first.channel->pubMsg("note", "n1", "__all", R"({"t":"x"})", "", "", true, ""), 0);
    EXPECT_THAT(second.recorder.waitForMessageStarting("pub n1|note|u1|"),
                HasSubstr(R"({"t":"x"})"));

    // The second member, a channel of its own, is evicted: its handler hears it with the
    // channel first, and the engine sets the channel aside.
    ASSERT_EQ(first.channel->evictUser("u2", 7), 0);
    EXPECT_TRUE(second.recorder.waitForMessage("evicted 7"));
    EXPECT_TRUE(first.recorder.waitFor("onUserOffline u2 2"));
    EXPECT_TRUE(
        waitUntil([&] { return second.owner.setAside() == std::vector<std::string>{kRoom}; }));
    EXPECT_EQ(second.recorder.messageEvents().back().channel, second.channel);

    // A third member evicts the default channel: one onLeaveChannel, then the eviction, and no
    // "leaveRoom" from it afterwards.
    Member& third = join("u3");
    ASSERT_EQ(third.channel->evictUser("u1", 2), 0);
    EXPECT_TRUE(first.recorder.waitForMessage("evicted 2"));
    EXPECT_EQ(first.recorder.count("onLeaveChannel"), 1u);
    EXPECT_EQ(first.recorder.messageEvents().back().channel, nullptr);
    // The engine's leave of its default channel, as the owner runs it.
    first.channel->leaveChannel();
    ASSERT_TRUE(waitUntil([&] { return first.channel->joinStep() == 0; }));
    EXPECT_EQ(first.recorder.count("onLeaveChannel"), 1u);
    // The server names the evicted session by its address once it is out of the room.
    const std::string printedNow = printedText();
    const std::string notice = ": participantEvicted [{\"reason\":2}]";
    const size_t end = printedNow.find(notice);
    ASSERT_NE(end, std::string::npos);
    const size_t start = printedNow.rfind("to ", end) + 3;
    const std::string address = printedNow.substr(start, end - start);
    // A probe of the server's own log: a later message of the second member's kind shows up.
    ASSERT_EQ(third.channel->sendChatMsg("__all", "after", ""), 0);
    ASSERT_TRUE(serverPrinted("u3 in room1: chat to \"__all\""));
    EXPECT_THAT(printedText(), Not(HasSubstr("from " + address + ": leaveRoom")));
}

TEST_F(RoomServerMessagesTest, AMemberJoiningLaterHearsTheKeptMessagesInOrder) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.184"));
    Member& first = join("u1");
    ASSERT_EQ(first.channel->pubMsg("note", "m1", "__all", R"("one")", "", "", true, ""), 0);
    ASSERT_EQ(first.channel->pubMsg("note", "m2", "__all", R"("two")", "", "", false, ""), 0);
    ASSERT_EQ(first.channel->pubMsg("note", "m3", "__all", R"("three")", "", "", true, ""), 0);
    ASSERT_EQ(first.channel->delMsg2("note", "m9", "__all", "{}"), 0);
    ASSERT_EQ(first.channel->pubMsg("note", "m4", "__all", R"("four")", "", "", true, ""), 0);
    ASSERT_TRUE(serverPrinted("published message \"m4\""));
    Member& late = join("u2");
    std::vector<std::string> heard;
    for (const RoomEventRecorder::Event& event : late.recorder.messageEvents())
        heard.push_back(event.text.substr(0, event.text.find('|', 4)));
    EXPECT_THAT(heard, ElementsAre("pub m1", "pub m3", "pub m4"));
    for (const RoomEventRecorder::Event& event : late.recorder.messageEvents()) {
        // Heard from the join's list, with the channel first (not the default channel).
        EXPECT_NE(event.text.find("|1|"), std::string::npos) << event.text;
        EXPECT_EQ(event.channel, late.channel);
    }
}

// Another member can neither overwrite nor delete a kept message: its attempts reach nobody,
// and the next joiner hears the message as its sender kept it.
TEST_F(RoomServerMessagesTest, AKeptMessageStaysItsSenders) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.44"));
    Member& owner = join("u1");
    Member& other = join("u2");
    ASSERT_EQ(owner.channel->pubMsg("note", "m1", "__all", R"("one")", "", "", true, ""), 0);
    EXPECT_FALSE(other.recorder.waitForMessageStarting("pub m1|note|u1|").empty());
    ASSERT_EQ(other.channel->pubMsg("note", "m1", "__all", R"("forged")", "", "", true, ""), 0);
    ASSERT_EQ(other.channel->delMsg("note", "m1", "__all"), 0);
    ASSERT_EQ(other.channel->setProperty("u1", "__all", R"({"nick":"forged"})"), 0);
    // One session's messages are served in order: the chat after them proves they were served.
    ASSERT_EQ(other.channel->sendChatMsg("__all", "probe", ""), 0);
    EXPECT_TRUE(owner.recorder.waitForMessage("chat u2|probe|null"));
    EXPECT_THAT(owner.recorder.messageTexts(), ElementsAre("chat u2|probe|null"));
    EXPECT_THAT(owner.recorder.texts(), Not(Contains(HasSubstr("onSetProperty"))));
    EXPECT_THAT(printedText(), HasSubstr("u2 in room1: pubMsg of message \"m1\" refused, the "
                                         "kept one is u1's"));
    EXPECT_THAT(printedText(), HasSubstr("u2 in room1: delMsg of message \"m1\" refused"));

    Member& late = join("u3");
    EXPECT_THAT(late.recorder.messageTexts(), ElementsAre(HasSubstr("pub m1|note|u1|__all|one|")));
}

TEST_F(RoomServerMessagesTest, ARelayIsReportedPerDestinationAndNoLogLineHoldsItsToken) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.185"));
    LogLineRecorder log;
    Member& first = join("u1");
    const ChannelMediaInfo destinations[] = {{"relay-u", "roomB", "relay-secret-token"}};
    ChannelMediaRelayConfiguration config;
    config.destInfos = destinations;
    config.destCount = 1;
    ASSERT_EQ(first.channel->startChannelMediaRelay(&config), 0);
    EXPECT_FALSE(first.recorder.waitForMessageStarting("relay roomB ").empty());
    ASSERT_EQ(first.channel->stopChannelMediaRelay(), 0);
    ASSERT_TRUE(serverPrinted("ChannelMediaRelayControl"));
    EXPECT_THAT(log.linesWith("relay-secret-token"), IsEmpty());
    EXPECT_THAT(printedText(), Not(HasSubstr("relay-secret-token")));
}

// A relay told to carry on to fewer destinations reports the one it left out as stopped
// (state 0); one that ended with a cut line is reported lost (3, 8) once the member is back.
TEST_F(RoomServerMessagesTest, ARelayDestinationLeftOutOrLostWithTheLineIsReported) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.210"));
    Member& relayer = join("u1");
    const ChannelMediaInfo both[] = {{"relay-u", "roomB", "t"}, {"relay-u", "roomC", "t"}};
    ChannelMediaRelayConfiguration config;
    config.destInfos = both;
    config.destCount = 2;
    ASSERT_EQ(relayer.channel->startChannelMediaRelay(&config), 0);
    ASSERT_TRUE(relayer.recorder.waitForMessage("relay roomB 2 0"));
    ASSERT_TRUE(relayer.recorder.waitForMessage("relay roomC 2 0"));
    config.destInfos = both + 1;
    config.destCount = 1;
    ASSERT_EQ(relayer.channel->updateChannelMediaRelay(&config), 0);
    ASSERT_TRUE(relayer.recorder.waitForMessage("relay roomB 0 0"));
    auto heard = [&](const std::string& text) {
        const std::vector<std::string> texts = relayer.recorder.messageTexts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    };
    ASSERT_TRUE(waitUntil([&] { return heard("relay roomC 2 0") == 2; }));

    ASSERT_TRUE(relayer.lines->cut(kRoom));
    ASSERT_TRUE(serverPrinted("u1 in room1 dropped"));
    relayer.lines->bringLinesUp();
    ASSERT_TRUE(
        relayer.recorder.waitFor("onRejoinChannelSuccess room1 u1", 1, std::chrono::seconds(30)));
    EXPECT_TRUE(relayer.recorder.waitForMessage("relay roomC 3 8"));
    EXPECT_EQ(heard("relay roomB 3 8"), 0u);
}

// Moving into another room and back is a "joinOtherRoom" each way; its answer comes as the
// other-room result with the target (or, back home, the own channel id); the members of the
// home room see the mover go and come back.
TEST_F(RoomServerMessagesTest, AMemberMovesIntoAnotherRoomAndBackAndTalksToAService) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.186"));
    Member& mover = join("u1");
    Member& stayer = join("u2");
    ASSERT_EQ(mover.channel->joinOtherChannel("room2", R"({"why":"visit"})"), 0);
    EXPECT_TRUE(mover.recorder.waitForMessage("other room room2 0"));
    EXPECT_TRUE(stayer.recorder.waitFor("onUserOffline u1 0"));
    // The mover leaves the stayer behind, and finds it listed again back home.
    EXPECT_TRUE(mover.recorder.waitFor("onUserOffline u2 0"));
    EXPECT_EQ(mover.channel->remoteUserCount(), 0u);
    ASSERT_EQ(mover.channel->leaveOtherChannel(""), 0);
    EXPECT_TRUE(mover.recorder.waitForMessage("other room room1 0"));
    EXPECT_TRUE(stayer.recorder.waitFor("onUserOnline u1|{}|0|(null)"));
    EXPECT_TRUE(mover.recorder.waitFor("onUserOnline u2|{}|1|(null)"));
    EXPECT_EQ(mover.channel->remoteUserCount(), 1u);
    ASSERT_EQ(mover.channel->sendSassMsg2Server("svc", R"({"q":1})"), 0);
    EXPECT_TRUE(serverPrinted("u1 in room1: SASS_C2SMSG noted"));
    EXPECT_TRUE(serverPrinted(R"(joinOtherRoom ["room2", {"why":"visit"}])"));
}

// A member whose line is cut hears, once it is back in the room, who left while it was away;
// the member still there is listed again, and nothing more is said of it.
TEST_F(RoomServerMessagesTest, AMemberBackFromACutLineHearsWhoLeftMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.130"));
    Member& away = join("u1");
    Member& stayer = join("u2");
    Member& leaver = join("u3");
    ASSERT_TRUE(away.recorder.waitFor("onUserOnline u3|{}|0|(null)"));
    away.recorder.clear();
    ASSERT_TRUE(away.lines->cut(kRoom));
    ASSERT_TRUE(stayer.recorder.waitFor("onUserOffline u1 1"));
    leaver.channel->leaveChannel();
    ASSERT_TRUE(stayer.recorder.waitFor("onUserOffline u3 0"));
    away.lines->bringLinesUp();
    // Each attempt on the lines held down pauses in its leave and waits for the next tick.
    ASSERT_TRUE(
        away.recorder.waitFor("onRejoinChannelSuccess room1 u1", 1, std::chrono::seconds(30)));
    EXPECT_TRUE(away.recorder.waitFor("onUserOffline u3 0"));
    EXPECT_TRUE(away.recorder.waitFor("onMsgListEnd"));
    EXPECT_EQ(away.recorder.count("onUserOnline u2|{}|1|(null)"), 1u);
    EXPECT_EQ(away.recorder.count("onUserOffline u2 0"), 0u);
    EXPECT_EQ(away.channel->remoteUserCount(), 1u);
}

// Three application threads chat through one channel at once, while a fourth sets room
// properties: the other member hears every chat exactly once, each thread's in the order it sent
// them, and the last properties set.
TEST_F(RoomServerMessagesTest, ChatsFromSeveralApplicationThreadsArriveOnceEachInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.30"));
    Member& talker = join("u1");
    Member& listener = join("u2");
    constexpr int kThreads = 3;
    constexpr int kChats = 60;
    std::vector<std::thread> talking;
    for (int t = 0; t < kThreads; ++t)
        talking.emplace_back([&, t] {
            for (int i = 0; i < kChats; ++i) {
                EXPECT_EQ(talker.channel->sendChatMsg("__all", chatText(t, i).c_str(), nullptr),
                          0);
            }
        });
    std::thread setting([&] {
        for (int i = 0; i < kChats; ++i) {
            const std::string properties = R"({"n":)" + std::to_string(i) + "}";
            EXPECT_EQ(talker.channel->setProperty("p", "__all", properties.c_str()), 0);
        }
    });
    for (std::thread& thread : talking)
        thread.join();
    setting.join();
    auto chats = [&] { return chatsHeard(listener, "u1"); };
    ASSERT_TRUE(waitUntil([&] { return chats().size() >= size_t(kThreads * kChats); }))
        << chats().size();
    ASSERT_TRUE(listener.recorder.waitFor(R"(onSetProperty p|u1|{"n":59})"));
    const std::vector<std::string> heard = chats();
    EXPECT_EQ(heard.size(), size_t(kThreads * kChats));
    for (int t = 0; t < kThreads; ++t) {
        const std::string prefix = "t" + std::to_string(t) + "-";
        std::vector<std::string> ofThread;
        for (const std::string& chat : heard)
            if (chat.rfind(prefix, 0) == 0)
                ofThread.push_back(chat);
        ASSERT_EQ(ofThread.size(), size_t(kChats)) << prefix;
        for (int i = 0; i < kChats; ++i)
            EXPECT_EQ(ofThread[i], prefix + std::to_string(i));
    }
}

// A CDN push is its room's. Moved into another room, the pusher asks to remove the push it added
// in its own room: the server refuses, and the application hears why instead of nothing. Back
// home, the same removal goes through and is heard.
TEST_F(RoomServerMessagesTest, ARemovalOfAPushOfTheRoomMovedAwayFromIsRefusedAndReported) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.35"));
    Member& pusher = join("u1", true);
    join("u2");  // keeps the room, and its push, while u1 is away
    const char* url = "rtmp://cdn/a";
    ASSERT_EQ(pusher.channel->addPublishStreamUrl(url), 0);
    ASSERT_TRUE(pusher.recorder.waitForMessage("url added rtmp://cdn/a"));
    ASSERT_EQ(pusher.channel->joinOtherChannel("room2", ""), 0);
    ASSERT_TRUE(pusher.recorder.waitForMessage("other room room2 0"));

    ASSERT_EQ(pusher.channel->removePublishStreamUrl(url), 0);
    EXPECT_TRUE(pusher.recorder.waitFor("onError 1 no such address in this room"));
    ASSERT_TRUE(serverPrinted("u1 in room2: removePublishStreamUrl refused"));

    ASSERT_EQ(pusher.channel->leaveOtherChannel(""), 0);
    ASSERT_TRUE(pusher.recorder.waitForMessage("other room room1 0"));
    ASSERT_EQ(pusher.channel->removePublishStreamUrl(url), 0);
    EXPECT_TRUE(pusher.recorder.waitForMessage("url removed rtmp://cdn/a"));
    EXPECT_EQ(pusher.recorder.count("onError 1 no such address in this room"), 1u);
    const std::vector<std::string> heard = pusher.recorder.messageTexts();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "url removed rtmp://cdn/a"), 1);
}

// Three application threads chat through one channel while it leaves: the server hears nothing
// from the member after its "leaveRoom". Every chat answered 0 reached the server once, ahead of
// "leaveRoom", and the other member heard it; every chat answered 113 never reached the server;
// once a thread got 113, every later chat of it got 113 too.
TEST_F(RoomServerMessagesTest, ChatsSentFromSeveralThreadsDuringALeaveAllPrecedeLeaveRoom) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.25"));
    Member& talker = join("u1");
    Member& listener = join("u2");
    constexpr int kThreads = 3;
    // Chats each thread sends once refused, to show that refusals stay.
    constexpr int kChatsAfterRefusal = 3;
    std::vector<std::vector<std::pair<std::string, int>>> answers(kThreads);
    std::vector<std::atomic<int>> accepted(kThreads);
    std::vector<std::thread> talking;
    for (int t = 0; t < kThreads; ++t)
        talking.emplace_back([&, t] {
            const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int refusals = 0;
            for (int i = 0;
                 refusals <= kChatsAfterRefusal && std::chrono::steady_clock::now() < give; ++i) {
                const std::string text = chatText(t, i);
                const int result = talker.channel->sendChatMsg("__all", text.c_str(), nullptr);
                answers[t].emplace_back(text, result);
                if (result == 0)
                    accepted[t].fetch_add(1);
                else
                    ++refusals;
            }
        });
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(accepted.begin(), accepted.end(),
                           [](const std::atomic<int>& n) { return n.load() >= 5; });
    }));
    talker.channel->leaveChannel();
    for (std::thread& thread : talking)
        thread.join();
    ASSERT_TRUE(waitUntil([&] { return talker.channel->joinStep() == 0; }));
    std::vector<std::string> answeredZero;
    for (const auto& ofThread : answers)
        for (const auto& [text, result] : ofThread)
            if (result == 0)
                answeredZero.push_back(text);
    // Every chat answered 0 reached the room, and no other.
    EXPECT_TRUE(
        waitUntil([&] { return chatsHeard(listener, "u1").size() >= answeredZero.size(); }));
    std::vector<std::string> heard = chatsHeard(listener, "u1");
    std::sort(answeredZero.begin(), answeredZero.end());
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, answeredZero);
    // A probe of the server's own log: whatever the member sent before it is printed by now.
    ASSERT_EQ(listener.channel->sendChatMsg("__all", "after", nullptr), 0);
    ASSERT_TRUE(serverPrinted(R"("msg":"after")"));

    // The lines of what the server received (not what it delivered), in order, without their
    // time.
    std::vector<std::string> received;
    std::istringstream lines(printedText());
    for (std::string line; std::getline(lines, line);)
        if (const size_t from = line.find("  from "); from != std::string::npos)
            received.push_back(line.substr(from + 2));
    const auto leaveRoom = std::find(received.begin(), received.end(),
                                     "from u1 in room1: leaveRoom [null]");
    ASSERT_NE(leaveRoom, received.end());
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        bool refusedOnce = false;
        for (const auto& [text, result] : answers[t]) {
            const std::string chat = R"(: sendChatMessage [{"extraData":null,"msg":")" + text;
            std::vector<size_t> at;
            for (size_t i = 0; i < received.size(); ++i)
                if (received[i].find(chat + R"(")") != std::string::npos)
                    at.push_back(i);
            if (result == 0) {
                EXPECT_FALSE(refusedOnce) << text << " answered 0 after a 113";
                ASSERT_EQ(at.size(), 1u) << text;
                EXPECT_LT(at[0], size_t(leaveRoom - received.begin())) << text;
            } else {
                EXPECT_EQ(result, 113) << text;
                EXPECT_TRUE(at.empty()) << text << " refused yet sent";
                refusedOnce = true;
            }
        }
        EXPECT_TRUE(refusedOnce);
    }
}

} // namespace orvo::test
