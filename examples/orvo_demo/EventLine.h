#pragma once

#include "FieldText.h"
#include "LineField.h"

#include <initializer_list>
#include <string>
#include <type_traits>

// Writes the demo's output: one line per call, callback or note, as
// "HH:MM:SS.mmm  <actor>  <marker> <name>  [<context>] name=value ...". Thread: any; each line
// goes out in one write, so lines of several threads and processes sharing the output do not
// mix.
class EventLine {
    // A std::string is taken as already formatted.
    struct ValueText {
        template <typename T>
        static std::string of(const T& value) {
            if constexpr (std::is_same_v<T, std::string>)
                return value;
            else if constexpr (std::is_same_v<T, bool>)
                return value ? "true" : "false";
            else if constexpr (std::is_integral_v<T>)
                return std::to_string(value);
            else
                return fieldText(value);
        }
    };

public:
    using Field = LineField<ValueText>;

    // context, when not empty, stands before the fields of every call and callback.
    explicit EventLine(std::string actor, std::string context = "");

    // A step the demo takes: a call into the library or a program it starts or stops.
    void call(const char* name, std::initializer_list<Field> fields = {}) const;
    // A callback the library makes into the demo.
    void callback(const char* name, std::initializer_list<Field> fields = {}) const;
    // What the demo itself has to say; problem() marks a failure.
    void note(const std::string& text) const;
    void problem(const std::string& text) const;

private:
    void write(const char* marker, const std::string& name, std::initializer_list<Field> fields,
               bool withContext) const;

    std::string actor_;
    std::string context_;
};
