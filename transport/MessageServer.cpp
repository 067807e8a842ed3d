#include "transport/MessageServer.h"

#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"

#include <asio/post.hpp>

#include <vector>

namespace orvo {

namespace {

bool isData(uint8_t type) {
    return type == MessagePacket::kTypeSignal || type == MessagePacket::kTypeApi ||
           type == MessagePacket::kTypeData;
}

} // namespace

MessageServer::Peer::~Peer() {
    for (auto& entry : unacked)
        entry.second.first->Release();
}

MessageServer::MessageServer(IHandler* handler, const std::string& address,
                                     uint16_t port)
    : handler_(handler), socket_(io_), resendTimer_(io_) {
    asio::error_code error;
    const Endpoint local(asio::ip::make_address_v4(address, error), port);
    if (error)
        return;
    socket_.open(asio::ip::udp::v4(), error);
    if (!error)
        socket_.bind(local, error);
    if (error)
        return;
    bound_ = true;
    receive();
    armResend();
    thread_ = std::thread([this] { io_.run(); });
}

MessageServer::~MessageServer() {
    io_.stop();
    if (thread_.joinable())
        thread_.join();
}

uint16_t MessageServer::port() const {
    asio::error_code error;
    return socket_.local_endpoint(error).port();
}

void MessageServer::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void MessageServer::setIdleLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    idleLimit_ = limit;
}

size_t MessageServer::clientCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peers_.size();
}

void MessageServer::receive() {
    socket_.async_receive_from(asio::buffer(buffer_), from_,
                               [this](const asio::error_code& error, size_t size) {
                                   if (error == asio::error::operation_aborted)
                                       return;
                                   if (!error)
                                       handleDatagram(size);
                                   receive();
                               });
}

void MessageServer::sendPacketLocked(const Endpoint& client, Peer& peer,
                                     MessagePacket* packet) {
    RtpPacket* kit = packet->kitPacket();
    kit->setSequence(peer.rtpSequence++);
    std::vector<uint8_t> wire(kit->wireSize());
    kit->serialize(wire.data());
    asio::error_code error;
    socket_.send_to(asio::buffer(wire), client, 0, error);
}

void MessageServer::sendControlLocked(const Endpoint& client, Peer& peer, uint8_t type,
                                      uint64_t sequence, uint64_t stamp) {
    MessagePacket* packet = MessagePacket::createControl(type);
    if (!packet)
        return;
    MessagePacketHeader header;
    peer.window.fillAck(&header);
    header.type = type;
    header.sequence = sequence;
    header.setStamp(stamp);
    packet->setHeader(header);
    sendPacketLocked(client, peer, packet);
    packet->Release();
}

void MessageServer::handleDatagram(size_t size) {
    RtpPacket* kit = RtpPacket::parse(buffer_, size);
    if (!kit)
        return;
    MessagePacket* packet = MessagePacket::wrap(kit);
    kit->Release();
    if (!packet)
        return;
    const Endpoint client = from_;
    std::vector<std::pair<uint8_t, std::string>> complete;
    bool clientBye = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent_) {
            packet->Release();
            return;
        }
        std::unique_ptr<Peer>& slot = peers_[client];
        if (!slot)
            slot = std::make_unique<Peer>();
        Peer& peer = *slot;
        peer.lastHeard = std::chrono::steady_clock::now();
        MessagePacketHeader header;
        packet->getHeader(&header);
        if (header.type != MessagePacket::kTypeBye) {
            for (auto entry = peer.unacked.begin(); entry != peer.unacked.end();) {
                const uint64_t offset = entry->first - header.ackBase;
                const bool covered =
                    (header.type != MessagePacket::kTypeGapReport && entry->first < header.ackBase) ||
                    (entry->first >= header.ackBase && offset < 64 && header.ackFlags[offset]);
                if (covered) {
                    entry->second.first->Release();
                    entry = peer.unacked.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
        if (isData(header.type)) {
            peer.window.accept(packet);
            sendControlLocked(client, peer, MessagePacket::kTypeAck, header.sequence,
                              header.stamp());
            while (MessagePacket* message = peer.window.takeMessage()) {
                complete.emplace_back(message->type(),
                                      std::string(reinterpret_cast<const char*>(message->body()),
                                                  message->bodySize()));
                message->Release();
            }
        } else if (header.type == MessagePacket::kTypeProbe) {
            sendControlLocked(client, peer, MessagePacket::kTypeProbeEcho, header.sequence,
                              header.stamp());
        } else if (header.type == MessagePacket::kTypeBye) {
            sendControlLocked(client, peer, MessagePacket::kTypeBye, 0, 0);
            peers_.erase(client);
            clientBye = true;
        }
    }
    packet->Release();
    for (const auto& message : complete)
        handler_->onMessage(client, message.first, message.second);
    if (clientBye)
        handler_->onClientBye(client);
}

void MessageServer::send(const Endpoint& client, uint8_t type, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent_ || body.empty())
        return;
    std::unique_ptr<Peer>& slot = peers_[client];
    if (!slot)
        slot = std::make_unique<Peer>();
    Peer& peer = *slot;
    for (size_t offset = 0; offset < body.size(); offset += kFragmentBytes) {
        const size_t size = std::min(kFragmentBytes, body.size() - offset);
        MessagePacket* packet =
            MessagePacket::create(type, body.data() + offset, size, RtpPacket::kPackModeWire);
        if (!packet)
            return;
        MessagePacketHeader header;
        peer.window.fillAck(&header);
        header.marker = offset + size == body.size();
        header.type = type;
        header.sequence = peer.nextSequence++;
        packet->setHeader(header);
        sendPacketLocked(client, peer, packet);
        peer.unacked[header.sequence] = {packet, std::chrono::steady_clock::now()};
    }
}

void MessageServer::sendAfter(const Endpoint& client, uint8_t type, const std::string& body,
                              int delayMs) {
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delayMs));
    timer->async_wait([this, timer, client, type, body](const asio::error_code& error) {
        if (!error)
            send(client, type, body);
    });
}

void MessageServer::greet(const Endpoint& relay) {
    std::lock_guard<std::mutex> lock(mutex_);
    Peer stranger;
    sendControlLocked(relay, stranger, MessagePacket::kTypeProbe, 0, 0);
}

void MessageServer::sendBye(const Endpoint& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = peers_.find(client);
    if (found == peers_.end())
        return;
    sendControlLocked(client, *found->second, MessagePacket::kTypeBye, 0, 0);
    peers_.erase(found);
}

void MessageServer::armResend() {
    resendTimer_.expires_after(std::chrono::milliseconds(kResendAfterMs / 3));
    resendTimer_.async_wait([this](const asio::error_code& error) {
        if (error)
            return;
        std::vector<Endpoint> silent;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            resendLocked();
            silent = forgetSilentLocked();
        }
        for (const Endpoint& client : silent)
            handler_->onClientSilent(client);
        armResend();
    });
}

std::vector<MessageServer::Endpoint> MessageServer::forgetSilentLocked() {
    std::vector<Endpoint> silent;
    // A silent server hears nobody, so nobody counts as gone meanwhile.
    if (silent_ || idleLimit_.count() == 0)
        return silent;
    const auto now = std::chrono::steady_clock::now();
    for (auto peer = peers_.begin(); peer != peers_.end();) {
        if (now - peer->second->lastHeard < idleLimit_) {
            ++peer;
            continue;
        }
        silent.push_back(peer->first);
        peer = peers_.erase(peer);
    }
    return silent;
}

void MessageServer::resendLocked() {
    if (silent_)
        return;
    const auto now = std::chrono::steady_clock::now();
    for (auto& peer : peers_) {
        for (auto& entry : peer.second->unacked) {
            if (now - entry.second.second < std::chrono::milliseconds(kResendAfterMs))
                continue;
            entry.second.second = now;
            sendPacketLocked(peer.first, *peer.second, entry.second.first);
        }
    }
}

} // namespace orvo
