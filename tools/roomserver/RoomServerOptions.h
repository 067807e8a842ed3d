#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// The room server's command line:
//   orvo_room_server [--host ADDR] [--port N] [--signal-port N] [--token-seconds N]
//                    [--idle-seconds N] [--secret-file PATH]
// --host is the IPv4 address both servers bind and the getconfig answer hands out (default
// 127.0.0.1; 0.0.0.0 is refused, clients could not reach it); --port the API port (3000);
// --signal-port the signalling port (0: any free one); --token-seconds the token lifetime the
// answers give (3600); --idle-seconds how long a client may stay silent before it counts as
// gone (15; a live client sends a probe every 100 ms), rounded up to the message layer's unit
// of 1.5 s; --secret-file the file that keeps the join-signature secret across restarts
// (made, mode 0600, when missing; none: a fresh secret at every start).
struct RoomServerOptions {
    std::string host = "127.0.0.1";
    uint16_t apiPort = 3000;
    uint16_t signalPort = 0;
    int tokenSeconds = 3600;
    int idleSeconds = 15;
    std::string secretFile;
    bool help = false;

    // The message sessions' time-out for idleSeconds: the silence limit is 1.5 s per unit.
    uint32_t sessionTimeoutSeconds() const;

    // False with `error` set for an unknown option, a missing or bad value.
    static bool parse(const std::vector<std::string>& args, RoomServerOptions& options,
                      std::string& error);
    static std::string usage();
};

} // namespace orvo
