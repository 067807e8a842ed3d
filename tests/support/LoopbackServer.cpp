/*
 * Runs a derived server's serve() on a thread of its own, and takes that thread being joinable as
 * the sign that the server is running.
 */
#include "tests/support/LoopbackServer.h"

#include "tests/support/WaitUntil.h"

#include <chrono>
#include <utility>

namespace orvo {

LoopbackServer::LoopbackServer(std::string address) : address_(std::move(address)) {}

LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::start() {
    if (thread_.joinable())
        return false;
    if (!bind()) {
        close();
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    // After a timeout the thread still runs, so stop() is needed even when this returns false.
    return waitUntil([this] { return ready(); }, std::chrono::seconds(5));
}

void LoopbackServer::stop() {
    if (!thread_.joinable())
        return;
    interrupt();
    thread_.join();
    close();
}

} // namespace orvo
