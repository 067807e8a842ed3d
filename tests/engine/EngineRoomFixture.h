#pragma once

#include "platform/thread/ManualTickSource.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/ApiTestHost.h"
#include "tests/support/ManualChannelTime.h"
#include "tests/support/RealChannelTime.h"
#include "tests/support/RoomEventRecorder.h"
#include "tests/support/SharedTextBuffer.h"
#include "tests/support/SignalLineJson.h"
#include "tests/support/SignalTestServer.h"
#include "tests/support/WaitUntil.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvo::test {

// The whole engine on loopback: the stand-in media engine and either scripted servers (a UDP API
// host that answers getconfig, and one or two signalling lines) or the loopback room server,
// all on the test's own loopback address (tests run in parallel); a recorder of the room events
// is the engine handler.
class EngineRoomFixture : public EngineFixture {
protected:
    // Real time unless the test calls useManualTime.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineFixture::SetUp());
        engine_->setChannelTimeForTest(&realTime);
    }

    // On manual time nobody moves the clock once the test is over: the release's leave pauses
    // (and any still waiting) run at once, so the release can end. On real time the release's
    // own pauses run at once too: the test is over.
    void TearDown() override {
        channelTime.runDelayedAtOnce(true);
        channelTime.advance(kFlushMs);
        realTime.runDelayedAtOnce(true);
        EngineFixture::TearDown();
    }

    // Starts the loopback room server on the address; what it prints goes to `printed`, read
    // with printedText() (also while the server runs).
    void startRoomServer(const std::string& loopback) {
        loopback_ = loopback;
        RoomServerOptions options;
        options.host = loopback;
        roomServer = std::make_unique<RoomServer>(options, printer);
        ASSERT_TRUE(roomServer->bound()) << loopback;
    }

    // A join that publishes nothing by itself.
    static JoinChannelOptions quietJoin() {
        JoinChannelOptions options;
        options.autoPublishAudio = false;
        options.autoPublishVideo = false;
        return options;
    }

    // Starts the room server on the address and joins the engine, multi-stream, to the channel
    // as uid with quietJoin().
    void joinRoomServerQuietly(const std::string& loopback, const char* channelId,
                               const char* uid) {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(loopback));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
        engine_->enableMultiStream(true);
        const JoinChannelOptions quiet = quietJoin();
        ASSERT_EQ(engine_->joinChannel("tok", channelId, nullptr, uid, &quiet), 0);
        ASSERT_TRUE(recorder.waitFor(std::string("onJoinChannelSuccess ") + channelId + " " + uid));
    }

    // Binds the API host and `lines` signalling servers (lineA, then lineB) on the address.
    void startServers(const std::string& loopback, int lines) {
        loopback_ = loopback;
        api = std::make_unique<ApiTestHost>(loopback);
        ASSERT_TRUE(api->bound()) << loopback;
        if (lines >= 1) {
            lineA = std::make_unique<SignalTestServer>(loopback);
            ASSERT_TRUE(lineA->bound()) << loopback;
        }
        if (lines >= 2) {
            lineB = std::make_unique<SignalTestServer>(loopback);
            ASSERT_TRUE(lineB->bound()) << loopback;
        }
    }

    // A line of the getconfig answer for one of the servers.
    std::string line(const SignalTestServer& server, const std::string& apiAddr = "api-line.test",
                     bool usable = true) const {
        return lineJson(loopback_, server.port(), "", apiAddr, usable);
    }

    // A successful getconfig answer listing the lines (comma-separated JSON objects).
    static std::string roomAnswer(const std::string& lines, const std::string& companyId = "c1",
                                  const std::string& userInfo = "{}") {
        return std::string(R"({"result":0,"serial_id":"s1","company_id":")") + companyId +
               R"(","join_signal_sign":"sign","user_info":)" + userInfo +
               R"(,"course_addr":[)" + lines + "]}";
    }

    // Every getconfig request gets this body.
    void answerGetConfig(const std::string& body) {
        ApiTestHost::Answer answer;
        answer.body = body;
        api->script(kGetConfigPath, {answer});
    }

    // Initialises the engine with the servers' address as "server" and the recorder as handler.
    void initializeEngine() {
        const std::string parameters = R"({"server":")" + loopback_ + R"("})";
        InitContext init = context(parameters.c_str());
        init.handler = &recorder;
        ASSERT_EQ(engine_->initialize(&init), 0);
    }

    // The channels and the transport run on the fixture's hand-moved clocks; before initialize.
    void useManualTime() {
        engine_->setChannelTimeForTest(&channelTime);
        engine_->setTransportTickForTest(&transportTick);
    }

    // Moves both clocks on in steps while waiting for the condition (manual time only). Each
    // step is small beside the transport's limits and waited on, so a live peer keeps up.
    bool waitAdvancing(const std::function<bool()>& condition,
                       std::chrono::milliseconds step = std::chrono::milliseconds(500)) {
        return waitUntil([&] {
            channelTime.advance(step.count());
            transportTick.advance(static_cast<uint64_t>(step.count()));
            return waitUntil(condition, std::chrono::milliseconds(5));
        });
    }

    std::string printedText() const { return printedBuffer.text(); }
    // True once the room server printed a line holding part, false at the deadline.
    bool serverPrinted(const std::string& part) const {
        return waitUntil([&] { return printedText().find(part) != std::string::npos; });
    }

    // The stand-in's setRemoteAnswer calls for the connection of the channel with this
    // publisher flag, by the thread that made them.
    static std::vector<std::string> answersOn(const std::string& channelId,
                                              const std::string& connectionId, int publisher) {
        std::vector<std::string> threads;
        const std::string prefix = channelId + "," + connectionId + ",";
        const std::string suffix = "," + std::to_string(publisher);
        for (const JournalEntry& entry : media().journal().entries()) {
            const std::string& args = entry.arguments;
            if (entry.method == "setRemoteAnswer" && args.rfind(prefix, 0) == 0 &&
                args.size() >= suffix.size() &&
                args.compare(args.size() - suffix.size(), suffix.size(), suffix) == 0)
                threads.push_back(entry.threadName);
        }
        return threads;
    }

    static constexpr int64_t kFlushMs = 60000;
    // Members, so they outlive the engine, which the fixture releases after the test.
    RealChannelTime realTime;
    ManualChannelTime channelTime;
    ManualTickSource transportTick;
    RoomEventRecorder recorder;
    std::unique_ptr<ApiTestHost> api;
    std::unique_ptr<SignalTestServer> lineA;
    std::unique_ptr<SignalTestServer> lineB;
    SharedTextBuffer printedBuffer;
    std::ostream printed{&printedBuffer};
    EventPrinter printer{printed};
    std::unique_ptr<RoomServer> roomServer;

private:
    std::string loopback_;
};

} // namespace orvo::test
