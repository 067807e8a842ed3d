/*
 * Stores, copies, frees and writes out a JSON value held in one 16-byte cell, where scalars and
 * short texts live in the cell and longer texts and containers on the heap. Storing a bool, a
 * number, a long text or a container block ends in replace, which writes the new cell before it
 * frees the old content, while short texts are written in place. Container assignments and
 * copyFrom fill a separate value and swap it in, so a failed allocation leaves the target as it
 * was. Copying, deep freeing and writing keep explicit work lists, so the nesting of a document
 * does not use up the call stack.
 */
#include "common/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace orvo {

namespace {

// How deep the freeing of a value recurses before it goes on from a work list.
constexpr int kRecursiveReleaseDepth = 64;
// Counts the nested calls of release on this thread: release frees a block, whose entries'
// destructors call release again. It is per thread because different values may be freed on
// several threads at once.
thread_local int tReleaseDepth = 0;

// Truncates toward zero and saturates at the limits of Integer; NaN gives 0.
template <class Integer>
Integer saturatingCast(double value) {
    // NaN must be caught first, since it fails both comparisons below and would reach a cast that
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // Both limits are powers of two (or zero), so they convert to double exactly.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    // For int32 this is exactly 2147483648. For the 64-bit types max() already rounds up to the
    // power of two when converted, and adding 1.0 leaves that unchanged, so the bound is right for
    // them too.
    constexpr double pastHighest = static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0;
    // For an unsigned Integer the lowest value is 0, so zero and anything negative end here.
    if (value <= lowest)
        return std::numeric_limits<Integer>::min();
    // The test is against max + 1 so that a fraction above the maximum still truncates normally:
    // for int32, 2147483647.9 passes on to the cast and gives 2147483647.
    if (value >= pastHighest)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

// Negative doubles keep the two's complement of their truncation, as negative integers do.
template <class Unsigned>
Unsigned doubleToUnsigned(double value) {
    // Going through int64 gives -1.5 as -1, which is 4294967295 in 32 bits; -0.5 truncates to 0.
    // NaN is not below zero and becomes 0 in the other branch.
    if (value < 0)
        return static_cast<Unsigned>(saturatingCast<int64_t>(value));
    return saturatingCast<Unsigned>(value);
}

// The leading decimal integer of a text, as atoi reads it, saturated to 32 bits.
int32_t leadingInteger(std::string_view text) {
    // Skips white space, takes one optional sign and stops at the first character that is not a
    // digit, so " -12ab" gives -12 and a text without leading digits gives 0.
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int64_t magnitude = 0;
    // The cap is 2147483648, one above the int32 maximum, because that magnitude is needed for the
    // lowest negative value.
    constexpr int64_t cap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Capping after every digit keeps the next multiplication far inside int64, however many
        // digits follow. Once capped, a further digit gives at least 21474836480 and is capped
        // again.
        if (magnitude > cap)
            magnitude = cap;
    }
    int64_t value = negative ? -magnitude : magnitude;
    // Only a positive capped magnitude can be too large here: "2147483648" becomes 2147483647,
    // while "-2147483648" fits as it is.
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The longest results, the int64 minimum with its sign and the uint64 maximum, take 20 characters,
// so the conversion cannot run out of buffer.
template <class Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// "%f" without the locale: fixed notation with six decimals.
void appendFixedDouble(std::string& out, double value) {
    // JSON has no notation for NaN or the infinities, so they are written as null and do not read
    // back as numbers.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[400]; // DBL_MAX has 309 integer digits
    // The longest result is a sign, 309 digits, the point and six decimals, 317 characters in all.
    // 0.5 becomes 0.500000, and a magnitude too small for six decimals is written as zero.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

bool needsQuoting(std::string_view s) {
    // The bytes are read as unsigned, since a signed char would make UTF-8 bytes from 0x80 up
    // negative and so count them as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
    return false;
}

void appendControlEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: {
        static const char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, sizeof(escape));
    }
    }
}

void appendQuotedJsonString(std::string& out, std::string_view s) {
    out += '"';
    // A text with nothing to escape is appended in one piece; only the others pay for the loop
    // over single bytes.
    if (!needsQuoting(s)) {
        out += s;
        out += '"';
        return;
    }
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            appendControlEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

} // namespace

// The result is built in a second string because the source is read as a view of s, which must not
// change meanwhile. The reserve covers the two quotes; escapes may make it grow.
void quoteJsonString(std::string& s) {
    std::string quoted;
    quoted.reserve(s.size() + 2);
    appendQuotedJsonString(quoted, s);
    s.swap(quoted);
}

static_assert(sizeof(JsonValue) == 16, "a value is kept in 16 bytes");

// Delegating to the null constructor gives copyFrom a valid cell to replace. It also means the
// destructor runs if the copy throws. The constructors below rely on the same order.
JsonValue::JsonValue(const JsonValue& other) : JsonValue() { copyFrom(other); }

JsonValue::JsonValue(bool value) noexcept : JsonValue() { *this = value; }
JsonValue::JsonValue(const char* text) : JsonValue() { *this = text; }
JsonValue::JsonValue(const std::string& text) : JsonValue() { *this = text; }
JsonValue::JsonValue(std::string&& text) : JsonValue() { *this = std::move(text); }
JsonValue::JsonValue(const JsonObject& object) : JsonValue() { *this = object; }
JsonValue::JsonValue(JsonObject&& object) : JsonValue() { *this = std::move(object); }
JsonValue::JsonValue(const JsonArray& array) : JsonValue() { *this = array; }
JsonValue::JsonValue(JsonArray&& array) : JsonValue() { *this = std::move(array); }


JsonValue& JsonValue::operator=(const JsonValue& other) {
    copyFrom(other);
    return *this;
}

JsonValue& JsonValue::operator=(bool value) noexcept {
    store(kJsonBool, &Payload::flag, value);
    return *this;
}
JsonValue& JsonValue::operator=(int32_t value) noexcept {
    store(kJsonInt32, &Payload::int32, value);
    return *this;
}
JsonValue& JsonValue::operator=(int64_t value) noexcept {
    store(kJsonInt64, &Payload::int64, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint16_t value) noexcept {
    store(kJsonUInt16, &Payload::uint16, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint32_t value) noexcept {
    store(kJsonUInt32, &Payload::uint32, value);
    return *this;
}
JsonValue& JsonValue::operator=(uint64_t value) noexcept {
    store(kJsonUInt64, &Payload::uint64, value);
    return *this;
}
JsonValue& JsonValue::operator=(double value) noexcept {
    store(kJsonDouble, &Payload::number, value);
    return *this;
}
JsonValue& JsonValue::operator=(const char* text) {
    setText(text ? std::string_view(text) : std::string_view());
    return *this;
}
JsonValue& JsonValue::operator=(const std::string& text) {
    setText(text);
    return *this;
}
JsonValue& JsonValue::operator=(std::string&& text) {
    // A short text is copied into the cell and leaves the caller's string untouched. A longer one,
    // from 16 bytes on, is moved into a string this value owns.
    if (text.size() <= kShortTextCapacity)
        setText(text);
    else
        store(kJsonString, &Payload::text, new std::string(std::move(text)));
    return *this;
}

void JsonValue::setText(std::string_view text) {
    // The inner call works on a fresh null value, so it cannot come back to this branch. After the
    // swap, built holds the old storage and frees it on return.
    if (ownsStorage()) {
        // Built aside, so text may lie in the storage this value frees.
        JsonValue built;
        built.setText(text);
        swap(built);
        return;
    }
    if (text.size() > kShortTextCapacity) {
        store(kJsonString, &Payload::text, new std::string(text));
        return;
    }
    // Written in place rather than built aside and copied over, since a copy of the value read
    // back at once would wait on these narrow stores. text may lie in this value's own bytes.
    if (!text.empty())
        std::memmove(cell_.bytes, text.data(), text.size());
    // Clearing comes after the move, because text may lie in the very bytes being cleared. "abc"
    // ends as three bytes of text, twelve zeros and type code 35.
    std::memset(cell_.bytes + text.size(), 0, kShortTextCapacity - text.size());
    cell_.type = static_cast<uint8_t>(kShortText + text.size());
}

// A block holds its entries side by side with no header: the value keeps the count.
template <class Entry>
Entry* allocateBlock(size_t count) {
    // Checked before anything is allocated, since the count is kept in 32 bits and the callers
    // that adopt the block narrow it to that width.
    if (count > std::numeric_limits<uint32_t>::max())
        throw std::length_error("JSON container too large");
    return count == 0 ? nullptr : static_cast<Entry*>(::operator new(count * sizeof(Entry)));
}

JsonValue* JsonValue::allocateElements(size_t count) { return allocateBlock<JsonValue>(count); }

JsonValue::Member* JsonValue::allocateMembers(size_t count) { return allocateBlock<Member>(count); }

// Constructing a null value cannot throw, so nothing can fail between the allocation and the
// adoption that makes this value the block's owner.
void JsonValue::adoptNullElements(size_t count) {
    JsonValue* block = allocateElements(count);
    for (size_t i = 0; i < count; ++i)
        new (block + i) JsonValue();
    adoptElements(block, static_cast<uint32_t>(count));
}

// Keys start out null like the values; the caller must give each one its text before the object is
// used.
void JsonValue::adoptNullMembers(size_t count) {
    Member* block = allocateMembers(count);
    for (size_t i = 0; i < count; ++i)
        new (block + i) Member();
    adoptMembers(block, static_cast<uint32_t>(count));
}

// Ownership of the block passes to this value, which frees it with releaseBlock; whatever the
// value held before is released. A count of 0 goes with a null pointer.
void JsonValue::adoptElements(JsonValue* elements, uint32_t count) noexcept {
    Payload payload;
    payload.elements = elements;
    replace(kJsonArray, payload, count);
}

void JsonValue::adoptMembers(Member* members, uint32_t count) noexcept {
    Payload payload;
    payload.members = members;
    replace(kJsonObject, payload, count);
}

JsonValue& JsonValue::operator=(const JsonObject& object) {
    JsonValue built;
    // Members are stored in the order the object yields them; nothing is sorted here. If copying a
    // key or value throws, built already owns a fully constructed block and frees it, and this
    // value keeps its old content.
    built.adoptNullMembers(object.size());
    Member* member = built.payload().members;
    for (const auto& [key, value] : object) {
        member->key.setText(key);
        member->value.copyFrom(value);
        ++member;
    }
    swap(built);
    return *this;
}
JsonValue& JsonValue::operator=(JsonObject&& object) {
    JsonValue built;
    built.adoptNullMembers(object.size());
    Member* member = built.payload().members;
    for (auto& [key, value] : object) {
        member->key = std::move(key);
        member->value = std::move(value);
        ++member;
    }
    swap(built);
    return *this;
}
JsonValue& JsonValue::operator=(const JsonArray& array) {
    JsonValue built;
    built.adoptNullElements(array.size());
    JsonValue* element = built.payload().elements;
    for (const JsonValue& value : array)
        (element++)->copyFrom(value);
    swap(built);
    return *this;
}
// The elements are moved one by one into a block of exact size. The caller's vector keeps its
// length, but its elements are left null.
JsonValue& JsonValue::operator=(JsonArray&& array) {
    JsonValue built;
    built.adoptNullElements(array.size());
    JsonValue* element = built.payload().elements;
    for (JsonValue& value : array)
        *element++ = std::move(value);
    swap(built);
    return *this;
}

void JsonValue::setInt8(int8_t value) noexcept { store(kJsonInt8, &Payload::int8, value); }
void JsonValue::setInt16(int16_t value) noexcept { store(kJsonInt16, &Payload::int16, value); }
void JsonValue::setUInt8(uint8_t value) noexcept { store(kJsonUInt8, &Payload::uint8, value); }


void JsonValue::copyFrom(const JsonValue& other) {
    if (this == &other)
        return;
    // Built aside and swapped in, so other may live inside this value.
    JsonValue copy;
    std::vector<PendingCopy> pending;
    copy.copyLevel(other, pending);
    while (!pending.empty()) {
        // Taken by value and removed first, because copyLevel may push more entries and make the
        // vector reallocate. The order of the list does not affect the result, since each entry
        // names its own target.
        const PendingCopy next = pending.back();
        pending.pop_back();
        // Each round fills one container and queues the containers inside it. Copying [[1],[2]]
        // builds the outer array with two nulls and two pending entries, then fills one inner
        // array per round.
        next.to->copyLevel(*next.from, pending);
    }
    swap(copy);
}

// The new block is owned by this value before anything is copied into it, and never moves, so
// the children put on pending stay where they are while they wait.
void JsonValue::copyLevel(const JsonValue& from, std::vector<PendingCopy>& pending) {
    // The count means something only for objects and arrays; for other kinds these bytes are
    // unused or part of a short text, and the cases for them ignore it.
    const uint32_t count = countOf(from.cell_);
    switch (from.cell_.type) {
    case kJsonString: setText(*from.payload().text); return;
    case kJsonArray: {
        adoptNullElements(count);
        const JsonValue* source = from.payload().elements;
        JsonValue* target = payload().elements;
        for (uint32_t i = 0; i < count; ++i)
            copyChild(source[i], target[i], pending);
        return;
    }
    case kJsonObject: {
        adoptNullMembers(count);
        const Member* source = from.payload().members;
        Member* target = payload().members;
        for (uint32_t i = 0; i < count; ++i) {
            // A key is a text, so this call ends in the text or short-text case and adds nothing
            // to pending.
            target[i].key.copyLevel(source[i].key, pending);
            copyChild(source[i].value, target[i].value, pending);
        }
        return;
    }
    default: {
        // Scalars and short texts own nothing: their bytes are the whole copy.
        const Cell old = cell_;
        cell_ = from.cell_;
        if (ownsStorage(old))
            release(old);
        return;
    }
    }
}

// A nested container waits on the work list, so no copy recurses more than one level.
void JsonValue::copyChild(const JsonValue& from, JsonValue& to, std::vector<PendingCopy>& pending) {
    // The target stays null until its turn comes. If an allocation fails meanwhile, the partly
    // built copy can therefore still be destroyed normally.
    if (from.isContainer())
        pending.push_back({&from, &to});
    else
        to.copyLevel(from, pending);
}

void JsonValue::swap(JsonValue& other) noexcept {
    std::swap(cell_, other.cell_);
}

// Only the type of the old content is read unless it owns storage, so storing into a value just
// made null does not wait on the stores that nulled it.
void JsonValue::replace(JsonType type, Payload payload, uint32_t count) noexcept {
    const bool ownedStorage = ownsStorage();
    // When nothing is owned, old is only a placeholder that is not used again.
    const Cell old = ownedStorage ? cell_ : kNullCell;
    std::memcpy(cell_.bytes, &payload, sizeof(payload));
    std::memcpy(cell_.bytes + kCountOffset, &count, sizeof(count));
    // Clears the three bytes between the count and the type code, so no remains of an earlier
    // short text stay in the cell.
    std::memset(cell_.bytes + kCountOffset + sizeof(count), 0,
                kShortTextCapacity - kCountOffset - sizeof(count));
    cell_.type = static_cast<uint8_t>(type);
    // Freeing comes last, when the cell no longer refers to the old storage.
    if (ownedStorage)
        release(old);
}

void JsonValue::release(const Cell& cell) noexcept {
    switch (cell.type) {
    case kJsonString: delete payloadOf(cell).text; return;
    case kJsonObject:
    case kJsonArray:
        // Containers free their children by recursion down to a bounded depth; a tree deeper
        // than that is freed below it from a work list.
        if (tReleaseDepth >= kRecursiveReleaseDepth)
            return releaseDeepTree(cell);
        // With 100 arrays nested in one another, the first 64 are freed by recursion; the 65th
        // finds the counter at 64 and goes to the work list with everything below it. Each level
        // restores the counter on the way out.
        ++tReleaseDepth;
        releaseBlock(cell);
        --tReleaseDepth;
        return;
    default: return;
    }
}

// The entries were constructed in raw memory, so their destructors are called by hand before the
// memory is returned. An empty container has a null block, which the loop and the delete both
// accept.
void JsonValue::releaseBlock(const Cell& cell) noexcept {
    const uint32_t count = countOf(cell);
    if (cell.type == kJsonArray) {
        JsonValue* elements = payloadOf(cell).elements;
        for (uint32_t i = 0; i < count; ++i)
            elements[i].~JsonValue();
        ::operator delete(elements);
    } else {
        Member* members = payloadOf(cell).members;
        for (uint32_t i = 0; i < count; ++i)
            members[i].~Member();
        ::operator delete(members);
    }
}

// Moves every nested container onto a work list before its parent is freed, so that no
// destructor below this one meets more than one level of containers.
void JsonValue::releaseDeepTree(const Cell& cell) noexcept {
    JsonArray pending;
    pending.emplace_back();
    // The list takes over ownership of the cell here, so the caller must not use or free it
    // afterwards.
    pending.back().cell_ = cell;
    while (!pending.empty()) {
        // Moved out before the pop, as the element would otherwise be destroyed together with its
        // storage.
        JsonValue node(std::move(pending.back()));
        pending.pop_back();
        const uint32_t count = countOf(node.cell_);
        if (node.cell_.type == kJsonArray) {
            JsonValue* elements = node.payload().elements;
            for (uint32_t i = 0; i < count; ++i)
                if (elements[i].isContainer())
                    pending.push_back(std::move(elements[i]));
        } else {
            Member* members = node.payload().members;
            for (uint32_t i = 0; i < count; ++i)
                if (members[i].value.isContainer())
                    pending.push_back(std::move(members[i].value));
        }
        // Freed flat: node holds no containers any more.
        releaseBlock(node.cell_);
        // The block is already gone; nulling the cell keeps node's destructor from freeing it a
        // second time.
        node.cell_ = kNullCell;
    }
}

bool JsonValue::is(JsonType type) const noexcept {
    if (type == kJsonNumber)
        return cell_.type >= kJsonInt8 && cell_.type <= kJsonDouble;
    // Goes through type() and not the raw code, because a short text is stored under a code from
    // 32 to 47 and must still match kJsonString.
    return this->type() == type;
}

bool JsonValue::asBool() const noexcept {
    switch (cell_.type) {
    case kJsonBool: return payload().flag;
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    case kJsonInt64:
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64:
    case kJsonDouble: return payload().bits != 0; // unused payload bytes are zero; -0.0 is true
    // Texts and containers are false whatever they hold, so the text "true" gives false.
    default: return false;
    }
}

int64_t JsonValue::asInt64() const noexcept {
    switch (cell_.type) {
    case kJsonBool: return payload().flag ? 1 : 0;
    case kJsonInt8: return payload().int8;
    case kJsonInt16: return payload().int16;
    case kJsonInt32: return payload().int32;
    case kJsonInt64: return payload().int64;
    case kJsonUInt8: return payload().uint8;
    case kJsonUInt16: return payload().uint16;
    case kJsonUInt32: return payload().uint32;
    // Values above the int64 maximum wrap around: 18446744073709551615 gives -1. asUInt64 relies
    // on this, as its cast back restores the original bits.
    case kJsonUInt64: return static_cast<int64_t>(payload().uint64);
    case kJsonDouble: return saturatingCast<int64_t>(payload().number);
    default: return 0;
    }
}

int32_t JsonValue::asInt() const noexcept {
    switch (cell_.type) {
    case kJsonDouble: return saturatingCast<int32_t>(payload().number);
    default:
        // Among the numeric accessors only this one reads digits from a text: "12" gives 12 here
        // but 0 from asInt64 and asDouble.
        if (type() == kJsonString)
            return leadingInteger(text());
        // Integers keep their low 32 bits, whereas doubles saturate: the int64 4294967297 gives 1,
        // but the double 4294967297.0 gives 2147483647.
        return static_cast<int32_t>(static_cast<uint32_t>(asUInt64()));
    }
}

uint64_t JsonValue::asUInt64() const noexcept {
    if (cell_.type == kJsonDouble)
        return doubleToUnsigned<uint64_t>(payload().number);
    // Signed values are widened with their sign first, so an int8 of -1 becomes
    // 18446744073709551615.
    return static_cast<uint64_t>(asInt64());
}

uint32_t JsonValue::asUInt() const noexcept {
    if (cell_.type == kJsonDouble)
        return doubleToUnsigned<uint32_t>(payload().number);
    // Integers too wide for 32 bits are cut, not saturated: the int64 5000000000 gives 705032704,
    // while the same number as a double gives 4294967295.
    return static_cast<uint32_t>(asUInt64());
}

double JsonValue::asDouble() const noexcept {
    switch (cell_.type) {
    case kJsonDouble: return payload().number;
    // Needs its own case because asInt64 would turn values with the top bit set into negative
    // numbers.
    case kJsonUInt64: return static_cast<double>(payload().uint64);
    default: return static_cast<double>(asInt64());
    }
}

std::string JsonValue::asString() const {
    switch (cell_.type) {
    case kJsonBool: return payload().flag ? "true" : "false";
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    case kJsonInt64:
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64: {
        std::string out;
        appendInteger(out, asUInt64());
        return out;
    }
    case kJsonDouble: {
        // The stream's default formatting: six significant digits, exponent form when needed.
        char buffer[32];
        // 1234567.0 gives 1.23457e+06 and 0.1 gives 0.1. Six significant digits with sign and
        // exponent stay well within 32 characters.
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), payload().number,
                                    std::chars_format::general, 6);
        return std::string(buffer, result.ptr);
    }
    // Handles short and long texts alike; null, objects and arrays have no text and give an empty
    // string.
    default: return std::string(text());
    }
}

JsonObject JsonValue::asObject() const {
    if (cell_.type != kJsonObject)
        return JsonObject();
    // Entries are gathered in block order and then handed over as a whole. Keys and values are
    // deep copies, so changing the result does not affect this value.
    const Member* members = payload().members;
    JsonObject::Entries entries;
    entries.reserve(countOf(cell_));
    for (uint32_t i = 0; i < countOf(cell_); ++i)
        entries.emplace_back(std::string(members[i].key.text()), members[i].value);
    return JsonObject(std::move(entries));
}

JsonArray JsonValue::asArray() const {
    if (cell_.type != kJsonArray)
        return JsonArray();
    const JsonValue* elements = payload().elements;
    // The range constructor deep-copies each element. For an empty array both ends are the same
    // null pointer, which is a valid empty range.
    return JsonArray(elements, elements + countOf(cell_));
}

bool JsonValue::toJson(std::string& out) const {
    out.clear();
    appendJson(out);
    return true;
}

std::string jsonText(const JsonValue& value) {
    std::string text;
    value.toJson(text);
    return text;
}

void JsonValue::appendScalarJson(std::string& out) const {
    switch (cell_.type) {
    case kJsonNull: out += "null"; return;
    case kJsonBool: out += payload().flag ? "true" : "false"; return;
    case kJsonInt8:
    case kJsonInt16:
    case kJsonInt32:
    // Signed kinds go through asInt64 so that -5 is written as -5, unlike in asString, which
    // prints the unsigned form.
    case kJsonInt64: appendInteger(out, asInt64()); return;
    case kJsonUInt8:
    case kJsonUInt16:
    case kJsonUInt32:
    case kJsonUInt64: appendInteger(out, asUInt64()); return;
    case kJsonDouble: appendFixedDouble(out, payload().number); return;
    // Only texts arrive here, because appendJson handles containers itself and calls this for
    // everything else.
    default: appendQuotedJsonString(out, text()); return;
    }
}

// The open containers are kept on a list of their own rather than on the call stack, so a value
// of any depth is written.
void JsonValue::appendJson(std::string& out) const {
    struct OpenContainer {
        const JsonValue* value;
        uint32_t next;
    };
    std::vector<OpenContainer> open;
    const JsonValue* next = this;
    // Each round writes the pending value, if there is one, and then asks the innermost open
    // container for its next entry. For {"a":[1,2]} the rounds write {"a": then [ then 1, then 2]
    // and then }, and a last round finds the list empty and returns.
    for (;;) {
        if (next) {
            if (next->isContainer()) {
                out += next->cell_.type == kJsonArray ? '[' : '{';
                open.push_back({next, 0});
            } else {
                next->appendScalarJson(out);
            }
            next = nullptr;
        }
        if (open.empty())
            return;
        // This reference holds only until the list changes. The push for a nested container
        // happens in the next round, when the reference is no longer in use.
        OpenContainer& container = open.back();
        const Cell& cell = container.value->cell_;
        // Tested before a comma or an entry is written, so an empty container closes at once as []
        // or {}.
        if (container.next == countOf(cell)) {
            out += cell.type == kJsonArray ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (container.next != 0)
            out += ',';
        if (cell.type == kJsonArray) {
            // The index advances before the child is written, so the parent resumes at the
            // following entry once the child has been closed.
            next = &payloadOf(cell).elements[container.next++];
        } else {
            const Member& member = payloadOf(cell).members[container.next++];
            appendQuotedJsonString(out, member.key.text());
            out += ':';
            next = &member.value;
        }
    }
}

} // namespace orvo
