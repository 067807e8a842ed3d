#pragma once

#include <string>

namespace orvo {

// A TCP port on 127.0.0.1 that takes connections (the kernel completes the handshake) and never
// reads or answers them: a service that swallows every request.
//
// Thread contract: one owner; nothing runs in the background. Deleting closes the port, which
// resets the connections still waiting on it.
class SilentTcpListener {
public:
    // Listens on an ephemeral port; listening() says whether that worked.
    SilentTcpListener();
    ~SilentTcpListener();
    SilentTcpListener(const SilentTcpListener&) = delete;
    SilentTcpListener& operator=(const SilentTcpListener&) = delete;

    bool listening() const { return socket_ >= 0; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace orvo
