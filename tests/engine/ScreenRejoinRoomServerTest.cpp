#include "common/StringUtils.h"
#include "room/channel/playback/LibraryFiles.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"
#include "tests/support/UdpFaultRelay.h"
#include "tools/roomserver/JoinSigner.h"
#include "tools/roomserver/RoomApiHost.h"
#include "tools/roomserver/RoomServerOptions.h"
#include "tools/roomserver/RoomSignalServer.h"

#include <memory>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

// The room's signalling server and the sharer's API host; the other member's API host. Each
// address is this test's own.
constexpr char kRoomHost[] = "127.0.0.127";
constexpr char kMemberApiHost[] = "127.0.0.128";
constexpr char kChannel[] = "room1";
constexpr char kScreen[] = "u1:screen:screen";
constexpr char kUrl[] = "http://library.test/clip.mp4";

// The room server's two ends built apart, so that the sharer's signalling line runs through a
// fault relay that can cut it: the sharer's API host hands out the relay as its line, the
// other member's the signalling server itself. The sharer (the engine's default channel) runs
// on manual time, so its session notices the silence at once; the member on real time.
class ScreenRejoinRoomServerTest : public EngineRoomFixture {
protected:
    void TearDown() override {
        member.reset();
        EngineRoomFixture::TearDown();
    }

    void joinBoth() {
        ASSERT_TRUE(signal.bound());
        relay.setServer(kRoomHost, signal.port());
        relay.setFollowClient(true);
        ASSERT_TRUE(relay.start());
        const uint32_t timeout = RoomServerOptions().sessionTimeoutSeconds();
        sharerApi = std::make_unique<RoomApiHost>(
            printer, signer, RoomApiAnswers::Settings{"127.0.0.1", relay.clientSidePort(), 3600},
            kRoomHost, 3000, timeout);
        memberApi = std::make_unique<RoomApiHost>(
            printer, signer, RoomApiAnswers::Settings{kRoomHost, signal.port(), 3600},
            kMemberApiHost, 3000, timeout);
        ASSERT_TRUE(sharerApi->bound() && memberApi->bound());

        useManualTime();
        const std::string parameters = std::string(R"({"server":")") + kRoomHost + R"("})";
        InitContext init = context(parameters.c_str());
        init.handler = &recorder;
        ASSERT_EQ(engine_->initialize(&init), 0);
        engine_->enableMultiStream(true);
        const JoinChannelOptions quiet = quietJoin();
        ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
        ASSERT_TRUE(waitAdvancing([&] { return recorder.count("onJoinChannelSuccess room1 u1"); }));
        member = std::make_unique<RoomMemberChannel>(engine_->apiHost(), kMemberApiHost, kChannel);
        member->channel->joinChannel("tok", nullptr, "u2", &quiet);
        ASSERT_TRUE(member->handler.waitFor("onJoinChannelSuccess room1 u2"));
    }

    void cutLine(bool cut) {
        UdpFaultRelay::Faults faults;
        faults.blackhole = cut;
        relay.setFaults(UdpFaultRelay::kToServer, faults);
        relay.setFaults(UdpFaultRelay::kToClient, faults);
    }

    static size_t startingWith(const std::vector<std::string>& texts, const std::string& prefix) {
        size_t found = 0;
        for (const std::string& text : texts)
            found += text.rfind(prefix, 0) == 0;
        return found;
    }

    static size_t sendingStarts(const std::string& connectionId) {
        size_t starts = 0;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" &&
                entry.arguments == std::string(kChannel) + "," + connectionId + ",0,0")
                ++starts;
        return starts;
    }

    const JoinSigner signer = JoinSigner::withRandomSecret();
    RoomSignalServer signal{printer, signer, kRoomHost, 0,
                            RoomServerOptions().sessionTimeoutSeconds()};
    UdpFaultRelay relay;
    std::unique_ptr<RoomApiHost> sharerApi;
    std::unique_ptr<RoomApiHost> memberApi;
    std::unique_ptr<RoomMemberChannel> member;
};

} // namespace

// The sharer's line is cut while it shares its screen and has a library file paused: its
// session gives up, the channel joins the room again over a new session, the server drops the
// old membership with its streams, and the screen, still captured, is published again: the
// other member sees it go and come back, and the sharer still shares. The file the server
// plays again from its start is paused again: both members hear it paused on its new stream.
// The sharer hears its file's stream published once more and never gone. The other member's
// paused file, which the rejoin's answer lists with its pause, stays paused for the sharer.
TEST_F(ScreenRejoinRoomServerTest, TheOtherMemberSeesTheScreenAgainAfterTheSharersLineWasCut) {
    ASSERT_NO_FATAL_FAILURE(joinBoth());
    ScreenCaptureParameters parameters;
    parameters.frameRate = 10;
    ASSERT_EQ(engine_->startScreenCaptureByDisplayId(0, &parameters), 0);
    const std::string published = std::string("onUserPublished u1 6 ") + kScreen;
    ASSERT_TRUE(member->handler.waitFor(published));
    ASSERT_TRUE(waitAdvancing([] { return sendingStarts(kScreen) == 1; }));
    const std::string file = LibraryFiles::fileConnectionId("u1", kUrl);
    const std::string filePublished = "onUserPublished u1 4 " + file;
    ASSERT_EQ(engine_->playAVFileFromLibrary(kUrl, R"({"title":"clip"})"), 0);
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count(filePublished) == 1; }));
    engine_->pauseAVFileFromLibrary(kUrl, true);
    const std::string paused =
        "onAVFileFromLibraryStatus u1 " + hashString(kUrl) + " 4 " + file + " 9 ";
    ASSERT_TRUE(waitAdvancing([&] {
        return startingWith(member->handler.texts(), paused) == 1 &&
               startingWith(recorder.texts(), paused) == 1;
    }));

    const std::string otherUrl = "http://library.test/other.mp4";
    const std::string otherFile = LibraryFiles::fileConnectionId("u2", otherUrl);
    const std::string otherPublished = "onUserPublished u2 4 " + otherFile;
    ASSERT_EQ(member->channel->playAVFileFromLibrary(otherUrl.c_str(), "{}"), 0);
    ASSERT_TRUE(member->handler.waitFor(otherPublished));
    member->channel->pauseAVFileFromLibrary(otherUrl.c_str(), true);
    const std::string otherPaused =
        "onAVFileFromLibraryStatus u2 " + hashString(otherUrl) + " 4 " + otherFile + " 9 ";
    ASSERT_TRUE(waitAdvancing([&] {
        return recorder.count(otherPublished) == 1 &&
               startingWith(recorder.texts(), otherPaused) == 1;
    }));

    cutLine(true);
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count("onChannelConnectionState 4 0") > 0; }));
    cutLine(false);
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count("onRejoinChannelSuccess room1 u1"); }));

    ASSERT_TRUE(member->handler.waitFor(std::string("onUserUnpublished u1 6 ") + kScreen));
    ASSERT_TRUE(waitAdvancing([&] { return member->handler.count(published) == 2; }));
    ASSERT_TRUE(waitAdvancing([] { return sendingStarts(kScreen) == 2; }));
    EXPECT_EQ(engine_->startSpeakerCaptureWhileSharing(), 0);
    ASSERT_TRUE(waitAdvancing([&] {
        return member->handler.count(filePublished) == 2 &&
               startingWith(member->handler.texts(), paused) == 2 &&
               startingWith(recorder.texts(), paused) == 2;
    }));
    EXPECT_EQ(recorder.count(filePublished), 2u);
    EXPECT_EQ(recorder.count("onUserUnpublished u1 4 " + file), 0u);
    ASSERT_TRUE(waitAdvancing([&] { return recorder.count(otherPublished) == 2; }));
    member->channel->seekAVFileFromLibrary(otherUrl.c_str(), 300);
    ASSERT_TRUE(waitAdvancing([&] {
        return recorder.count("onAVFileStateChanged u2 " + hashString(otherUrl) + " 4 1 300") ==
               1;
    }));
}

} // namespace orvo::test
