#include "common/JsonReadStack.h"

#include <algorithm>
#include <new>
#include <utility>

namespace orvo {

namespace {

// Keys mostly differ in their first byte, which settles the order without a call to memcmp.
bool keyLess(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
}

} // namespace

void JsonReadStack::finishArray(size_t first, JsonValue& out) {
    const size_t count = elements_.size() - first;
    JsonValue* block = JsonValue::allocateElements(count);
    for (size_t i = 0; i < count; ++i)
        new (block + i) JsonValue(std::move(elements_[first + i]));
    elements_.resize(first);
    out.adoptElements(block, static_cast<uint32_t>(count));
}

void JsonReadStack::finishObject(size_t first, JsonValue& out) {
    Member* const begin = members_.data() + first;
    Member* const end = members_.data() + members_.size();
    sortByKey(begin, end);
    // Of each run of one key, the last member stays; the block is sized for all of them.
    Member* const block = JsonValue::allocateMembers(static_cast<size_t>(end - begin));
    Member* kept = block;
    for (Member* member = begin; member != end; ++member) {
        if (member + 1 != end && member->key.text() == (member + 1)->key.text()) {
            member->key.clear();
            member->value.clear();
            continue;
        }
        new (kept++) Member(std::move(*member));
    }
    members_.resize(first);
    out.adoptMembers(block, static_cast<uint32_t>(kept - block));
}

void JsonReadStack::sortByKey(Member* begin, Member* end) {
    const auto less = [](const Member& a, const Member& b) { return keyLess(a.key.text(), b.key.text()); };
    // Small objects, the usual kind, are sorted in place without the merge buffer of stable_sort.
    constexpr ptrdiff_t kInsertionSortLimit = 24;
    if (end - begin < 2)
        return;
    if (end - begin > kInsertionSortLimit) {
        std::stable_sort(begin, end, less);
        return;
    }
    // Members trade places by their cells, which only permutes what the range owns; moving them
    // would null each source only to read it back at once.
    for (Member* next = begin + 1; next < end; ++next) {
        if (!less(*next, *(next - 1)))
            continue;
        const JsonValue::Cell key = next->key.cell_;
        const JsonValue::Cell value = next->value.cell_;
        const std::string_view keyText = JsonValue::textOf(key);
        Member* hole = next;
        for (; hole != begin && keyLess(keyText, (hole - 1)->key.text()); --hole) {
            hole->key.cell_ = (hole - 1)->key.cell_;
            hole->value.cell_ = (hole - 1)->value.cell_;
        }
        hole->key.cell_ = key;
        hole->value.cell_ = value;
    }
}

void JsonReadStack::trim(size_t keptEntries) {
    if (elements_.empty() && elements_.capacity() > keptEntries)
        std::vector<JsonValue>().swap(elements_);
    if (members_.empty() && members_.capacity() > keptEntries)
        std::vector<Member>().swap(members_);
}

} // namespace orvo
