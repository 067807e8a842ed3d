#pragma once

#include "OrvoBase.h"

#include <string>

namespace orvo {

// The states a channel reports and logs, besides ConnectionState (OrvoBase.h), with the texts
// its log lines use. The name functions are pure and thread-safe; a value outside a table
// gives "Unknown", since the numbers come from avcore and the network and are not trusted.

// The reason passed with onChannelConnectionState.
enum ConnectionChangedReason : int {
    kReasonConnecting = 0,          // a signalling line is being connected
    kReasonSignalConnected = 1,     // the signalling session is up
    kReasonSignalLost = 2,          // session error or bye, or the reconnect delay ran out
    kReasonReconnectGivenUp = 4,    // no line came back within the reconnection window
    kReasonLeave = 5,               // left with notification but without quit
    kReasonTokenExpired = 9,        // the token ran out and no renewal was asked for
};

// The state of one media connection, kept by the retry table.
enum StreamState : int {
    kStreamClosed = 0,
    kStreamTrying = 1,
    kStreamReady = 2,
    kStreamError = 3,
    kStreamRemoved = 4,
};

// Why a media connection went to kStreamError on the server's word (the retry table's own
// reasons, media failure and time-out, are ConnectionRetryState's).
enum StreamErrorReason : int {
    kReasonServerDropped = 1,  // the server dropped the publication or subscription
    kReasonAckFailed = 2,      // the server refused the publish or subscribe
};

// ICE states as avcore reports them.
enum IceConnectionState : int {
    kIceConnectionNew = 0,
    kIceConnectionChecking = 1,
    kIceConnectionConnected = 2,
    kIceConnectionCompleted = 3,
    kIceConnectionFailed = 4,
    kIceConnectionDisconnected = 5,
    kIceConnectionClosed = 6,
    kIceConnectionMax = 7,
};

// Media connection states as avcore reports them.
enum MediaConnectionStatus : int {
    kMediaConnectionNew = 0,
    kMediaConnectionConnecting = 1,
    kMediaConnectionConnected = 2,
    kMediaConnectionDisconnected = 3,
    kMediaConnectionFailed = 4,
};

// The text of any value outside the tables below.
inline constexpr const char* kUnknownStateName = "Unknown";

// "IceConnectionNew" ... "IceConnectionMax" for 0 to 7.
std::string iceConnectionStateName(int state);
// "New", "Connecting", "Conncted" (sic: log readers match this exact text),
// "Disconnected", "Failed" for 0 to 4.
std::string connectionStatusName(int status);
// "Closed", "Trying", "Ready", "Error", "Removed" for 0 to 4.
std::string streamStateName(int state);

} // namespace orvo
