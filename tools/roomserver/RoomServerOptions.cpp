/*
 * Turns the command line into RoomServerOptions and converts the idle limit into the message
 * layer's unit. parse starts from the defaults and walks the arguments once, taking a name and
 * then its value, and stops at the first error with a readable text. Values are checked before
 * they are stored, so the narrowing casts lose nothing.
 */
#include "tools/roomserver/RoomServerOptions.h"

#include <asio/ip/address_v4.hpp>

#include <charconv>

namespace orvo {

namespace {

// The whole text must be a number: "30s" fails because parsing stops at the "s", and empty text or
// a value too large for long fails through the error code.
bool readNumber(const std::string& text, long min, long max, long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= min &&
           value <= max;
}

} // namespace

bool RoomServerOptions::parse(const std::vector<std::string>& args, RoomServerOptions& options,
                              std::string& error) {
    // Clears whatever the caller passed in. After a failure, options may hold the values read
    // before the bad one.
    options = RoomServerOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            // Parsing goes on after a help request, so a later bad option still makes the call
            // fail.
            continue;
        }
        // Names are checked before the value is looked for, so a mistyped last option is reported
        // as unknown and not as lacking a value.
        if (name != "--host" && name != "--port" && name != "--signal-port" &&
            name != "--token-seconds" && name != "--idle-seconds" && name != "--secret-file") {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 == args.size()) {
            error = name + " needs a value";
            return false;
        }
        // Steps past the value, whatever it looks like: in "--host --port", "--port" is taken as
        // the address and refused.
        const std::string& value = args[++i];
        long number = 0;
        if (name == "--host") {
            asio::error_code failed;
            // Accepts numeric IPv4 only, so "localhost" is refused too.
            const asio::ip::address_v4 address = asio::ip::make_address_v4(value, failed);
            if (failed || address.is_unspecified()) {
                error = "--host needs the IPv4 address clients reach, not " + value;
                return false;
            }
            options.host = value;
        } else if (name == "--secret-file") {
            if (value.empty()) {
                error = "--secret-file needs a path";
                return false;
            }
            options.secretFile = value;
        } else if (name == "--token-seconds") {
            if (!readNumber(value, 1, 0x7fffffff, number)) {
                error = "--token-seconds needs a number of seconds above 0, not " + value;
                return false;
            }
            options.tokenSeconds = static_cast<int>(number);
        } else if (name == "--idle-seconds") {
            if (!readNumber(value, 1, 86400, number)) {
                error = "--idle-seconds needs a number of seconds from 1 to 86400, not " + value;
                return false;
            }
            options.idleSeconds = static_cast<int>(number);
        } else {
            // Port 0 is allowed for signalling alone, where it means any free port.
            const long min = name == "--port" ? 1 : 0;
            if (!readNumber(value, min, 65535, number)) {
                error = name + " needs a port number, not " + value;
                return false;
            }
            (name == "--port" ? options.apiPort : options.signalPort) =
                static_cast<uint16_t>(number);
        }
    }
    return true;
}

uint32_t RoomServerOptions::sessionTimeoutSeconds() const {
    // Rounds up so a client is never cut off sooner than asked: 15 s gives 16499 / 1500 = 10
    // units, exactly 15 s, while 16 s gives 11 units, or 16.5 s.
    return static_cast<uint32_t>((static_cast<long>(idleSeconds) * 1000 + 1499) / 1500);
}

std::string RoomServerOptions::usage() {
    return "usage: orvo_room_server [--host ADDR] [--port N] [--signal-port N] "
           "[--token-seconds N] [--idle-seconds N] [--secret-file PATH]\n"
           "  --host ADDR         IPv4 address to serve on and hand to clients (127.0.0.1)\n"
           "  --port N            API host port (3000)\n"
           "  --signal-port N     signalling port (0: any free port)\n"
           "  --token-seconds N   token lifetime given to clients (3600)\n"
           "  --idle-seconds N    silence after which a client counts as gone (15)\n"
           "  --secret-file PATH  keeps the join secret across restarts (made if missing)\n";
}

} // namespace orvo
