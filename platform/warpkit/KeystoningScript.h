#pragma once

#include "include/OrvoExport.h"
#include "platform/avcore/CallJournal.h"

#include <mutex>

namespace orvo {

// What tests tell the stand-in keystoning library and read back from it. One per process.
// Thread: any.
class ORVO_API KeystoningScript {
public:
    static KeystoningScript& instance();

    // Forgets the failures and the journal.
    void reset();
    CallJournal& journal() { return journal_; }
    // The next count calls of CreateAntiKeystoningMgr return null.
    void failCreations(int count);
    int liveManagers() const;

    // Used by the stand-in itself.
    bool takeCreationFailure();
    void managerCreated();
    void managerDeleted();

private:
    KeystoningScript() = default;

    mutable std::mutex mutex_;
    CallJournal journal_;
    int creationFailures_ = 0;
    int liveManagers_ = 0;
};

} // namespace orvo
