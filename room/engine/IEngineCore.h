#pragma once

#include <functional>
#include <string>

namespace orvo {

class ChannelMap;
class IMediaEngine;
class LogUploader;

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
    // Runs body on the engine thread without waiting; directly when already there; dropped
    // once the engine thread has stopped.
    virtual void postToEngine(std::function<void()> body) = 0;
    // The uploader of the client-log records; null before initialize.
    virtual LogUploader* clientLogUploader() = 0;

protected:
    ~IEngineCore() = default;
};

} // namespace orvo
