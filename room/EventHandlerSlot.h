#pragma once

#include <condition_variable>
#include <mutex>

namespace orvo {

class IOrvoEngineEventHandler;

// Holds the application's event handler so that it can be read on one thread and replaced on
// another: set() returns only when no call to the previous handler is still running on another
// thread, so the application may free a handler once it has been replaced. A call running on
// the replacing thread itself (a handler replacing itself) is not waited for.
// Thread: any. The handler is called without the slot's lock held.
class EventHandlerSlot {
public:
    IOrvoEngineEventHandler* get() const;
    void set(IOrvoEngineEventHandler* handler);

    // Calls notify(handler) when a handler is set; returns whether one was.
    template <class Notify>
    bool call(Notify&& notify) {
        IOrvoEngineEventHandler* handler = enter();
        if (!handler)
            return false;
        notify(handler);
        leave();
        return true;
    }

private:
    IOrvoEngineEventHandler* enter();
    void leave();

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    IOrvoEngineEventHandler* handler_ = nullptr;
    int running_ = 0;
};

} // namespace orvo
