/*
 * Collects stream output in one string under a mutex; text() returns a copy.
 */
#include "tests/support/SharedTextBuffer.h"

namespace orvo {

std::string SharedTextBuffer::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

// No put area is set up, so single characters arrive here one by one.
int SharedTextBuffer::overflow(int c) {
    if (c != traits_type::eof()) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += static_cast<char>(c);
    }
    return c;
}

std::streamsize SharedTextBuffer::xsputn(const char* data, std::streamsize size) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(data, static_cast<size_t>(size));
    return size;
}

} // namespace orvo
