#pragma once

#include "transport/ReceiveWindow.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

class MessagePacket;

// The server end of the message layer on one bound UDP socket, for any number of clients
// told apart by their address and port: it acknowledges and reassembles their messages in
// order, answers probes and byes, and sends messages of its own (fragmented, resent until
// acknowledged). It is written from the packet format with the project's own codecs
// (MessagePacket, ReceiveWindow), not with the client's session, so that the test servers and
// the loopback room server built on it cannot share a fault with the client unnoticed.
// Thread contract: public methods from any thread; handler calls come on the server's one
// thread, outside its lock, in the order the messages completed.
class MessageServer {
public:
    using Endpoint = asio::ip::udp::endpoint;

    class IHandler {
    public:
        virtual ~IHandler() = default;
        // One complete message of `type` (1 signalling text, 11 API data).
        virtual void onMessage(const Endpoint& client, uint8_t type, const std::string& body) = 0;
        // The client started its bye phase.
        virtual void onClientBye(const Endpoint& client) { (void)client; }
        // Nothing came from the client for the idle limit; the server forgot it.
        virtual void onClientSilent(const Endpoint& client) { (void)client; }
    };

    static constexpr size_t kFragmentBytes = 850;
    static constexpr int kResendAfterMs = 60;

    // Binds `address`:`port` (port 0: an ephemeral one) and starts the thread; check bound().
    MessageServer(IHandler* handler, const std::string& address, uint16_t port);
    ~MessageServer();
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    bool bound() const { return bound_; }
    uint16_t port() const;

    // Sends one message to `client`; it is resent until acknowledged.
    void send(const Endpoint& client, uint8_t type, const std::string& body);
    // The same after `delayMs` of real time, on the server's thread.
    void sendAfter(const Endpoint& client, uint8_t type, const std::string& body, int delayMs);
    // A probe to `relay`, so that a relay in front of the server learns the server's port.
    void greet(const Endpoint& relay);
    // A bye to `client`, and the server forgets it.
    void sendBye(const Endpoint& client);
    // A silent server neither acknowledges nor answers nor resends anything.
    void setSilent(bool silent);
    // Forgets a client (and stops resending to it) once nothing came from it for `limit`;
    // 0, the default, keeps every client until its bye.
    void setIdleLimit(std::chrono::milliseconds limit);
    // Clients seen so far (the ones that sent anything since the last bye).
    size_t clientCount() const;

private:
    struct Peer {
        ReceiveWindow window;
        uint64_t nextSequence = 0;
        uint16_t rtpSequence = 0;
        std::map<uint64_t, std::pair<MessagePacket*, std::chrono::steady_clock::time_point>> unacked;
        std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
        ~Peer();
    };

    void receive();
    void handleDatagram(size_t size);
    void sendPacketLocked(const Endpoint& client, Peer& peer, MessagePacket* packet);
    void sendControlLocked(const Endpoint& client, Peer& peer, uint8_t type, uint64_t sequence,
                           uint64_t stamp);
    void armResend();
    void resendLocked();
    // Takes the clients silent for the idle limit out of peers_.
    std::vector<Endpoint> forgetSilentLocked();

    IHandler* const handler_;
    asio::io_context io_;
    asio::ip::udp::socket socket_;
    asio::steady_timer resendTimer_;
    bool bound_ = false;
    Endpoint from_;
    uint8_t buffer_[65536];

    mutable std::mutex mutex_;
    std::map<Endpoint, std::unique_ptr<Peer>> peers_;
    bool silent_ = false;
    std::chrono::milliseconds idleLimit_{0};
    std::thread thread_;
};

} // namespace orvo
