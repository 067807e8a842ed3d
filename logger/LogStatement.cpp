/*
 * Builds a log line in the thread's reused text, or in a stream of its own when that is gone, and
 * passes it on at destruction.
 */
#include "logger/LogStatement.h"

#include "logger/LogSettings.h"
#include "logger/LogText.h"

namespace orvo {

LogStatement::LogStatement(SDK_LOG_LEVEL level, const char* file, const char* func, int line)
    : text_(LogText::take()),
      stream_(text_ ? text_->stream() : ownText_.emplace()),
      level_(level),
      file_(file),
      func_(func),
      line_(line) {}

LogStatement::~LogStatement() {
    if (!text_) {
        printSystemLog(level_, ownText_->str().c_str(), file_, func_, line_);
        return;
    }
    printSystemLog(level_, text_->c_str(), file_, func_, line_);
    // Comes after the print, since giving the text back may free the characters being printed.
    text_->giveBack();
}

} // namespace orvo
