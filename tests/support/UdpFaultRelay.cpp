/*
 * Passes datagrams between two loopback sockets from a single poll loop. serve waits for traffic,
 * a due time or the wake descriptor; receive empties a socket, learns the ends and hands each
 * accepted datagram to schedule, which applies the faults and queues it by due time or holds it
 * back. flushDue then sends what is due, and nextDueIn turns the earliest due time into the next
 * poll timeout. A datagram for direction d arrives on sockets_[d] and leaves through the other
 * socket. The mutex guards the ends, faults, counters and queues that callers share with the loop.
 */
#include "tests/support/UdpFaultRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace orvo {
namespace {

// A datagram held for reordering goes anyway when nothing follows it in this time.
constexpr uint64_t kMaxHoldMs = 20;

// Port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// non-blocking because receive reads until nothing is left. On failure the result is -1 and *port
// is untouched.
int openLoopbackSocket(const std::string& host, uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Large buffers make it less likely that the kernel drops part of a burst, a loss that no
    // counter here would show.
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

UdpFaultRelay::UdpFaultRelay(uint32_t seed)
    : serverAddress_(htonl(INADDR_LOOPBACK)), random_(seed) {}

UdpFaultRelay::~UdpFaultRelay() {
    // The relay thread runs this class's overrides on this class's members, so it has to end
    // before they are destroyed; the base destructor would be too late.
    stop();
}

uint64_t UdpFaultRelay::nowMs() {
    using namespace std::chrono;
    // The steady clock keeps due times right when the wall clock is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool UdpFaultRelay::bind() {
    for (int side = 0; side < 2; ++side) {
        sockets_[side] = openLoopbackSocket(address(), &sidePorts_[side]);
        if (sockets_[side] < 0)
            return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK);
    return wakeFd_ >= 0;
}

// The descriptor becomes readable and ends the poll. serve does not read it empty, so a wake sent
// before serve reaches poll is not lost.
void UdpFaultRelay::interrupt() {
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

void UdpFaultRelay::close() {
    for (int& fd : sockets_) {
        if (fd >= 0)
            ::close(fd);
        // With the fields back at -1, a second close does nothing.
        fd = -1;
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
}

uint16_t UdpFaultRelay::clientPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endPorts_[kToClient];
}

bool UdpFaultRelay::waitForEnds(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before waiting, so ends already known return at once, and a spurious
    // wake-up does not end the wait.
    return endsKnown_.wait_for(
        lock, deadline, [&] { return endPorts_[kToServer] != 0 && endPorts_[kToClient] != 0; });
}

void UdpFaultRelay::setServer(const char* ipv4, uint16_t port) {
    in_addr address{};
    ::inet_pton(AF_INET, ipv4, &address);
    std::lock_guard<std::mutex> lock(mutex_);
    serverAddress_ = address.s_addr;
    // With the server's port known, even the client's first datagram can be forwarded; receive
    // drops datagrams whose far end is unknown.
    endPorts_[kToServer] = port;
}

void UdpFaultRelay::setFollowClient(bool follow) {
    std::lock_guard<std::mutex> lock(mutex_);
    followClient_ = follow;
}

void UdpFaultRelay::setFaults(Direction direction, const Faults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[direction] = faults;
}

// Goes past schedule, so no fault, delay or counter applies. True means that the end was known,
// not that the datagram arrived.
bool UdpFaultRelay::inject(Direction direction, const std::vector<uint8_t>& bytes) {
    const Direction back = direction == kToServer ? kToClient : kToServer;
    uint16_t port;
    uint32_t address;
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        port = endPorts_[direction];
        address = direction == kToServer ? serverAddress_ : htonl(INADDR_LOOPBACK);
        fd = sockets_[back];
    }
    if (port == 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
    return true;
}

UdpFaultRelay::Counts UdpFaultRelay::counts(Direction direction) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[direction];
}

void UdpFaultRelay::serve() {
    while (true) {
        int timeout;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timeout = nextDueIn(nowMs());
        }
        // Built anew each turn, because startNewFlow may have replaced the socket facing the
        // server.
        pollfd waits[3] = {{sockets_[kToServer], POLLIN, 0},
                           {sockets_[kToClient], POLLIN, 0},
                           {wakeFd_, POLLIN, 0}};
        ::poll(waits, 3, timeout);
        // Checked before the traffic, so a stop is not put off by it; datagrams still queued stay
        // unsent.
        if (waits[2].revents)
            return;
        if (waits[0].revents)
            receive(kToServer);
        // If startNewFlow has just replaced this socket, receive reads the new one, which returns
        // at once when it is empty.
        if (waits[1].revents)
            receive(kToClient);
        std::lock_guard<std::mutex> lock(mutex_);
        // Flushing after the reads lets datagrams without delay leave in the same turn.
        flushDue(nowMs());
    }
}

void UdpFaultRelay::receive(Direction direction) {
    // More than the largest UDP payload over IPv4, 65507 bytes, so nothing is cut short.
    std::vector<uint8_t> bytes(65536);
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t size = ::recvfrom(sockets_[direction], bytes.data(), bytes.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &length);
        // Below zero ends the loop, normally because the socket is drained. A size of 0 is a valid
        // empty datagram and is passed on.
        if (size < 0)
            return;
        const uint16_t port = ntohs(from.sin_port);
        // The sender's own end: the client sends what goes to the server and the other way.
        const Direction back = direction == kToServer ? kToClient : kToServer;
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[direction].received;
        // Only the client's side can start a new flow. If startNewFlow gets no socket, the known
        // port stays and this datagram is dropped below as a stranger's.
        if (followClient_ && direction == kToServer && endPorts_[back] != 0 &&
            port != endPorts_[back])
            startNewFlow(port);
        // The sender is learned even if its datagram is then dropped: a client that sends before
        // the server is known has its port recorded and the datagram counted as dropped.
        if (endPorts_[back] == 0) {
            endPorts_[back] = port;
            endsKnown_.notify_all();
        }
        if (port != endPorts_[back] || endPorts_[direction] == 0) {
            ++counts_[direction].dropped;
            continue;
        }
        schedule(direction, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), nowMs());
    }
}

void UdpFaultRelay::startNewFlow(uint16_t clientPort) {
    uint16_t sidePort = 0;
    // Opened before the old socket is closed, so a failure leaves the old flow working and the
    // kernel cannot give out the same port again.
    const int fd = openLoopbackSocket(address(), &sidePort);
    if (fd < 0)
        return;
    ::close(sockets_[kToClient]);
    sockets_[kToClient] = fd;
    sidePorts_[kToClient] = sidePort;
    endPorts_[kToClient] = clientPort;
    // What the old flow still had on its way was meant for ports that are closed now: passed
    // on, it would reach the new ends as a stream they never began.
    for (const auto& waiting : pending_)
        ++counts_[waiting.second.direction].dropped;
    pending_.clear();
    // A held datagram is not in pending_, so it is counted and cleared separately.
    for (int direction = 0; direction < 2; ++direction) {
        counts_[direction].dropped += holding_[direction] ? 1 : 0;
        holding_[direction] = false;
        held_[direction].clear();
    }
}

void UdpFaultRelay::schedule(Direction direction, std::vector<uint8_t> bytes, uint64_t now) {
    const Faults& faults = faults_[direction];
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // chance lies in [0, 1), so a rate of 0 never hits and a rate of 1 does.
    if (faults.blackhole || chance(random_) < faults.dropRate) {
        ++counts_[direction].dropped;
        return;
    }
    const uint64_t due = now + faults.delayMs;
    const int copies = chance(random_) < faults.duplicateRate ? 2 : 1;
    // One datagram per direction can be held. While one is, the next goes straight through and
    // releases it. A held datagram leaves as a single copy, whatever was drawn above.
    if (!holding_[direction] && chance(random_) < faults.reorderRate) {
        held_[direction] = std::move(bytes);
        holding_[direction] = true;
        heldAt_[direction] = now;
        return;
    }
    for (int i = 0; i < copies; ++i)
        pending_.emplace(due, Pending{direction, bytes});
    // Equal keys in a multimap keep their insertion order. With A held and B arriving at 100 under
    // a 5 ms delay, both are due at 105 and B leaves first.
    if (holding_[direction]) {
        // The held datagram goes right after the one that overtook it.
        pending_.emplace(due, Pending{direction, std::move(held_[direction])});
        holding_[direction] = false;
    }
}

void UdpFaultRelay::flushDue(uint64_t now) {
    for (int direction = 0; direction < 2; ++direction)
        if (holding_[direction] && now >= heldAt_[direction] + kMaxHoldMs) {
            // Held at 1000 with no successor, a datagram is queued at 1020 or soon after with the
            // current time as key, so the loop below sends it in this same call.
            pending_.emplace(
                now, Pending{static_cast<Direction>(direction), std::move(held_[direction])});
            holding_[direction] = false;
        }
    while (!pending_.empty() && pending_.begin()->first <= now) {
        // A reference into the map, so the entry may be erased only after its last use.
        const Pending& next = pending_.begin()->second;
        const Direction back = next.direction == kToServer ? kToClient : kToServer;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr =
            next.direction == kToServer ? serverAddress_ : htonl(INADDR_LOOPBACK);
        to.sin_port = htons(endPorts_[next.direction]);
        // Out through the socket the far end talks to.
        ::sendto(sockets_[back], next.bytes.data(), next.bytes.size(), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof(to));
        ++counts_[next.direction].forwarded;
        pending_.erase(pending_.begin());
    }
}

// At 1000, with a queued datagram due at 1030 and another held since 995, the earlier limit 1015
// wins and the result is 15. Something overdue gives 0, so poll does not wait; -1 makes it wait
// without limit.
int UdpFaultRelay::nextDueIn(uint64_t now) const {
    uint64_t due = UINT64_MAX;
    if (!pending_.empty())
        due = pending_.begin()->first;
    for (int direction = 0; direction < 2; ++direction)
        if (holding_[direction])
            due = std::min(due, heldAt_[direction] + kMaxHoldMs);
    if (due == UINT64_MAX)
        return -1;
    return due <= now ? 0 : static_cast<int>(due - now);
}

} // namespace orvo
