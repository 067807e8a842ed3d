/*
 * Drives an echo test or a network probe through the ordinary join of OrvoChannelImpl. The two
 * start methods record the mode and the settings first and then join; on the engine thread
 * joinChannel_i applies them and begins the probe's sampling, and the join's completion sends the
 * traffic through startTestTraffic_i and publish_i. The stream and connection mappings let a user
 * receive streams of its own. A probe ends either in finishProbe_i, which reports, or in
 * leaveChannel_i with quit set, which does not. The atomics testMode_ and echoDelaySec_ carry the
 * choice between threads; the other test state belongs to the engine thread.
 */
#include "room/OrvoTestChannelImpl.h"

#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelErrors.h"
#include "room/ChannelSessionInfo.h"

#include <cassert>

namespace orvo {
namespace {

// Compared with the direction argument of amendSignalingMessage and mapStreamToConnectionId, so
// they must stay equal to the values passed to those hooks.
constexpr int kPublishDirection = 0;
constexpr int kSubscribeDirection = 1;

} // namespace

OrvoTestChannelImpl* OrvoTestChannelImpl::create(const char* channelId) {
    return new OrvoTestChannelImpl(textOrEmpty(channelId));
}

// The probe's callback goes through post, which brings finishProbe_i to the engine thread it
// asserts. A leave may run before the posted task does, so finishProbe_i checks again that the
// probe is running.
OrvoTestChannelImpl::OrvoTestChannelImpl(const std::string& channelId)
    : OrvoChannelImpl(channelId),
      probe_(time(), [this] { post([this] { finishProbe_i(); }); }) {}

OrvoTestChannelImpl::~OrvoTestChannelImpl() = default;

// Automatic publishing is off because startTestTraffic_i chooses what each test sends; automatic
// subscribing is on so that the returned streams need no call of their own.
JoinChannelOptions OrvoTestChannelImpl::testJoinOptions() {
    JoinChannelOptions options;
    options.autoSubscribeAudio = true;
    options.autoSubscribeVideo = true;
    options.autoPublishAudio = false;
    options.autoPublishVideo = false;
    return options;
}

// ---------------------------------------------------------------- starting a test

int OrvoTestChannelImpl::startEchoTest(int intervalSeconds, const std::string& /*channelId*/,
                                       const std::string& userId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoTestChannelImpl::startEchoTest interval:"
                               << intervalSeconds << " cid:" << channelId();
    // A second call while joined changes neither the delay nor the mode: after a start with 2
    // seconds, a call with 10 returns kOrvoOk and the delay stays 2.
    if (joinStep() == static_cast<int>(JoinStep::kJoined))
        return kOrvoOk;
    // Both values are stored before the join is requested, because joinChannel_i reads them on the
    // engine thread.
    echoDelaySec_.store(intervalSeconds);
    testMode_.store(TestMode::kEcho);
    const JoinChannelOptions options = testJoinOptions();
    return joinChannel("", "", userId.c_str(), &options);
}

int OrvoTestChannelImpl::startLastmileProbeTest(const LastmileProbeConfig* config,
                                                const std::string& /*channelId*/,
                                                const std::string& userId) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoTestChannelImpl::startLastmileProbeTest cid:"
                               << channelId();
    // Unlike the echo test, an existing join is a failure here. The null check must come before
    // the task below, which dereferences config while it is being captured.
    if (joinStep() == static_cast<int>(JoinStep::kJoined) || !config)
        return kOrvoFailed;
    // The task captures *config by value, so the engine thread does not go back to the caller's
    // pointer.
    testMode_.store(TestMode::kProbe);
    // Posted before the join, so the join's body finds the probe configured.
    post([this, settings = *config] { probe_.configure(settings); });
    const JoinChannelOptions options = testJoinOptions();
    return joinChannel("", "", userId.c_str(), &options);
}

// The base join runs first, and the test's additions follow only when it was accepted. It runs
// again for each rejoin, so the steps below must cope with a test that is already set up.
int OrvoTestChannelImpl::joinChannel_i(std::string token, std::string channelId,
                                       std::string info, std::string uid, bool cdnLivePusher,
                                       bool localRecorder, bool cloudMediaSource,
                                       std::optional<JoinChannelOptions> options) {
    assert(onEngineThread());
    const int result = OrvoChannelImpl::joinChannel_i(
        std::move(token), std::move(channelId), std::move(info), std::move(uid), cdnLivePusher,
        localRecorder, cloudMediaSource, options);
    // A refused join leaves a running test as it is.
    if (result != kOrvoOk)
        return result;
    // The join cleared the subscription settings of the last room.
    if (testMode_.load() == TestMode::kEcho)
        setSubscribeDelaySec(echoDelaySec_.load());
    IMediaEngine* media = mediaEngine();
    if (!probing() || !media)
        return kOrvoOk;
    // A leave without quit keeps the synthetic source, so the flag stops a rejoin from adding it a
    // second time.
    if (probe_.settings().probeUplink && !testSourceAdded_) {
        const LastmileProbe::Resolution size = probe_.uplinkResolution();
        media->addTestVideoSource(LastmileProbe::kTestSourceId, size.width, size.height);
        testSourceAdded_ = true;
    }
    // The samples count from the join's start, not from its completion.
    const std::string uplink = textOrEmpty(media->videoConnectionIdForPublish(
        roomId().c_str(), localUserId().c_str(), LastmileProbe::kTestSourceId));
    // The downlink is sampled under its receiving name: for user "42" this gives "42:fake-down",
    // while the request in startTestTraffic_i names "42:fake".
    const std::string downlink =
        mapStreamToConnectionId(localUserId() + ":" + kFakeStreamType, kSubscribeDirection);
    probe_.setTime(time());
    probe_.start(*media, uplink, downlink);
    return kOrvoOk;
}

// ---------------------------------------------------------------- the test's streams

void OrvoTestChannelImpl::handleJoinChannelResult_ii() {
    assert(onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoTestChannelImpl::handleJoinChannelResult_ii mode:"
                               << static_cast<int>(testMode_.load()) << logIds();
    // Traffic has to wait for the completed join, since publish_i refuses with kOrvoErrNotJoined
    // at any earlier step.
    startTestTraffic_i();
}

// An empty echoConnection_ in echo mode means the microphone was withdrawn or not published, so it
// is not started again. A probe passes the condition regardless and repeats its uplink and
// downlink requests; with no mode set, startTestTraffic_i does nothing.
void OrvoTestChannelImpl::publishAgainAfterRejoin() {
    assert(onEngineThread());
    // A microphone the application (or a refusal for good) withdrew is not the test's any more.
    if (testMode_.load() != TestMode::kEcho || !echoConnection_.empty())
        startTestTraffic_i();
    // What the application started in the test's room through the engine (a screen, a movie,
    // a library file) goes on as in any room.
    publishKeptSourcesAgain();
}

void OrvoTestChannelImpl::startTestTraffic_i() {
    assert(onEngineThread());
    switch (testMode_.load()) {
    case TestMode::kEcho:
        // The empty id makes publish_i take the media engine's default video source, but in echo
        // mode it only looks up the audio connection for it.
        publish("");
        return;
    case TestMode::kProbe:
        if (probe_.settings().probeUplink) {
            // The uplink is marked and the encoder configured before the publication is requested.
            // The size comes from the same uplinkResolution() that joinChannel_i used for the
            // synthetic source, which keeps source and encoder alike.
            probe_.markUplinkStarted();
            const LastmileProbe::Resolution size = probe_.uplinkResolution();
            VideoEncoderConfiguration encoder;
            encoder.width = size.width;
            encoder.height = size.height;
            encoder.fps = LastmileProbe::kProbeFrameRate;
            setVideoEncoderConfiguration(&encoder, LastmileProbe::kTestSourceId);
            publish(LastmileProbe::kTestSourceId);
        }
        // Independent of the uplink branch: a probe may ask for one direction, both or neither.
        if (probe_.settings().probeDownlink)
            sendPublishCMD(true, localUserId() + ":" + kFakeStreamType, kFakeStreamType,
                           kFakeStreamType, "");
        return;
    case TestMode::kNone:
        return;
    }
}

// Off the engine thread the strings are copied into a task and kOrvoOk only means that it was
// posted. The result of that later run is dropped, which is why a missing join is also reported
// through onError.
int OrvoTestChannelImpl::publish_i(const std::string& sourceId, const std::string& toId) {
    if (!onEngineThread()) {
        post([this, sourceId, toId] { publish_i(sourceId, toId); });
        return kOrvoOk;
    }
    if (currentJoinStep() != JoinStep::kJoined) {
        onError(kOrvoErrNotJoined, "");
        return kOrvoFailed;
    }
    IMediaEngine* media = mediaEngine();
    if (!media)
        return kOrvoFailed;
    const std::string source =
        sourceId.empty() ? textOrEmpty(media->getDefaultVideoSourceId()) : sourceId;
    if (probing()) {
        // An empty connection id means there is nothing to send; the method then still returns
        // kOrvoOk.
        const std::string connection = textOrEmpty(media->videoConnectionIdForPublish(
            roomId().c_str(), localUserId().c_str(), source.c_str()));
        if (!connection.empty())
            sendPublishCMD(true, connection, "video", source, "");
    } else if (testMode_.load() == TestMode::kEcho) {
        // The echo test publishes only the microphone.
        const std::string connection = textOrEmpty(media->audioConnectionIdForPublish(
            roomId().c_str(), localUserId().c_str(), source.c_str()));
        if (!connection.empty()) {
            // Remembered before the command goes out, so that ownPublicationWithdrawn can
            // recognise this connection from then on.
            echoConnection_ = connection;
            sendPublishCMD(true, connection, "audio", "audio", "");
        }
    }
    return kOrvoOk;
}

void OrvoTestChannelImpl::ownPublicationWithdrawn(const std::string& connectionId) {
    assert(onEngineThread());
    OrvoChannelImpl::ownPublicationWithdrawn(connectionId);
    if (connectionId == echoConnection_)
        echoConnection_.clear();
}

// In echo mode this is false for every stream, because probing() is false. In a probe the user's
// own "video" gives true, while its "fake" and "media" streams and the streams of other users give
// false.
bool OrvoTestChannelImpl::isLocalUserStream(const std::string& uid, const std::string& type) {
    // The echo subscribes every own stream back; the probe only the server's "fake" one.
    return uid == localUserId() && type != "media" && probing() && type != kFakeStreamType;
}

// With direction 1, "42:audio" becomes "42:audio-down"; with direction 0 it stays "42:audio".
std::string OrvoTestChannelImpl::mapStreamToConnectionId(const std::string& connectionId,
                                                         int direction) {
    return direction == kSubscribeDirection ? connectionId + kReceivingSuffix : connectionId;
}

// Undoes the suffix: "42:fake-down" gives "42:fake". Without a suffix find returns npos, and
// substr then returns the whole id.
std::string OrvoTestChannelImpl::mapConnectionToStreamId(const std::string& connectionId) {
    return connectionId.substr(0, connectionId.find(kReceivingSuffix));
}

// For "42:audio" the echo test uses the key "42:audio-down"; in a probe "42:fake" remains as it
// is.
std::string OrvoTestChannelImpl::subscriptionRetryKey(const std::string& connectionId) {
    return testMode_.load() == TestMode::kEcho
               ? mapStreamToConnectionId(connectionId, kSubscribeDirection)
               : connectionId;
}

// The source and type do not matter, as the probe has one uplink. An expected rate of 2048000
// gives 2000.
int OrvoTestChannelImpl::getVideoBitrate(const std::string& /*sourceId*/,
                                         const std::string& /*type*/) {
    assert(onEngineThread());
    if (!mediaEngine() || !probing())
        return kOrvoFailed;
    return static_cast<int>(probe_.settings().expectedUplinkBitrate / 1024);
}

void OrvoTestChannelImpl::amendSignalingMessage(JsonObject& firstArgument, int direction) {
    firstArgument["ispublisher"] = direction == kPublishDirection;
}

// The ids are dropped, so the readings of all connections feed the single quality_. Updating it in
// a posted task keeps it on the engine thread, where the leave paths reset it.
void OrvoTestChannelImpl::onNetworkQuality(const std::string& /*id*/,
                                           const std::string& /*connectionId*/, int quality1,
                                           int quality2, bool /*deliver*/) {
    post([this, quality1, quality2] {
        const int quality = quality_.update(quality1, quality2);
        notifier().notifyEngineHandler(
            [quality](IOrvoEngineEventHandler* h) { h->onNetworkTestQuality(quality); });
    });
}

// The answer is not read, so this step of the join cannot fail on its content.
int OrvoTestChannelImpl::parseSerialInfo(const JsonObject& /*answer*/) {
    // The throw-away room is its own serial.
    session().serialId = roomId();
    return kOrvoOk;
}

// ---------------------------------------------------------------- ending a test

void OrvoTestChannelImpl::stopTest() {
    assert(onEngineThread());
    // A failed publish or subscribe in the echo test ends here without effect; only a running
    // probe is cut short.
    if (!probing() || !probe_.running())
        return;
    // Must precede finishProbe_i, which takes the result from the probe.
    probe_.markEndedEarly();
    finishProbe_i();
}

void OrvoTestChannelImpl::finishProbe_i() {
    assert(onEngineThread());
    // A leave of the application came first: it ended the probe without a report.
    if (!probe_.running())
        return;
    // The result is taken before the channel is left. The base leaveChannel_i is called by name
    // because the override would reset the probe and repeat the clean-up; false and true mean no
    // leave callback and a final leave.
    const LastmileProbeResult result = probe_.finish();
    removeTestSource_i();
    OrvoChannelImpl::leaveChannel_i(false, true);
    quality_.reset();
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoTestChannelImpl::onLastmileProbeReport state:"
                               << result.state << logIds();
    notifier().notifyEngineHandler(
        [&result](IOrvoEngineEventHandler* h) { h->onLastmileProbeReport(&result); });
}

// quit decides whether the test survives: without it the probe, its source and the quality state
// are kept for the next join; with it they are cleared before the base leaves.
void OrvoTestChannelImpl::leaveChannel_i(bool notify, bool quit) {
    assert(onEngineThread());
    if (!quit) {
        // A reconnection, a refused join or giving up the lines: the test goes on with the
        // next join, which finds the echo's delay again.
        OrvoChannelImpl::leaveChannel_i(notify, quit);
        if (testMode_.load() == TestMode::kEcho)
            setSubscribeDelaySec(echoDelaySec_.load());
        return;
    }
    // The application or the engine ends the test: a running probe ends without a report,
    // and its synthetic source goes with it.
    probe_.reset();
    removeTestSource_i();
    quality_.reset();
    OrvoChannelImpl::leaveChannel_i(notify, quit);
}

void OrvoTestChannelImpl::releaseTimers() {
    OrvoChannelImpl::releaseTimers();
    // A channel released for good samples no more; a reconnection's leave keeps the probe.
    if (released())
        probe_.stop();
}

// Does nothing when no source was added, so both ending paths may call it. The flag is cleared
// only after the media engine was told to remove the source.
void OrvoTestChannelImpl::removeTestSource_i() {
    assert(onEngineThread());
    IMediaEngine* media = mediaEngine();
    if (!testSourceAdded_ || !media)
        return;
    media->removeTestVideoSource(LastmileProbe::kTestSourceId);
    testSourceAdded_ = false;
}

} // namespace orvo
