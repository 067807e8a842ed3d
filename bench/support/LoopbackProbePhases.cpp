/*
 * Listens on the loopback device for probe packets and works out at which point of the probe
 * interval each session's probes leave. Each matching packet's kernel stamp is turned into a
 * monotonic time, and its phase is counted under the client's port, in one map for each direction.
 * When the time is up, the ports found in both maps become sessions with the phase counted most
 * often each way. A setup step that fails ends the call with an empty result.
 */
#include "bench/support/LoopbackProbePhases.h"

#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace orvo {
namespace {

constexpr uint64_t kPointMs = UdpMessageSession::kTimerPeriodMs;
constexpr uint64_t kProbeMs = UdpMessageSession::kProbeIntervalMs;
constexpr size_t kRtpHeaderBytes = 24;

// Counts of the points a session's probes left at, one way.
using PointCounts = std::map<uint64_t, int>;

// Needs at least one entry, because the result of max_element is dereferenced; read creates an
// inner map only while counting into it, so none is empty. On a tie the smallest phase wins, as
// the map is in ascending order and max_element keeps the first maximum.
uint64_t mostCommon(const PointCounts& counts) {
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
               return a.second < b.second;
           })->first;
}

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

std::vector<LoopbackProbePhases::Session> LoopbackProbePhases::read(
    const std::string& serverHost, uint16_t skippedServerPort, double seconds) {
    in_addr server{};
    if (::inet_pton(AF_INET, serverHost.c_str(), &server) != 1)
        return {};
    // SOCK_DGRAM drops the link-layer header, so the received bytes start at the IP header.
    const int sniffer = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (sniffer < 0)
        return {};
    sockaddr_ll device{};
    device.sll_family = AF_PACKET;
    device.sll_protocol = htons(ETH_P_IP);
    device.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    const int on = 1;
    // Kernel stamps: when the probe passed the device, not when this thread got round to it.
    if (device.sll_ifindex == 0 ||
        ::bind(sniffer, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0 ||
        ::setsockopt(sniffer, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        ::close(sniffer);
        return {};
    }
    // Makes recvmsg give up after 100 ms without a packet, so the loop gets to check its end time
    // on a quiet device.
    const timeval wait{0, 100000};
    ::setsockopt(sniffer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The stamps are of the real-time clock; the points are of the monotonic one.
    const double monotonicLag = secondsOf(CLOCK_REALTIME) - secondsOf(CLOCK_MONOTONIC);

    std::map<uint16_t, PointCounts> client, peer;  // by the client's port
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Room for the longest IP header (60 bytes), the UDP header (8) and the 24 bytes required
        // below; the rest of a longer packet is cut off, which does no harm as only headers are
        // read.
        uint8_t bytes[256];
        iovec part{bytes, sizeof bytes};
        sockaddr_ll from{};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(sniffer, &message, 0);
        // Loopback shows each packet leaving and arriving: the arrival counts.
        if (size < static_cast<ssize_t>(sizeof(iphdr)) || from.sll_pkttype != PACKET_HOST)
            continue;
        const iphdr* ip = reinterpret_cast<const iphdr*>(bytes);
        // ihl counts 32-bit words, so 5 means 20 bytes; with IP options the UDP header starts
        // later.
        const size_t ipBytes = static_cast<size_t>(ip->ihl) * 4;
        if (ip->protocol != IPPROTO_UDP ||
            static_cast<size_t>(size) < ipBytes + sizeof(udphdr) + kRtpHeaderBytes)
            continue;
        const udphdr* udp = reinterpret_cast<const udphdr*>(bytes + ipBytes);
        const uint8_t* rtp = bytes + ipBytes + sizeof(udphdr);
        // The low seven bits of the second RTP byte are the payload type; the mask drops the
        // marker bit.
        if ((rtp[1] & 0x7f) != MessagePacket::kTypeProbe)
            continue;
        const cmsghdr* stamp = CMSG_FIRSTHDR(&message);
        if (!stamp || stamp->cmsg_level != SOL_SOCKET || stamp->cmsg_type != SO_TIMESTAMPNS)
            continue;
        timespec at{};
        // Copied rather than read through a cast pointer, since CMSG_DATA need not be aligned for
        // a timespec.
        std::memcpy(&at, CMSG_DATA(stamp), sizeof at);
        const double atMs =
            (static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9 -
             monotonicLag) * 1000;
        // Rounds down to a clock point, then keeps the place within the interval: with 5 ms points
        // and a 100 ms interval, 12347.8 ms becomes 12345 and then 45.
        const uint64_t phase = static_cast<uint64_t>(atMs) / kPointMs * kPointMs % kProbeMs;
        // Both directions are filed under the client's port: the source port of a packet to the
        // server, the destination port of one from it.
        if (ip->daddr == server.s_addr && ntohs(udp->dest) != skippedServerPort)
            ++client[ntohs(udp->source)][phase];
        else if (ip->saddr == server.s_addr && ntohs(udp->source) != skippedServerPort)
            ++peer[ntohs(udp->dest)][phase];
    }
    ::close(sniffer);

    std::vector<Session> sessions;
    for (const auto& entry : client) {
        const auto answered = peer.find(entry.first);
        if (answered != peer.end())
            sessions.push_back(
                {entry.first, mostCommon(entry.second), mostCommon(answered->second)});
    }
    return sessions;
}

} // namespace orvo
