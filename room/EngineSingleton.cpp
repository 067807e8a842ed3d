#include "room/EngineSingleton.h"

#include "include/OrvoSdk.h"
#include "logger/LogSettings.h"
#include "platform/avcore/MediaEngineExports.h"
#include "room/OrvoEngineImpl.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace orvo {

namespace {

std::mutex gEngineMutex;
OrvoEngineImpl* gEngine = nullptr;
// Notified when an engine leaves the singleton and when a deletion thread ends.
std::condition_variable gEnginesChanged;
// Engines out of the singleton whose destructor has not finished.
std::set<const OrvoEngineImpl*> gEnginesBeingDeleted;
// Engines out of the singleton whose deletion thread has not been started.
std::set<OrvoEngineImpl*> gEnginesAwaitingDeletion;
// Engines from the start of their release until their deletion thread has ended, with the
// thread of their onDecompressResult.
std::map<const OrvoEngineImpl*, const Thread*> gEnginesBeingReleased;
// Engines made and not yet past the log-manager step of their destructor.
int gLiveEngines = 0;

void deleteEngineThreadMain(OrvoEngineImpl* engine) {
    const OrvoEngineImpl* deleted = engine;
    delete engine;
    // The last use of anything shared: notified under the lock, so an exit that waited for
    // this destroys nothing the thread still touches.
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEnginesBeingDeleted.erase(deleted);
    gEnginesBeingReleased.erase(deleted);
    gEnginesChanged.notify_all();
}

bool isEngineThread(const OrvoEngineImpl* engine) {
    return static_cast<const Thread*>(engine) == Thread::Current();
}

// Registered by each release, so that it runs before whatever the engine brought to life
// (static objects made on first use, the at-exit clean-ups of the libraries it started) is
// destroyed. No time limit: the destructor's own waits are bounded. An engine's own thread
// does not wait, since the deletion waits for that thread.
void waitForReleasesAtExit() {
    std::unique_lock<std::mutex> lock(gEngineMutex);
    for (const auto& released : gEnginesBeingReleased)
        if (isEngineThread(released.first))
            return;
    gEnginesChanged.wait(lock, [] { return gEnginesBeingReleased.empty(); });
}

// A deleted engine's thread waits for its own deletion only after it has finished its work,
// so a call made from that thread must not wait for the deletion.
bool callerIsEngineBeingDeleted() {
    for (const OrvoEngineImpl* engine : gEnginesBeingDeleted)
        if (isEngineThread(engine))
            return true;
    return false;
}

// The released engine whose onDecompressResult calls, if any: its deletion starts only once
// that report is over.
const OrvoEngineImpl* releasedEngineReportingHere() {
    for (const auto& released : gEnginesBeingReleased)
        if (released.second == Thread::Current())
            return released.first;
    return nullptr;
}

} // namespace

void engineLeavesSingleton(const OrvoEngineImpl* engine) {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    if (!gEngine || engine != gEngine)
        return;
    gEnginesBeingDeleted.insert(gEngine);
    gEnginesAwaitingDeletion.insert(gEngine);
    gEngine = nullptr;
    gEnginesChanged.notify_all();
}

void destroyRtcEngine(OrvoEngineImpl* engine, bool join) {
    {
        std::lock_guard<std::mutex> lock(gEngineMutex);
        if (gEnginesAwaitingDeletion.erase(engine) == 0)
            return;
    }
    std::thread deletion(deleteEngineThreadMain, engine);
    if (join)
        deletion.join();
    else
        deletion.detach();
}

void engineReleaseStarted(const OrvoEngineImpl* engine, const Thread* decompressThread) {
    {
        std::lock_guard<std::mutex> lock(gEngineMutex);
        if (engine != gEngine)
            return;
        gEnginesBeingReleased.emplace(engine, decompressThread);
    }
    std::atexit(waitForReleasesAtExit);
}

bool engineDeletionInProgress() {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    return !gEnginesBeingDeleted.empty();
}

bool lastEngineGoes() {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    return --gLiveEngines == 0;
}

} // namespace orvo

orvo::IOrvoEngine* createRtcEngine() {
    using namespace orvo;
    std::unique_lock<std::mutex> lock(gEngineMutex);
    if (const OrvoEngineImpl* reporting = releasedEngineReportingHere()) {
        // Waiting for that engine's deletion would wait for this very call. Its release body,
        // on the engine thread, never waits for a report: once it has run, the new engine
        // meets neither the old media engine nor another engine's deletion.
        gEnginesChanged.wait(lock, [reporting] {
            return gEngine != reporting && gEnginesBeingDeleted.size() == 1;
        });
    } else if (!callerIsEngineBeingDeleted()) {
        gEnginesChanged.wait(lock, [] { return gEnginesBeingDeleted.empty(); });
    }
    setMediaSdkLogObject(getLogMgr());
    if (!gEngine) {
        gEngine = new OrvoEngineImpl();
        ++gLiveEngines;
    }
    return gEngine;
}

const char* GetSdkVersion() {
    return orvo::kSdkVersion;
}
