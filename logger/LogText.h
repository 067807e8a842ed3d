#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace orvo {

// The text of one log statement: an output stream writing into a string. Each thread keeps its
// texts from one statement to the next, one for every depth of statements nested in the
// arguments of others, so a statement builds no stream and, once its thread has logged a text
// as long, allocates nothing. The stream starts every statement as a new std::ostringstream
// would: empty, default formatting, the global locale.
class LogText : private std::streambuf {
public:
    // The thread it serves: a thread's first text is made by its first statement, a deeper one
    // when statements first nest that deep; they go when the thread ends.
    LogText();
    ~LogText() override;
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    // Logging thread. The calling thread's first text not in use, emptied and reset; null late
    // in the thread's exit, once its texts are gone.
    static LogText* take();
    // The thread that took it. Hands the text back for the thread's next statement.
    void giveBack();

    // The thread that took it, until giveBack: the stream, and the text it has written.
    std::ostream& stream() { return stream_; }
    const char* c_str() const { return text_.c_str(); }

private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize count) override;
    void reset();

    std::string text_;
    std::ostream stream_;
    bool inUse_ = false;
    std::unique_ptr<LogText> deeper_;  // for a statement inside this one's arguments
};

} // namespace orvo
