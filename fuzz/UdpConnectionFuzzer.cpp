// One UdpConnection over an attached message session on a manual clock: the input hands it raw
// datagrams and message packets of every type with chosen sequences, as its peer would, sends
// messages of chosen sizes (a queue builds up when the session is full), shuts it down, closes
// it, from outside or from inside its own observer calls, between steps of time. Checked: a
// message reaches the observer only as one of the data types, with a body; the
// connection reports its end (error or bye) at most once; nothing reaches the observer after
// that end, nor after close returned and the I/O thread went on, and a connection that ended
// takes no message.
#include "common/RefCountedBase.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzMessageDatagram.h"
#include "logger/LogSettings.h"
#include "platform/netkit/Reactor.h"
#include "platform/netkit/UdpRtpSession.h"
#include "platform/thread/ManualTickSource.h"
#include "transport/MessagePacket.h"
#include "transport/UdpConnection.h"

#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

using namespace orvo;

namespace {

// Takes what the session sends and drops it.
class DropSink : public IRtpDatagramSink {
public:
    bool sendDatagram(const iovec*, int, size_t) override { return true; }
};

// What the connection reports; on the reactor's I/O thread or, for timers, the fuzzing thread,
// never two at once.
class ConnectionWatch : public IUdpConnectionObserver, public RefCountedBase {
public:
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void OnConnectionOk(UdpConnection* connection) override {
        heard(connection);
        FUZZ_CHECK(!ok);
        ok = true;
    }
    void OnConnectionRecv(UdpConnection* connection, MessagePacket* packet) override {
        FUZZ_CHECK(MessagePacket::isDataType(packet->type()));
        FUZZ_CHECK(packet->bodySize() > 0);
        heard(connection);
    }
    void OnConnectionError(UdpConnection* connection, int) override { end(connection); }
    void OnConnectionBye(UdpConnection* connection) override { end(connection); }
    void OnConnectionTick(UdpConnection* connection) override { heard(connection); }

    // What the next event does to its connection from inside the call: 1 sends a message, 2
    // shuts it down, 3 closes it.
    std::atomic<int> insideAction{0};
    std::atomic<bool> ok{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> closed{false};  // close has returned

private:
    void heard(UdpConnection* connection) {
        FUZZ_CHECK(!ended && !closed);
        static const uint8_t text[] = "[-1, \"inside\", 1]";
        switch (insideAction.exchange(0)) {
        case 1:
            connection->sendMessage(text, sizeof(text) - 1);
            break;
        case 2:
            connection->shutdown();
            break;
        case 3:
            connection->close();
            closed = true;
            break;
        default:
            break;
        }
    }
    void end(UdpConnection* connection) {
        heard(connection);
        ended = true;
    }
};

struct World {
    World() {
        setLoggerMask(0);
        FUZZ_CHECK(reactor.start());
    }
    ManualTickSource tick;
    Reactor reactor{{1, &tick, true}};
};

World& world() {
    static World* shared = new World();  // lives to the end of the process
    return *shared;
}

// Runs `task` on the reactor's I/O thread, as a read datagram is handled, and waits for it.
template <class Task>
void onIoThread(const Task& task) {
    std::promise<void> done;
    asio::post(world().reactor.ioContext(), [&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

// A close returns at once, while an event that the I/O thread had begun may still reach the
// observer: once a task behind it ran, nothing may come.
void closeAndSettle(UdpConnection* connection, ConnectionWatch& watch) {
    connection->close();
    onIoThread([] {});
    watch.closed = true;
}

uint8_t take(const uint8_t*& data, const uint8_t* end) {
    return data < end ? *data++ : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    const uint8_t* end = data + size;
    DropSink sink;
    auto* watch = new ConnectionWatch();
    UdpConnection* connection = UdpConnection::create();
    FUZZ_CHECK(connection->attach(watch, &w.reactor, &sink, 1 + take(data, end) % 3));
    // The session reports its readiness from the I/O thread: over once a task behind it ran.
    // From here on the connection's events come only from what the input does, one at a time.
    onIoThread([] {});
    FUZZ_CHECK(watch->ok);
    std::vector<uint8_t> message;
    while (data < end) {
        const uint8_t kind = take(data, end);
        const uint8_t arg = take(data, end);
        switch (kind % 8) {
        case 0: {  // raw bytes from the peer
            const size_t length = std::min<size_t>(arg, end - data);
            const std::vector<uint8_t> bytes(data, data + length);
            data += length;
            onIoThread([&] { connection->deliver(bytes.data(), bytes.size()); });
            break;
        }
        case 1: {  // a message packet from the peer
            const uint8_t type = kFuzzMessageTypes[arg % sizeof(kFuzzMessageTypes)];
            const uint64_t sequence = take(data, end);
            const size_t length = std::min<size_t>(take(data, end), end - data);
            const std::vector<uint8_t> bytes =
                fuzzMessageDatagram(type, arg & 0x40, sequence, arg & 0x20, data, length);
            data += length;
            onIoThread([&] { connection->deliver(bytes.data(), bytes.size()); });
            break;
        }
        case 2:
        case 3: {  // a message of up to some 32 KiB, so that packets and the queue fill
            message.assign(static_cast<size_t>(arg) * 128 + 1, arg);
            const bool taken = kind % 8 == 2
                                   ? connection->sendMessage(message.data(), message.size())
                                   : connection->sendData(message.data(), message.size());
            FUZZ_CHECK(!taken || (!watch->ended && !watch->closed));
            break;
        }
        case 4:
            w.tick.advance((arg + 1) * 20u);
            w.reactor.runDueTimers();
            break;
        case 5:
            connection->shutdown();
            break;
        case 6:
            closeAndSettle(connection, *watch);
            break;
        default:
            watch->insideAction = 1 + arg % 3;
            break;
        }
    }
    closeAndSettle(connection, *watch);
    // Whatever still comes reaches nobody.
    const uint8_t probe[] = "x";
    const std::vector<uint8_t> late =
        fuzzMessageDatagram(MessagePacket::kTypeSignal, true, 1, false, probe, 1);
    onIoThread([&] { connection->deliver(late.data(), late.size()); });
    w.tick.advance(2000);
    w.reactor.runDueTimers();
    connection->Release();
    watch->Release();
    return 0;
}
