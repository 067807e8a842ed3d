#pragma once

#include "common/JsonValue.h"

#include <cstddef>
#include <vector>

namespace orvo {

// The entries of the arrays and objects a reader has open: elements on one stack and members on
// another, each open container's from the index it started at. A finished container moves off
// its stack into one block of its exact size inside its value, so a container read costs one
// allocation however it grew. Readers store each scalar and text straight into its entry; a
// nested container is read aside and moved in, since reading it grows the stacks under the
// entry.
//
// Thread contract: not synchronised; one parse at a time on one thread.
class JsonReadStack {
public:
    size_t elementCount() const noexcept { return elements_.size(); }
    size_t memberCount() const noexcept { return members_.size(); }

    // Adds a null element and gives it.
    JsonValue& pushElement() { return elements_.emplace_back(); }
    JsonValue& lastElement() noexcept { return elements_.back(); }
    void popElement() noexcept { elements_.pop_back(); }
    // Adds a member with a null key and value and gives its key, which the caller sets to a text.
    JsonValue& pushMember() { return members_.emplace_back().key; }
    JsonValue& lastMemberValue() noexcept { return members_.back().value; }
    void popMember() noexcept { members_.pop_back(); }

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
