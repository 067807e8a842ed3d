#pragma once

#include <string>

namespace orvo {

// The endpoints one deployment of the services offers.
struct EndpointSet {
    std::string logUrlBase;  // the client-log address, ending in "/store-client-log/?act="
    std::string udpHost;     // the UDP API host
    std::string apiHost;     // the API host handed to channels
};

// The built-in endpoint sets, chosen by the "server" parameter of initialize. Release builds
// use placeholders under a reserved domain; test builds (ORVO_LOOPBACK_ENDPOINTS) point every
// endpoint at loopback, so no test leaves the machine.
// Thread: any; every function here returns constant data.
const EndpointSet& productionEndpoints();
const EndpointSet& demoEndpoints();
const EndpointSet& releaseEndpoints();
// A server text containing this domain selects the production set.
const char* serviceDomain();
// The API host used when the server text names a UDP API host of its own.
const char* placeholderApiHost();
// The HTTP-DNS service (host[:port]) and the speech-to-text service host it is asked about;
// the same whatever set the server parameter selects.
const char* httpDnsResolver();
const char* speechServiceHost();

} // namespace orvo
