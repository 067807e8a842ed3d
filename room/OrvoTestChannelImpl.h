#pragma once

#include "room/OrvoChannelImpl.h"
#include "room/channel/nettest/LastmileProbe.h"
#include "room/channel/nettest/NetworkTestQuality.h"

#include <atomic>
#include <optional>
#include <string>

namespace orvo {

// The channel of the engine's network tests, its default channel while a test runs: a whole
// channel (getconfig, signalling, "joinRoom", publish, subscribe, negotiation) that joins a
// throw-away room and changes that machinery only through the hooks it replaces.
// - The echo test publishes the microphone and subscribes its own stream back, delayed by
//   the chosen interval.
// - The last-mile probe (LastmileProbe) publishes a synthetic video ("neworktest") at the
//   uplink bitrate, asks the server for its generated "fake" stream, samples both directions
//   once a second from the join's start, and after 30 samples (or a failed publish or
//   subscribe) reports onLastmileProbeReport and leaves, released, without a leave callback.
//   A leave of the application or the engine ends the probe without a report.
// A receiving connection of an own stream carries the suffix "-down", so that it stays apart
// from the publishing connection of the same stream.
// Thread: as OrvoChannelImpl. Callbacks go to the engine handler.
class OrvoTestChannelImpl : public OrvoChannelImpl {
public:
    static constexpr char kFakeStreamType[] = "fake";
    static constexpr char kReceivingSuffix[] = "-down";
    static constexpr char kTestChannelType[] = "2";

    // A new test channel with one reference, the creator's. Never null.
    static OrvoTestChannelImpl* create(const char* channelId);

    // Starts the echo test: joins as userId and subscribes the own streams back with a delay
    // of intervalSeconds. 0, also (doing nothing) when already joined. Calling thread; the
    // join runs on the engine thread.
    int startEchoTest(int intervalSeconds, const std::string& channelId,
                      const std::string& userId);
    // Starts the probe with the application's settings: 0, or -1 when already joined or
    // without settings. Calling thread; the join runs on the engine thread.
    int startLastmileProbeTest(const LastmileProbeConfig* config, const std::string& channelId,
                               const std::string& userId);

    bool isTestChannel() const override { return true; }
    // The test's publication of the source (empty: the default camera) on the engine thread:
    // the microphone in the echo test, the source's video in the probe. When called on
    // another thread it is posted and 0 returned.
    int publish_i(const std::string& sourceId, const std::string& toId) override;
    // After a rejoin the test publishes again its streams not withdrawn since, and what else
    // still runs.
    void publishAgainAfterRejoin() override;
    // A withdrawn echo microphone stays withdrawn through a rejoin. Engine thread.
    void ownPublicationWithdrawn(const std::string& connectionId) override;
    // The quality readings become onNetworkTestQuality, on the engine thread (posted from
    // another thread).
    void onNetworkQuality(const std::string& id, const std::string& connectionId, int quality1,
                          int quality2, bool deliver) override;
    // A publishing connection (direction 0) says "ispublisher" true, a receiving one false.
    void amendSignalingMessage(JsonObject& firstArgument, int direction) override;
    // The part of the id before its first "-down".
    std::string mapConnectionToStreamId(const std::string& connectionId) override;
    // The echo's subscription of an own stream is retried under its "-down" connection, apart
    // from the stream's publication; the probe's "fake" stream has no publication of its own
    // media, so its request and its subscription share one entry.
    std::string subscriptionRetryKey(const std::string& connectionId) override;
    // The probe's uplink bitrate in kbps (bits per second / 1024) for every local offer and
    // bandwidth setting; -1 outside a probe or without a media engine. Engine thread.
    int getVideoBitrate(const std::string& sourceId, const std::string& type) override;

protected:
    explicit OrvoTestChannelImpl(const std::string& channelId);
    ~OrvoTestChannelImpl() override;

    int joinChannel_i(std::string token, std::string channelId, std::string info,
                      std::string uid, bool cdnLivePusher, bool localRecorder,
                      bool cloudMediaSource, std::optional<JoinChannelOptions> options) override;
    void leaveChannel_i(bool notify, bool quit) override;
    std::string getChannelType() const override { return kTestChannelType; }
    void releaseTimers() override;
    int parseSerialInfo(const JsonObject& answer) override;
    // Starts the test's traffic instead of the join callbacks.
    void handleJoinChannelResult_ii() override;
    bool isLocalUserStream(const std::string& uid, const std::string& type) override;
    // A receiving connection (direction 1) of a stream gets the suffix "-down".
    std::string mapStreamToConnectionId(const std::string& connectionId, int direction) override;
    void onSubscribeFailed() override { stopTest(); }
    void onPublishFailed() override { stopTest(); }

private:
    enum class TestMode : int { kNone = 0, kEcho = 1, kProbe = 2 };

    static JoinChannelOptions testJoinOptions();
    bool probing() const { return testMode_.load() == TestMode::kProbe; }
    // The test's streams: the microphone (echo) or the synthetic video and the "fake" request
    // (probe). Engine thread.
    void startTestTraffic_i();
    // A failed publish or subscribe ends a probe at once, with the samples so far.
    void stopTest();
    // The probe's end: the synthetic source goes, the channel leaves for good without the
    // leave callback, and the result reaches the application. Engine thread.
    void finishProbe_i();
    void removeTestSource_i();

    std::atomic<TestMode> testMode_{TestMode::kNone};
    std::atomic<int> echoDelaySec_{0};
    LastmileProbe probe_;
    NetworkTestQuality quality_;
    // The synthetic source is in the media engine (engine thread).
    bool testSourceAdded_ = false;
    // The echo's microphone connection while it is published, else empty (engine thread).
    std::string echoConnection_;
};

} // namespace orvo
