/*
 * Keeps the ordered creation failures and the count of live managers under one mutex, in an object
 * that is never destroyed.
 */
#include "platform/warpkit/KeystoningScript.h"

namespace orvo {

KeystoningScript& KeystoningScript::instance() {
    static KeystoningScript* script = new KeystoningScript();
    return *script;
}

void KeystoningScript::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.clear();
    // liveManagers_ stays, since managers made before the reset are still to be deleted.
    creationFailures_ = 0;
}

void KeystoningScript::failCreations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    creationFailures_ = count;
}

bool KeystoningScript::takeCreationFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    // After failCreations(2) two calls return true and the third false; a negative count fails
    // none.
    if (creationFailures_ <= 0)
        return false;
    --creationFailures_;
    return true;
}

int KeystoningScript::liveManagers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveManagers_;
}

void KeystoningScript::managerCreated() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++liveManagers_;
}

void KeystoningScript::managerDeleted() {
    std::lock_guard<std::mutex> lock(mutex_);
    --liveManagers_;
}

} // namespace orvo
