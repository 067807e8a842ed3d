#pragma once

#include <string>

// True when a UDP socket of this machine is bound to ipv4:port (or to any address on port), as
// /proc/net/udp lists them. The room server speaks a protocol of its own over UDP, so the demo
// knows it is ready by its sockets rather than by asking it.
bool isUdpPortBound(const std::string& ipv4, int port);
