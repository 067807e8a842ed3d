#pragma once

#include "transport/LogUploadRecord.h"

#include <string>

namespace orvo {

// Builds the body of one client-log upload before compression: one compact JSON object per
// record, each followed by a line feed, with the keys "logts", "level", "file", "line", "log",
// "cid", "uid", "guid", "appid" in that order and every value a fully escaped JSON string.
//
// Thread contract: one thread at a time; never logs (it runs under the log manager's locks).
class LogBatchWriter {
public:
    LogBatchWriter(std::string guid, std::string appId);

    void append(const LogUploadRecord& record);
    const std::string& text() const { return text_; }

    // The value after the first tag ("cid:" or "uid:") in text, past the blanks, tabs and line
    // breaks after it, up to the next of those or the end; empty when there is none.
    static std::string tagValue(const std::string& text, const char* tag);

private:
    const std::string guid_;
    const std::string appId_;
    std::string text_;
};

} // namespace orvo
