/*
 * Supplies the hosts and URLs built into the library. A macro is given both forms of an endpoint
 * and keeps one at compile time, so a build contains either the loopback or the placeholder form.
 * Each endpoint set is a function-local static, built on the first call and returned by reference
 * from then on.
 */
#include "common/BuiltInEndpoints.h"

namespace orvo {

#ifdef ORVO_LOOPBACK_ENDPOINTS
// Port 9 (discard) has no listener on the test machines: uploads fail at once.
#define ORVO_ENDPOINT(loopback, placeholder) loopback
#else
#define ORVO_ENDPOINT(loopback, placeholder) placeholder
#endif

const EndpointSet& productionEndpoints() {
    // The values follow the field order of EndpointSet: log URL, UDP host, API host. All three are
    // strings, so a swapped pair would still compile.
    static const EndpointSet set{
        ORVO_ENDPOINT("http://127.0.0.1:9/store-client-log/?act=",
                      "https://clientlog.orvokit.invalid/store-client-log/?act="),
        ORVO_ENDPOINT("127.0.0.1", "udpapi.orvokit.invalid"),
        ORVO_ENDPOINT("127.0.0.1", "api.orvokit.invalid")};
    return set;
}

const EndpointSet& demoEndpoints() {
    static const EndpointSet set{
        ORVO_ENDPOINT("http://127.0.0.2:9/store-client-log/?act=",
                      "https://clientlog-demo.orvokit.invalid/store-client-log/?act="),
        ORVO_ENDPOINT("127.0.0.2", "udpapi-demo.orvokit.invalid"),
        ORVO_ENDPOINT("127.0.0.2", "api-demo.orvokit.invalid")};
    return set;
}

const EndpointSet& releaseEndpoints() {
    static const EndpointSet set{
        ORVO_ENDPOINT("http://127.0.0.3:9/store-client-log/?act=",
                      "https://clientlog-release.orvokit.invalid/store-client-log/?act="),
        ORVO_ENDPOINT("127.0.0.3", "udpapi-release.orvokit.invalid"),
        ORVO_ENDPOINT("127.0.0.3", "api-release.orvokit.invalid")};
    return set;
}

// Does not go through the macro, so the domain is the same in both kinds of build.
const char* serviceDomain() {
    return "orvokit.invalid";
}

const char* placeholderApiHost() {
    return ORVO_ENDPOINT("127.0.0.4", "api-placeholder.orvokit.invalid");
}

const char* httpDnsResolver() {
    return ORVO_ENDPOINT("127.0.0.5:9", "httpdns.orvokit.invalid");
}

const char* speechServiceHost() {
    return ORVO_ENDPOINT("127.0.0.5", "speech.orvokit.invalid");
}

#undef ORVO_ENDPOINT

} // namespace orvo
