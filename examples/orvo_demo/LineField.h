#pragma once

#include <string>

// One "name=value" pair of an output line (the demo's EventLine, the chaos member's Timeline).
// The value is turned into text when the pair is made, by ValueText::of(value), so a brace
// list of pairs can mix numbers, texts and records. Thread: any.
template <class ValueText> struct LineField {
    template <typename T>
    LineField(const char* fieldName, const T& value)
        : name(fieldName), text(ValueText::of(value)) {}

    const char* name;
    std::string text;
};
