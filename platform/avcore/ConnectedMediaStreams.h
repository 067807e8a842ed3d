#pragma once

#include "platform/avcore/StatisticsReport.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

class MediaStreamEmitters;

// The media a real engine starts once a connection is connected, for the stand-in's automatic
// mode: camera frames (unless the connection carries audio only) and microphone frames for a
// publishing connection, the remote user's video and audio frames for a receiving one, and for
// every channel with connected connections a statistics report every two seconds that covers
// them all. A closed connection takes its streams along.
// Thread: any but the streams' own threads; the calls run one at a time and wait for the
// streams they stop, so none may come from inside an observer call of a stream.
class ConnectedMediaStreams {
public:
    explicit ConnectedMediaStreams(MediaStreamEmitters& emitters) : emitters_(emitters) {}

    // Starts the connection's media; a connection that carries media already keeps it.
    void connected(const std::string& channelId, const std::string& connectionId,
                   bool receiving);
    void closed(const std::vector<std::string>& connectionIds);
    // Forgets every stream after the emitters have stopped them all.
    void forgetAll();

private:
    struct Carried {
        std::string channelId;
        bool receiving = false;
        std::vector<int> streams;
    };

    // Both under mutex_.
    StatisticsReport reportFor(const std::string& channelId) const;
    void restartStatistics(const std::string& channelId);

    MediaStreamEmitters& emitters_;
    std::mutex mutex_;
    std::map<std::string, Carried> connections_;
    std::map<std::string, int> statistics_;  // channel id -> its report stream
};

} // namespace orvo
