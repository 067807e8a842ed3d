#include "platform/netkit/Reactor.h"
#include "platform/thread/ManualTickSource.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tests/support/SignalTestServer.h"
#include "transport/UdpSignalSession.h"

#include <asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace orvo;
using namespace std::chrono_literals;
using Kind = RecordingSignalObserver::Kind;

namespace {

// Records the events and runs a hook inside OnError, once it is recorded.
class ErrorHookObserver : public RecordingSignalObserver {
public:
    void OnError(const char* name, int32_t code) override {
        RecordingSignalObserver::OnError(name, code);
        if (onError)
            onError();
    }
    std::function<void()> onError;
};

// Runs a task on the reactor's one I/O thread and waits for it, up to a deadline: once it ran,
// everything posted before it has run too.
bool drainIoThread(Reactor& reactor) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    asio::post(reactor.ioContext(), [done] { done->set_value(); });
    return ran.wait_for(5s) == std::future_status::ready;
}

} // namespace

// The session's readiness is told by the I/O thread; when that thread is late, the timer
// thread may find the server silent first and report the session dead. The readiness then
// still on its way must not reach the observer after the end.
TEST(UdpSignalSessionEndTest, ALateReadinessIsNotReportedAfterTheSessionDied) {
    SignalTestServer server("127.0.0.33");
    ASSERT_TRUE(server.bound());
    server.setSilent(true);
    ManualTickSource tick;
    Reactor reactor({1, &tick, true});
    ASSERT_TRUE(reactor.start());
    // The I/O thread is held, so the readiness waits behind this task.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    asio::post(reactor.ioContext(), [released] { released.wait_for(10s); });

    ErrorHookObserver observer;
    observer.onError = [&] {
        release.set_value();
        EXPECT_TRUE(drainIoThread(reactor));
    };
    UdpSignalSession* session = UdpSignalSession::create("room1");
    ASSERT_TRUE(session->start(&observer, &reactor, "127.0.0.33", server.port(), 1));
    SignalMessage message;
    message.event = "joinRoom";
    ASSERT_TRUE(session->send(message, true));
    // The server answers nothing: the session falls silent on the manual clock.
    for (int step = 0; step < 600 && observer.count(Kind::Error) == 0; ++step) {
        tick.advance(100);
        reactor.runDueTimers();
    }
    ASSERT_EQ(observer.count(Kind::Error), 1u);
    ASSERT_TRUE(drainIoThread(reactor));
    const auto events = observer.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::Error) << "an event came after the end";
    EXPECT_EQ(observer.count(Kind::Connected), 0u);
    session->close();
    session->Release();
    reactor.stop();
}
