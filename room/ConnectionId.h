#pragma once

#include <string>

namespace orvo {

// Connection ids name media connections: the user id, the stream kind and the source id joined
// by ':'. Pure and thread-safe.

// Splits at every ':': uid = the first piece, type = the second, sourceId = the third; an output
// without a piece keeps its value (callers pass empty texts), pieces after the third are dropped.
void parseConnectionId(const std::string& connectionId, std::string& uid, std::string& type,
                       std::string& sourceId);

// The kind and the source of a connection id that must begin with userId and ':' (a user id
// may hold ':' itself); false, the outputs untouched, when it does not.
bool splitConnectionIdOfUser(const std::string& connectionId, const std::string& userId,
                             std::string& type, std::string& sourceId);

} // namespace orvo
