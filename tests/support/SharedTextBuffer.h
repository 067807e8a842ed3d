#pragma once

#include <mutex>
#include <streambuf>
#include <string>

namespace orvo {

// What the room server prints, readable by the test while the server's threads still print.
// Thread: writes and text() from any thread.
class SharedTextBuffer : public std::streambuf {
public:
    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(data, static_cast<size_t>(size));
        return size;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

} // namespace orvo
