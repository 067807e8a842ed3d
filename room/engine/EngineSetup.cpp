/*
 * Turns the JSON parameters into three endpoint texts and the names of two media layers. The
 * object starts on the production set; applyParameters hands "server" to selectEndpoints, which
 * overwrites the endpoints, and returns the layers without storing them. Read the endpoints after
 * applyParameters, since it can replace them.
 */
#include "room/engine/EngineSetup.h"

#include "common/BuiltInEndpoints.h"
#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "logger/LogStatement.h"

namespace orvo {

EngineSetup::EngineSetup()
    : logUrlBase_(productionEndpoints().logUrlBase),
      udpHost_(productionEndpoints().udpHost),
      apiHost_(productionEndpoints().apiHost) {}

EngineSetup::MediaLayers EngineSetup::applyParameters(const char* parameters) {
    MediaLayers layers;
    JsonValue parsed;
    if (!parameters || !parseJson(parameters, parsed))
        return layers;
    ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] initilize " << parameters;
    const JsonObject members = parsed.asObject();
    // The returned pointers lead into members, so they are good only while that local object
    // lives.
    const auto member = [&members](const char* key) -> const JsonValue* {
        const auto found = members.find(key);
        return found == members.end() ? nullptr : &found->second;
    };
    if (const JsonValue* server = member("server"))
        selectEndpoints(server->asString());
    // "port", "secure" and "escapejson" are accepted and change nothing: the UDP API port is
    // always 3000, and texts are always written escaped.
    if (const JsonValue* layer = member("alayer"))
        layers.audio = layer->asString();
    if (const JsonValue* layer = member("vlayer"))
        layers.video = layer->asString();
    return layers;
}

// The first match wins: a text holding both "demo." and "release." selects the demo set.
void EngineSetup::selectEndpoints(const std::string& server) {
    const EndpointSet* set = nullptr;
    if (server.find("demo.") != std::string::npos)
        set = &demoEndpoints();
    else if (server.find("release.") != std::string::npos)
        set = &releaseEndpoints();
    else if (server.find(serviceDomain()) != std::string::npos)
        set = &productionEndpoints();
    if (set) {
        logUrlBase_ = set->logUrlBase;
        udpHost_ = set->udpHost;
        apiHost_ = set->apiHost;
        return;
    }
    // If "myhost" matches no set, it becomes the UDP host, the API host is the placeholder and the
    // log address returns to production.
    logUrlBase_ = productionEndpoints().logUrlBase;
    if (server.empty()) {
        udpHost_ = productionEndpoints().udpHost;
        apiHost_ = productionEndpoints().apiHost;
    } else {
        udpHost_ = server;
        apiHost_ = placeholderApiHost();
    }
}

} // namespace orvo
