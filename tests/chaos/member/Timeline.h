#pragma once

#include "LineField.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>

// A member's timeline: one line per callback, call or note, as
// "<monotonic ms>\t<thread name>\t<kind>\t<name>\t<name=value ...>", kind being "callback",
// "call" or "note". Texts have whitespace and '%' written as %XX, so a line splits on tabs and
// its fields on spaces. Thread: any; each line is written whole and flushed at once, so a
// member killed mid-run leaves every line it wrote.
class Timeline {
    struct ValueText {
        template <typename T>
        static std::string of(const T& value) {
            if constexpr (std::is_same_v<T, std::string>)
                return escaped(value.c_str());
            else if constexpr (std::is_same_v<std::decay_t<T>, const char*> ||
                               std::is_same_v<std::decay_t<T>, char*>)
                return value ? escaped(value) : "(null)";
            else if constexpr (std::is_same_v<T, bool>)
                return value ? "1" : "0";
            else if constexpr (std::is_integral_v<T>)
                return std::to_string(value);
            else if constexpr (std::is_pointer_v<T>)
                return value ? "set" : "(null)";
            else
                return std::to_string(value);
        }
    };

public:
    using Field = LineField<ValueText>;

    // Opens path for writing; ok() tells whether that worked.
    explicit Timeline(const std::string& path);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    bool ok() const { return file_ != nullptr; }
    void callback(const char* name, std::initializer_list<Field> fields = {});
    void call(const char* name, std::initializer_list<Field> fields = {});
    void note(const char* name, std::initializer_list<Field> fields = {});

    // The calling thread's name as the system keeps it (15 bytes at most).
    static std::string threadName();
    static std::string escaped(const char* text);

private:
    void write(const char* kind, const char* name, std::initializer_list<Field> fields);

    std::mutex mutex_;
    FILE* file_;
};
