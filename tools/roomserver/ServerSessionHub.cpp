/*
 * Serves many UDP clients through one bound port by giving each its own connection, which talks to
 * a local socket of the hub, the link's pipe, instead of to the client itself. A client datagram
 * goes through fromClient and the pipe to the session; what the session sends comes back through
 * fromSession and the bound port. Decoded messages and session ends arrive as connection events
 * and are posted to io_, whose one thread calls the handler. links_ (by client) and clients_ (by
 * connection) change together under mutex_, while the record of ended clients belongs to the hub
 * thread and needs no lock.
 */
#include "tools/roomserver/ServerSessionHub.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <asio/post.hpp>

namespace orvo {

namespace {

// Only a well-formed message packet other than a bye may open a session: a bye from a
// stranger is the tail of a session that is over.
bool opensSession(const uint8_t* bytes, size_t size) {
    RtpPacket* kit = RtpPacket::parse(bytes, size);
    if (!kit)
        return false;
    MessagePacket* packet = MessagePacket::wrap(kit);
    // The kit reference is dropped before the result of wrap is looked at, so both outcomes give
    // it back.
    kit->Release();
    if (!packet)
        return false;
    const bool opens = packet->type() != MessagePacket::kTypeBye;
    packet->Release();
    return opens;
}

} // namespace

ServerSessionHub::ServerSessionHub(IHandler* handler, const std::string& address, uint16_t port,
                                   uint32_t timeoutSeconds)
    : handler_(handler),
      timeoutSeconds_(timeoutSeconds == 0 ? UdpConnection::kDefaultTimeoutSeconds
                                          : timeoutSeconds),
      socket_(io_),
      buffer_(65536),
      reactor_(Reactor::Options{}) {
    // A failure at any step below returns with bound_ still false and no thread started, which is
    // why the destructor tests joinable().
    asio::error_code error;
    address_ = asio::ip::make_address_v4(address, error);
    if (error)
        return;
    socket_.open(asio::ip::udp::v4(), error);
    if (!error)
        socket_.bind(Endpoint(address_, port), error);
    if (error || !reactor_.start())
        return;
    bound_ = true;
    // The first receive is queued before the thread starts; run() returns at once when the context
    // has no work.
    receive();
    thread_ = std::thread([this] { io_.run(); });
}

ServerSessionHub::~ServerSessionHub() {
    // No handler runs from here on; events still under way post into the stopped context.
    io_.stop();
    if (thread_.joinable())
        thread_.join();
    // The maps are emptied under the lock but the connections are closed outside it, so an event
    // still calling clientOf can take mutex_, find nothing and leave.
    std::map<Endpoint, std::shared_ptr<Link>> links;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links.swap(links_);
        clients_.clear();
    }
    for (auto& entry : links) {
        entry.second->connection->close();
        entry.second->connection->Release();
    }
    // Stopped last, because the connections closed above were connected through this reactor.
    reactor_.stop();
}

uint16_t ServerSessionHub::port() const {
    // The error is swallowed: a socket that never opened yields a default endpoint, so the port
    // reads 0.
    asio::error_code error;
    return socket_.local_endpoint(error).port();
}

// Scales the timeout after the constructor has replaced 0 by the default: at 1500 ms per second, a
// timeout of 4 gives 6000 ms.
std::chrono::milliseconds ServerSessionHub::silenceLimit() const {
    return std::chrono::milliseconds(UdpMessageSession::kSilenceMsPerTimeoutSecond *
                                     timeoutSeconds_);
}

size_t ServerSessionHub::clientCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return links_.size();
}

bool ServerSessionHub::send(const Endpoint& client, uint8_t type, const std::string& body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    // Held across the send itself: endSession must take the same lock to unlist the connection
    // before it releases it, so the pointer stays valid for the whole call.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = links_.find(client);
    if (found == links_.end())
        return false;
    UdpConnection* connection = found->second->connection;
    if (type == MessagePacket::kTypeSignal)
        return connection->sendMessage(bytes, body.size());
    if (type == MessagePacket::kTypeApi)
        return connection->sendData(bytes, body.size());
    return false;
}

// Keeps one receive outstanding. from_ and buffer_ are shared by successive datagrams, so the next
// receive is armed only after fromClient is done with them; an error other than an abort skips the
// datagram and goes on.
void ServerSessionHub::receive() {
    socket_.async_receive_from(asio::buffer(buffer_), from_,
                               [this](const asio::error_code& error, size_t size) {
                                   if (error == asio::error::operation_aborted)
                                       return;
                                   if (!error)
                                       fromClient(size);
                                   receive();
                               });
}

void ServerSessionHub::receivePipe(const std::shared_ptr<Link>& link) {
    link->pipe.async_receive_from(asio::buffer(link->buffer), link->from,
                                  [this, link](const asio::error_code& error, size_t size) {
                                      if (error == asio::error::operation_aborted ||
                                          !link->pipe.is_open())
                                          return;
                                      if (!error)
                                          fromSession(link, size);
                                      receivePipe(link);
                                  });
}

void ServerSessionHub::fromClient(size_t size) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = links_.find(from_);
        if (found != links_.end())
            link = found->second;
    }
    if (!link) {
        // The cheap lookup among ended clients comes first; a datagram that opens nothing is
        // dropped without an answer.
        if (ended_.count(from_) != 0 || !opensSession(buffer_.data(), size))
            return;
        link = openLink(from_);
        if (!link)
            return;
    }
    if (!link->sessionKnown) {
        // The kit socket's port is unknown until it sends something, so early datagrams wait here,
        // the opening one included. With 64 waiting, the next is dropped, as UDP may do anyway.
        if (link->held.size() < kMaxHeldDatagrams)
            link->held.emplace_back(buffer_.begin(), buffer_.begin() + size);
        return;
    }
    asio::error_code error;
    link->pipe.send_to(asio::buffer(buffer_.data(), size), link->session, 0, error);
}

void ServerSessionHub::fromSession(const std::shared_ptr<Link>& link, size_t size) {
    asio::error_code error;
    if (!link->sessionKnown) {
        // Until the session has spoken, the pipe takes its peer from the first datagram that comes
        // from the hub's own address; afterwards just that exact address and port is accepted.
        if (link->from.address() != address_)
            return;
        link->session = link->from;
        link->sessionKnown = true;
        // Held datagrams go out in arrival order before any later one, since fromClient runs on
        // this same thread. The datagram that revealed the session is then forwarded below like
        // the rest.
        for (const std::vector<uint8_t>& held : link->held)
            link->pipe.send_to(asio::buffer(held), link->session, 0, error);
        link->held.clear();
    } else if (link->from != link->session) {
        return;
    }
    socket_.send_to(asio::buffer(link->buffer.data(), size), link->client, 0, error);
}

std::shared_ptr<ServerSessionHub::Link> ServerSessionHub::openLink(const Endpoint& client) {
    // The count cannot grow between this check and the insert, because links are added on the hub
    // thread alone.
    if (clientCount() >= kMaxClients)
        return nullptr;
    auto link = std::make_shared<Link>(io_);
    link->client = client;
    asio::error_code error;
    link->pipe.open(asio::ip::udp::v4(), error);
    // Port 0 lets the system choose a free port, which is read back to tell the connection where
    // to connect.
    if (!error)
        link->pipe.bind(Endpoint(address_, 0), error);
    const uint16_t pipePort = error ? 0 : link->pipe.local_endpoint(error).port();
    if (error)
        return nullptr;
    UdpConnection* connection = UdpConnection::create();
    if (!connection)
        return nullptr;
    link->connection = connection;
    {
        // Known before connect: the session's first event may come at once.
        std::lock_guard<std::mutex> lock(mutex_);
        links_[client] = link;
        clients_[connection] = client;
    }
    const std::string address = address_.to_string();
    if (!connection->connect(this, &reactor_, address, pipePort, address, timeoutSeconds_)) {
        {
            // Undoes the registration before the release, so neither send nor a queued event can
            // find the dead pointer.
            std::lock_guard<std::mutex> lock(mutex_);
            links_.erase(client);
            clients_.erase(connection);
        }
        connection->Release();
        return nullptr;
    }
    // Datagrams the session sent during connect are not lost for want of a receive: the pipe was
    // bound earlier and the system queues them.
    receivePipe(link);
    return link;
}

bool ServerSessionHub::clientOf(UdpConnection* connection, Endpoint& client) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = clients_.find(connection);
    if (found == clients_.end())
        return false;
    client = found->second;
    return true;
}

// Ends a session once. An error and a bye may both be posted for one connection; the second finds
// no entry in clients_ and returns before touching the pointer.
void ServerSessionHub::endSession(UdpConnection* connection, bool bye) {
    std::shared_ptr<Link> link;
    Endpoint client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = clients_.find(connection);
        if (found == clients_.end())
            return;
        client = found->second;
        clients_.erase(found);
        auto linked = links_.find(client);
        link = linked->second;
        links_.erase(linked);
    }
    connection->close();
    connection->Release();
    asio::error_code error;
    // Closing aborts the pending pipe receive, whose handler then lets go of its reference to the
    // link.
    link->pipe.close(error);
    rememberEnded(client);
    // Called without the lock, so the handler may call send or clientCount, which take it.
    if (bye)
        handler_->onClientBye(client);
    else
        handler_->onClientSilent(client);
}

void ServerSessionHub::rememberEnded(const Endpoint& client) {
    // Keeps two maps in step: client to serial number, and serial number to client, whose first
    // entry is the oldest. With serials 0 to 4095 stored, the next client pushes out serial 0 and
    // gets 4096; the one pushed out may open a session again.
    if (ended_.size() >= kMaxEndedClients) {
        auto oldest = endedOrder_.begin();
        ended_.erase(oldest->second);
        endedOrder_.erase(oldest);
    }
    ended_[client] = endedCount_;
    endedOrder_[endedCount_++] = client;
}

void ServerSessionHub::OnConnectionOk(UdpConnection* connection) {
    (void)connection;
}

void ServerSessionHub::OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) {
    Endpoint client;
    if (!clientOf(connection, client))
        return;
    const uint8_t type = packet->type();
    // The body is copied so that the posted call does not depend on the packet.
    std::string body(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
    asio::post(io_, [this, connection, client, type, body = std::move(body)] {
        // A message that was under way when its session ended is not handed over.
        Endpoint still;
        if (clientOf(connection, still))
            handler_->onMessage(client, type, body);
    });
}

void ServerSessionHub::OnConnectionError(UdpConnection* connection, int code) {
    (void)code;
    // The posted pointer serves as a mere key until endSession has found it in clients_.
    asio::post(io_, [this, connection] { endSession(connection, false); });
}

void ServerSessionHub::OnConnectionBye(UdpConnection* connection) {
    asio::post(io_, [this, connection] { endSession(connection, true); });
}

void ServerSessionHub::OnConnectionTick(UdpConnection* connection) {
    (void)connection;
}

} // namespace orvo
