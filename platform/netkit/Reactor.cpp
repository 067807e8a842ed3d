#include "platform/netkit/Reactor.h"

#include "logger/SdkLog.h"

namespace orvo {

Reactor::Reactor(const Options& options)
    : ioThreads_(options.ioThreads), timers_(options.tick, options.timersByHand) {}

Reactor::~Reactor() {
    stop();
}

bool Reactor::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (work_ || ioThreads_ == 0)
        return false;
    if (!timers_.start())
        return false;
    io_.restart();
    work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        io_.get_executor());
    for (unsigned i = 0; i < ioThreads_; ++i)
        threads_.emplace_back([this] { io_.run(); });
    ORVO_LOG(kLogInfo, "reactor started with %u I/O threads", ioThreads_);
    return true;
}

void Reactor::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!work_)
            return;
        work_.reset();
        threads.swap(threads_);
    }
    timers_.stop();
    io_.stop();
    for (auto& thread : threads)
        thread.join();
}

bool Reactor::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return work_ != nullptr;
}

uint64_t Reactor::setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs) {
    return timers_.setupPeriodicTimer(observer, periodMs);
}

uint64_t Reactor::setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs) {
    return timers_.setupOneShotTimer(observer, delayMs);
}

uint64_t Reactor::setupDeadlineTimer(ITimerObserver* observer, uint64_t dueMs) {
    return timers_.setupDeadlineTimer(observer, dueMs);
}

bool Reactor::armDeadline(uint64_t timerId, uint64_t dueMs) {
    return timers_.armDeadline(timerId, dueMs);
}

void Reactor::cancelTimer(uint64_t timerId) {
    timers_.cancelTimer(timerId);
}

size_t Reactor::runDueTimers() {
    return timers_.runDueTimers();
}

} // namespace orvo
