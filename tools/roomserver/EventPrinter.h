#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace orvo {

// One line per event, "HH:MM:SS.mmm <text>" in local time, flushed at once so that a reader
// of a pipe sees it as it happens. Control characters in the text (a peer chose them) are
// printed escaped as the library's log lines print them ("\n", "\r", "\xNN"; a tab stays), so
// no event can forge a line or move the cursor. A text longer than kMaxTextBytes (a member's
// message may be megabytes, and is printed once per member it goes to) is printed cut, with its
// length.
// Thread contract: print from any thread; lines never interleave.
class EventPrinter {
public:
    static constexpr size_t kMaxTextBytes = 65536;

    explicit EventPrinter(std::ostream& out);

    void print(const std::string& text);

private:
    std::mutex mutex_;
    std::ostream& out_;
};

} // namespace orvo
