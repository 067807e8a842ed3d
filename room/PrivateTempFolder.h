#pragma once

#include <string>

namespace orvo {

// The engine's scratch folder under the system temp folder: "orvo-" and the user id, created
// with mode 0700. A folder of that name that is not a real folder, belongs to another user or
// is open to others is not used (another user could plant or read files there). Returns the
// folder (no trailing '/'), or the empty text when there is none to use.
// Thread: any; blocks on the file system.
std::string preparePrivateTempFolder(const std::string& systemTempFolder);

} // namespace orvo
