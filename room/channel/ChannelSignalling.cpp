#include "room/channel/ChannelSignalling.h"

#include "room/channel/messages/MessageArgs.h"
#include "transport/ISignalTransport.h"
#include "transport/SignalMessage.h"

namespace orvo {

void ChannelSignalling::send(const std::string& name, const std::string& event, std::string args,
                             bool needAck, const std::string& tag, uint64_t number) {
    SignalMessage message;
    message.event = event;
    message.args = std::move(args);
    message.userValue = number;
    message.userText = tag;
    transport_->sendMessage(name, message, needAck);
}

void ChannelSignalling::sendSignalMessageNoArgs(const std::string& name, const std::string& event,
                                                bool needAck, const std::string& tag) {
    if (name.empty() || event.empty() || !transport_)
        return;
    send(name, event, "[null]", needAck, tag);
}

void ChannelSignalling::sendSignalMessage(const std::string& name, const std::string& event,
                                          const JsonValue& body, bool needAck,
                                          const std::string& tag) {
    if (name.empty() || event.empty() || !transport_)
        return;
    const std::string text = jsonText(body);
    if (text.empty())
        return;
    send(name, event, "[" + text + "]", needAck, tag);
}

void ChannelSignalling::sendSignalMessage2(const std::string& name, const std::string& event,
                                           const JsonValue& first, const JsonValue& second,
                                           bool needAck, const std::string& tag,
                                           uint64_t number) {
    if (name.empty() || event.empty() || !transport_)
        return;
    const std::string firstText = jsonText(first);
    const std::string secondText = jsonText(second);
    if (firstText.empty() || secondText.empty())
        return;
    send(name, event, "[" + firstText + ", " + secondText + "]", needAck, tag, number);
}

} // namespace orvo
