#include "logger/LogText.h"

#include <locale>

namespace orvo {

namespace {

// A text grown past this by a long statement gives its memory back when the statement ends.
constexpr size_t kKeptCapacity = 16 * 1024;

// Set once the thread's texts are destroyed: a statement in a later destructor of the thread's
// exit then formats a stream of its own. Plain data, so it stays readable until the thread ends.
thread_local bool tTextsGone = false;
thread_local LogText tThreadText;

} // namespace

LogText::LogText() : stream_(this) {}

LogText::~LogText() {
    tTextsGone = true;
}

LogText* LogText::take() {
    if (tTextsGone)
        return nullptr;
    LogText* text = &tThreadText;
    while (text->inUse_) {
        if (!text->deeper_)
            text->deeper_ = std::make_unique<LogText>();
        text = text->deeper_.get();
    }
    text->inUse_ = true;
    text->reset();
    return text;
}

void LogText::giveBack() {
    if (text_.capacity() > kKeptCapacity)
        std::string().swap(text_);
    inUse_ = false;
}

void LogText::reset() {
    text_.clear();
    stream_.clear();
    stream_.flags(std::ios_base::skipws | std::ios_base::dec);
    stream_.precision(6);
    stream_.width(0);
    stream_.fill(' ');
    const std::locale global;
    if (stream_.getloc() != global)
        stream_.imbue(global);
}

LogText::int_type LogText::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    text_.push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize LogText::xsputn(const char* s, std::streamsize count) {
    text_.append(s, static_cast<size_t>(count));
    return count;
}

} // namespace orvo
