#pragma once

#include <utility>

namespace orvo {

// Holds one reference on an intrusively counted object (anything with AddRef and Release) and
// drops it when it goes out of scope. adopt() takes over a reference the caller already owns.
// Thread: one RefPtr is used by one thread at a time; the count is the object's to guard.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    // Takes a new reference on `object` (null allowed).
    explicit RefPtr(T* object) : object_(object) {
        if (object_)
            object_->AddRef();
    }
    // Takes over the reference the caller holds on `object`.
    static RefPtr adopt(T* object) {
        RefPtr held;
        held.object_ = object;
        return held;
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() {
        if (object_)
            object_->Release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

} // namespace orvo
