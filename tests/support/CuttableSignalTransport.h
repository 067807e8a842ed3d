#pragma once

#include "transport/ISignalTransport.h"

#include <map>
#include <mutex>
#include <string>

namespace orvo {

// The signalling sessions of a real transport with a switch in front: a test cuts a session
// as a lost line ends it (the real session closes, its observer hears 10060) and keeps the
// lines down (new sessions refused) until it lets them up again, so that whatever happens in
// the room meanwhile happens while the member is away; or it has messages refused.
// Thread contract: any thread, as the transport it fronts; cut not from inside an observer call.
class CuttableSignalTransport : public ISignalTransport {
public:
    static constexpr int32_t kLineLost = 10060;

    explicit CuttableSignalTransport(ISignalTransport& real) : real_(real) {}

    bool connectSession(ISignalConnectionObserver* observer, const std::string& name,
                        const std::string& host, uint16_t port) override;
    bool sendMessage(const std::string& name, const SignalMessage& message,
                     bool needAck) override;
    void closeSession(const std::string& name) override;

    // Ends the session `name` as a lost line and keeps the lines down; false when it is not
    // open.
    bool cut(const std::string& name);
    // New sessions start again.
    void bringLinesUp();
    // The next `count` messages of `event` are refused (false, not handed on), as a session
    // whose connection is gone or full refuses them.
    void refuseMessages(const std::string& event, int count);
    // How many messages were refused so far.
    int refused() const;

private:
    ISignalTransport& real_;
    mutable std::mutex mutex_;
    bool linesDown_ = false;                                     // guarded by mutex_
    std::map<std::string, int> refusing_;                        // guarded by mutex_
    int refused_ = 0;                                            // guarded by mutex_
    std::map<std::string, ISignalConnectionObserver*> observers_;  // guarded by mutex_
};

} // namespace orvo
