#include "tools/roomserver/WireLine.h"

#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"

#include <algorithm>
#include <cctype>

namespace orvo {

namespace {

bool isSecretKey(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key == "signkey" || key.find("token") != std::string::npos;
}

// The reader refuses nesting beyond its depth limit, so the recursion is bounded too.
JsonValue masked(const JsonValue& value) {
    if (value.is(kJsonObject)) {
        JsonObject object = value.asObject();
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

} // namespace

std::string WireLine::maskedArgs(const std::string& args) {
    JsonValue parsed;
    if (!parseJsonWithRapidJson(args, parsed))
        return "(" + std::to_string(args.size()) + " bytes that are no JSON)";
    // Printed as it came unless something had to be masked.
    const std::string text = jsonText(masked(parsed));
    return text == jsonText(parsed) ? args : text;
}

std::string WireLine::received(const std::string& who, const std::string& event,
                               const std::string& args) {
    // The frame puts a blank between the event and the arguments, and the decoded argument
    // text keeps it; without it the text reads as the sender built it.
    const bool framed = args.size() > 1 && args[0] == '[' && args[1] == ' ';
    return "from " + who + ": " + event + " " +
           maskedArgs(framed ? "[" + args.substr(2) : args);
}

std::string WireLine::sent(const std::string& who, const std::string& event,
                           const std::string& args) {
    return "to " + who + ": " + event + " " + maskedArgs(args);
}

} // namespace orvo
