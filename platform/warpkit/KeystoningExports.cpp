/*
 * Makes and deletes keystoning managers, recording each call in the journal of the process-wide
 * script. The script can order a creation to fail and counts the managers alive.
 */
#include "platform/warpkit/KeystoningExports.h"

#include "platform/warpkit/KeystoningScript.h"
#include "platform/warpkit/StandInKeystoningMgr.h"

orvo::IAntiKeystoningMgr* CreateAntiKeystoningMgr() {
    orvo::KeystoningScript& script = orvo::KeystoningScript::instance();
    if (script.takeCreationFailure()) {
        script.journal().record("CreateAntiKeystoningMgr", "failed");
        return nullptr;
    }
    script.journal().record("CreateAntiKeystoningMgr");
    script.managerCreated();
    return new orvo::StandInKeystoningMgr(script.journal());
}

void DeleteAntiKeystoningMgr(orvo::IAntiKeystoningMgr* manager) {
    orvo::KeystoningScript& script = orvo::KeystoningScript::instance();
    script.journal().record("DeleteAntiKeystoningMgr", manager ? "manager" : "(null)");
    if (!manager)
        return;
    script.managerDeleted();
    // The interface's destructor is protected, so the delete goes through the concrete type.
    delete static_cast<orvo::StandInKeystoningMgr*>(manager);
}
