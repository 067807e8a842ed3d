#include "logger/SdkLog.h"

namespace orvo {

// Replaced by the log manager's front end.
void sdkLog(int, const char*, const char*, int, const char*, ...) {}

} // namespace orvo
