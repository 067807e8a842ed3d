/*
 * Builds the relay commands and passes them all to send, which hands them over while the channel
 * is in its room. Start and update from a configuration share sendConfiguration and differ in the
 * action text and the log line. The configuration and stop paths wrap their data with
 * relayControl, whereas the JSON variants send the parsed text as the whole argument, so that text
 * has to bring its own "name" and "data".
 */
#include "room/channel/messages/MediaRelayRequests.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/messages/MessageArgs.h"

#include <string>

namespace orvo {
namespace {

constexpr char kRelayControlName[] = "ChannelMediaRelayControl";

// For a stop the result is {"name": "ChannelMediaRelayControl", "data": {"action": "stop"}}.
JsonObject relayControl(JsonObject data) {
    JsonObject argument;
    argument["name"] = kRelayControlName;
    argument["data"] = std::move(data);
    return argument;
}

} // namespace

// The callers' joined check can be outdated by now; sendInRoom decides again at the hand-over, so
// a leave begun in between still gives 113.
int MediaRelayRequests::send(const JsonValue& argument) {
    return sendInRoom(core_, [&] {
        return core_.signalling().sendSignalMessage(core_.roomId(), "SDK_C2S", argument, false,
                                                    "");
    });
}

// The method text is used for logging only; action is what the server receives. It must not be
// null, as it is made into a std::string for the comparison below.
int MediaRelayRequests::sendConfiguration(const char* method, const char* action,
                                          const ChannelMediaRelayConfiguration* config) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    // The list is required even when destCount is 0; a count of 0 with a list passes and sends an
    // empty "destChannelInfos".
    if (!config || !config->destInfos) {
        ORVO_LOG_LINE(kSdkLogError) << "[invoke] " << method << ", dest channel is null"
                                    << core_.logIds();
        core_.onError(kOrvoErrInvalidArgument, "");
        return kOrvoErrInvalidArgument;
    }
    // Entries are counted before equal names are merged, so five entries naming two channels are
    // refused. Nothing is sent in that case, not even the first four.
    if (config->destCount > ChannelMediaRelayConfiguration::kMaxDestinations) {
        ORVO_LOG_LINE(kSdkLogError) << "[invoke] " << method
                                    << ", dest channel count exceed, count:" << config->destCount
                                    << core_.logIds();
        core_.onError(kOrvoErrInvalidArgument, "");
        return kOrvoErrInvalidArgument;
    }
    // The update's line has no space before its colon; kept as the log readers know it.
    if (std::string(action) == "update")
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::updateChannelMediaRelay :"
                                   << core_.roomId() << " uid:" << core_.localUserIdCopy();
    else
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << method << core_.logIds();
    // Keyed by channel name: a name given twice keeps the later destination.
    JsonObject destinations;
    for (int i = 0; i < config->destCount; ++i) {
        const ChannelMediaInfo& info = config->destInfos[i];
        JsonObject destination;
        destination["uid"] = textOrEmpty(info.uid);
        destination["token"] = textOrEmpty(info.token);
        destinations[textOrEmpty(info.channelName)] = std::move(destination);
    }
    JsonObject data;
    data["action"] = action;
    data["destChannelInfos"] = std::move(destinations);
    return send(JsonValue(relayControl(std::move(data))));
}

// Reports the error itself, so callers just return the code; a second onError there would reach
// the application twice.
bool MediaRelayRequests::parseRelayJson(const char* json, JsonValue& value) {
    if (json && parseJson(json, value))
        return true;
    core_.onError(kOrvoErrInvalidArgument, "");
    return false;
}

int MediaRelayRequests::startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return sendConfiguration("startChannelMediaRelay", "start", config);
}

int MediaRelayRequests::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return sendConfiguration("updateChannelMediaRelay", "update", config);
}

int MediaRelayRequests::startChannelMediaRelayJson(const char* json) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    JsonValue value;
    if (!parseRelayJson(json, value))
        return kOrvoErrInvalidArgument;
    // Logged after parsing, unlike the update: a start whose text does not parse leaves no such
    // line.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::startChannelMediaRelayJson"
                               << core_.logIds();
    // Sent as parsed: neither the destination limit nor the merging by channel name is applied to
    // JSON text.
    return send(value);
}

int MediaRelayRequests::updateChannelMediaRelayJson(const char* json) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    // Written before the text is read, so also for a text that does not parse.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::updateChannelMediaRelayJson"
                               << core_.logIds();
    JsonValue value;
    if (!parseRelayJson(json, value))
        return kOrvoErrInvalidArgument;
    return send(value);
}

int MediaRelayRequests::stopChannelMediaRelay() {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::stopChannelMediaRelay"
                               << core_.logIds();
    // No destinations are listed, so a stop names no single channel.
    JsonObject data;
    data["action"] = "stop";
    return send(JsonValue(relayControl(std::move(data))));
}

} // namespace orvo
