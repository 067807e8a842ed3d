/*
 * Feeds media statistics into a joined channel and checks what comes out: records for an event
 * handler, digests sent to the room through a fake transport, and debug lines in the log. The
 * fixture joins the default channel before each test, and a second channel only where a test asks
 * for one. Pauses and durations follow a clock that the tests advance by hand. Reports are handled
 * asynchronously, so a test drains the queues before it reads a recorder. The running totals reach
 * a handler only when onRtcStats triggers a record, while single reports are passed on as they
 * come.
 */
#include "common/RefPtr.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/StatisticsRecorder.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kIntervalSeconds = 2;

// The bitrate is in bits per second; the channel's record shows it divided by 1024 and adds it up
// as bytes. The frame rate and picture size come back in the digests, so changing them here means
// changing the expected JSON as well.
LocalVideoStats localVideo(int32_t bitrate) {
    LocalVideoStats stats;
    stats.bitrate = bitrate;
    stats.frameRate = 15;
    stats.width = 320;
    stats.height = 240;
    return stats;
}

// The extra value comes back averaged as remoteVideoValue: reports of 20 and 40 give 30.
RemoteVideoStats remoteVideo(int32_t bitrate, int32_t extra = 0) {
    RemoteVideoStats stats;
    stats.bitrate = bitrate;
    stats.frameRate = 15;
    stats.width = 320;
    stats.height = 240;
    stats.extra = extra;
    return stats;
}

// The audio total is first * second * 2, here 480 * 100 * 2 = 96000 bytes a report. The bitrate
// reads 48 in the record, which counts in units of 1024, but 49152 in the log line.
RemoteAudioStats remoteAudio(const char* uid) {
    RemoteAudioStats stats;
    // snprintf cuts a long uid to the field and still terminates it.
    std::snprintf(stats.peerText, sizeof stats.peerText, "%s", uid);
    stats.first = 480;
    stats.second = 100;
    stats.bitrate = 48 * 1024;
    stats.loss = 3;
    return stats;
}

// The stream record the server sends in "onAddStream".
std::string streamRecord(const std::string& id, const std::string& user,
                         const std::string& connectionId) {
    // The id is what the digests carry as streamId, and extensionId is what a report's connection
    // id is matched against. The values go in unescaped, so they must hold no quotes or
    // backslashes.
    return R"([{"id":")" + id + R"(","user":")" + user + R"(","attributes":{},"extensionId":")" +
           connectionId + R"("}])";
}

class ChannelStatisticsTest : public FakeTransportChannel {
protected:
    // Every test starts with the default channel fully joined to an empty room. The recorder is
    // installed before the join, and the join is answered only after joinToAck has brought it to
    // the point of waiting for that answer. If the final assertion fails, googletest skips the
    // test body.
    void SetUp() override {
        FakeTransportChannel::SetUp();
        engineHandler.set(&stats);
        channel->initChannel(contextFor(transport, true, &time));
        drain();
        joinToAck();
        transport.ack("joinRoom", "[0, {}]");
        drain();
        ASSERT_EQ(channel->joinStep(), 2);
    }

    // A second channel exists only in tests that called joinOther. Its leave ends after a pause on
    // the test clock, so the clock must be advanced and the queues drained again before the
    // handler is taken away and the reference dropped. All this comes before the base TearDown,
    // while the fixture's threads and clock are still there to carry the leave out.
    void TearDown() override {
        if (other) {
            other->destroy(false);
            drain();
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
            other->registerEventHandler(nullptr);
            other = RefPtr<OrvoChannelImpl>();
        }
        FakeTransportChannel::TearDown();
    }

    // A second channel, not the default one, joined with otherStats as its channel handler.
    void joinOther() {
        // adopt takes over the reference that create returns, so resetting the pointer in TearDown
        // releases it.
        other = RefPtr<OrvoChannelImpl>::adopt(OrvoChannelImpl::create("room2"));
        other->initChannel(contextFor(otherTransport, false, &time));
        other->setChannelOwner(&owner);
        other->registerEventHandler(&otherStats);
        joinToAck(other.get(), otherTransport);
        otherTransport.ack("joinRoom", "[0, {}]");
        drain();
        // A failed assertion leaves only this function, which is why the caller wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(other->joinStep(), 2);
    }

    // One report of every kind to the channel, as the engine hands them over.
    static void reportEverything(OrvoChannelImpl* to) {
        // The 2 is the length of the report in seconds, by which the bitrate is multiplied for the
        // totals. The 7 comes back as localVideoValue, as the 40 of the local audio report does as
        // localAudioValue.
        to->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(512000), 2, 7);
        to->onRemoteVideoStats("u2", "video", "u2:video:cam0", remoteVideo(512000), 2);
        to->onLocalAudioStats(LocalAudioStats{480, 100, 48 * 1024}, 40);
        to->onRemoteAudioStats(remoteAudio("u2"));
        to->onNetworkQuality("u2", "u2:video:cam0", 1, 2, true);
        // Last, so that the record it triggers covers the reports above.
        to->onRtcStats();
    }

    // The last onRtcStats after a trigger now.
    RtcStats triggered() {
        channel->onRtcStats();
        drain();
        // ASSERT_FALSE cannot be used in a function that returns a value, so an empty list is
        // noted as a failure and a blank record is returned instead of calling back() on nothing.
        EXPECT_FALSE(stats.rtcStats().empty());
        return stats.rtcStats().empty() ? RtcStats{} : stats.rtcStats().back().record;
    }

    // The argument texts of every message sent for event, in order; the CPU reading, which
    // varies, reads "N".
    std::vector<std::string> sentArgs(const std::string& event) const {
        // Looks only at the default channel's transport; what the second channel sends goes to
        // otherTransport.
        std::vector<std::string> args;
        for (const FakeRoomTransport::SentMessage& sent : transport.sent())
            if (sent.message.event == event)
                args.push_back(std::regex_replace(sent.message.args,
                                                  std::regex(R"("cpuOccupancy":\d+)"),
                                                  R"("cpuOccupancy":N)"));
        return args;
    }

    std::thread::id engineThreadId() {
        // Invoke hands back the lambda's result, so this is the id of the engine thread and not of
        // the test's own.
        return engineThread.Invoke([] { return std::this_thread::get_id(); });
    }

    // The first recorder listens as the engine handler, the second as the other channel's own
    // handler. Members are destroyed in reverse order, so the channel reference goes before the
    // transport and the recorders it uses.
    StatisticsRecorder stats;
    StatisticsRecorder otherStats;
    FakeRoomTransport otherTransport;
    RefPtr<OrvoChannelImpl> other;
};

} // namespace

TEST_F(ChannelStatisticsTest, RecordsReachTheEngineHandlerOnItsThreadWithTheChannelsFieldsWritten) {
    // What the media engine left in the fields the channel writes does not show through.
    LocalVideoStats local = localVideo(512000);
    // Filled to the last byte with no terminator, so the short texts expected below can only come
    // from the channel writing the field itself.
    std::memset(local.sourceText, 'x', sizeof local.sourceText);
    local.mediaType = 99;
    // This field is not one the channel writes, so its value must come through unchanged, as must
    // mediaEngineFieldB of the remote record.
    local.mediaEngineFieldsA[0] = 7;
    RemoteVideoStats remote = remoteVideo(256000);
    std::memset(remote.peerText, 'x', sizeof remote.peerText);
    remote.mediaType = 99;
    remote.mediaEngineFieldB = 9;
    const std::string longSource(3000, 's');
    channel->onLocalVideoStats("screen0", "screen", "u1:screen:screen0", local, 2, 0);
    channel->onLocalVideoStats(longSource.c_str(), "video", "u1:video:cam0", local, 2, 0);
    // Null texts are accepted: the source text becomes empty and the media type 1, where "video"
    // gives 3, "file" 5 and "screen" 6.
    channel->onLocalVideoStats(nullptr, nullptr, nullptr, local, 2, 0);
    channel->onRemoteVideoStats("u2", "file", "u2:file:f1", remote, 2);
    channel->onLocalAudioStats(LocalAudioStats{480, 100, 48 * 1024}, 40);
    channel->onRemoteAudioStats(remoteAudio("u2"));
    drain();

    const auto locals = stats.localVideo();
    ASSERT_EQ(locals.size(), 3u);
    EXPECT_STREQ(locals[0].record.sourceText, "screen0");
    EXPECT_EQ(locals[0].record.mediaType, 6);
    EXPECT_EQ(locals[0].record.mediaEngineFieldsA[0], 7);
    EXPECT_EQ(locals[0].record.bitrate, 512000);
    // A source text longer than the field is cut and terminated within it.
    EXPECT_EQ(std::string(locals[1].record.sourceText), longSource.substr(0, 1023));
    EXPECT_EQ(locals[1].record.mediaType, 3);
    EXPECT_STREQ(locals[2].record.sourceText, "");
    EXPECT_EQ(locals[2].record.mediaType, 1);
    const auto remotes = stats.remoteVideo();
    ASSERT_EQ(remotes.size(), 1u);
    EXPECT_STREQ(remotes[0].record.peerText, "u2");
    EXPECT_STREQ(remotes[0].record.streamText, "u2:file:f1");
    EXPECT_EQ(remotes[0].record.mediaType, 5);
    EXPECT_EQ(remotes[0].record.mediaEngineFieldB, 9);
    ASSERT_EQ(stats.localAudio().size(), 1u);
    EXPECT_EQ(stats.localAudio()[0].record.bitrate, 48 * 1024);
    ASSERT_EQ(stats.remoteAudio().size(), 1u);
    EXPECT_STREQ(stats.remoteAudio()[0].record.peerText, "u2");

    const std::thread::id engine = engineThreadId();
    for (const auto& seen : locals)
        EXPECT_EQ(seen.thread, engine);
    EXPECT_EQ(remotes[0].thread, engine);
    EXPECT_EQ(remotes[0].channel, nullptr);  // the engine form
}

TEST_F(ChannelStatisticsTest, AnotherChannelReportsToItsOwnHandlerAndNeverItsLocalStreams) {
    // Without the wrapper a failed join would only leave joinOther, and the test would go on with
    // a channel that is not joined.
    ASSERT_NO_FATAL_FAILURE(joinOther());
    reportEverything(other.get());
    drain();

    EXPECT_THAT(otherStats.localVideo(), IsEmpty());
    EXPECT_THAT(otherStats.localAudio(), IsEmpty());
    ASSERT_EQ(otherStats.remoteVideo().size(), 1u);
    ASSERT_EQ(otherStats.remoteAudio().size(), 1u);
    ASSERT_EQ(otherStats.rtcStats().size(), 1u);
    ASSERT_EQ(otherStats.networkQuality().size(), 1u);
    EXPECT_EQ(otherStats.networkQuality()[0].record, "u2 1 2");
    const std::thread::id engine = engineThreadId();
    for (const auto& seen : otherStats.rtcStats()) {
        EXPECT_EQ(seen.channel, other.get());
        EXPECT_EQ(seen.thread, engine);
    }
    EXPECT_EQ(otherStats.remoteVideo()[0].channel, other.get());
    EXPECT_EQ(otherStats.networkQuality()[0].channel, other.get());
    // The engine handler hears nothing of it ...
    EXPECT_THAT(stats.rtcStats(), IsEmpty());
    EXPECT_THAT(stats.remoteVideo(), IsEmpty());
    // ... but the local streams still count into the other channel's record.
    EXPECT_EQ(otherStats.rtcStats()[0].record.txVideoKBitRate, 500);
    // Each total follows from the single report: 512000 / 1024 = 500 for the video rate, and 480 *
    // 100 * 2 = 96000 bytes of audio.
    EXPECT_EQ(otherStats.rtcStats()[0].record.txAudioTotal, 480u * 100 * 2);

    // Without an engine handler a channel hears no network quality, whatever its own handler.
    other->clearEngineHandler();
    // The delivery flag is true here, so the missing engine handler alone keeps this quality back.
    // The trigger after it still arrives, which shows that the channel's own handler is at work.
    other->onNetworkQuality("u2", "u2:video:cam0", 3, 4, true);
    other->onRtcStats();
    drain();
    EXPECT_EQ(otherStats.networkQuality().size(), 1u);
    EXPECT_EQ(otherStats.rtcStats().size(), 2u);
}

TEST_F(ChannelStatisticsTest, TheDefaultChannelReportsEverythingToTheEngineHandler) {
    reportEverything(channel);
    // A quality the media engine does not want delivered is not.
    channel->onNetworkQuality("u3", "u3:video:cam0", 5, 5, false);
    drain();
    EXPECT_EQ(stats.localVideo().size(), 1u);
    EXPECT_EQ(stats.localAudio().size(), 1u);
    EXPECT_EQ(stats.remoteVideo().size(), 1u);
    EXPECT_EQ(stats.remoteAudio().size(), 1u);
    ASSERT_EQ(stats.networkQuality().size(), 1u);
    EXPECT_EQ(stats.networkQuality()[0].record, "u2 1 2");
    // A null channel marks a callback made in the engine handler's form, which names no channel.
    EXPECT_EQ(stats.networkQuality()[0].channel, nullptr);
    ASSERT_EQ(stats.rtcStats().size(), 1u);
    EXPECT_EQ(stats.rtcStats()[0].channel, nullptr);
}

TEST_F(ChannelStatisticsTest, TheJoinsRecordFollowsTheReports) {
    transport.notify("participantJoined", R"([{"id":"u2"}])");
    transport.notify("participantJoined", R"([{"id":"u3"}])");
    drain();
    // Right after the join: nothing counted yet, the room's users.
    RtcStats record = triggered();
    EXPECT_EQ(record.duration, 0u);
    // The two users announced above; the local user is not counted.
    EXPECT_EQ(record.userCount, 2u);
    EXPECT_EQ(record.txTotal, 0u);

    channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(2000 * 1024), 2, 7);
    record = triggered();
    EXPECT_EQ(record.txVideoKBitRate, 2000);
    EXPECT_EQ(record.localVideoValue, 7);
    // Bits per second become bytes over the report's two seconds: 2048000 / 8 * 2 = 512000.
    EXPECT_EQ(record.txVideoTotal, 2000u * 1024 / 8 * 2);
    channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(4000 * 1024), 2, 8);
    channel->onLocalAudioStats(LocalAudioStats{8, 2, 48 * 1024}, 40);
    record = triggered();
    // The rate is the mean of the reports since the join, (2000 + 4000) / 2, and the trigger in
    // between did not restart it. The localVideoValue and totals build on the same reports.
    EXPECT_EQ(record.txVideoKBitRate, 3000);
    // 8 * 2 * 2 = 32 bytes, small enough to show separately in the total below.
    EXPECT_EQ(record.txAudioTotal, 32u);
    EXPECT_EQ(record.txAudioKBitRate, 48);
    EXPECT_EQ(record.txKBitRate, 3048);
    EXPECT_EQ(record.localAudioValue, 40);
    // Both video reports and the audio: 512000 + 1024000 + 32 = 1536032 bytes.
    EXPECT_EQ(record.txTotal, 6000u * 1024 / 8 * 2 + 32);

    channel->onRemoteVideoStats("u2", "video", "u2:video:cam0", remoteVideo(1000 * 1024, 20), 2);
    channel->onRemoteVideoStats("u2", "video", "u2:video:cam0", remoteVideo(3000 * 1024, 40), 2);
    channel->onRemoteAudioStats(remoteAudio("u2"));
    time.advance(5500);
    record = triggered();
    // The receiving side averages alike: (1000 + 3000) / 2 for the rate and (20 + 40) / 2 = 30 for
    // the extra value. The combined rate adds the 48 of audio to give 2048.
    EXPECT_EQ(record.rxVideoKBitRate, 2000);
    EXPECT_EQ(record.remoteVideoValue, 30);
    EXPECT_EQ(record.rxAudioTotal, 480u * 100 * 2);
    EXPECT_EQ(record.rxAudioKBitRate, 48);
    EXPECT_EQ(record.rxKBitRate, 2048);
    // 1024000 bytes of video and 96000 of audio make 1120000.
    EXPECT_EQ(record.rxTotal, 4000u * 1024 / 8 * 2 + 480 * 100 * 2);
    // The 5500 ms since the join are cut to whole seconds, not rounded.
    EXPECT_EQ(record.duration, 5u);
    EXPECT_GE(record.cpuUsage, 0.0);
}

// Video totals are bytes summed in 64 bits: an hour of 2 Mbit/s each way is 900 MB, far from
// the 32-bit field's end, and a total beyond it stays at its largest value.
TEST_F(ChannelStatisticsTest, AnHourOfTwoMegabitsEachWayDoesNotWrap) {
    constexpr int32_t kBitsPerSecond = 2000000;
    // 3600 / 2 = 1800 reports of 2000000 / 8 * 2 = 500000 bytes each give the 900000000 expected
    // below. Counted in bits the same hour would be 7200000000, beyond 32 bits.
    for (int report = 0; report < 3600 / kIntervalSeconds; ++report) {
        time.advance(kIntervalSeconds * 1000);
        channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(kBitsPerSecond),
                                   kIntervalSeconds, 0);
        channel->onRemoteVideoStats("u2", "video", "u2:video:cam0", remoteVideo(kBitsPerSecond),
                                    kIntervalSeconds);
        channel->onRtcStats();
    }
    drain();
    ASSERT_EQ(stats.rtcStats().size(), 1800u);
    RtcStats record = stats.rtcStats().back().record;
    EXPECT_EQ(record.duration, 3600u);
    EXPECT_EQ(record.txVideoTotal, 900000000u);
    EXPECT_EQ(record.rxVideoTotal, 900000000u);
    EXPECT_EQ(record.txTotal, 900000000u);
    EXPECT_EQ(record.rxTotal, 900000000u);
    // The shift divides by 1024 and drops the rest: 2000000 >> 10 = 1953. Equal reports leave the
    // mean unchanged.
    EXPECT_EQ(record.txVideoKBitRate, kBitsPerSecond >> 10);

    // Ten more hours in one report: past 4 GB the fields hold their largest value.
    channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(kBitsPerSecond),
                               36000, 0);
    record = triggered();
    // The report alone adds 2000000 / 8 * 36000 = 9000000000 bytes, over twice the field's limit
    // of 4294967295. The received total stays as it was, since each direction is summed by itself.
    EXPECT_EQ(record.txVideoTotal, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(record.txTotal, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(record.rxVideoTotal, 900000000u);
}

TEST_F(ChannelStatisticsTest, TheDigestsGoToTheRoomAtMostEveryTenAndThirtySeconds) {
    transport.notify("onAddStream", streamRecord("s4", "u1", "u1:video:cam0"));
    transport.notify("onAddStream", streamRecord("s5", "u1", "u1:screen:screen"));
    transport.notify("onAddStream", streamRecord("s1", "u2", "u2:video:cam0"));
    drain();
    // Reported before any video because the digest takes its delay of 40 from here, for the audio
    // part and the video part alike.
    channel->onLocalAudioStats(LocalAudioStats{480, 100, 48 * 1024}, 40);
    const auto localAt = [&](int64_t ms, const char* connectionId) {
        time.advance(ms);
        channel->onLocalVideoStats("cam0", "video", connectionId, localVideo(512000), 2, 0);
        drain();
    };
    // Reports fall at 0, 5, 10, 12 and 20 s. Those at 0, 10 and 20 s are uploaded; the one at 12 s
    // is held back although it is the first for its stream.
    localAt(0, "u1:video:cam0");
    localAt(5000, "u1:video:cam0");
    localAt(5000, "u1:video:cam0");  // 10 s after the first
    localAt(2000, "u1:screen:screen");  // one pause for the channel, whichever stream
    localAt(8000, "u1:screen:screen");
    const std::string digest =
        R"([{"peerId":"u1","stats":{"audio":{"currentDelay":40},"cpuOccupancy":N,)"
        R"("video":{"currentDelay":40,"frameRate":15,"videoHeight":240,"videoWidth":320}},)";
    EXPECT_THAT(sentArgs("setStreamStats"), ElementsAre(digest + R"("streamId":"s4"}])",
                                                        digest + R"("streamId":"s4"}])",
                                                        digest + R"("streamId":"s5"}])"));

    const auto remoteAt = [&](int64_t ms, const char* connectionId) {
        time.advance(ms);
        channel->onRemoteVideoStats("u2", "video", connectionId, remoteVideo(512000), 2);
        drain();
    };
    remoteAt(0, "u2:video:cam0");
    remoteAt(10000, "u2:video:cam0");
    remoteAt(20000, "u2:video:cam0");  // 30 s after the first
    // A stream the room never announced is told to the application, never uploaded.
    remoteAt(0, "u7:video:cam0");
    // The peerId is the local user who receives the stream, while streamId names the stream of u2.
    // The bitrate goes up in plain bits per second, not divided by 1024.
    const std::string subDigest =
        R"([{"peerId":"u1","stats":{"video":{"bitsPerSecond":512000,"frameRate":15,)"
        R"("videoHeight":240,"videoWidth":320}},"streamId":"s1"}])";
    EXPECT_THAT(sentArgs("setStreamSubStats"), ElementsAre(subDigest, subDigest));
    EXPECT_EQ(stats.remoteVideo().size(), 4u);
    // The prefix matches both digest events. They go out under the room's name and ask for no
    // acknowledgement.
    for (const FakeRoomTransport::SentMessage& sent : transport.sent())
        if (sent.message.event.rfind("setStream", 0) == 0) {
            EXPECT_EQ(sent.name, "room1");
            EXPECT_FALSE(sent.needAck);
        }
}

// A leave restarts the upload pause, so the first local statistics after a forced rejoin go
// up at once, however little time has passed since the last upload of the earlier session.
TEST_F(ChannelStatisticsTest, AForcedRejoinUploadsItsFirstLocalStatisticsAtOnce) {
    const auto localVideoNow = [&] {
        channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(512000), 2, 0);
        drain();
    };
    transport.notify("onAddStream", streamRecord("s4", "u1", "u1:video:cam0"));
    drain();
    localVideoNow();
    forceReconnect();
    rejoinWith("[0, {}]");
    ASSERT_EQ(channel->joinStep(), 2);
    // The same connection id now belongs to stream s6. An upload that still named s4 would mean
    // that the stream table of the earlier session had outlived the rejoin.
    transport.notify("onAddStream", streamRecord("s6", "u1", "u1:video:cam0"));
    drain();
    localVideoNow();
    const std::vector<std::string> uploads = sentArgs("setStreamStats");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[1].find(R"("streamId":"s6")"), std::string::npos) << uploads[1];
}

TEST_F(ChannelStatisticsTest, TheLeaveHandsOnTheLastRecordAndLaterReportsAreDropped) {
    reportEverything(channel);
    drain();
    // The record to compare with the one handed on at the leave. The reports that follow would
    // raise its totals if the leave made a fresh record instead of keeping the last one triggered.
    const RtcStats last = triggered();
    // Reports after the last trigger count for it no more.
    channel->onLocalVideoStats("cam0", "video", "u1:video:cam0", localVideo(4000000), 2, 0);
    channel->onLocalAudioStats(LocalAudioStats{480, 100, 48 * 1024}, 40);
    drain();
    // Two by now, one from reportEverything and one from triggered; the onRtcStats sent during the
    // leave must not add a third.
    const size_t triggers = stats.rtcStats().size();

    channel->leaveChannel();
    drain();
    // Reports that reach the channel in its leave's pause belong to a join that is over.
    reportEverything(channel);
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    ASSERT_EQ(stats.leaves().size(), 1u);
    EXPECT_EQ(rtcStatsFields(stats.leaves()[0].record), rtcStatsFields(last));
    EXPECT_EQ(stats.rtcStats().size(), triggers);
    // The one in reportEverything before the leave and the one of 4000000 bit/s; the report made
    // during the pause is not passed on.
    EXPECT_EQ(stats.localVideo().size(), 2u);

    // The next join counts from zero.
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    // Read before the next trigger, so the running record itself must have been reset by the join
    // and not merely the copy handed out.
    EXPECT_EQ(rtcStatsFields(channel->runningStats()), rtcStatsFields(RtcStats{}));
    EXPECT_EQ(triggered().txVideoTotal, 0u);
}

TEST_F(ChannelStatisticsTest, TheAudioRatesAreLoggedOncePerThirtySeconds) {
    LogLineRecorder log;
    const auto reportAt = [&](int64_t ms) {
        time.advance(ms);
        channel->onRemoteAudioStats(remoteAudio("u2"));
        channel->onRemoteAudioStats(remoteAudio("u3"));
        channel->onLocalAudioStats(LocalAudioStats{480, 100, 48 * 1024}, 40);
        drain();
    };
    reportAt(0);
    reportAt(30000);
    reportAt(1);
    // Six remote reports give two lines. The remote users share one pause, so u2, reported first,
    // uses it up and u3 is never logged. The third round comes 1 ms after the second and logs
    // nothing.
    EXPECT_EQ(log.linesWith("remote(").size(), 2u);
    EXPECT_EQ(log.linesWith("remote(u2) audio br: 49152, loss: 3").size(), 2u);
    // Local audio keeps a pause of its own; otherwise the remote line just before it would have
    // silenced it each time.
    EXPECT_EQ(log.linesWith("local audio br: 49152").size(), 2u);
    // Debug lines: they come back every 30 s for as long as audio flows.
    for (const char* part : {"remote(", "local audio br: "})
        for (const LogLineRecorder::Line& line : log.linesWith(part))
            EXPECT_EQ(line.level, kSdkLogDebug) << line.text;
}
