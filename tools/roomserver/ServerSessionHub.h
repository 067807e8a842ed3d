#pragma once

#include "platform/netkit/Reactor.h"
#include "transport/MessageServer.h"
#include "transport/UdpConnection.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

// The server end of the message layer on one bound UDP port, for any number of clients told
// apart by their address and port. Each client is served by the library's own connection and
// message session, so the server keeps every sender rule the client keeps (stamps, flag words,
// fragment sizes, probes of an idle session, the bye phase). A session's kit socket is
// connected to a pipe socket of the hub, and the hub carries datagrams between that pipe and
// the client through the bound port. A client whose session ended is not served again: its
// stray datagrams open nothing.
// Thread contract: send, clientCount and the accessors from any thread; handler calls come on
// the hub's one thread, outside its lock. Construct and destroy from one thread, never the
// hub's own.
class ServerSessionHub : public IUdpConnectionObserver {
public:
    using Endpoint = MessageServer::Endpoint;
    // The handler of the message layer's server end, also here: onMessage for each complete
    // message (type 1 or 11), onClientBye when a session finished its bye phase,
    // onClientSilent when it fell silent for the silence limit or failed; on the hub's thread.
    using IHandler = MessageServer::IHandler;

    // Bounds on what strangers can make the hub hold.
    static constexpr size_t kMaxClients = 256;
    static constexpr size_t kMaxHeldDatagrams = 64;
    static constexpr size_t kMaxEndedClients = 4096;

    // Binds `address`:`port` (port 0: an ephemeral one) and starts the threads; check bound().
    // A session closes after 1500 ms x `timeoutSeconds` of silence (0: 10 s).
    ServerSessionHub(IHandler* handler, const std::string& address, uint16_t port,
                     uint32_t timeoutSeconds);
    ~ServerSessionHub() override;
    ServerSessionHub(const ServerSessionHub&) = delete;
    ServerSessionHub& operator=(const ServerSessionHub&) = delete;

    bool bound() const { return bound_; }
    uint16_t port() const;
    // How long a client may stay silent before its session closes.
    std::chrono::milliseconds silenceLimit() const;

    // One message of type 1 or 11 to the client's session; false when the client has no
    // session or the session refuses the message.
    bool send(const Endpoint& client, uint8_t type, const std::string& body);
    // Clients with a live session.
    size_t clientCount() const;

    // Connection events, on the reactor's threads; each is handed to the hub's thread. The
    // hub outlives every connection it makes, so the references are not counted.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void OnConnectionOk(UdpConnection* connection) override;
    void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) override;
    void OnConnectionError(UdpConnection* connection, int code) override;
    void OnConnectionBye(UdpConnection* connection) override;
    void OnConnectionTick(UdpConnection* connection) override;

private:
    struct Link {
        explicit Link(asio::io_context& io) : pipe(io), buffer(65536) {}
        Endpoint client;
        asio::ip::udp::socket pipe;     // the session's kit socket is connected to this one
        Endpoint session;               // the kit socket, learned from its first datagram
        bool sessionKnown = false;
        std::deque<std::vector<uint8_t>> held;  // client datagrams waiting for `session`
        UdpConnection* connection = nullptr;
        std::vector<uint8_t> buffer;
        Endpoint from;
    };

    void receive();
    void receivePipe(const std::shared_ptr<Link>& link);
    // Hub thread: a datagram from a client on the bound port.
    void fromClient(size_t size);
    // Hub thread: a datagram from a session's kit socket.
    void fromSession(const std::shared_ptr<Link>& link, size_t size);
    std::shared_ptr<Link> openLink(const Endpoint& client);
    // Hub thread: the session of `connection` ended; its client is remembered as ended.
    void endSession(UdpConnection* connection, bool bye);
    void rememberEnded(const Endpoint& client);
    // The client of `connection`; false when the hub no longer knows it.
    bool clientOf(UdpConnection* connection, Endpoint& client) const;

    IHandler* const handler_;
    const uint32_t timeoutSeconds_;
    asio::io_context io_;
    asio::ip::udp::socket socket_;
    asio::ip::address_v4 address_;
    bool bound_ = false;
    Endpoint from_;
    std::vector<uint8_t> buffer_;
    Reactor reactor_;

    mutable std::mutex mutex_;
    std::map<Endpoint, std::shared_ptr<Link>> links_;
    std::map<UdpConnection*, Endpoint> clients_;
    // Hub thread only: ended clients in the order they ended.
    std::map<Endpoint, uint64_t> ended_;
    std::map<uint64_t, Endpoint> endedOrder_;
    uint64_t endedCount_ = 0;
    std::thread thread_;
};

} // namespace orvo
