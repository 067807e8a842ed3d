#pragma once

#include "common/JsonValue.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvo {

// The entries of the arrays and objects a reader has open: elements on one stack and members on
// another, each open container's from the index it started at. A finished container moves off
// its stack into one block of its exact size inside its value, so a container read costs one
// allocation however it grew.
//
// Thread contract: not synchronised; one parse at a time on one thread.
class JsonReadStack {
public:
    size_t elementCount() const noexcept { return elements_.size(); }
    size_t memberCount() const noexcept { return members_.size(); }

    void pushElement(JsonValue&& element) { elements_.push_back(std::move(element)); }
    // A member whose value stays null until lastMemberValue is set.
    void pushMember(std::string_view key);
    // key holds a text.
    void pushMember(JsonValue&& key, JsonValue&& value);
    JsonValue& lastMemberValue() noexcept { return members_.back().value; }

    // Moves the elements from first on into out as an array.
    void finishArray(size_t first, JsonValue& out);
    // Moves the members from first on into out as an object in key order; of a repeated key the
    // last member counts.
    void finishObject(size_t first, JsonValue& out);
    // Once both stacks are empty, lets go of room beyond keptEntries entries each.
    void trim(size_t keptEntries);

private:
    using Member = JsonValue::Member;

    // Stable, by key bytes.
    static void sortByKey(Member* begin, Member* end);

    std::vector<JsonValue> elements_;
    std::vector<Member> members_;
};

} // namespace orvo
