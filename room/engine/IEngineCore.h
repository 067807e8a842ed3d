#pragma once

#include "room/EventHandlerSlot.h"

#include <functional>
#include <string>

namespace orvo {

class ChannelMap;
class HttpTransferClient;
class IChannelTime;
class IMediaEngine;
class IOrvoEngineEventHandler;

// What the engine's collaborators reach of the engine, implemented by OrvoEngineImpl.
// Thread: every method may be called from any thread.
class IEngineCore {
public:
    // Set at the end of a successful initialize, cleared by the release body.
    virtual bool isInitialized() const = 0;
    // The engine's own error report: logs, then raises onError on the engine thread.
    virtual void onError(int code, const std::string& message) = 0;
    virtual ChannelMap& channels() = 0;
    // Null before initialize and after the release body.
    virtual IMediaEngine* mediaEngine() = 0;
    virtual EventHandlerSlot<IOrvoEngineEventHandler>& eventHandler() = 0;
    // True only on the engine thread itself (false when it does not run).
    virtual bool onEngineThread() const = 0;
    // Runs body on the engine thread and waits for its result; directly when already there;
    // 0 without running it once the engine thread has stopped. Never from a thread the
    // engine thread may wait on.
    virtual int invokeOnEngine(std::function<int()> body) = 0;
    // Runs body on the engine thread without waiting; directly when already there; dropped
    // once the engine thread has stopped.
    virtual void postToEngine(std::function<void()> body) = 0;
    // The engine's transfer client; null before initialize and after the release body. Read
    // it on the engine thread only.
    virtual HttpTransferClient* transferClient() = 0;
    // The engine's clock and timers (the channels' time source).
    virtual IChannelTime& time() = 0;

protected:
    ~IEngineCore() = default;
};

} // namespace orvo
