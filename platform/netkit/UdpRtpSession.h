#pragma once

#include "platform/netkit/RtpPacket.h"

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orvo {

class Reactor;
class UdpRtpSession;

// Events of a kit UDP session. The session holds a reference on the observer for the length of
// each call; calls of one session never overlap and run on the reactor's I/O threads.
class IRtpSessionObserver {
public:
    // Adds one reference; returns the new count.
    virtual int AddRef() = 0;
    // Drops one reference; returns the new count.
    virtual int Release() = 0;
    // The session is ready to send; sent once, first. May delete the session.
    virtual void onOk(UdpRtpSession* session) = 0;
    // One datagram in the kit's wire form; `packet` lives for the call (AddRef to keep it).
    // May delete the session.
    virtual void onRecv(UdpRtpSession* session, RtpPacket* packet) = 0;
    // The socket failed with `code` (an errno value); nothing follows. May delete the session.
    virtual void onClose(UdpRtpSession* session, int code) = 0;

protected:
    virtual ~IRtpSessionObserver() = default;
};

// Where an attached session's datagrams go: the owner of a socket that many sessions share.
// Called from any thread that sends on the session (the sender's lock held, so it must not call
// back into the session); it must not block.
class IRtpDatagramSink {
public:
    // One datagram of the session in the kit's wire form, gathered from `count` parts that
    // add up to `size` bytes; false when it could not be sent.
    virtual bool sendDatagram(const iovec* parts, int count, size_t size) = 0;

protected:
    virtual ~IRtpDatagramSink() = default;
};

// The kit's RTP session of type 5: a UDP socket connected to one remote address and port, so
// the kernel drops datagrams from any other address. It has no handshake: it is ready once the
// socket is open. Datagrams that are not in the kit's wire form are dropped; ICMP "port
// unreachable" reports are ignored (the peer may come up later). An attached session has no
// socket of its own and receives nothing: it sends through a sink, and its owner hands what the
// peer sent to the session's observer, so that a server answers every peer from its one bound
// socket on the thread that read the datagram.
// Thread contract: send, isReady and localPort may be called from any thread; the destructor
// too, also from inside an observer call, and no event starts after it returns.
class UdpRtpSession {
public:
    static constexpr int kSocketBufferBytes = 262144;

    // Opens a session on a running reactor to the dotted IPv4 `remoteAddress` and `remotePort`,
    // bound to `localAddress` (dotted IPv4, empty for any) and an ephemeral port, with
    // 262144-byte receive and send buffers. Null on bad arguments or a socket failure.
    static std::unique_ptr<UdpRtpSession> open(IRtpSessionObserver* observer, Reactor* reactor,
                                               const std::string& remoteAddress,
                                               uint16_t remotePort,
                                               const std::string& localAddress);
    // A session without a socket of its own on a running reactor, ready at once: it sends
    // through `sink`, which must outlive it. Null on bad arguments. Any thread.
    static std::unique_ptr<UdpRtpSession> attach(IRtpSessionObserver* observer, Reactor* reactor,
                                                 IRtpDatagramSink* sink);
    ~UdpRtpSession();
    UdpRtpSession(const UdpRtpSession&) = delete;
    UdpRtpSession& operator=(const UdpRtpSession&) = delete;

    // True from open on (before the ready event is told), until the session closes.
    bool isReady() const;
    // Sends the packet's bytes as they are now (a pack-mode-0 packet); false when not ready,
    // for another pack mode or when the socket refuses (a full buffer drops the datagram).
    // Called from an observer call of a batch of received datagrams (two or more read
    // together), the datagram leaves with the batch's other answers in one call right after
    // the batch's last observer call; true then means it waits for that.
    bool send(const RtpPacket& packet);
    // The same with `tailSize` bytes at `tail` after the packet's bytes in the one datagram, so
    // a payload whose end lies elsewhere goes out without being copied together first.
    bool send(const RtpPacket& packet, const uint8_t* tail, size_t tailSize);
    // The local port the socket is bound to; 0 for an attached session.
    uint16_t localPort() const;

private:
    struct Core;
    explicit UdpRtpSession(std::shared_ptr<Core> core);

    std::shared_ptr<Core> core_;
};

} // namespace orvo
