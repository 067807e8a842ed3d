#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvo::test {

// The vtable slot a pointer to a virtual member function names (Itanium C++ ABI: the pointer
// holds 1 + the byte offset of the slot). Applications built against an older header call
// by slot, so this is the number that must not move.
template <class MemberPointer>
std::ptrdiff_t vtableSlot(MemberPointer member) {
    static_assert(sizeof(MemberPointer) == 2 * sizeof(std::uintptr_t), "Itanium member pointer");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1) == 0)
        return -1;  // not virtual
    return static_cast<std::ptrdiff_t>((words[0] - 1) / sizeof(void*));
}

// Calls slot `slot` of `object`'s vtable the way a caller compiled elsewhere would.
template <class... Args, class Object>
void callSlot(Object* object, std::size_t slot, Args... args) {
    using Function = void (*)(Object*, Args...);
    void** vtable = *reinterpret_cast<void***>(object);
    reinterpret_cast<Function>(vtable[slot])(object, args...);
}

} // namespace orvo::test
