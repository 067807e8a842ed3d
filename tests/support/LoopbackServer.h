#pragma once

#include <string>
#include <thread>

namespace orvo {

// What every loopback test server with a thread of its own shares: the loopback address it
// binds, a start that binds and then serves on the server thread, and a stop that interrupts,
// joins and closes. A derived server calls stop() first in its destructor, since the server
// thread runs its code. (The message-layer servers serve on MessageServer's thread instead;
// see MessageTestServer.)
// Thread contract: start and stop from the test thread; serve() runs on the server thread.
class LoopbackServer {
public:
    static constexpr const char* kLoopbackAddress = "127.0.0.1";

    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds and starts the server thread; false when it runs already, binding fails or the
    // server is not ready within 5 s.
    bool start();
    // Interrupts the server thread, joins it and closes what bind() opened; does nothing when
    // the server is not running.
    void stop();
    const std::string& address() const { return address_; }

protected:
    explicit LoopbackServer(std::string address = kLoopbackAddress);

    // On the starting thread: opens and binds what the server serves; false on failure.
    virtual bool bind() = 0;
    // On the server thread: serves until interrupt() makes it return.
    virtual void serve() = 0;
    // On the stopping thread, while serve() may still run.
    virtual void interrupt() = 0;
    // Once serve() has returned, or when bind() failed: closes what bind() opened.
    virtual void close() {}
    // Whether the server can be stopped and answers; start() waits for it. Any thread.
    virtual bool ready() const { return true; }

private:
    const std::string address_;
    std::thread thread_;
};

} // namespace orvo
