#include "common/StringUtils.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RoomMemberChannel.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// One address per test: the tests run side by side.
constexpr char kScreenHost[] = "127.0.3.17";
constexpr char kMovieHost[] = "127.0.3.18";
constexpr char kChannel[] = "room1";

// The room events, and the movie states and progress the application hears, with threads.
class MovieEventRecorder : public RoomEventRecorder {
public:
    void onMovieStateChanged(const char* movie, int state, int reason) override {
        add("movieState " + std::string(movie) + " " + std::to_string(state) + " " +
            std::to_string(reason));
    }
    void onMovieProgress(const char* movie, int positionLow, int, int durationLow,
                         int) override {
        add("movieProgress " + std::string(movie) + " " + std::to_string(positionLow) + "/" +
            std::to_string(durationLow));
    }

    std::vector<std::string> movieEvents() const { return movies_.texts(); }
    std::vector<std::thread::id> movieThreads() const { return movies_.threads(); }

private:
    void add(std::string text) { movies_.add(nullptr, std::move(text)); }

    RecordedEvents movies_;
};

// The engine's default channel (u1) and a second member (u2) in one room of the loopback room
// server, on real time.
class EngineMovieAndScreenRoomTest : public EngineRoomFixture {
protected:
    void TearDown() override {
        // The member leaves the room before the engine and the room server go.
        member.reset();
        EngineRoomFixture::TearDown();
    }

    void joinBoth(const char* host) {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(host));
        const std::string parameters = std::string(R"({"server":")") + host + R"("})";
        InitContext init = context(parameters.c_str());
        init.handler = &movieRecorder;
        ASSERT_EQ(engine_->initialize(&init), 0);
        engine_->enableMultiStream(true);
        JoinChannelOptions quiet;
        quiet.autoPublishAudio = false;
        quiet.autoPublishVideo = false;
        ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
        ASSERT_TRUE(movieRecorder.waitFor("onJoinChannelSuccess room1 u1"));
        member = std::make_unique<RoomMemberChannel>(engine_->apiHost(),
                                                     host, kChannel);
        member->channel->joinChannel("tok", nullptr, "u2", &quiet);
        ASSERT_TRUE(member->handler.waitFor("onJoinChannelSuccess room1 u2"));
    }

    // The sending media connection started: the room server accepted the publication.
    static bool sendingStarted(const std::string& connectionId) {
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" &&
                entry.arguments == std::string(kChannel) + "," + connectionId + ",0,0")
                return true;
        return false;
    }

    MovieEventRecorder movieRecorder;
    std::unique_ptr<RoomMemberChannel> member;
};

} // namespace

// Sharing a display publishes the "screen" stream through the room server, the other member
// sees it come; stopping withdraws it and the member sees it go.
TEST_F(EngineMovieAndScreenRoomTest, ScreenSharingIsSeenByTheOtherMember) {
    ASSERT_NO_FATAL_FAILURE(joinBoth(kScreenHost));
    ScreenCaptureParameters parameters;
    parameters.frameRate = 10;
    ASSERT_EQ(engine_->startScreenCaptureByDisplayId(0, &parameters), 0);
    ASSERT_TRUE(member->handler.waitFor("onUserPublished u1 6 u1:screen:screen"));
    ASSERT_TRUE(waitUntil([] { return sendingStarted("u1:screen:screen"); }));

    ASSERT_EQ(engine_->stopScreenCapture(), 0);
    ASSERT_TRUE(member->handler.waitFor("onUserUnpublished u1 6 u1:screen:screen"));
    member.reset();
    roomServer.reset();
    EXPECT_THAT(printedText(), HasSubstr("u1 in room1: published u1:screen:screen as stream"));
}

// A published movie goes to the room as a "file" stream under its key; when it has played to
// its end the media engine withdraws it, the channel stops it, and the application heard its
// states and progress on the engine thread.
TEST_F(EngineMovieAndScreenRoomTest, AMovieIsPublishedAsAFileStreamAndFinishes) {
    ASSERT_NO_FATAL_FAILURE(joinBoth(kMovieHost));
    const std::string path = "/films/trailer.mp4";
    const std::string key = hashString(path);
    const std::string connection = "u1:file:" + key;
    media().setMediaFileDuration(path, 600);
    ASSERT_EQ(engine_->startPlayMovie(path.c_str(), false, false, false, R"({"title":"t"})"), 0);
    ASSERT_TRUE(member->handler.waitFor("onUserPublished u1 5 " + connection));
    ASSERT_TRUE(member->handler.waitFor("onUserUnpublished u1 5 " + connection));
    ASSERT_TRUE(waitUntil([&] {
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "stopPlayMediaFile" && entry.arguments == key)
                return entry.threadName == "OrvoEngineImplT";
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::string> events = movieRecorder.movieEvents();
        return !events.empty() && events.back() == "movieState " + path + " 3 0";
    }));
    const std::vector<std::string> events = movieRecorder.movieEvents();
    EXPECT_EQ(events.front(), "movieState " + path + " 1 0");
    EXPECT_EQ(events[events.size() - 2], "movieProgress " + key + " 600/600");
    const std::thread::id engineThread = engineThreadId();
    for (std::thread::id thread : movieRecorder.movieThreads())
        EXPECT_EQ(thread, engineThread);
    member.reset();
    roomServer.reset();
    EXPECT_THAT(printedText(), HasSubstr("u1 in room1: published " + connection + " as stream"));
}

} // namespace orvo::test
