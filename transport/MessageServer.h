#pragma once

#include "platform/netkit/Reactor.h"
#include "transport/SharedText.h"
#include "transport/UdpConnection.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// The server end of the message layer on one bound UDP port, for any number of clients told
// apart by their address and port. Each client is served by the library's own connection and
// message session, so the server keeps every sender rule the client keeps (stamps, flag words,
// fragment sizes, probes of an idle session, retransmission back-off, the bye phase). A
// session is attached: it has no socket of its own, the server hands it the client's datagrams
// as they are read from the bound port, and what it sends leaves through the bound port at
// once. A client whose session ended is not served again by what that session still sends: its
// stray datagrams open nothing, only a new session's first data packet does (the kernel may
// give a new client the port of an ended one). The room server and the loopback test servers
// are all built on it. The bound port and the sessions' reads share the server's one thread
// (the only I/O thread of its reactor), so a message reaches the handler and its answer leaves
// without waking another thread; the sessions' timers send from the reactor's timer thread.
// Thread contract: the public methods from any thread, greet never from the server's own (it
// waits up to kGreetWait); handler calls come on the server's one thread, outside its lock.
// Construct and destroy from one thread, never the server's own.
class MessageServer : public IUdpConnectionObserver {
public:
    using Endpoint = asio::ip::udp::endpoint;

    // Told on the server's thread; it may call every method but greet.
    class IHandler {
    public:
        virtual ~IHandler() = default;
        // One complete message of `type` (1 signalling text, 11 API data), in order.
        virtual void onMessage(const Endpoint& client, uint8_t type, const std::string& body) = 0;
        // The client's bye phase is over; its session ended. Not told for sendBye's sessions.
        virtual void onClientBye(const Endpoint& client) { (void)client; }
        // The client fell silent for the silence limit, or its stream broke; its session ended.
        virtual void onClientSilent(const Endpoint& client) { (void)client; }
    };

    // Bounds on what strangers can make the server hold.
    static constexpr size_t kMaxClients = 256;
    static constexpr size_t kMaxEndedClients = 4096;

    static constexpr std::chrono::milliseconds kGreetWait{1000};

    // Binds `address`:`port` (port 0: an ephemeral one) and starts the threads; check bound().
    // A session closes after 1500 ms x `timeoutSeconds` of silence (0: 10 s).
    MessageServer(IHandler* handler, const std::string& address, uint16_t port,
                  uint32_t timeoutSeconds = 0);
    ~MessageServer() override;
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    bool bound() const { return bound_; }
    uint16_t port() const;
    // How long a client may stay silent before its session closes.
    std::chrono::milliseconds silenceLimit() const;

    // One message of type 1 or 11 to the client's session; false when the client has no
    // session or the session refuses the message.
    bool send(const Endpoint& client, uint8_t type, const std::string& body);
    // The same over a shared text, which the client's session holds without a copy of its own
    // until it is acknowledged: one text sent to many clients is held once.
    bool send(const Endpoint& client, uint8_t type, const SharedText& body);
    // The same after `delayMs` of real time, on the server's thread.
    void sendAfter(const Endpoint& client, uint8_t type, const std::string& body, int delayMs);
    // Opens a session to `relay` before it sent anything, so that a relay in front of the
    // server learns the server's port from the session's probe; returns once the probe went
    // out, or after kGreetWait.
    void greet(const Endpoint& relay);
    // Starts the bye phase of the client's session; the handler is not told when it ends.
    void sendBye(const Endpoint& client);
    // A silent server drops every datagram both ways: it neither acknowledges, answers nor
    // resends anything, and opens no session, until it speaks again.
    void setSilent(bool silent);
    // Clients with a live session.
    size_t clientCount() const;

    // Connection events, on the reactor's threads; each runs on, or is handed to, the server's
    // thread. The server outlives every connection it makes, so the references are not counted.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    void OnConnectionOk(UdpConnection* connection) override;
    void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) override;
    void OnConnectionError(UdpConnection* connection, int code) override;
    void OnConnectionBye(UdpConnection* connection) override;
    void OnConnectionTick(UdpConnection* connection) override;

private:
    // One client's session; it sends through the bound socket to the client.
    struct Link : IRtpDatagramSink {
        Link(MessageServer& server, const Endpoint& client) : server(server), client(client) {}
        // The session's sending threads (the server's, the reactor's timer thread).
        bool sendDatagram(const iovec* parts, int count, size_t size) override;

        MessageServer& server;
        const Endpoint client;
        UdpConnection* connection = nullptr;
        bool byeSent = false;  // sendBye started the bye phase
        std::mutex greetsMutex;  // the session may send first from the timer thread
        bool sentAny = false;
        std::vector<std::shared_ptr<std::promise<void>>> greets;  // waiting for the first send
    };

    void receive();
    // Server thread: a datagram from a client on the bound port.
    void fromClient(size_t size);
    std::shared_ptr<Link> openLink(const Endpoint& client);
    std::shared_ptr<Link> linkOf(const Endpoint& client) const;
    // Server thread: the session of `connection` ended; its client is remembered as ended.
    void endSession(UdpConnection* connection, bool bye);
    void rememberEnded(const Endpoint& client);
    // The client of `connection`; false when the server no longer knows it.
    bool clientOf(UdpConnection* connection, Endpoint& client) const;
    bool onServerThread() const;

    IHandler* const handler_;
    const uint32_t timeoutSeconds_;
    Reactor reactor_;          // first: the sockets below run on its one I/O context
    asio::io_context& io_;
    asio::ip::udp::socket socket_;
    bool bound_ = false;
    std::atomic<bool> silent_{false};
    Endpoint from_;
    std::vector<uint8_t> buffer_;

    mutable std::mutex mutex_;
    std::map<Endpoint, std::shared_ptr<Link>> links_;
    std::map<UdpConnection*, Endpoint> clients_;
    // Server thread only: ended clients in the order they ended; a client that opens a new
    // session leaves the list.
    std::map<Endpoint, uint64_t> ended_;
    std::map<uint64_t, Endpoint> endedOrder_;
    uint64_t endedCount_ = 0;
};

} // namespace orvo
