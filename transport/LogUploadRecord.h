#pragma once

#include "common/StringUtils.h"

#include <cstdint>

namespace orvo {

// One log message kept for upload: a fixed-size copy, so the logging thread only copies.
struct LogUploadRecord {
    static constexpr size_t kMsgSize = 2048;
    static constexpr size_t kFileSize = 1024;

    // Leaves the fields unset rather than zeroing 3 KB: whoever keeps a record fills each field.
    LogUploadRecord() {}

    char timestamp[kTimeMsTextSize];  // wall-clock milliseconds since 1970, decimal
    int32_t level;                    // the message's SDK_LOG_LEVEL
    // As received, cut to at most kMsgSize - 1 (kFileSize - 1) bytes at a character boundary,
    // NUL-terminated.
    char msg[kMsgSize];
    char file[kFileSize];
    int32_t line;
};

} // namespace orvo
