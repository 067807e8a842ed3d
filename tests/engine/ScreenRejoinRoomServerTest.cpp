#include "room/channel/playback/LibraryFiles.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"
#include "tests/support/UdpFaultRelay.h"
#include "tools/roomserver/JoinSigner.h"
#include "tools/roomserver/RoomApiHost.h"
#include "tools/roomserver/RoomServerOptions.h"
#include "tools/roomserver/RoomSignalServer.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace orvo::test {
namespace {

constexpr char kChannel[] = "room1";
constexpr char kScreen[] = "u1:screen:screen";

// The room server's two ends built apart, so that the sharer's signalling line runs through a
// fault relay that can cut it: the sharer's API host hands out the relay as its line, the
// other member's the signalling server itself. The sharer (the engine's default channel) runs
// on manual time, so its session notices the silence at once; the member on real time.
// roomHost serves the room's signalling and the sharer's API, memberApiHost the other member's
// API: each test's own addresses.
class RejoinRoomServerFixture : public EngineRoomFixture {
protected:
    RejoinRoomServerFixture(const char* roomHost, const char* memberApiHost)
        : roomHost_(roomHost), memberApiHost_(memberApiHost) {}

    void TearDown() override {
        member.reset();
        EngineRoomFixture::TearDown();
    }

    void joinBoth() {
        ASSERT_TRUE(signal.bound());
        relay.setServer(roomHost_, signal.port());
        relay.setFollowClient(true);
        ASSERT_TRUE(relay.start());
        const uint32_t timeout = RoomServerOptions().sessionTimeoutSeconds();
        sharerApi = std::make_unique<RoomApiHost>(
            printer, signer, RoomApiAnswers::Settings{"127.0.0.1", relay.clientSidePort(), 3600},
            roomHost_, 3000, timeout);
        memberApi = std::make_unique<RoomApiHost>(
            printer, signer, RoomApiAnswers::Settings{roomHost_, signal.port(), 3600},
            memberApiHost_, 3000, timeout);
        ASSERT_TRUE(sharerApi->bound() && memberApi->bound());

        useManualTime();
        const std::string parameters = std::string(R"({"server":")") + roomHost_ + R"("})";
        InitContext init = context(parameters.c_str());
        init.handler = &recorder;
        ASSERT_EQ(engine_->initialize(&init), 0);
        engine_->enableMultiStream(true);
        const JoinChannelOptions quiet = quietJoin();
        ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
        ASSERT_TRUE(waitAdvancing([&] { return recorder.count("onJoinChannelSuccess room1 u1"); }));
        member = std::make_unique<RoomMemberChannel>(engine_->apiHost(), memberApiHost_, kChannel);
        member->channel->joinChannel("tok", nullptr, "u2", &quiet);
        ASSERT_TRUE(member->handler.waitFor("onJoinChannelSuccess room1 u2"));
    }

    void cutLine(bool cut) {
        UdpFaultRelay::Faults faults;
        faults.blackhole = cut;
        relay.setFaults(UdpFaultRelay::kToServer, faults);
        relay.setFaults(UdpFaultRelay::kToClient, faults);
    }

    static size_t sendingStarts(const std::string& connectionId) {
        size_t starts = 0;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" &&
                entry.arguments == std::string(kChannel) + "," + connectionId + ",0,0")
                ++starts;
        return starts;
    }

    // The line is cut until the sharer's session gives up, then the room joined again.
    void cutUntilRejoined() {
        cutLine(true);
        ASSERT_TRUE(
            waitAdvancing([&] { return recorder.count("onChannelConnectionState 4 0") > 0; }));
        cutLine(false);
        ASSERT_TRUE(waitAdvancing([&] { return recorder.count("onRejoinChannelSuccess room1 u1"); }));
    }

    const char* const roomHost_;
    const char* const memberApiHost_;
    const JoinSigner signer = JoinSigner::withRandomSecret();
    RoomSignalServer signal{printer, signer, roomHost_, 0,
                            RoomServerOptions().sessionTimeoutSeconds()};
    UdpFaultRelay relay;
    std::unique_ptr<RoomApiHost> sharerApi;
    std::unique_ptr<RoomApiHost> memberApi;
    std::unique_ptr<RoomMemberChannel> member;
};

class ScreenRejoinRoomServerTest : public RejoinRoomServerFixture {
protected:
    ScreenRejoinRoomServerTest() : RejoinRoomServerFixture("127.0.0.127", "127.0.0.128") {}
};

class LibraryFileRejoinRoomServerTest : public RejoinRoomServerFixture {
protected:
    LibraryFileRejoinRoomServerTest() : RejoinRoomServerFixture("127.0.0.131", "127.0.0.132") {}
};

} // namespace

// The sharer's line is cut while it shares its screen: its session gives up, the channel
// joins the room again over a new session, the server drops the old membership with its
// stream, and the screen, still captured, is published again: the other member sees it go
// and come back, and the sharer still shares.
TEST_F(ScreenRejoinRoomServerTest, TheOtherMemberSeesTheScreenAgainAfterTheSharersLineWasCut) {
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    ScreenCaptureParameters parameters;
    parameters.frameRate = 10;
    ASSERT_EQ(engine_->startScreenCaptureByDisplayId(0, &parameters), 0);
    const std::string published = std::string("onUserPublished u1 6 ") + kScreen;
    ASSERT_TRUE(member->handler.waitFor(published));
    ASSERT_TRUE(waitAdvancing([] { return sendingStarts(kScreen) == 1; }));

    ASSERT_NO_FATAL_FAILURE(cutUntilRejoined());

    ASSERT_TRUE(member->handler.waitFor(std::string("onUserUnpublished u1 6 ") + kScreen));
    ASSERT_TRUE(waitAdvancing([&] { return member->handler.count(published) == 2; }));
    ASSERT_TRUE(waitAdvancing([] { return sendingStarts(kScreen) == 2; }));
    EXPECT_EQ(engine_->startSpeakerCaptureWhileSharing(), 0);
}

// The player of a library file hears its own "media" stream, which the server plays for it too.
// After its line was cut the file is published again: the other member sees the stream go and
// come back, the player hears it published once more and never gone.
TEST_F(LibraryFileRejoinRoomServerTest, ThePlayerHearsItsFileStreamGoOnAfterItsLineWasCut) {
    constexpr char kUrl[] = "lib/clip.mp4";
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    ASSERT_EQ(engine_->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0);
    const std::string published =
        "onUserPublished u1 4 " + LibraryFiles::fileConnectionId("u1", kUrl);
    ASSERT_TRUE(member->handler.waitFor(published));
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count(published) == 1; }));

    ASSERT_NO_FATAL_FAILURE(cutUntilRejoined());

    ASSERT_TRUE(waitAdvancing([&] { return member->handler.count(published) == 2; }));
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count(published) == 2; }));
    EXPECT_EQ(member->handler.textsStarting("onUserUnpublished u1 4 ").size(), 1u);
    EXPECT_THAT(recorder.textsStarting("onUserUnpublished"), testing::IsEmpty());
}

} // namespace orvo::test
