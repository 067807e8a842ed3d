/*
 * Forwards sessions and messages to the real transport and remembers observers by session name,
 * because cut has to report the lost line to the observer itself. The switches and counters are
 * used under one mutex, which is released before the real transport or an observer is called, so a
 * callback can enter this class again without a deadlock. Once cut has run, new sessions are
 * refused until bringLinesUp.
 */
#include "tests/support/CuttableSignalTransport.h"

#include "transport/UdpSignalSession.h"

namespace orvo {

bool CuttableSignalTransport::connectSession(ISignalConnectionObserver* observer,
                                             const std::string& name, const std::string& host,
                                             uint16_t port) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (linesDown_)
            return false;
        observers_[name] = observer;
    }
    return real_.connectSession(observer, name, host, port);
}

bool CuttableSignalTransport::sendMessage(const std::string& name, const SignalMessage& message,
                                          bool needAck) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto refusing = refusing_.find(message.event);
        if (refusing != refusing_.end()) {
            // The entry goes when its count reaches zero: after refuseMessages(event, 2) the
            // second refusal erases it and the third message reaches the real transport.
            if (--refusing->second <= 0)
                refusing_.erase(refusing);
            ++refused_;
            return false;
        }
    }
    return real_.sendMessage(name, message, needAck);
}

void CuttableSignalTransport::closeSession(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.erase(name);
    }
    real_.closeSession(name);
}

bool CuttableSignalTransport::cut(const std::string& name) {
    ISignalConnectionObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lines go down even when no session of this name is found below.
        linesDown_ = true;
        auto found = observers_.find(name);
        if (found == observers_.end())
            return false;
        observer = found->second;
        observers_.erase(found);
    }
    // The observer is held across the close: the transport may drop the last reference it had.
    observer->AddRef();
    real_.closeSession(name);
    observer->OnError(name.c_str(), kLineLost);
    observer->Release();
    return true;
}

void CuttableSignalTransport::bringLinesUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    linesDown_ = false;
}

void CuttableSignalTransport::refuseMessages(const std::string& event, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A positive count replaces what was left of an earlier one; zero or less lifts the refusal.
    if (count > 0)
        refusing_[event] = count;
    else
        refusing_.erase(event);
}

int CuttableSignalTransport::refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

} // namespace orvo
