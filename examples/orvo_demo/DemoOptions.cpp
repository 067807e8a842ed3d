/*
 * Reads the demo's command line into its options and writes the help text. Parsing has two stages:
 * a loop checks each argument by itself and stores it, then the rules between options are checked,
 * which must wait until all are read because they may come in any order. Missing users are filled
 * in last, so the checks see just what was given. The first failure ends the parse with one
 * message, and the options may by then be partly filled in.
 */
#include "DemoOptions.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>

namespace {

// Two are enough for every case: if the one user given takes one of these names, the other is
// still free.
const char* const kDefaultUsers[] = {"alice", "bob"};
constexpr size_t kMaxIdLength = 64;

// Empty text is refused, which is what makes "--room=" an error; without that test all_of would
// accept it.
bool allOf(const std::string& text, size_t maxLength, bool (*allowed)(char)) {
    return !text.empty() && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(), allowed);
}

// The cast is needed because isalnum is undefined for negative values other than EOF, which a
// plain char can hold for bytes above 127.
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool isHostChar(char c) { return isAlnum(c) || c == '.' || c == '-'; }

bool isUserChar(char c) { return isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '@'; }

bool validUser(const std::string& uid) { return allOf(uid, kMaxIdLength, isUserChar); }

// The started room server answers anyone who reaches it, so it stays on this machine.
bool isLoopbackAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool parseWholeNumber(const std::string& text, int min, int max, int& number) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // At most four digits, so stoi can neither overflow nor throw. Signs and spaces are refused,
    // and so is "00005", though its value would fit.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    // Written before the range check, so the target is changed even when the result is false.
    number = std::stoi(text);
    return number >= min && number <= max;
}

// Always returns false, so a caller can set the message and leave in one return statement.
bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

void addDefaultUsers(DemoOptions& options) {
    const size_t wanted = options.single ? 1 : 2;
    for (const char* uid : kDefaultUsers) {
        if (options.users.size() >= wanted)
            break;
        // Skips a name already taken. With "--user bob" the list becomes bob, alice; with "--user
        // alice" it becomes alice, bob. The given user stays first.
        if (std::find(options.users.begin(), options.users.end(), uid) == options.users.end())
            options.users.push_back(uid);
    }
}

} // namespace

bool parseDemoOptions(const std::vector<std::string>& args, DemoOptions& options,
                      std::string& error) {
    // Needed because options.host has a default: its content alone does not show whether --host
    // was given.
    bool hostGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Both "--room x" and "--room=x" work. The split is at the first '=' and only after two
        // dashes, so "-h=1" stays whole and ends up as an unknown option.
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        // A new option that takes a value has to be added here as well as in the chain below;
        // otherwise its value is rejected or read as an argument of its own.
        const bool wantsValue = name == "--server" || name == "--host" || name == "--room" ||
                                name == "--user" || name == "--seconds" || name == "--timeout" ||
                                name == "--expect";
        if (wantsValue && !hasValue) {
            if (i + 1 >= args.size())
                return fail(error, name + " needs a value");
            // Takes the next argument whatever it looks like and moves i past it, so the loop does
            // not read it again.
            value = args[++i];
        } else if (!wantsValue && hasValue) {
            return fail(error, name + " takes no value");
        }

        if (name == "-h" || name == "--help") {
            // Does not stop the loop: a bad argument after --help still makes the parse fail.
            options.help = true;
        } else if (name == "--server") {
            if (!allOf(value, 253, isHostChar))
                return fail(error, "--server wants a host name or IPv4 address, not '" + value +
                                       "'");
            options.server = value;
        } else if (name == "--host") {
            if (!isLoopbackAddress(value))
                return fail(error, "--host wants a loopback IPv4 address (127.x.y.z), not '" +
                                       value + "'");
            options.host = value;
            hostGiven = true;
        } else if (name == "--room") {
            if (!allOf(value, kMaxIdLength, isAlnum))
                return fail(error, "--room wants 1 to 64 letters or digits, not '" + value + "'");
            options.room = value;
        } else if (name == "--user" || name == "--expect") {
            if (!validUser(value))
                return fail(error, name + " wants 1 to 64 letters, digits or - _ . @, not '" +
                                       value + "'");
            // A repeated --expect replaces the earlier value, while each --user is added to the
            // list and counted after the loop.
            if (name == "--expect")
                options.expect = value;
            else
                options.users.push_back(value);
        } else if (name == "--seconds" || name == "--timeout") {
            // The two options share this branch and differ in their bounds and target: 0 is a
            // valid stay, but a timeout needs at least 1.
            const bool stay = name == "--seconds";
            const int min = stay ? 0 : 1;
            const int max = stay ? demo::kMaxStaySeconds : demo::kMaxTimeoutSeconds;
            if (!parseWholeNumber(value, min, max, stay ? options.seconds : options.timeout))
                return fail(error, name + " wants a whole number from " + std::to_string(min) +
                                       " to " + std::to_string(max) + ", not '" + value + "'");
        } else if (name == "--single") {
            options.single = true;
        } else if (name == "--own-channel") {
            // Whether --single goes with it is checked after the loop, so "--own-channel --single"
            // works in this order too.
            options.ownChannel = true;
        } else if (name.rfind("-", 0) == 0) {
            return fail(error, "unknown option '" + name + "'");
        } else {
            return fail(error, "unexpected argument '" + name + "'");
        }
    }

    if (hostGiven && !options.server.empty())
        return fail(error, "--host names the started room server, so it does not go with --server");
    if (!options.single && (!options.expect.empty() || options.ownChannel))
        return fail(error, "--expect and --own-channel go with --single");
    // Checked before the defaults are added, so only users given on the command line count.
    const size_t maxUsers = options.single ? 1 : 2;
    if (options.users.size() > maxUsers)
        return fail(error, options.single ? "--single runs one user: give --user once"
                                          : "--user can be given at most twice");
    if (options.users.size() == 2 && options.users[0] == options.users[1])
        return fail(error, "the two users need different ids");
    if (options.single && !options.users.empty() && options.expect == options.users[0])
        return fail(error, "--expect names the other user, not this one");
    addDefaultUsers(options);
    return true;
}

// The bounds for seconds and timeout come from the constants the parser uses, so they follow a
// change by themselves. The other defaults and the 64-character limit are typed into the text and
// have to be updated by hand.
std::string demoUsage() {
    return "Usage: orvo_demo [options]\n"
           "\n"
           "Starts the loopback room server, joins a room with two users (one process each),\n"
           "prints every callback as it arrives, leaves, and stops the server again.\n"
           "\n"
           "Options:\n"
           "  --server ADDR   use the room server at ADDR (API host on ADDR, UDP port 3000)\n"
           "                  instead of starting one; an ADDR containing \"demo.\",\n"
           "                  \"release.\" or \"orvokit.invalid\" selects a built-in endpoint\n"
           "                  set of the library instead\n"
           "  --host ADDR     loopback address the started room server serves on\n"
           "                  (default: 127.0.0.1)\n"
           "  --room NAME     room to join: 1 to 64 letters or digits (default: demo)\n"
           "  --user ID       user id; give it twice to name both users (default: alice, bob)\n"
           "  --single        run one user only\n"
           "  --seconds N     seconds to stay in the room once there, 0 to " +
           std::to_string(demo::kMaxStaySeconds) +
           " (default: 3)\n"
           "  --timeout N     seconds the join, and the other user's arrival, may each take,\n"
           "                  1 to " +
           std::to_string(demo::kMaxTimeoutSeconds) + " (default: " +
           std::to_string(demo::kDefaultTimeoutSeconds) +
           ")\n"
           "  --expect ID     with --single: also wait until user ID is in the room\n"
           "  --own-channel   with --single: join through a channel made with createChannel\n"
           "  -h, --help      show this text\n"
           "\n"
           "Exit status: 0 when every user joined, saw the user it waited for and left; 1\n"
           "when not (the reason is printed); 2 on a bad command line; 130 when interrupted.\n";
}
