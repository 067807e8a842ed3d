#pragma once

#include <mutex>
#include <streambuf>
#include <string>

namespace orvo {

// A stream buffer that collects what is written to it, readable by a test while other threads
// (a room server's) still write: give it to an std::ostream.
// Thread contract: any thread.
class SharedTextBuffer : public std::streambuf {
public:
    // Everything written so far.
    std::string text() const;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

} // namespace orvo
