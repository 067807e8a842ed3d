#pragma once

#include <string>

namespace orvo {

// The event lines of what the signalling server got and sent, so a reader of the server's
// output (a person, or an end-to-end test of the client) sees every command and notice with
// its argument text as it went over the wire: "from <who>: <event> <args>" and
// "to <who>: <event> <args>". Secrets are never printed: when the arguments hold "signKey" or
// a key with "token" in it (any letter case, any depth), they are printed rewritten with those
// values as "***"; CDN push addresses (they carry stream keys) are printed masked as the
// library's log lines print them (maskPushUrl); arguments that are no JSON are printed as their
// length only.
// Thread contract: stateless, any thread.
class WireLine {
public:
    static std::string received(const std::string& who, const std::string& event,
                                const std::string& args);
    static std::string sent(const std::string& who, const std::string& event,
                            const std::string& args);
    // The same line of arguments masked already (maskedArgs), for a text sent to many.
    static std::string sentMasked(const std::string& who, const std::string& event,
                                  const std::string& masked);
    // The argument text of `event` with its secrets masked.
    static std::string maskedArgs(const std::string& event, const std::string& args);
};

} // namespace orvo
