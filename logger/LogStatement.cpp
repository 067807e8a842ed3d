#include "logger/LogStatement.h"

#include "logger/LogSettings.h"

namespace orvo {

LogStatement::LogStatement(SDK_LOG_LEVEL level, const char* file, const char* func, int line)
    : level_(level), file_(file), func_(func), line_(line) {}

LogStatement::~LogStatement() {
    printSystemLog(level_, text_.str().c_str(), file_, func_, line_);
}

} // namespace orvo
