#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// A run's faults over time, chosen by a seed: the link faults of every member's relays, rising
// in steps from no loss to 30 %, a silent server (stopped for 5 s), a member's line cut and
// restored, and, when asked for, the server killed and started again on the same address and
// ports. The seed also picks which members share their screen, play a movie into the room or
// have the server play a file of its library, and which of them withdraw it again, which
// withdraw their camera and microphone for a while or for good, which move into a second room
// for a while or for good, which join as CDN live pushers (they hear the room's pushes) and
// which add a CDN push address to their room for a while or for good, and, when asked for,
// which member evicts which other (the evicted member joins again). Thread: one owner thread.
struct ChaosScript {
    enum class Kind { LinkFaults, ServerSilent, ServerRestart, LineCut };

    struct Step {
        int64_t atMs = 0;  // since the script started
        Kind kind = Kind::LinkFaults;
        double loss = 0;       // LinkFaults: the share dropped each way
        double duplicate = 0;  // LinkFaults
        double reorder = 0;    // LinkFaults
        uint32_t delayMs = 0;  // LinkFaults
        int member = -1;       // LineCut
        int64_t durationMs = 0;  // ServerSilent, LineCut
    };

    // A source a member starts, and perhaps stops, at times after its first join.
    struct Source {
        int64_t startMs = -1;  // -1: never started
        int64_t stopMs = -1;   // -1: kept to the end
    };
    struct MemberPlan {
        Source screen;
        Source movie;
        Source library;
        Source cameraOff;  // the camera and microphone withdrawn at startMs, back at stopMs
        Source move;       // into the second room at startMs, back home at stopMs
        Source push;       // a CDN push address added at startMs, removed at stopMs
        bool cdnPusher = false;  // joins as a CDN live pusher
        int64_t evictAtMs = -1;  // evicts member evictTarget at this time after its join
        int evictTarget = -1;
    };

    uint32_t seed = 0;
    int64_t lengthMs = 0;
    std::vector<Step> steps;  // by time
    std::vector<MemberPlan> plans;  // by member; a member without one only publishes its camera

    // A script of lengthMs for members members; withRestart adds the server restart,
    // withEviction an eviction.
    static ChaosScript make(uint32_t seed, int members, int64_t lengthMs, bool withRestart,
                            bool withEviction);
    static const char* kindName(Kind kind);
    // One line per step, for the run's output.
    std::string describe() const;
};

} // namespace orvo
