#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sockaddr_in;

// Sends the member's lines through its fault relays: the member program defines connect(),
// which every connected socket of the library goes through, and this table, installed from the
// --redirect option ("A.B.C.D:P=E.F.G.H:Q,...") before the engine exists, turns a connect to a
// server address into a connect to the relay standing in front of it. Thread: install() on the
// main thread before any other thread starts; apply() from any.
class ConnectRedirect {
public:
    struct Route {
        uint32_t fromAddress = 0;  // network byte order
        uint16_t fromPort = 0;     // network byte order
        uint32_t toAddress = 0;
        uint16_t toPort = 0;
    };

    // Parses text; routes that do not parse are left out.
    static std::vector<Route> parse(const std::string& text);
    static void install(const std::string& text);
    // Rewrites address when a route starts there; true when it did.
    static bool apply(sockaddr_in& address);
};
