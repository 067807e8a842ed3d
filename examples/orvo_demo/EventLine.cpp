/*
 * Builds a complete line in memory, with local time, padded actor, marker, name and optional
 * fields, and hands it to standard output through the unbuffered write call. The four public
 * methods differ only in the marker and in whether the context may appear; all of them end in the
 * private write. No state changes after construction, so concurrent calls need no lock.
 */
#include "EventLine.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr size_t kActorWidth = 6;
constexpr size_t kNameWidth = 26;

std::string localTimeText() {
    // One clock reading supplies both the seconds and the milliseconds, so the two parts belong to
    // the same instant.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(millis));
    return text;
}

void padTo(std::string& text, size_t width) {
    // A text already at or over the width is kept whole, so a long actor or name shifts its
    // columns instead of being cut.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
}

void writeAll(const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        // A short write continues from the first unsent byte and an interrupted one is repeated;
        // any other error drops the rest of the line.
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

EventLine::EventLine(std::string actor, std::string context)
    : actor_(std::move(actor)), context_(std::move(context)) {}

void EventLine::call(const char* name, std::initializer_list<Field> fields) const {
    write("> ", name, fields, true);
}

void EventLine::callback(const char* name, std::initializer_list<Field> fields) const {
    write("  ", name, fields, true);
}

void EventLine::note(const std::string& text) const { write("  ", text, {}, false); }

void EventLine::problem(const std::string& text) const { write("! ", text, {}, false); }

void EventLine::write(const char* marker, const std::string& name,
                      std::initializer_list<Field> fields, bool withContext) const {
    std::string actorColumn = actor_;
    padTo(actorColumn, kActorWidth);
    std::string line = localTimeText() + "  " + actorColumn + "  " + marker;
    const size_t nameStart = line.size();
    line += name;
    const bool contextShown = withContext && !context_.empty();
    // A line that ends with its name gets no trailing blanks. Otherwise "onUserOnline", 12
    // characters, is followed by 14 blanks to fill 26, plus the one that precedes each item.
    if (contextShown || fields.size() > 0)
        padTo(line, nameStart + kNameWidth);
    if (contextShown)
        line += ' ' + context_;
    for (const Field& field : fields)
        line += ' ' + std::string(field.name) + '=' + field.text;
    line += '\n';
    writeAll(line);
}
