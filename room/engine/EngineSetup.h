#pragma once

#include <string>

namespace orvo {

// What initialize takes from the application beside its handler: the app id and the JSON
// parameters, of which "server" chooses the endpoint set (client-log address, UDP API host,
// API host), "escapejson" the log escaping, and "alayer" and "vlayer" the media layers.
// Thread: the one that calls initialize; the endpoints are read there and by the facade's
// accessors on the same thread.
class EngineSetup {
public:
    // Starts on the production endpoint set.
    EngineSetup();

    struct MediaLayers {
        std::string audio;
        std::string video;
    };
    // Applies a parameters text (null or not JSON: nothing changes) and returns its layers.
    MediaLayers applyParameters(const char* parameters);
    void setAppId(const char* appId) { appId_ = appId ? appId : ""; }

    const std::string& appId() const { return appId_; }
    const std::string& logUrlBase() const { return logUrlBase_; }
    const std::string& udpHost() const { return udpHost_; }
    const std::string& apiHost() const { return apiHost_; }

private:
    void selectEndpoints(const std::string& server);

    std::string appId_;
    std::string logUrlBase_;
    std::string udpHost_;
    std::string apiHost_;
};

} // namespace orvo
