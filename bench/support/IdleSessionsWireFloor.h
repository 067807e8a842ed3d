#pragma once

#include "tests/support/ProcessUsage.h"

#include <string>
#include <vector>

namespace orvo {

// What the wire of N idle message sessions costs their side with nothing but bare connected
// loopback sockets and plain threads, on the library's own timing, so that a benchmark can set
// the library's idle channels against the least their packets can cost.
// The session side has two threads, as the reactor has: a timer thread that sends each
// session's probe when it falls due by the sessions' rule (due 100 ms after the last probe, run
// only at the clock's 5 ms points, the first point 5 to 9 ms after the session opened, every
// session due at one point sent in one wake-up, each reading the clock as it runs, so a late
// run moves that session's later points as it does in the library), and an I/O thread that
// waits in epoll for all N sockets, reads each ready socket with recvmmsg and answers each
// peer probe with one send. The peer side (the room server's role, not counted) echoes every
// probe at once and probes each session by the same rule from the same open time: the server
// opens its session when the client's first packet arrives, a loopback exchange after the
// client opened its own. Datagrams have the sizes of the real probe and echo.
// Thread contract: measure blocks the calling thread, which must not be counted.
class IdleSessionsWireFloor {
public:
    struct Figures {
        ProcessUsage::Share sessionSide;  // both session-side threads
        ProcessUsage::Share timer;
        ProcessUsage::Share io;
        double datagramsPerSecond = 0;    // sent and received by the session side
        int firstPointsPer100Ms = 0;      // the distinct 5 ms points of the first probes
    };

    // Opens one session a time in `opensMs` (milliseconds of the monotonic clock, as the
    // library's sessions opened; replayed a whole number of 100 ms later, so each keeps its
    // phase and 5 ms point), on sockets bound to `sessionAddress` and `peerAddress`; measures
    // over `windowSeconds`, `settleSeconds` after the last open. Zero figures when a socket
    // cannot be made.
    static Figures measure(const std::vector<double>& opensMs, const std::string& sessionAddress,
                           const std::string& peerAddress, double settleSeconds,
                           double windowSeconds);
};

} // namespace orvo
