/*
 * Serves many clients over one bound UDP socket by giving each endpoint a Link and a UdpConnection
 * of its own. A datagram runs from receive through fromClient into the connection's deliver;
 * complete messages come back through OnConnectionRecv to the handler, and outgoing datagrams
 * leave through Link::sendDatagram. links_ and clients_ are the two directions of one mapping and
 * change together under mutex_. ended_, endedOrder_, from_ and buffer_ have no lock, so code that
 * uses them has to run on the server's thread.
 */
#include "transport/MessageServer.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>

#include <sys/socket.h>

namespace orvo {

namespace {

// Only a well-formed message packet other than a bye may open a session: a bye from a
// stranger is the tail of a session that is over. A client whose session ended opens one again
// only with what a new session sends first, a data packet of sequence 0 that acknowledges
// nothing: the kernel may give a new client the ended one's port, while the ended session's
// strays carry later sequences, acknowledge what it was sent, or are probes and byes.
bool opensSession(const uint8_t* bytes, size_t size, bool ended) {
    RtpPacket* kit = RtpPacket::parse(bytes, size);
    if (!kit)
        return false;
    MessagePacket* packet = MessagePacket::wrap(kit);
    kit->Release();
    if (!packet)
        return false;
    MessagePacketHeader header;
    packet->getHeader(&header);
    packet->Release();
    if (!ended)
        return header.type != MessagePacket::kTypeBye;
    const bool acknowledges = std::find(header.ackFlags.begin(), header.ackFlags.end(), true) !=
                              header.ackFlags.end();
    return MessagePacket::isDataType(header.type) && header.sequence == 0 &&
           header.ackBase == 0 && !acknowledges;
}

} // namespace

MessageServer::MessageServer(IHandler* handler, const std::string& address, uint16_t port,
                                   uint32_t timeoutSeconds)
    : handler_(handler),
      timeoutSeconds_(timeoutSeconds == 0 ? UdpConnection::kDefaultTimeoutSeconds
                                          : timeoutSeconds),
      reactor_(Reactor::Options{}),
      io_(reactor_.ioContext()),
      socket_(io_),
      buffer_(65536) {
    asio::error_code error;
    const asio::ip::address_v4 bound = asio::ip::make_address_v4(address, error);
    if (error)
        return;
    socket_.open(asio::ip::udp::v4(), error);
    if (!error)
        socket_.bind(Endpoint(bound, port), error);
    if (error || !reactor_.start())
        return;
    bound_ = true;
    receive();
}

MessageServer::~MessageServer() {
    // No handler runs from here on: the server's thread and the sessions' timers stop first,
    // and the events still under way stay in the stopped context.
    reactor_.stop();
    // Swapping the map out lets close run without mutex_, and the local copy keeps each Link alive
    // meanwhile, since its connection was attached with a bare pointer to it.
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
}

uint16_t MessageServer::port() const {
    asio::error_code error;
    return socket_.local_endpoint(error).port();
}

std::chrono::milliseconds MessageServer::silenceLimit() const {
    return std::chrono::milliseconds(UdpMessageSession::kSilenceMsPerTimeoutSecond *
                                     timeoutSeconds_);
}

size_t MessageServer::clientCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return links_.size();
}

std::shared_ptr<MessageServer::Link> MessageServer::linkOf(const Endpoint& client) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = links_.find(client);
    return found == links_.end() ? nullptr : found->second;
}

void MessageServer::setSilent(bool silent) {
    silent_ = silent;
}

bool MessageServer::send(const Endpoint& client, uint8_t type, const std::string& body) {
    return send(client, type, shareCopy(body.data(), body.size()));
}

bool MessageServer::send(const Endpoint& client, uint8_t type, const SharedText& body) {
    // Held until the send returns: connection is a bare pointer with no added reference, and
    // endSession needs this lock before it can close and release it. The send may reach
    // sendDatagram, which takes greetsMutex, so code holding greetsMutex must not take mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = links_.find(client);
    if (found == links_.end())
        return false;
    UdpConnection* connection = found->second->connection;
    if (type == MessagePacket::kTypeSignal)
        return connection->sendMessage(body);
    if (type == MessagePacket::kTypeApi)
        return connection->sendData(body);
    return false;
}

void MessageServer::sendAfter(const Endpoint& client, uint8_t type, const std::string& body,
                              int delayMs) {
    // The handler's own copy of the pointer keeps the timer alive until it fires. The client is
    // looked up only then, so the message is dropped if the session has ended meanwhile.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delayMs));
    timer->async_wait([this, timer, client, type, body](const asio::error_code& error) {
        if (!error)
            send(client, type, body);
    });
}

void MessageServer::greet(const Endpoint& relay) {
    auto greeted = std::make_shared<std::promise<void>>();
    std::future<void> done = greeted->get_future();
    asio::post(io_, [this, relay, greeted] {
        std::shared_ptr<Link> link = linkOf(relay);
        if (!link && ended_.count(relay) == 0)
            link = openLink(relay);
        if (!link) {
            greeted->set_value();
            return;
        }
        // Testing sentAny and queueing the promise are one step under the lock that sendDatagram
        // takes to set sentAny and empty greets; a first send slipping in between would leave this
        // greet waiting for a later send or its limit.
        std::lock_guard<std::mutex> lock(link->greetsMutex);
        if (link->sentAny)
            greeted->set_value();
        else
            link->greets.push_back(greeted);
    });
    done.wait_for(kGreetWait);
}

void MessageServer::sendBye(const Endpoint& client) {
    UdpConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = links_.find(client);
        if (found == links_.end() || found->second->byeSent)
            return;
        // Set before shutdown so that endSession finds it and does not tell the handler, and so
        // that a repeated sendBye returns above.
        found->second->byeSent = true;
        connection = found->second->connection;
        // endSession may release the link's reference as soon as the lock is gone, so this call
        // holds one of its own.
        connection->AddRef();
    }
    // A session that refuses the bye is closed at once and tells nothing, so it ends here.
    if (!connection->shutdown())
        asio::post(io_, [this, connection] { endSession(connection, true); });
    connection->Release();
}

void MessageServer::receive() {
    socket_.async_receive_from(asio::buffer(buffer_), from_,
                               [this](const asio::error_code& error, size_t size) {
                                   if (error == asio::error::operation_aborted)
                                       return;
                                   if (!error)
                                       fromClient(size);
                                   // The next read starts only after fromClient is done, because
                                   // both use from_ and buffer_. Errors other than the abort also
                                   // come here, so one failed read does not stop the server.
                                   receive();
                               });
}

void MessageServer::fromClient(size_t size) {
    if (silent_)
        return;
    std::shared_ptr<Link> link = linkOf(from_);
    if (!link) {
        const auto ended = ended_.find(from_);
        if (!opensSession(buffer_.data(), size, ended != ended_.end()))
            return;
        link = openLink(from_);
        if (!link)
            return;
        // Reached only with a session open: if openLink failed, the client stays in ended_ and the
        // strict test applies to its next datagram too.
        if (ended != ended_.end()) {
            endedOrder_.erase(ended->second);
            ended_.erase(ended);
        }
    }
    link->connection->deliver(buffer_.data(), size);
}

bool MessageServer::Link::sendDatagram(const iovec* parts, int count, size_t size) {
    // A silent server reports success, so the session sees no send error; sentAny stays as it was,
    // and a waiting greet is not woken.
    if (server.silent_)
        return true;
    // The bound socket's own send, which any thread may make while the server's thread reads.
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(client.data());
    message.msg_namelen = static_cast<socklen_t>(client.size());
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_DONTWAIT makes a full socket buffer an error instead of a wait; sendmsg then gives -1,
    // which differs from size, and the caller gets false.
    const ssize_t sent =
        ::sendmsg(server.socket_.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    std::vector<std::shared_ptr<std::promise<void>>> greeted;
    {
        std::lock_guard<std::mutex> lock(greetsMutex);
        sentAny = true;
        greeted.swap(greets);
    }
    for (const std::shared_ptr<std::promise<void>>& greet : greeted)
        greet->set_value();
    return sent == static_cast<ssize_t>(size);
}

// Called on the server's thread only, so no other call can add a link between the count and the
// insertion, and the limit of 256 holds.
std::shared_ptr<MessageServer::Link> MessageServer::openLink(const Endpoint& client) {
    if (clientCount() >= kMaxClients)
        return nullptr;
    auto link = std::make_shared<Link>(*this, client);
    UdpConnection* connection = UdpConnection::create();
    if (!connection)
        return nullptr;
    link->connection = connection;
    {
        // Known before the session starts: its first event may come at once.
        std::lock_guard<std::mutex> lock(mutex_);
        links_[client] = link;
        clients_[connection] = client;
    }
    if (!connection->attach(this, &reactor_, link.get(), timeoutSeconds_)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            links_.erase(client);
            clients_.erase(connection);
        }
        connection->Release();
        return nullptr;
    }
    return link;
}

bool MessageServer::onServerThread() const {
    return io_.get_executor().running_in_this_thread();
}

bool MessageServer::clientOf(UdpConnection* connection, Endpoint& client) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = clients_.find(connection);
    if (found == clients_.end())
        return false;
    client = found->second;
    return true;
}

void MessageServer::endSession(UdpConnection* connection, bool bye) {
    std::shared_ptr<Link> link;
    Endpoint client;
    bool byeSent;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = clients_.find(connection);
        if (found == clients_.end())
            return;
        client = found->second;
        clients_.erase(found);
        auto linked = links_.find(client);
        // No check for a missing entry: openLink and endSession change both maps under one lock,
        // so a connection in clients_ has its link here.
        link = linked->second;
        links_.erase(linked);
        byeSent = link->byeSent;
    }
    connection->close();
    connection->Release();
    rememberEnded(client);
    if (byeSent)
        return;
    if (bye)
        handler_->onClientBye(client);
    else
        handler_->onClientSilent(client);
}

// endedCount_ gives each ending a rising number, so the first entry of endedOrder_ is the oldest.
// With 4096 clients remembered, the next one pushes that oldest out, and its datagrams are then
// judged like a stranger's. A client whose session ends is not in ended_ yet, as fromClient took
// it out on reopening and greet refuses it, so no older number is overwritten here.
void MessageServer::rememberEnded(const Endpoint& client) {
    if (ended_.size() >= kMaxEndedClients) {
        auto oldest = endedOrder_.begin();
        ended_.erase(oldest->second);
        endedOrder_.erase(oldest);
    }
    ended_[client] = endedCount_;
    endedOrder_[endedCount_++] = client;
}

void MessageServer::OnConnectionOk(UdpConnection* connection) {
    (void)connection;
}

void MessageServer::OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) {
    Endpoint client;
    if (!clientOf(connection, client))
        return;
    const uint8_t type = packet->type();
    std::string body(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
    // The sessions' reads run on the server's thread: the handler is told right here.
    if (onServerThread()) {
        // mutex_ is free again here, so the handler may call send or sendBye, which take it.
        handler_->onMessage(client, type, body);
        return;
    }
    asio::post(io_, [this, connection, client, type, body = std::move(body)] {
        // A message that was under way when its session ended is not handed over.
        Endpoint still;
        if (clientOf(connection, still))
            handler_->onMessage(client, type, body);
    });
}

void MessageServer::OnConnectionError(UdpConnection* connection, int code) {
    (void)code;
    // Posted even when already on the server's thread, so that the session is not closed and
    // released from inside its own callback.
    asio::post(io_, [this, connection] { endSession(connection, false); });
}

void MessageServer::OnConnectionBye(UdpConnection* connection) {
    asio::post(io_, [this, connection] { endSession(connection, true); });
}

void MessageServer::OnConnectionTick(UdpConnection* connection) {
    (void)connection;
}

} // namespace orvo
