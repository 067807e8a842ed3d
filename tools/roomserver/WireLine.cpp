/*
 * Builds the log lines for signalling events, with secrets removed from the argument text.
 * maskedArgs parses the text, masks values by key at any depth, then masks push addresses at the
 * places where certain events carry them. The masking works on copies, so the parsed original
 * remains for comparison and unchanged arguments can be printed exactly as they came.
 */
#include "tools/roomserver/WireLine.h"

#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"
#include "room/channel/messages/PushUrlMask.h"

#include <algorithm>
#include <cctype>

namespace orvo {

namespace {

// Takes the key by value to lower its case in place. "signkey" must match as a whole, "token"
// anywhere: "AccessToken" is secret, "signKeyId" is not.
bool isSecretKey(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key == "signkey" || key.find("token") != std::string::npos;
}

// The reader refuses nesting beyond its depth limit, so the recursion is bounded too.
JsonValue masked(const JsonValue& value) {
    if (value.is(kJsonObject)) {
        JsonObject object = value.asObject();
        // A secret member is replaced whole, even when it holds an object or array, so nothing
        // below it is visited.
        for (auto& member : object)
            member.second = isSecretKey(member.first) ? JsonValue("***") : masked(member.second);
        return JsonValue(std::move(object));
    }
    if (value.is(kJsonArray)) {
        JsonArray array = value.asArray();
        for (JsonValue& element : array)
            element = masked(element);
        return JsonValue(std::move(array));
    }
    return value;
}

void maskUrlText(JsonValue& value) {
    if (value.is(kJsonString))
        value = JsonValue(maskPushUrl(value.asString()));
}

// CDN push addresses carry stream keys; each event that names them holds them in its own place.
JsonValue pushUrlsMasked(const std::string& event, const JsonValue& args) {
    JsonArray list = args.asArray();
    if (list.empty())
        return args;
    if (event == "addPublishStreamUrl" || event == "removePublishStreamUrl" ||
        event == "onRemovePublishStreamUrl") {
        // These events carry the address as their first argument; anything but a string there is
        // left alone.
        maskUrlText(list[0]);
    } else if (event == "onAddPublishStreamUrl" && list[0].is(kJsonObject)) {
        JsonObject added = list[0].asObject();
        auto url = added.find("url");
        if (url != added.end())
            maskUrlText(url->second);
        list[0] = JsonValue(std::move(added));
    } else if ((event == "joinRoom-ack" || event == "joinOtherRoom-ack") && list.size() > 1 &&
               list[1].is(kJsonObject)) {
        JsonObject state = list[1].asObject();
        auto infos = state.find("cdnliveinfos");
        if (infos == state.end() || !infos->second.is(kJsonObject))
            return args;
        JsonObject live = infos->second.asObject();
        auto addresses = live.find("pushAddrs");
        if (addresses == live.end() || !addresses->second.is(kJsonObject))
            return args;
        // Here the addresses are the keys of the object, not its values, so the object has to be
        // built anew.
        JsonObject maskedAddresses;
        for (const auto& address : addresses->second.asObject())
            maskedAddresses[maskPushUrl(address.first)] = address.second;
        // Each level was copied out, so the change must be put back from the inside outwards;
        // leaving out one step would print the addresses unmasked.
        addresses->second = JsonValue(std::move(maskedAddresses));
        infos->second = JsonValue(std::move(live));
        list[1] = JsonValue(std::move(state));
    } else {
        return args;
    }
    return JsonValue(std::move(list));
}

} // namespace

std::string WireLine::maskedArgs(const std::string& event, const std::string& args) {
    JsonValue parsed;
    if (!parseJsonWithRapidJson(args, parsed))
        return "(" + std::to_string(args.size()) + " bytes that are no JSON)";
    // Printed as it came unless something had to be masked.
    const std::string text = jsonText(pushUrlsMasked(event, masked(parsed)));
    // Both sides are printed by jsonText, so spacing in args does not count as a change: "[1, 2]"
    // comes back with its blank, while masked arguments take the spacing of jsonText.
    return text == jsonText(parsed) ? args : text;
}

std::string WireLine::received(const std::string& who, const std::string& event,
                               const std::string& args) {
    // The frame puts a blank between the event and the arguments, and the decoded argument
    // text keeps it; without it the text reads as the sender built it.
    const bool framed = args.size() > 1 && args[0] == '[' && args[1] == ' ';
    return "from " + who + ": " + event + " " +
           maskedArgs(event, framed ? "[" + args.substr(2) : args);
}

std::string WireLine::sent(const std::string& who, const std::string& event,
                           const std::string& args) {
    return sentMasked(who, event, maskedArgs(event, args));
}

std::string WireLine::sentMasked(const std::string& who, const std::string& event,
                                 const std::string& masked) {
    // Masks nothing itself, so the text passed in must already come from maskedArgs.
    return "to " + who + ": " + event + " " + masked;
}

} // namespace orvo
