#include "common/JsonObject.h"

#include <algorithm>
#include <stdexcept>

namespace orvo {

namespace {

bool keyLess(const JsonObject::value_type& entry, std::string_view key) {
    return std::string_view(entry.first) < key;
}

bool keyAfter(std::string_view key, const JsonObject::value_type& entry) {
    return key < std::string_view(entry.first);
}

// Keys mostly differ in their first byte, which settles the order without a call to memcmp.
bool entryLess(const JsonObject::value_type& a, const JsonObject::value_type& b) {
    if (!a.first.empty() && !b.first.empty() && a.first[0] != b.first[0])
        return static_cast<unsigned char>(a.first[0]) < static_cast<unsigned char>(b.first[0]);
    return a.first < b.first;
}

// Small objects, the usual kind, are sorted in place without the merge buffer of stable_sort.
void sortStably(JsonObject::Entries& entries) {
    constexpr size_t kInsertionSortLimit = 24;
    if (entries.size() > kInsertionSortLimit) {
        std::stable_sort(entries.begin(), entries.end(), entryLess);
        return;
    }
    for (auto next = entries.begin() + (entries.empty() ? 0 : 1); next < entries.end(); ++next) {
        if (!entryLess(*next, *(next - 1)))
            continue;
        JsonObject::value_type moving = std::move(*next);
        auto hole = next;
        for (; hole != entries.begin() && entryLess(moving, *(hole - 1)); --hole)
            *hole = std::move(*(hole - 1));
        *hole = std::move(moving);
    }
}

} // namespace

JsonObject::JsonObject(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    for (const value_type& entry : entries)
        try_emplace(entry.first, entry.second);
}

JsonObject JsonObject::fromEntries(Entries&& entries) {
    sortStably(entries);
    // Of each run of one key, the last entry stays.
    auto kept = entries.begin();
    for (auto next = entries.begin(); next != entries.end(); ++next) {
        if (next + 1 != entries.end() && next->first == (next + 1)->first)
            continue;
        if (kept != next)
            *kept = std::move(*next);
        ++kept;
    }
    entries.erase(kept, entries.end());
    return JsonObject(std::move(entries));
}

JsonObject::iterator JsonObject::lower_bound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
}

JsonObject::const_iterator JsonObject::lower_bound(std::string_view key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
}

JsonObject::iterator JsonObject::upper_bound(std::string_view key) {
    return std::upper_bound(entries_.begin(), entries_.end(), key, keyAfter);
}

JsonObject::const_iterator JsonObject::upper_bound(std::string_view key) const {
    return std::upper_bound(entries_.begin(), entries_.end(), key, keyAfter);
}

JsonObject::iterator JsonObject::find(std::string_view key) {
    const iterator at = lower_bound(key);
    return at != end() && at->first == key ? at : end();
}

JsonObject::const_iterator JsonObject::find(std::string_view key) const {
    const const_iterator at = lower_bound(key);
    return at != end() && at->first == key ? at : end();
}

JsonValue& JsonObject::at(std::string_view key) {
    const iterator found = find(key);
    if (found == end())
        throw std::out_of_range("JsonObject::at");
    return found->second;
}

const JsonValue& JsonObject::at(std::string_view key) const {
    const const_iterator found = find(key);
    if (found == end())
        throw std::out_of_range("JsonObject::at");
    return found->second;
}

JsonObject::size_type JsonObject::erase(std::string_view key) {
    const const_iterator found = find(key);
    if (found == end())
        return 0;
    entries_.erase(found);
    return 1;
}

} // namespace orvo
