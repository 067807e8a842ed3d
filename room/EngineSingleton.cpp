#include "room/EngineSingleton.h"

#include "include/OrvoSdk.h"
#include "logger/LogSettings.h"
#include "platform/avcore/MediaEngineExports.h"
#include "room/OrvoEngineImpl.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace orvo {

namespace {

std::mutex gEngineMutex;
OrvoEngineImpl* gEngine = nullptr;
// Engines handed to a deletion thread whose destructor has not finished, by their threads.
std::condition_variable gDeletionFinished;
std::set<const Thread*> gEnginesBeingDeleted;

void deleteEngineThreadMain(OrvoEngineImpl* engine) {
    delete engine;
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEnginesBeingDeleted.erase(engine);
    gDeletionFinished.notify_all();
}

// A process that ends right after a release must not tear the library down under the
// deletion thread; at exit the deletion gets a few seconds to finish.
void waitForDeletionsAtExit() {
    std::unique_lock<std::mutex> lock(gEngineMutex);
    gDeletionFinished.wait_for(lock, std::chrono::seconds(5),
                               [] { return gEnginesBeingDeleted.empty(); });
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
    // Registered after the library's own statics exist, so it runs before they are destroyed.
    static const bool waitsAtExit = std::atexit(waitForDeletionsAtExit) == 0;
    (void)waitsAtExit;
    if (!gEngine)
        gEngine = new OrvoEngineImpl();
    return gEngine;
}

const char* GetSdkVersion() {
    return orvo::kSdkVersion;
}
