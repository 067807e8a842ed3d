#pragma once

#include <string>

namespace orvo::test {

// One signalling line of a getconfig answer; `extra` is spliced into the object as it is. A
// line that is not usable lacks its wss port, so a join passes over it.
inline std::string lineJson(const std::string& udpAddress, int udpPort,
                            const std::string& extra = "",
                            const std::string& apiAddr = "api-line.test", bool usable = true) {
    return std::string(R"({"signal_tcp_addr":"10.0.0.1","signal_tcp_port_msg":7000,)") +
           (usable ? R"("signal_tcp_port_wss":7001,)" : "") + R"("signal_udp_addr":")" +
           udpAddress + R"(","signal_udp_port_msg":)" + std::to_string(udpPort) +
           R"(,"api_addr":")" + apiAddr + "\"" + extra + "}";
}

} // namespace orvo::test
