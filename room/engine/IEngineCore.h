#pragma once

#include <string>

namespace orvo {

class ChannelMap;

// What the engine's collaborators reach of the engine, implemented by OrvoEngineImpl.
// Thread: every method may be called from any thread.
class IEngineCore {
public:
    // Set at the end of a successful initialize, cleared by the release body.
    virtual bool isInitialized() const = 0;
    // The engine's own error report: logs, then raises onError on the engine thread.
    virtual void onError(int code, const std::string& message) = 0;
    virtual ChannelMap& channels() = 0;

protected:
    ~IEngineCore() = default;
};

} // namespace orvo
