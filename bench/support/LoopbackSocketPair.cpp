/*
 * Makes two UDP sockets, binds both, then connects each to the address the other was given. open_
 * stays true only if each step succeeded on both sides, and the destructor closes whatever
 * descriptors were made, even after a partial failure.
 */
#include "bench/support/LoopbackSocketPair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvo {

LoopbackSocketPair::LoopbackSocketPair(const std::string& address0, const std::string& address1) {
    const std::string* addresses[2] = {&address0, &address1};
    open_ = true;
    for (int side = 0; side < 2; ++side) {
        fds_[side] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0, so bind lets the kernel pick a free one.
        address.sin_family = AF_INET;
        open_ = open_ && fds_[side] >= 0 &&
                ::inet_pton(AF_INET, addresses[side]->c_str(), &address.sin_addr) == 1 &&
                ::bind(fds_[side], reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // A second loop, because each side can connect only once the other is bound and getsockname
    // can tell its port.
    for (int side = 0; side < 2 && open_; ++side) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        open_ = ::getsockname(fds_[1 - side], reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                ::connect(fds_[side], reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0;
    }
}

LoopbackSocketPair::~LoopbackSocketPair() {
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

void LoopbackSocketPair::send(int from, uint8_t kind) {
    uint8_t bytes[kBytes] = {};
    bytes[0] = kind;
    ::send(fds_[from], bytes, sizeof bytes, 0);
}

int LoopbackSocketPair::receive(int side) {
    // The result of poll is not needed: after a timeout the non-blocking recv finds nothing and -1
    // is returned. A first byte is 0 to 255, so it cannot be mistaken for that.
    pollfd wait{fds_[side], POLLIN, 0};
    ::poll(&wait, 1, 1000);
    uint8_t bytes[kBytes];
    return ::recv(fds_[side], bytes, sizeof bytes, MSG_DONTWAIT) > 0 ? bytes[0] : -1;
}

} // namespace orvo
