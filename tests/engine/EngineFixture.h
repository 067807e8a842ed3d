#pragma once

#include "include/OrvoSdk.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/warpkit/KeystoningScript.h"
#include "room/EngineSingleton.h"
#include "room/OrvoEngineImpl.h"
#include "tests/engine/RecordingEventHandler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace orvo::test {

// True once no released engine is still being deleted, false after the deadline.
inline bool waitForEngineDeletions(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    return waitUntil([] { return !engineDeletionInProgress(); }, deadline);
}

// The threads of this process.
inline int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// True once the process has `expected` threads again, false after the deadline.
inline bool waitForThreadCount(int expected,
                               std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    return waitUntil([expected] { return threadCount() == expected; }, deadline);
}

// True once no thread of this process carries the name of an engine's threads, false after the
// deadline. A deletion thread is still ending for a moment after waitForEngineDeletions, and it
// bears the name of the engine's thread that started it (a new thread takes its starter's name),
// so a thread count taken meanwhile would count it.
inline bool waitForEngineThreadsToEnd(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    const auto engineThreadLeft = [] {
        bool found = false;
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (dirent* entry = readdir(tasks)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                // The kernel keeps the first 15 bytes of a name.
                for (const char* engineName : {"OrvoEngineImplThread", "decompress_thread"})
                    found = found || name == std::string(engineName).substr(0, 15);
            }
            closedir(tasks);
        }
        return found;
    };
    return waitUntil([&] { return !engineThreadLeft(); }, deadline);
}

inline int keystoningDeletions() {
    return KeystoningScript::instance().journal().count("DeleteAntiKeystoningMgr");
}

// An engine released without waiting has left the singleton once its destructor deletes the
// keystoning manager; until then createRtcEngine still returns it.
inline bool waitForDestructorStart(int deletionsBefore) {
    return KeystoningScript::instance().journal().waitFor(
        "DeleteAntiKeystoningMgr", std::chrono::seconds(5), deletionsBefore + 1);
}

// A fresh engine over the stand-in media engine, released at the end unless the test did.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startFreshEngine()); }

    // A new engine over a reset stand-in, once the engines released before are deleted (also
    // for the next row of a table whose rows each release the engine).
    void startFreshEngine() {
        ASSERT_TRUE(waitForEngineDeletions());
        media().reset();
        KeystoningScript::instance().reset();
        engine_ = static_cast<OrvoEngineImpl*>(createRtcEngine());
    }

    void TearDown() override {
        if (engine_)
            engine_->release(true);
        if (asyncReleaseFrom_ >= 0) {
            EXPECT_TRUE(waitForDestructorStart(asyncReleaseFrom_));
        }
        EXPECT_TRUE(waitForEngineDeletions());
    }

    static MediaEngineScript& media() { return MediaEngineScript::instance(); }

    // The engine is gone after this; the fixture does not release it again.
    void releaseEngine(bool sync) {
        if (!sync)
            asyncReleaseFrom_ = keystoningDeletions();
        engine_->release(sync);
        engine_ = nullptr;
    }

    InitContext context(const char* parameters = R"({"server":"127.0.0.21"})",
                        int deviceMode = 0) {
        InitContext init;
        init.handler = &handler_;
        init.appId = "0123456789abcdef0123456789abcdef";
        init.parameters = parameters;
        init.externalDeviceMode = deviceMode;
        return init;
    }

    std::thread::id engineThreadId() {
        return engine_->Invoke([] { return std::this_thread::get_id(); });
    }

    OrvoEngineImpl* engine_ = nullptr;
    RecordingEventHandler handler_;
    int asyncReleaseFrom_ = -1;  // deletions counted before the last release without waiting
};

} // namespace orvo::test
