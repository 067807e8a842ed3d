/*
 * Turns state numbers into log texts by using them as table indexes, so the order of each table
 * must match the enum values in the header.
 */
#include "room/ChannelStates.h"

namespace orvo {
namespace {

// N comes from the table itself: with five names, 4 is the last valid value and 5 gives
// kUnknownStateName.
template <size_t N>
std::string nameAt(const char* const (&names)[N], int value) {
    if (value < 0 || static_cast<size_t>(value) >= N)
        return kUnknownStateName;
    return names[value];
}

} // namespace

std::string iceConnectionStateName(int state) {
    static const char* const names[] = {
        "IceConnectionNew",       "IceConnectionChecking",     "IceConnectionConnected",
        "IceConnectionCompleted", "IceConnectionFailed",       "IceConnectionDisconnected",
        "IceConnectionClosed",    "IceConnectionMax",
    };
    return nameAt(names, state);
}

std::string connectionStatusName(int status) {
    static const char* const names[] = {"New", "Connecting", "Conncted", "Disconnected", "Failed"};
    return nameAt(names, status);
}

std::string streamStateName(int state) {
    static const char* const names[] = {"Closed", "Trying", "Ready", "Error", "Removed"};
    return nameAt(names, state);
}

} // namespace orvo
