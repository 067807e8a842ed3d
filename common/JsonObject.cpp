/*
 * Stores JSON members as entries sorted by key and finds them by binary search. lower_bound does
 * the searching for find, and at and erase build on find. Changing the order of the entries would
 * break each of these lookups.
 */
#include "common/JsonObject.h"

#include <algorithm>
#include <stdexcept>

namespace orvo {

namespace {

// Compares through string_view, so a lookup needs no temporary string. keyAfter has its parameters
// the other way round because std::upper_bound passes the sought value first.
bool keyLess(const JsonObject::value_type& entry, std::string_view key) {
    return std::string_view(entry.first) < key;
}

bool keyAfter(std::string_view key, const JsonObject::value_type& entry) {
    return key < std::string_view(entry.first);
}

} // namespace

JsonObject::JsonObject(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    // Entries go in one by one because the list may come in any order, while the searches need
    // sorted keys.
    for (const value_type& entry : entries)
        try_emplace(entry.first, entry.second);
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
    // lower_bound gives the first key not less than the one sought: with "a" and "c" stored, "b"
    // lands on "c", so equality has to be checked too.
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
    // Taking out one entry leaves the rest in order, so nothing has to be sorted again.
    entries_.erase(found);
    return 1;
}

} // namespace orvo
