/*
 * Builds the stamp and the escaped line in local variables, then takes the mutex just for the
 * output, so slow formatting in one thread does not hold up the others.
 */
#include "tools/roomserver/EventPrinter.h"

#include "common/TextEncoding.h"
#include "logger/LogLineFormat.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvo {

EventPrinter::EventPrinter(std::ostream& out) : out_(out) {}

void EventPrinter::print(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, millis);
    std::string line;
    if (text.size() <= kMaxTextBytes) {
        appendEscapedLineText(line, text);
    } else {
        // The cut comes before the escaping, so the limit counts bytes of the original text and
        // the printed line can be longer.
        appendEscapedLineText(line, std::string_view(text.data(),
                                                     utf8PrefixLength(text.c_str(), kMaxTextBytes)));
        line += " ... (" + std::to_string(text.size()) + " bytes in all)";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // std::endl flushes while the lock is still held, so each line is out before the next begins.
    out_ << stamp << "  " << line << std::endl;
}

} // namespace orvo
