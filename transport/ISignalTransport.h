#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class ISignalConnectionObserver;
struct SignalMessage;

// The named signalling sessions a channel opens, so that its state machine can run on a fake.
// UdpClientMgr is the real one.
// Thread contract: any thread, also from inside an observer call.
class ISignalTransport {
public:
    // Starts the session `name`; its events come to `observer` on transport threads. True when
    // it started or a session of that name exists already.
    virtual bool connectSession(ISignalConnectionObserver* observer, const std::string& name,
                                const std::string& host, uint16_t port) = 0;
    // Sends a copy of `message` on the session `name`; false when there is none or it refuses.
    virtual bool sendMessage(const std::string& name, const SignalMessage& message,
                             bool needAck) = 0;
    // Ends the session `name`; its observer hears nothing more once this returns.
    virtual void closeSession(const std::string& name) = 0;

protected:
    virtual ~ISignalTransport() = default;
};

} // namespace orvo
