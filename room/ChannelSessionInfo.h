#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// One signalling line of a getconfig answer. The channel connects to the UDP address and port;
// the TCP fields only decide whether the line is usable.
struct SignalLineInfo {
    std::string name;
    std::string signal_tcp_addr;
    int32_t signal_tcp_port_msg = 0;
    int32_t signal_tcp_port_wss = 0;
    std::string signal_udp_addr;
    int32_t signal_udp_port_msg = 0;
    std::string api_addr;
};

// The client's location as the server sees it ("user_info" of the answer).
struct UserLocationInfo {
    std::string country;
    std::string province;
    std::string city;
    std::string isp;
    std::string self_ip;
    std::string area_id;
};

// The server-given data of the current join, filled from the getconfig answer and the renewToken
// answer (RoomCheckAnswer.h). Owned by the channel and used on the engine thread only.
struct ChannelSessionInfo {
    std::string serialId;
    int32_t serialType = 0;
    std::string companyId;
    int32_t companyType = 0;
    std::vector<SignalLineInfo> signalLines;
    std::string joinSignalSign;  // a secret: never logged
    std::string docAddr;         // the JSON text of "doc_addr", empty without one
    UserLocationInfo location;
    int32_t tokenSecondsLeft = 0;
};

} // namespace orvo
