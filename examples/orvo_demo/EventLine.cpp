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
    if (text.size() < width)
        text.append(width - text.size(), ' ');
}

void writeAll(const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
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

EventLine::EventLine(std::string actor) : actor_(std::move(actor)) {}

void EventLine::call(const char* name, std::initializer_list<Field> fields) const {
    write("> ", name, fields);
}

void EventLine::callback(const char* name, std::initializer_list<Field> fields) const {
    write("  ", name, fields);
}

void EventLine::note(const std::string& text) const { write("  ", text, {}); }

void EventLine::problem(const std::string& text) const { write("! ", text, {}); }

void EventLine::write(const char* marker, const std::string& name,
                      std::initializer_list<Field> fields) const {
    std::string actorColumn = actor_;
    padTo(actorColumn, kActorWidth);
    std::string line = localTimeText() + "  " + actorColumn + "  " + marker;
    const size_t nameStart = line.size();
    line += name;
    if (fields.size() > 0) {
        padTo(line, nameStart + kNameWidth);
        for (const Field& field : fields) {
            line += ' ';
            line += field.name;
            line += '=';
            line += field.text;
        }
    }
    line += '\n';
    writeAll(line);
}
