#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// Where in each 100 ms the probes of running message sessions leave, read off the loopback
// device with a packet socket (which needs root, as netns-run gives): for every client session
// of one server host, the 5 ms point of its own probes and of the server's probes to it.
// Thread contract: read blocks the calling thread for the time it is given.
class LoopbackProbePhases {
public:
    struct Session {
        uint16_t clientPort = 0;
        uint64_t clientPhaseMs = 0;  // a multiple of 5 below 100
        uint64_t serverPhaseMs = 0;
    };

    // Watches loopback for `seconds` and returns the sessions to `serverHost` (dotted IPv4),
    // except those to `skippedServerPort`, that probed both ways meanwhile, each phase the
    // point its probes left at most often. Empty when no packet socket can be opened.
    static std::vector<Session> read(const std::string& serverHost, uint16_t skippedServerPort,
                                     double seconds);
};

} // namespace orvo
