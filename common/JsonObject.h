#pragma once

#include "common/JsonValue.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace orvo {

// The members of a JSON object: one entry per key, kept in ascending byte order of the keys, with
// the lookup and iteration of an ordered map: the editable form of an object held in a JsonValue.
// The entries lie side by side in one vector and are walked in memory order.
// Unlike a map, adding or erasing a member moves the others: it invalidates iterators and
// references into the object.
//
// Thread contract: not synchronised; one thread at a time may use an object.
class JsonObject {
public:
    using key_type = std::string;
    using mapped_type = JsonValue;
    using value_type = std::pair<std::string, JsonValue>;
    using Entries = std::vector<value_type>;
    using size_type = size_t;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;
    using reverse_iterator = Entries::reverse_iterator;
    using const_reverse_iterator = Entries::const_reverse_iterator;

    JsonObject() = default;
    // As a map is built from a list: the first entry of a repeated key counts.
    JsonObject(std::initializer_list<value_type> entries);

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return entries_.cbegin(); }
    const_iterator cend() const noexcept { return entries_.cend(); }
    reverse_iterator rbegin() noexcept { return entries_.rbegin(); }
    reverse_iterator rend() noexcept { return entries_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return entries_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return entries_.rend(); }

    bool empty() const noexcept { return entries_.empty(); }
    size_type size() const noexcept { return entries_.size(); }
    void clear() noexcept { entries_.clear(); }
    void reserve(size_type count) { entries_.reserve(count); }
    void swap(JsonObject& other) noexcept { entries_.swap(other.entries_); }

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    size_type count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    iterator lower_bound(std::string_view key);
    const_iterator lower_bound(std::string_view key) const;
    iterator upper_bound(std::string_view key);
    const_iterator upper_bound(std::string_view key) const;
    // Throws std::out_of_range when the key is absent.
    JsonValue& at(std::string_view key);
    const JsonValue& at(std::string_view key) const;

    // The value of key, added as null when absent.
    JsonValue& operator[](const std::string& key) { return try_emplace(key).first->second; }
    JsonValue& operator[](std::string&& key) { return try_emplace(std::move(key)).first->second; }

    // Adds key with a value made from args when absent; otherwise changes nothing.
    template <class Key, class... Args>
    std::pair<iterator, bool> try_emplace(Key&& key, Args&&... args) {
        iterator at = lower_bound(key);
        if (at != end() && at->first == key)
            return {at, false};
        at = entries_.emplace(at, std::piecewise_construct,
                              std::forward_as_tuple(std::forward<Key>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {at, true};
    }
    template <class Key, class Value>
    std::pair<iterator, bool> emplace(Key&& key, Value&& value) {
        return try_emplace(std::forward<Key>(key), std::forward<Value>(value));
    }
    // The hint only helps when it is where the key belongs (the end, when keys come in order).
    template <class Key, class Value>
    iterator emplace_hint(const_iterator hint, Key&& key, Value&& value);
    std::pair<iterator, bool> insert(const value_type& entry) {
        return try_emplace(entry.first, entry.second);
    }
    std::pair<iterator, bool> insert(value_type&& entry) {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }
    template <class Key, class Value>
    std::pair<iterator, bool> insert_or_assign(Key&& key, Value&& value) {
        auto added = try_emplace(std::forward<Key>(key));
        added.first->second = std::forward<Value>(value);
        return added;
    }

    size_type erase(std::string_view key);
    iterator erase(const_iterator at) { return entries_.erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return entries_.erase(first, last); }

private:
    // Values hand out their members in key order already.
    friend class JsonValue;
    explicit JsonObject(Entries&& sorted) noexcept : entries_(std::move(sorted)) {}

    Entries entries_;
};

template <class Key, class Value>
JsonObject::iterator JsonObject::emplace_hint(const_iterator hint, Key&& key, Value&& value) {
    const std::string_view wanted(key);
    const bool fitsBefore = hint == cend() || wanted < std::string_view(hint->first);
    const bool fitsAfter = hint == cbegin() || std::string_view(std::prev(hint)->first) < wanted;
    if (fitsBefore && fitsAfter)
        return entries_.emplace(hint, std::forward<Key>(key), std::forward<Value>(value));
    return try_emplace(std::forward<Key>(key), std::forward<Value>(value)).first;
}

} // namespace orvo
