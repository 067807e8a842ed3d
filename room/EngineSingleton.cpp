#include "room/EngineSingleton.h"

#include "include/OrvoSdk.h"
#include "logger/LogSettings.h"
#include "platform/avcore/MediaEngineExports.h"
#include "room/OrvoEngineImpl.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace orvo {

namespace {

std::mutex gEngineMutex;
OrvoEngineImpl* gEngine = nullptr;
std::condition_variable gDeletionFinished;
// Engines handed to a deletion thread whose destructor has not finished, by their threads.
std::set<const Thread*> gEnginesBeingDeleted;
// Engines from the start of their release until their deletion thread has ended.
std::set<const Thread*> gEnginesBeingReleased;

void deleteEngineThreadMain(OrvoEngineImpl* engine) {
    const Thread* deleted = engine;
    delete engine;
    // The last use of anything shared: notified under the lock, so an exit that waited for
    // this destroys nothing the thread still touches.
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEnginesBeingDeleted.erase(deleted);
    gEnginesBeingReleased.erase(deleted);
    gDeletionFinished.notify_all();
}

// Registered by each release, so that it runs before whatever the engine brought to life
// (static objects made on first use, the at-exit clean-ups of the libraries it started) is
// destroyed. No time limit: the destructor's own waits are bounded. An engine's own thread
// does not wait, since the deletion waits for that thread.
void waitForReleasesAtExit() {
    std::unique_lock<std::mutex> lock(gEngineMutex);
    if (gEnginesBeingReleased.count(Thread::Current()) != 0)
        return;
    gDeletionFinished.wait(lock, [] { return gEnginesBeingReleased.empty(); });
}

// A deleted engine's thread waits for its own deletion only after it has finished its work,
// so a call made from that thread must not wait for the deletion.
bool callerIsEngineBeingDeleted() {
    return gEnginesBeingDeleted.count(Thread::Current()) != 0;
}

} // namespace

void destroyRtcEngine(bool join) {
    OrvoEngineImpl* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(gEngineMutex);
        engine = gEngine;
        gEngine = nullptr;
        if (!engine)
            return;
        gEnginesBeingDeleted.insert(engine);
    }
    std::thread deletion(deleteEngineThreadMain, engine);
    if (join)
        deletion.join();
    else
        deletion.detach();
}

void engineReleaseStarted(const OrvoEngineImpl* engine) {
    {
        std::lock_guard<std::mutex> lock(gEngineMutex);
        if (engine != gEngine)
            return;
        gEnginesBeingReleased.insert(engine);
    }
    std::atexit(waitForReleasesAtExit);
}

bool engineDeletionInProgress() {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    return !gEnginesBeingDeleted.empty();
}

} // namespace orvo

orvo::IOrvoEngine* createRtcEngine() {
    using namespace orvo;
    std::unique_lock<std::mutex> lock(gEngineMutex);
    if (!callerIsEngineBeingDeleted())
        gDeletionFinished.wait(lock, [] { return gEnginesBeingDeleted.empty(); });
    setMediaSdkLogObject(getLogMgr());
    if (!gEngine)
        gEngine = new OrvoEngineImpl();
    return gEngine;
}

const char* GetSdkVersion() {
    return orvo::kSdkVersion;
}
