#include "platform/netkit/UdpRtpSession.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Ipv4Address.h"
#include "platform/netkit/Reactor.h"

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace orvo {

namespace {

constexpr size_t kReceiveBufferBytes = 65536;  // the largest datagram

} // namespace

// The state the I/O handlers share with the session object; it outlives the object until the
// last handler has run. One reactor thread runs the session's context, so its handlers run one
// at a time without a strand.
struct UdpRtpSession::Core : std::enable_shared_from_this<Core> {
    explicit Core(asio::io_context& io) : context(io), socket(io) {}

    void receiveNext();
    void onReceived(const asio::error_code& error, size_t size);
    // Posts the ready event; a socket session then starts receiving.
    void announceReady();
    // Takes a reference on the observer unless the session is closed.
    IRtpSessionObserver* observerForCall(UdpRtpSession** session);
    void close();

    asio::io_context& context;
    asio::ip::udp::socket socket;
    std::vector<uint8_t> receiveBuffer;  // sized at open: an attached session receives nothing

    mutable std::mutex mutex;  // guards the fields below and sends on the socket
    IRtpSessionObserver* observer = nullptr;
    UdpRtpSession* owner = nullptr;
    // Written under the mutex; isReady reads them without it (the sessions ask on every run).
    std::atomic<bool> ready{false};
    std::atomic<bool> closed{false};
    std::vector<uint8_t> sendBuffer;
    IRtpDatagramSink* sink = nullptr;  // set for an attached session, which has no socket
};

IRtpSessionObserver* UdpRtpSession::Core::observerForCall(UdpRtpSession** session) {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed || !observer)
        return nullptr;
    observer->AddRef();
    *session = owner;
    return observer;
}

void UdpRtpSession::Core::receiveNext() {
    auto self = shared_from_this();
    socket.async_receive(asio::buffer(receiveBuffer),
                         [self](const asio::error_code& error, size_t size) {
                             self->onReceived(error, size);
                         });
}

void UdpRtpSession::Core::onReceived(const asio::error_code& error, size_t size) {
    if (error == asio::error::operation_aborted)
        return;
    UdpRtpSession* session = nullptr;
    // Null once closed; the reference covers the whole handler.
    IRtpSessionObserver* target = observerForCall(&session);
    if (!target)
        return;
    if (error == asio::error::connection_refused) {
        target->Release();
        receiveNext();
        return;
    }
    if (error) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        ORVO_LOG(kLogWarning, "udp session receive failed: %s", error.message().c_str());
        target->onClose(session, error.value());
        target->Release();
        return;
    }
    if (RtpPacket* packet = RtpPacket::parse(receiveBuffer.data(), size)) {
        target->onRecv(session, packet);
        packet->Release();
    }
    target->Release();
    receiveNext();
}

void UdpRtpSession::Core::announceReady() {
    // Open and connected (or attached) is ready: a first send need not wait for an I/O thread.
    ready = true;
    auto core = shared_from_this();
    asio::post(context, [core] {
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            if (core->closed)
                return;
        }
        UdpRtpSession* owner = nullptr;
        if (IRtpSessionObserver* target = core->observerForCall(&owner)) {
            target->onOk(owner);
            target->Release();
        }
        if (!core->sink)
            core->receiveNext();
    });
}

void UdpRtpSession::Core::close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        observer = nullptr;
        owner = nullptr;
    }
    // The socket belongs to the context's thread: closing it there cancels the pending receive.
    auto self = shared_from_this();
    asio::post(context, [self] {
        std::lock_guard<std::mutex> lock(self->mutex);
        asio::error_code ignored;
        self->socket.close(ignored);
    });
}

UdpRtpSession::UdpRtpSession(std::shared_ptr<Core> core) : core_(std::move(core)) {}

UdpRtpSession::~UdpRtpSession() {
    core_->close();
}

std::unique_ptr<UdpRtpSession> UdpRtpSession::open(IRtpSessionObserver* observer,
                                                   Reactor* reactor,
                                                   const std::string& remoteAddress,
                                                   uint16_t remotePort,
                                                   const std::string& localAddress) {
    uint32_t remote = 0, local = 0;
    if (!observer || !reactor || !reactor->isRunning() || remotePort == 0 ||
        !Ipv4Address::parse(remoteAddress, &remote) ||
        (!localAddress.empty() && !Ipv4Address::parse(localAddress, &local)))
        return nullptr;

    auto core = std::make_shared<Core>(reactor->ioContext());
    core->receiveBuffer.resize(kReceiveBufferBytes);
    asio::error_code error;
    core->socket.open(asio::ip::udp::v4(), error);
    if (!error)
        core->socket.bind({asio::ip::address_v4(local), 0}, error);
    if (!error)
        core->socket.set_option(asio::socket_base::receive_buffer_size(kSocketBufferBytes), error);
    if (!error)
        core->socket.set_option(asio::socket_base::send_buffer_size(kSocketBufferBytes), error);
    if (!error)
        core->socket.connect({asio::ip::address_v4(remote), remotePort}, error);
    if (error) {
        ORVO_LOG(kLogError, "udp session to %s:%u failed: %s", remoteAddress.c_str(),
                 static_cast<unsigned>(remotePort), error.message().c_str());
        return nullptr;
    }

    std::unique_ptr<UdpRtpSession> session(new UdpRtpSession(core));
    core->observer = observer;
    core->owner = session.get();
    core->announceReady();
    return session;
}

std::unique_ptr<UdpRtpSession> UdpRtpSession::attach(IRtpSessionObserver* observer,
                                                     Reactor* reactor, IRtpDatagramSink* sink) {
    if (!observer || !reactor || !reactor->isRunning() || !sink)
        return nullptr;
    auto core = std::make_shared<Core>(reactor->ioContext());
    std::unique_ptr<UdpRtpSession> session(new UdpRtpSession(core));
    core->sink = sink;
    core->observer = observer;
    core->owner = session.get();
    core->announceReady();
    return session;
}

bool UdpRtpSession::isReady() const {
    return core_->ready && !core_->closed;
}

bool UdpRtpSession::send(const RtpPacket& packet) {
    if (packet.packMode() != RtpPacket::kPackModeWire)
        return false;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->ready || core_->closed)
        return false;
    core_->sendBuffer.resize(packet.wireSize());
    packet.serialize(core_->sendBuffer.data());
    if (core_->sink)
        return core_->sink->sendDatagram(core_->sendBuffer.data(), core_->sendBuffer.size());
    const ssize_t sent = ::send(core_->socket.native_handle(), core_->sendBuffer.data(),
                                core_->sendBuffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(core_->sendBuffer.size());
}

uint16_t UdpRtpSession::localPort() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    asio::error_code error;
    const auto endpoint = core_->socket.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

} // namespace orvo
