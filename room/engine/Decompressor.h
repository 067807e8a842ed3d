#pragma once

#include "room/EventHandlerSlot.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace orvo {

class AsyncInvoker;
class IOrvoEngineEventHandler;
class Thread;

// Zip extraction on a thread of its own, "decompress_thread": one archive at a time, in call
// order, each outcome reported to the engine handler's onDecompressResult on that thread.
// Thread: decompress from any thread; the extraction on "decompress_thread" only.
// Lifetime: the thread runs from construction until stop; the handler slot outlives it.
class Decompressor {
public:
    explicit Decompressor(EventHandlerSlot<IOrvoEngineEventHandler>& handler);
    ~Decompressor();

    // Posts the extraction and returns at once; dropped once stopped.
    void decompress(const char* zipPath, const char* destDir);
    // True on "decompress_thread", the thread of onDecompressResult.
    bool isCurrent() const;
    std::string threadName() const;
    // "decompress_thread" itself, for a comparison with Thread::Current(). Any thread.
    const Thread* thread() const { return thread_.get(); }
    // Lets a running extraction finish and drops the queued ones; nothing starts afterwards.
    void stop();
    // Any thread. Runs task on "decompress_thread" once the extraction and report in progress
    // are over; the extractions queued before it are skipped and reported to nobody.
    void afterPending(std::function<void()> task);

private:
    void decompress_i(const std::string& zipPath, const std::string& destDir);

    EventHandlerSlot<IOrvoEngineEventHandler>& handler_;
    std::unique_ptr<AsyncInvoker> invoker_;
    std::atomic<bool> abandoned_{false};
    std::shared_ptr<Thread> thread_;
};

} // namespace orvo
