#include "tests/engine/EngineRoomFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// One signalling line, which acknowledges "joinRoom".
class EngineSettingsTest : public EngineRoomFixture {
protected:
    void startRoomServers(const std::string& loopback) {
        ASSERT_NO_FATAL_FAILURE(startServers(loopback, 1));
        lineA->setAckArgs("joinRoom", "[0, {}]");
        answerGetConfig(roomAnswer(line(*lineA)));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
    }

    // Joins the default channel room1 as u1 and waits for the end of the join.
    void joinAcked(size_t joinsBefore) {
        JoinChannelOptions options;
        ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
        ASSERT_TRUE(recorder.waitFor("onMsgListEnd", joinsBefore + 1));
    }

    // True once the signalling line received `count` messages of this event name.
    bool waitForEvent(const std::string& event, size_t count) const {
        return waitUntil([&] { return receivedTexts(event).size() >= count; });
    }

    // The texts the signalling line received with this event name.
    std::vector<std::string> receivedTexts(const std::string& event) const {
        std::vector<std::string> texts;
        for (const SignalTestServer::Received& received : lineA->received())
            if (received.message.event == event)
                texts.push_back(received.text);
        return texts;
    }
};

} // namespace

TEST_F(EngineSettingsTest, BeforeInitializeTheSettingsAnswerSevenAndReport) {
    ASSERT_TRUE(engine_->registerEventHandler(&handler_));
    WindowInfo* list = nullptr;
    int count = 0;
    const std::function<int()> calls[] = {
        [&] { return engine_->setChannelProfile(kChannelProfileLiveBroadcasting); },
        [&] { return engine_->setClientRole(kClientRoleAudience); },
        [&] { return engine_->getValidWindowList(&list, &count, 0); },
        [&] { return engine_->destroyValidWindowList(list); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), kOrvoErrNotInitialized);
    ASSERT_TRUE(handler_.waitForErrors(std::size(calls)));
    for (const RecordingEventHandler::Error& error : handler_.errors()) {
        EXPECT_EQ(error.code, kOrvoErrNotInitialized);
        EXPECT_EQ(error.message, "");
    }
}

TEST_F(EngineSettingsTest, TheWindowListIsEmptyAndOnlyANullListIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startRoomServers("127.0.0.207"));
    EXPECT_EQ(engine_->getValidWindowList(nullptr, nullptr, 0), 1);
    WindowInfo stale;
    WindowInfo* list = &stale;
    int count = 5;
    EXPECT_EQ(engine_->getValidWindowList(&list, &count, 1), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine_->getValidWindowList(&list, nullptr, 0), 0);
    EXPECT_EQ(engine_->destroyValidWindowList(nullptr), 1);
    EXPECT_EQ(engine_->destroyValidWindowList(new WindowInfo[2]), 0);
}

TEST_F(EngineSettingsTest, ProfileRoleAndDeviceInfoReachTheNextChannelAndTheProfileFreezesOnJoin) {
    ASSERT_NO_FATAL_FAILURE(startRoomServers("127.0.0.208"));
    EXPECT_EQ(engine_->setChannelProfile(kChannelProfileLiveBroadcasting), 0);
    EXPECT_EQ(engine_->setClientRole(kClientRoleAudience), 0);  // no channel yet
    engine_->setDeviceInfo("Web SDK", "4.0", "Debian 12", "maker", "box", "cpu x", "arm64",
                           nullptr, nullptr, "org.example.app");
    // Without an os version only the sdk texts change.
    engine_->setDeviceInfo("Kit", "4.1", nullptr, "other", "other", "other", "other", nullptr,
                           nullptr, "ignored");

    ASSERT_NO_FATAL_FAILURE(joinAcked(0));
    ASSERT_EQ(api->received().size(), 1u);
    EXPECT_THAT(api->received()[0].request.query,
                EndsWith("&channel_type=0&bundle_id=org.example.app"));
    const std::vector<std::string> joins = receivedTexts("joinRoom");
    ASSERT_EQ(joins.size(), 1u);
    for (const char* part : {R"("channelmode":"live")", R"("clientrole":"host")",
                             R"("cpuarchitecture":"arm64","devicemodel":"box")",
                             R"("name":"Kit","osversion":"Debian 12")",
                             R"("version":"Kit 4.1")"})
        EXPECT_THAT(joins[0], HasSubstr(part));
    // The role handed over at creation applies once joined.
    ASSERT_TRUE(recorder.waitFor("onClientRoleChanged 1 2"));
    ASSERT_TRUE(waitForEvent("setClientRole", 1));
    EXPECT_THAT(receivedTexts("setClientRole"), ElementsAre(EndsWith(R"("audience"])")));

    // Joined: the engine refuses a profile change; handing the channel the context again
    // (createChannel of its id) succeeds and reports nothing.
    EXPECT_EQ(engine_->setChannelProfile(kChannelProfileCommunication), 1);
    ASSERT_TRUE(recorder.waitFor("onError 1 "));
    IOrvoChannel* channel = engine_->createChannel("room1");
    ASSERT_NE(channel, nullptr);

    // The engine's role goes to the joined default channel, which is still live.
    EXPECT_EQ(engine_->setClientRole(kClientRoleHost), 0);
    ASSERT_TRUE(recorder.waitFor("onClientRoleChanged 2 1"));
    EXPECT_EQ(recorder.count("onError 1 "), 1u);
    ASSERT_TRUE(waitForEvent("setClientRole", 2));
    EXPECT_THAT(receivedTexts("setClientRole").back(), EndsWith(R"("host"])"));

    LogLineRecorder logs;
    engine_->onNetworkAlive(true);
    EXPECT_TRUE(logs.waitForLine("[callback] network changed, 1 cid:room1 uid:u1"));

    // Once left, the profile may change again; a communication channel refuses roles.
    EXPECT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(waitForEvent("leaveRoom", 1));
    // The leave's tail runs 1000 ms after "leaveRoom"; then the channel is gone.
    waitUntil([&] { return engine_->getConnectionState() == kConnectionStateDisconnected; });
    EXPECT_EQ(engine_->setChannelProfile(kChannelProfileCommunication), 0);
    ASSERT_NO_FATAL_FAILURE(joinAcked(1));
    EXPECT_EQ(engine_->setClientRole(kClientRoleAudience), -1);
    EXPECT_THAT(api->received()[1].request.query, HasSubstr("&channel_type=1&"));
}

// Two application threads that set the client role at the same moment leave the role that
// later channels get and the default channel's role the same, whichever call wins. The race
// is run for many rounds on one live default channel that is still joining.
TEST_F(EngineSettingsTest, TwoThreadsSettingTheRoleAtOnceLeaveTheEngineAndTheChannelAgreeing) {
    InitContext init = context(R"({"server":"127.0.0.200"})");  // an API host that never answers
    init.handler = &recorder;
    ASSERT_EQ(engine_->initialize(&init), 0);
    ASSERT_EQ(engine_->setChannelProfile(kChannelProfileLiveBroadcasting), 0);
    // The default channel, a host, stays joining.
    ASSERT_EQ(engine_->joinChannelEx("tok", "room1", nullptr, "u1", false, false, false), 0);
    OrvoEngineImpl& engine = *engine_;
    // The default channel's role: the newest onClientRoleChanged, once the posts have run.
    const auto channelRole = [&] {
        engine.Invoke([] {});
        int role = kClientRoleHost;
        for (const RoomEventRecorder::Event& event : recorder.events()) {
            int oldRole = 0;
            int newRole = 0;
            if (std::sscanf(event.text.c_str(), "onClientRoleChanged %d %d", &oldRole,
                            &newRole) == 2)
                role = newRole;
        }
        return role;
    };
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        const auto together = [&ready] {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread other([&] {
            together();
            engine.setClientRole(kClientRoleAudience);
        });
        together();
        engine.setClientRole(kClientRoleHost);
        other.join();
        ASSERT_EQ(channelRole(), engine.clientRoleForTest()) << "round " << round;
    }
}

} // namespace orvo::test
