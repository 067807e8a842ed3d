/*
 * C entry points that pass log settings on and return 0 whatever they are given.
 */
#include "OrvoLogSettings.h"

#include "logger/LogSettings.h"

extern "C" {

ORVO_API int setSdkEnableLoggers(int mask, bool enable) {
    const auto bits = static_cast<uint32_t>(mask);
    // Disabling mask 2 stores every bit but that one, so the console stays on and the file goes
    // off.
    orvo::setLoggerMask(enable ? bits : ~bits);
    return 0;
}

ORVO_API int setSdkLogFile(const char* path) {
    orvo::setLogFilePath(path);
    return 0;
}

ORVO_API int setSdkLogFileSize(uint32_t bytes) {
    orvo::setLogFileSize(bytes);
    return 0;
}

ORVO_API int setSdkLogLevel(int level) {
    orvo::getLogMgr();
    orvo::setLogLevel(level);
    return 0;
}

} // extern "C"
