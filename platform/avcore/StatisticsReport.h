#pragma once

#include "include/OrvoStats.h"

#include <string>
#include <vector>

namespace orvo {

// What the stand-in media engine reports for one channel at each statistics interval, in
// this order: local video, remote video, local audio, remote audio, network quality, and then
// onRtcStats as the trigger for the statistics of the whole join. Each entry gives the texts
// and values of its observer slot after the channel id.
struct StatisticsReport {
    struct LocalVideo {
        std::string kind = "video";
        std::string connectionId;
        LocalVideoStats stats;
        int factor = 1;
        int extra = 0;
        std::string sourceText;  // the slot's last text
    };
    struct RemoteVideo {
        std::string uid;
        std::string kind = "video";
        std::string connectionId;
        RemoteVideoStats stats;
        int factor = 1;
    };
    struct LocalAudio {
        LocalAudioStats stats;
        int extra = 0;
    };
    struct RemoteAudio {
        RemoteAudioStats stats;
    };
    struct NetworkQuality {
        std::string id;
        std::string connectionId;
        int quality1 = 0;
        int quality2 = 0;
        bool deliver = true;
    };

    std::string channelId;
    std::vector<LocalVideo> localVideo;
    std::vector<RemoteVideo> remoteVideo;
    std::vector<LocalAudio> localAudio;
    std::vector<RemoteAudio> remoteAudio;
    std::vector<NetworkQuality> networkQuality;
    bool rtcStats = true;
    int intervalMs = 2000;
    // Reports to raise before the stream ends by itself; 0 runs until it is stopped.
    int reportLimit = 0;
};

} // namespace orvo
