/*
 * Interposes the process's connect() and rewrites the IPv4 destinations that a table of routes
 * names. install() fills the one table from the option text; after that, each connect() has
 * apply() look its address up there and hands the result to the next definition of connect. The
 * table has no lock, so it must not be replaced while other threads connect.
 */
#include "ConnectRedirect.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <sstream>

namespace {

// Leaves both results in network byte order, so that apply() compares and stores them without
// converting. Neither is written when the text is refused.
bool parseEndpoint(const std::string& text, uint32_t& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &parsed) != 1)
        return false;
    const long number = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (number <= 0 || number > 65535)
        return false;
    address = parsed.s_addr;
    port = htons(static_cast<uint16_t>(number));
    return true;
}

// Built at first use, so a connect() made during static initialisation finds an empty table and
// not an unconstructed one.
std::vector<ConnectRedirect::Route>& installedRoutes() {
    static std::vector<ConnectRedirect::Route> routes;
    return routes;
}

} // namespace

std::vector<ConnectRedirect::Route> ConnectRedirect::parse(const std::string& text) {
    std::vector<Route> routes;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const size_t equals = item.find('=');
        Route route;
        if (equals != std::string::npos &&
            parseEndpoint(item.substr(0, equals), route.fromAddress, route.fromPort) &&
            parseEndpoint(item.substr(equals + 1), route.toAddress, route.toPort))
            routes.push_back(route);
    }
    return routes;
}

void ConnectRedirect::install(const std::string& text) {
    installedRoutes() = parse(text);
}

bool ConnectRedirect::apply(sockaddr_in& address) {
    // The first matching route wins and its target is not looked up again, so routes do not chain.
    for (const Route& route : installedRoutes())
        if (address.sin_addr.s_addr == route.fromAddress && address.sin_port == route.fromPort) {
            address.sin_addr.s_addr = route.toAddress;
            address.sin_port = route.toPort;
            return true;
        }
    return false;
}

// Stands in front of the C library's connect for the whole process, the engine's shared
// library included.
extern "C" __attribute__((visibility("default"))) int connect(int fd, const sockaddr* address,
                                                         socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    // RTLD_NEXT skips this definition; calling connect by name here would recurse.
    static const Connect next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        // The caller's address is const, so the rewrite works on a copy.
        sockaddr_in redirected;
        std::memcpy(&redirected, address, sizeof redirected);
        if (ConnectRedirect::apply(redirected))
            return next(fd, reinterpret_cast<const sockaddr*>(&redirected), sizeof redirected);
    }
    return next(fd, address, length);
}
