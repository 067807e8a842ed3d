#pragma once

#include "include/OrvoStats.h"
#include "tests/support/RoomEventRecorder.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

// Every field of the record as text, so two records compare whole (the record has padding).
std::string rtcStatsFields(const RtcStats& stats);

// A RoomEventRecorder that also keeps a copy of every statistics record it is handed, with the
// channel (null for the engine form) and the thread of the call.
// Thread contract: callbacks on any thread; the readers from any thread.
class StatisticsRecorder : public RoomEventRecorder {
public:
    template <class Record>
    struct Seen {
        Record record;
        IOrvoChannel* channel = nullptr;
        std::thread::id thread;
    };

    std::vector<Seen<RtcStats>> rtcStats() const { return copy(rtcStats_); }
    std::vector<Seen<RtcStats>> leaves() const { return copy(leaves_); }
    std::vector<Seen<LocalVideoStats>> localVideo() const { return copy(localVideo_); }
    std::vector<Seen<RemoteVideoStats>> remoteVideo() const { return copy(remoteVideo_); }
    std::vector<Seen<LocalAudioStats>> localAudio() const { return copy(localAudio_); }
    std::vector<Seen<RemoteAudioStats>> remoteAudio() const { return copy(remoteAudio_); }
    // "<id> <quality1> <quality2>" per call.
    std::vector<Seen<std::string>> networkQuality() const { return copy(networkQuality_); }

    void onLeaveChannel(const RtcStats* stats) override;
    void onRtcStats(const RtcStats* stats) override;
    void onLocalVideoStats(const LocalVideoStats* stats) override;
    void onRemoteVideoStats(const RemoteVideoStats* stats) override;
    void onLocalAudioStats(const LocalAudioStats* stats) override;
    void onRemoteAudioStats(const RemoteAudioStats* stats) override;
    void onNetworkQuality(const char* peerText, int quality1, int quality2) override;

    void onLeaveChannel(IOrvoChannel* channel, const RtcStats* stats) override;
    void onRtcStats(IOrvoChannel* channel, const RtcStats* stats) override;
    void onRemoteVideoStats(IOrvoChannel* channel, const RemoteVideoStats* stats) override;
    void onRemoteAudioStats(IOrvoChannel* channel, const RemoteAudioStats* stats) override;
    void onNetworkQuality(IOrvoChannel* channel, const char* peerText, int quality1,
                          int quality2) override;

private:
    template <class Record>
    void keep(std::vector<Seen<Record>>& into, IOrvoChannel* channel, const Record* record) {
        std::lock_guard<std::mutex> lock(statsMutex_);
        into.push_back({record ? *record : Record{}, channel, std::this_thread::get_id()});
    }
    template <class Record>
    std::vector<Seen<Record>> copy(const std::vector<Seen<Record>>& from) const {
        std::lock_guard<std::mutex> lock(statsMutex_);
        return from;
    }

    mutable std::mutex statsMutex_;
    std::vector<Seen<RtcStats>> rtcStats_;
    std::vector<Seen<RtcStats>> leaves_;
    std::vector<Seen<LocalVideoStats>> localVideo_;
    std::vector<Seen<RemoteVideoStats>> remoteVideo_;
    std::vector<Seen<LocalAudioStats>> localAudio_;
    std::vector<Seen<RemoteAudioStats>> remoteAudio_;
    std::vector<Seen<std::string>> networkQuality_;
};

} // namespace orvo
