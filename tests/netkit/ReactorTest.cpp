#include "platform/netkit/Reactor.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

using namespace orvo;

namespace {

// The thread a handler posted to `context` runs on.
std::thread::id threadOf(asio::io_context& context) {
    std::promise<std::thread::id> ran;
    std::future<std::thread::id> id = ran.get_future();
    asio::post(context, [&ran] { ran.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(std::future_status::ready, id.wait_for(std::chrono::seconds(5)));
    return id.get();
}

} // namespace

// Sessions take the I/O threads in turn, each thread waiting on its own context, so a datagram
// wakes exactly the thread that handles it, and one session's handlers stay on one thread.
TEST(ReactorTest, HandsOutEachIoThreadsContextInTurn) {
    Reactor::Options options;
    options.ioThreads = 2;
    Reactor reactor(options);
    ASSERT_TRUE(reactor.start());
    asio::io_context& first = reactor.ioContext();
    asio::io_context& second = reactor.ioContext();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(&first, &reactor.ioContext());
    EXPECT_EQ(&second, &reactor.ioContext());

    const std::thread::id firstThread = threadOf(first);
    EXPECT_NE(firstThread, std::this_thread::get_id());
    EXPECT_NE(firstThread, threadOf(second));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(firstThread, threadOf(first));

    // Stopped and started again, the contexts serve anew.
    reactor.stop();
    ASSERT_TRUE(reactor.start());
    EXPECT_NE(threadOf(first), std::this_thread::get_id());
    reactor.stop();
}
