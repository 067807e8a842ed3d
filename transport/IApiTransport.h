#pragma once

namespace orvo {

class IApiResultObserver;
struct HttpApiRequest;

// The API calls a channel makes (getconfig, renewToken), so that its state machine can run on
// a fake. UdpClientMgr is the real one.
// Thread contract: any thread, also from inside an observer call.
class IApiTransport {
public:
    // Queues a copy of `request` and sends it; the answer comes to observer->OnApiResult on a
    // transport thread. False when the request cannot be queued.
    virtual bool sendRequest(IApiResultObserver* observer, const HttpApiRequest& request,
                             bool retryOnFailure) = 0;
    // Drops every request of `observer`: once this returns, no answer is given for them.
    virtual void cancelRequests(IApiResultObserver* observer) = 0;

protected:
    virtual ~IApiTransport() = default;
};

} // namespace orvo
