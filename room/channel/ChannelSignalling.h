#pragma once

#include "common/JsonValue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace orvo {

class ISignalTransport;
struct SignalMessage;

// The three argument shapes of a signalling command a channel sends on its session `name`:
// "[null]", "[body]" and "[first, second]". Nothing is sent for an empty name or event, without
// a transport, or when a JSON text comes out empty. The tag and the number stay local and come
// back with the "-ack". A message whose frame could exceed the transport's bound is never handed
// over: the senders answer it with kOrvoErrInvalidArgument, every other case with kOrvoOk. A
// message wanting an answer that the transport refuses gets none: it goes to the refusal
// handler, so that whoever waits for the answer hears it will not come.
// Thread: setTransport on the engine thread (each time the channel takes its context, also while
// joined); the senders on the engine thread, and once joined also on the application's threads
// (the room messages go out from there, under the channel's send gate; the transport takes
// messages from any thread). The refusal handler runs on the sender's thread, inside the send.
class ChannelSignalling {
public:
    using RefusalHandler = std::function<void(const SignalMessage& refused)>;

    explicit ChannelSignalling(RefusalHandler onRefused) : onRefused_(std::move(onRefused)) {}

    void setTransport(ISignalTransport* transport) { transport_.store(transport); }
    ISignalTransport* transport() const { return transport_.load(); }

    int sendSignalMessageNoArgs(const std::string& name, const std::string& event, bool needAck,
                                const std::string& tag);
    int sendSignalMessage(const std::string& name, const std::string& event,
                          const JsonValue& body, bool needAck, const std::string& tag,
                          uint64_t number = 0);
    int sendSignalMessage2(const std::string& name, const std::string& event,
                           const JsonValue& first, const JsonValue& second, bool needAck,
                           const std::string& tag, uint64_t number = 0);

private:
    int send(ISignalTransport& transport, const std::string& name, const std::string& event,
             std::string args, bool needAck, const std::string& tag, uint64_t number = 0);

    const RefusalHandler onRefused_;
    std::atomic<ISignalTransport*> transport_{nullptr};
};

} // namespace orvo
