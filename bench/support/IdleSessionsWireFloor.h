#pragma once

#include "bench/support/LoopbackProbePhases.h"
#include "tests/support/ProcessUsage.h"

#include <string>
#include <vector>

namespace orvo {

// What the wire of N idle message sessions costs their side with nothing but bare connected
// loopback sockets and plain threads, with the packets at the times the library's sessions
// sent theirs, so that a benchmark can set the library's idle channels against the least
// their packets can cost.
// The session side has two threads, as the reactor has: a timer thread that wakes at each of
// the clock's 5 ms points where a session's probe is due and sends every probe due there, each
// session every 100 ms at its own phase (a late run does not move the later probes, so they
// keep the times they were given), and an I/O thread that waits in epoll for all N sockets,
// reads each ready socket with recvmmsg and answers each peer probe with one send. The peer
// side (the room server's role, not counted) echoes every probe at once and probes each
// session in the same way at the phase it is given for it. Datagrams have the sizes of the
// real probe and echo.
// Thread contract: measure blocks the calling thread, which must not be counted.
class IdleSessionsWireFloor {
public:
    struct Figures {
        ProcessUsage::Share sessionSide;  // both session-side threads
        ProcessUsage::Share timer;
        ProcessUsage::Share io;
        double datagramsPerSecond = 0;    // sent and received by the session side
        int sessionPoints = 0;            // the distinct 5 ms points a 100 ms of their probes
        int peerPoints = 0;               // and of the peer's
    };

    // One session for each of `sessions`, probing at its client phase and probed at its server
    // phase, on sockets bound to `sessionAddress` and `peerAddress`; measures over
    // `windowSeconds` after `settleSeconds`. Zero figures when a socket cannot be made.
    static Figures measure(const std::vector<LoopbackProbePhases::Session>& sessions,
                           const std::string& sessionAddress, const std::string& peerAddress,
                           double settleSeconds, double windowSeconds);
};

} // namespace orvo
