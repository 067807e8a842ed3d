/*
 * Turns a channel's command into a SignalMessage and hands it to the transport. The public senders
 * check their input, build the bracketed argument text and end in send(), which checks the size,
 * attaches the tag and number and deals with a refusal. A result of kOrvoOk therefore does not
 * prove that anything went out.
 */
#include "room/channel/ChannelSignalling.h"

#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/messages/MessageArgs.h"
#include "transport/ISignalTransport.h"
#include "transport/SignalMessage.h"
#include "transport/UdpMessageSession.h"

namespace orvo {
namespace {

// The frame is [id, "event", ...args after their bracket]; an id wanting an ack is at most 19
// digits, one without is -1. The transport refuses the same bound with a bare false, which the
// senders could not tell from a missing session.
bool frameFits(const std::string& event, const std::string& args, bool needAck) {
    // With an ack, event "leaveRoom" and args "[null]" count 6 + 9 + 19 + 6 = 40 bytes; without
    // one the id takes 2, giving 23. A sum equal to the limit still fits.
    const size_t idDigits = needAck ? 19 : 2;
    return args.size() + event.size() + idDigits + 6 <= UdpMessageSession::kMaxMessageBytes;
}

} // namespace

int ChannelSignalling::send(ISignalTransport& transport, const std::string& name,
                            const std::string& event, std::string args, bool needAck,
                            const std::string& tag, uint64_t number) {
    if (!frameFits(event, args, needAck)) {
        ORVO_LOG_LINE(kSdkLogWarning) << "signalling message " << event << " of " << args.size()
                                      << " bytes is too large, not sent";
        return kOrvoErrInvalidArgument;
    }
    SignalMessage message;
    message.event = event;
    message.args = std::move(args);
    message.userValue = number;
    message.userText = tag;
    // The message is offered to the transport whether or not an ack is wanted; needAck only
    // decides if a refusal is reported. The result is kOrvoOk either way.
    if (!transport.sendMessage(name, message, needAck) && needAck)
        onRefused_(message);
    return kOrvoOk;
}

int ChannelSignalling::sendSignalMessageNoArgs(const std::string& name, const std::string& event,
                                               bool needAck, const std::string& tag) {
    // Loaded once, so the null check and the send use the same pointer even if setTransport stores
    // another in between.
    ISignalTransport* transport = transport_.load();
    if (name.empty() || event.empty() || !transport)
        return kOrvoOk;
    return send(*transport, name, event, "[null]", needAck, tag);
}

int ChannelSignalling::sendSignalMessage(const std::string& name, const std::string& event,
                                         const JsonValue& body, bool needAck,
                                         const std::string& tag, uint64_t number) {
    ISignalTransport* transport = transport_.load();
    if (name.empty() || event.empty() || !transport)
        return kOrvoOk;
    const std::string text = jsonText(body);
    if (text.empty())
        return kOrvoOk;
    return send(*transport, name, event, "[" + text + "]", needAck, tag, number);
}

int ChannelSignalling::sendSignalMessage2(const std::string& name, const std::string& event,
                                          const JsonValue& first, const JsonValue& second,
                                          bool needAck, const std::string& tag,
                                          uint64_t number) {
    ISignalTransport* transport = transport_.load();
    if (name.empty() || event.empty() || !transport)
        return kOrvoOk;
    const std::string firstText = jsonText(first);
    const std::string secondText = jsonText(second);
    // One empty text is enough to drop the message: an empty first with a second of 5 would give
    // "[, 5]", which is not valid JSON.
    if (firstText.empty() || secondText.empty())
        return kOrvoOk;
    return send(*transport, name, event, "[" + firstText + ", " + secondText + "]", needAck, tag,
                number);
}

} // namespace orvo
