/*
 * Gathers the built-in hosts and URLs from three accessors and three endpoint sets, cuts each down
 * to its host and requires an IPv4 loopback address.
 */
#include "common/BuiltInEndpoints.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

// The host of "scheme://host[:port]/..." or of "host[:port]".
std::string hostOf(const std::string& endpoint) {
    const size_t slashes = endpoint.find("//");
    const size_t start = slashes == std::string::npos ? 0 : slashes + 2;
    return endpoint.substr(start, endpoint.find_first_of(":/", start) - start);
}

bool isLoopback(const std::string& host) {
    in_addr address{};
    // A host name such as "localhost" fails here, because inet_pton takes numeric addresses alone.
    return inet_pton(AF_INET, host.c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

TEST(BuiltInEndpointsTest, TheTestBuildKeepsEveryEndpointOnLoopback) {
    std::vector<std::string> endpoints{placeholderApiHost(), httpDnsResolver(),
                                       speechServiceHost()};
    for (const EndpointSet* set : {&productionEndpoints(), &demoEndpoints(), &releaseEndpoints()}) {
        endpoints.push_back(set->logUrlBase);
        endpoints.push_back(set->udpHost);
        endpoints.push_back(set->apiHost);
    }
    for (const std::string& endpoint : endpoints)
        EXPECT_TRUE(isLoopback(hostOf(endpoint))) << endpoint;
}

} // namespace
} // namespace orvo
