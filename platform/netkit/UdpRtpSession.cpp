#include "platform/netkit/UdpRtpSession.h"

#include "logger/SdkLog.h"
#include "platform/netkit/Ipv4Address.h"
#include "platform/netkit/Reactor.h"
#include "platform/netkit/ReceiveBatch.h"
#include "platform/netkit/SendBatch.h"

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace orvo {

namespace {
constexpr int kBatchesPerTurn = 4;
} // namespace

// The state the I/O handlers share with the session object; it outlives the object until the
// last handler has run. One reactor thread runs the session's context, so its handlers run one
// at a time without a strand.
struct UdpRtpSession::Core : std::enable_shared_from_this<Core> {
    explicit Core(asio::io_context& io) : context(io), socket(io) {}

    void receiveNext();
    void onReadable(const asio::error_code& error);
    // Hands each datagram of `batch` to the observer; false once the session is closed.
    bool deliver(const ReceiveBatch& batch, int count);
    // Posts the ready event; a socket session then starts receiving.
    void announceReady();
    // Takes a reference on the observer unless the session is closed.
    IRtpSessionObserver* observerForCall(UdpRtpSession** session);
    // Marks the session closed after a socket failure and tells the observer.
    void fail(const asio::error_code& error);
    void close();

    asio::io_context& context;
    asio::ip::udp::socket socket;

    mutable std::mutex mutex;  // guards the fields below and sends on the socket
    IRtpSessionObserver* observer = nullptr;
    UdpRtpSession* owner = nullptr;
    // Written under the mutex; isReady reads them without it (the sessions ask on every run).
    std::atomic<bool> ready{false};
    std::atomic<bool> closed{false};
    IRtpDatagramSink* sink = nullptr;  // set for an attached session, which has no socket
    // While the I/O thread hands over a batch of two or more datagrams, what it sends waits in
    // its own batch and leaves in one call after the last one; a send from another thread sends
    // what waits first, so datagrams leave in the order they were sent.
    SendBatch* held = nullptr;
    std::thread::id holder;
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
    socket.async_wait(asio::socket_base::wait_read,
                      [self](const asio::error_code& error) { self->onReadable(error); });
}

void UdpRtpSession::Core::onReadable(const asio::error_code& error) {
    if (error == asio::error::operation_aborted || closed)
        return;
    if (error) {
        fail(error);
        return;
    }
    // Every datagram that is ready, a batch per call: a batch that comes back short has
    // emptied the socket, so the wait that follows is the only other call of the wake-up. A
    // socket kept full gives the thread's other sessions their turn after a few batches.
    ReceiveBatch& batch = ReceiveBatch::ofThisThread();
    int count;
    int batches = 0;
    do {
        count = batch.receive(socket.native_handle());
        if (count < 0) {
            // "Port unreachable" from the peer's host: the peer may come up later.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                errno == ECONNREFUSED)
                break;
            fail(asio::error_code(errno, asio::system_category()));
            return;
        }
        if (!deliver(batch, count))
            return;
    } while (count == ReceiveBatch::kDatagrams && ++batches < kBatchesPerTurn);
    receiveNext();
}

bool UdpRtpSession::Core::deliver(const ReceiveBatch& batch, int count) {
    if (count > 1) {
        std::lock_guard<std::mutex> lock(mutex);
        held = &SendBatch::ofThisThread();
        holder = std::this_thread::get_id();
    }
    bool open = true;
    for (int i = 0; i < count; ++i) {
        UdpRtpSession* session = nullptr;
        // Null once closed (also by the observer's previous call); the reference covers the call.
        IRtpSessionObserver* target = observerForCall(&session);
        if (!target) {
            open = false;
            break;
        }
        if (RtpPacket* packet = RtpPacket::parse(batch.datagram(i), batch.size(i))) {
            target->onRecv(session, packet);
            packet->Release();
        }
        target->Release();
    }
    if (count > 1) {
        // Also after a close: what was sent before it still leaves (the socket closes later,
        // on this thread).
        std::lock_guard<std::mutex> lock(mutex);
        held->flush(socket.native_handle());
        held = nullptr;
    }
    return open;
}

void UdpRtpSession::Core::fail(const asio::error_code& error) {
    UdpRtpSession* session = nullptr;
    IRtpSessionObserver* target = observerForCall(&session);
    if (!target)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    ORVO_LOG(kLogWarning, "udp session receive failed: %s", error.message().c_str());
    target->onClose(session, error.value());
    target->Release();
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
    return send(packet, nullptr, 0);
}

bool UdpRtpSession::send(const RtpPacket& packet, const uint8_t* tail, size_t tailSize) {
    if (packet.packMode() != RtpPacket::kPackModeWire)
        return false;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->ready || core_->closed)
        return false;
    // The header from the stack and the payload where it lies: no copy before the kernel's.
    uint8_t header[RtpPacket::kHeaderSize];
    packet.serializeHeader(header);
    iovec parts[3] = {{header, sizeof header},
                      {const_cast<uint8_t*>(packet.payload()), packet.payloadSize()},
                      {const_cast<uint8_t*>(tail), tailSize}};
    const int count = tailSize != 0 ? 3 : 2;
    const size_t size = packet.wireSize() + tailSize;
    if (core_->sink)
        return core_->sink->sendDatagram(parts, count, size);
    if (core_->held) {
        if (core_->holder == std::this_thread::get_id() && core_->held->add(parts, count, size))
            return true;
        core_->held->flush(core_->socket.native_handle());
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t sent =
        ::sendmsg(core_->socket.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(size);
}

uint16_t UdpRtpSession::localPort() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    asio::error_code error;
    const auto endpoint = core_->socket.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

} // namespace orvo
