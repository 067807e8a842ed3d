#pragma once

#include <string>

namespace orvo {

// Receives the log lines of the thread platform.
// Thread: called on any thread; must not block or call back into the platform.
class LogSink {
public:
    virtual ~LogSink() = default;
    // The line as the platform wrote it, ending in a line break.
    virtual void OnLogMessage(const std::string& message) = 0;
};

} // namespace orvo
