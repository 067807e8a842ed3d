#include "room/EngineSingleton.h"

#include "include/OrvoSdk.h"
#include "logger/LogSettings.h"
#include "platform/avcore/MediaEngineExports.h"
#include "room/OrvoEngineImpl.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace orvo {

namespace {

// Engines out of the singleton or being released may be deleted on another thread at any
// moment, and a pointer to a deleted engine may not be used, not even converted to its
// Thread base. So the tables hold plain addresses, and the addresses of an engine's threads
// are taken while it surely lives.
using Address = std::uintptr_t;

Address addressOf(const void* object) {
    return reinterpret_cast<Address>(object);
}

// Only for an engine that lives: its own thread's address.
Address engineThreadOf(const OrvoEngineImpl* engine) {
    return addressOf(static_cast<const Thread*>(engine));
}

bool isCurrentThread(Address thread) {
    return thread == addressOf(Thread::Current());
}

// What the checks need of an engine from the start of its release until its deletion thread
// has ended.
struct ReleasedEngine {
    Address engineThread;
    Address decompressThread;  // the thread of its onDecompressResult
};

std::mutex gEngineMutex;
OrvoEngineImpl* gEngine = nullptr;
// Notified when an engine leaves the singleton and when a deletion thread ends.
std::condition_variable gEnginesChanged;
// Engines out of the singleton whose destructor has not finished, with their own thread.
std::map<Address, Address> gEnginesBeingDeleted;
// Engines out of the singleton whose deletion thread has not been started.
std::set<Address> gEnginesAwaitingDeletion;
// Engines from the start of their release until their deletion thread has ended.
std::map<Address, ReleasedEngine> gEnginesBeingReleased;
// Engines made and not yet past the log-manager step of their destructor.
int gLiveEngines = 0;

void deleteEngineThreadMain(OrvoEngineImpl* engine) {
    const Address deleted = addressOf(engine);
    delete engine;
    // The last use of anything shared: notified under the lock, so an exit that waited for
    // this destroys nothing the thread still touches.
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEnginesBeingDeleted.erase(deleted);
    gEnginesBeingReleased.erase(deleted);
    gEnginesChanged.notify_all();
}

// Registered by each release, so that it runs before whatever the engine brought to life
// (static objects made on first use, the at-exit clean-ups of the libraries it started) is
// destroyed. No time limit: the destructor's own waits are bounded. An engine's own thread
// does not wait, since the deletion waits for that thread.
void waitForReleasesAtExit() {
    std::unique_lock<std::mutex> lock(gEngineMutex);
    for (const auto& released : gEnginesBeingReleased)
        if (isCurrentThread(released.second.engineThread))
            return;
    gEnginesChanged.wait(lock, [] { return gEnginesBeingReleased.empty(); });
}

// A deleted engine's thread waits for its own deletion only after it has finished its work,
// so a call made from that thread must not wait for the deletion.
bool callerIsEngineBeingDeleted() {
    for (const auto& deleting : gEnginesBeingDeleted)
        if (isCurrentThread(deleting.second))
            return true;
    return false;
}

// The released engine whose onDecompressResult calls, if any (0 for none): its deletion starts
// only once that report is over.
Address releasedEngineReportingHere() {
    for (const auto& released : gEnginesBeingReleased)
        if (isCurrentThread(released.second.decompressThread))
            return released.first;
    return 0;
}

} // namespace

void engineLeavesSingleton(const OrvoEngineImpl* engine) {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    if (!gEngine || engine != gEngine)
        return;
    gEnginesBeingDeleted.emplace(addressOf(gEngine), engineThreadOf(gEngine));
    gEnginesAwaitingDeletion.insert(addressOf(gEngine));
    gEngine = nullptr;
    gEnginesChanged.notify_all();
}

void destroyRtcEngine(OrvoEngineImpl* engine, bool join) {
    {
        std::lock_guard<std::mutex> lock(gEngineMutex);
        if (gEnginesAwaitingDeletion.erase(addressOf(engine)) == 0)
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
        gEnginesBeingReleased.emplace(
            addressOf(engine), ReleasedEngine{engineThreadOf(engine), addressOf(decompressThread)});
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
    if (const Address reporting = releasedEngineReportingHere()) {
        // Waiting for that engine's deletion would wait for this very call. Its release body,
        // on the engine thread, never waits for a report: once it has run, the new engine
        // meets neither the old media engine nor another engine's deletion.
        gEnginesChanged.wait(lock, [reporting] {
            return addressOf(gEngine) != reporting && gEnginesBeingDeleted.size() == 1;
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
