#pragma once

#include <string>

namespace orvo {

// How the channel reports a server result that refuses a join (getconfig) or a token renewal:
// the onError code and message, and the text of the "room_enter" failure report.
struct JoinFailure {
    int errorCode = 0;
    std::string message;     // English, passed to onError
    std::string reportText;  // UTF-8, the report's description
};

// The row of the server result. Only the listed codes have rows of their own; any other value
// (0 and negative ones included) gives error 5, "Join channel failed (<result>)." and that same
// message as the report text. Pure and thread-safe.
JoinFailure joinFailureFor(int serverResult);

} // namespace orvo
