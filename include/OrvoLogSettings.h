#pragma once

#include "OrvoExport.h"

#include <stdbool.h>
#include <stdint.h>

// Log settings of the library. They take effect when the log manager is created: by the first
// log line, by createRtcEngine or by setSdkLogLevel; a manager that exists keeps its settings.
// Each may be called from any thread and returns 0.

#ifdef __cplusplus
extern "C" {
#endif

/// Output mask: bit 0 console, bit 1 file (default 3). With enable false the complement of mask
/// is stored, so setSdkEnableLoggers(1, false) turns the console off and the file on.
/// Runs on the calling thread.
ORVO_API int setSdkEnableLoggers(int mask, bool enable);
/// Log file path (default "./log/orvokit.log"); runs of '/' or '\' become one '/'. A null or
/// empty path is ignored. Runs on the calling thread.
ORVO_API int setSdkLogFile(const char* path);
/// Size at which the log file is emptied and started again (default 104857600 bytes).
/// Runs on the calling thread.
ORVO_API int setSdkLogFileSize(uint32_t bytes);
/// Creates the log manager with the settings current so far when there is none, then stores the
/// threshold (0 to 4, default 0) for the next manager. Runs on the calling thread.
ORVO_API int setSdkLogLevel(int level);

#ifdef __cplusplus
}
#endif
