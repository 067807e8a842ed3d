/*
 * Checks the built shared library from outside: what it exports, what it hides, and how its log
 * and factory functions behave. The fixture loads the library and the tests look functions up by
 * name before calling them. An engine from the factory is driven through its interface pointer and
 * released in the same test, because the library stays loaded, with its state, for the next one.
 */
#include "OrvoSdk.h"
#include "tests/support/FileContents.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace orvo {
namespace {

// The built library as an application loads it, used only through its exported functions.
class SharedLibrary {
public:
    SharedLibrary() : handle_(dlopen(ORVO_BUILD_DIR "/liborvokit.so", RTLD_NOW | RTLD_LOCAL)) {}
    // Never closed: a released engine is deleted by a thread that runs the library's code.

    bool loaded() const { return handle_ != nullptr; }

    // The cast checks nothing, so Function must match the exported signature. A name that is not
    // exported gives null, which callers test before they call.
    template <class Function>
    Function* symbol(const char* name) const {
        return reinterpret_cast<Function*>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

class SilentHandler : public IOrvoEngineEventHandler {};

class SharedLibrarySurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library_.loaded()) << dlerror(); }

    SharedLibrary library_;
};

TEST_F(SharedLibrarySurfaceTest, ReportsItsVersionWithoutAnEngine) {
    auto* version = library_.symbol<const char*()>("GetSdkVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "3.6.0");
}

TEST_F(SharedLibrarySurfaceTest, HidesEverythingButTheExports) {
    // Mangled C++ names of a constructor and a function: they must follow a change of name or
    // signature, since a stale name gives null too. The last lookup shows that null is not the
    // answer to every name.
    EXPECT_EQ(library_.symbol<void()>("_ZN4orvo14OrvoEngineImplC1Ev"), nullptr);
    EXPECT_EQ(library_.symbol<void()>("_ZN4orvo16destroyRtcEngineEPNS_14OrvoEngineImplEb"), nullptr);
    EXPECT_NE(library_.symbol<void()>("createRtcEngine"), nullptr);
}

TEST_F(SharedLibrarySurfaceTest, LogSettingsShapeTheLogFile) {
    ScratchFolder folder;
    // Set with a doubled slash and read back below with a single one: both name the same file.
    const std::string logFile = folder.path() + "//logs/sdk.log";
    auto* enableLoggers = library_.symbol<int(int, bool)>("setSdkEnableLoggers");
    auto* setFile = library_.symbol<int(const char*)>("setSdkLogFile");
    auto* setSize = library_.symbol<int(uint32_t)>("setSdkLogFileSize");
    auto* setLevel = library_.symbol<int(int)>("setSdkLogLevel");
    auto* create = library_.symbol<IOrvoEngine*()>("createRtcEngine");
    ASSERT_TRUE(enableLoggers && setFile && setSize && setLevel && create);

    EXPECT_EQ(enableLoggers(2, true), 0);  // the file only
    EXPECT_EQ(setFile(logFile.c_str()), 0);
    EXPECT_EQ(setSize(1 << 20), 0);
    EXPECT_EQ(setLevel(0), 0);  // the manager starts here, with everything set before
    IOrvoEngine* engine = create();
    ASSERT_NE(engine, nullptr);
    // Read while the engine is alive, so the lines must have reached the file by the time create()
    // returns.
    const std::string written = readFile(folder.path() + "/logs/sdk.log");
    EXPECT_NE(written.find("log begins"), std::string::npos);
    EXPECT_NE(written.find("OrvoEngineImpl::OrvoEngineImpl()"), std::string::npos);
    engine->release(true);
}

TEST_F(SharedLibrarySurfaceTest, FactoryKeepsOneEngineUntilItIsReleased) {
    auto* create = library_.symbol<IOrvoEngine*()>("createRtcEngine");
    ASSERT_NE(create, nullptr);
    SilentHandler handler;
    InitContext init;
    init.handler = &handler;
    init.appId = "0123456789";
    init.parameters = R"({"server":"127.0.0.31"})";

    IOrvoEngine* engine = create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(create(), engine);
    ASSERT_EQ(engine->initialize(&init), 0);
    EXPECT_EQ(create(), engine);
    EXPECT_EQ(engine->initialize(&init), 0);  // initialised already

    engine->release(true);
    // The new pointer is not compared with the old one, as the allocator may hand out the same
    // address again.
    IOrvoEngine* fresh = create();
    ASSERT_NE(fresh, nullptr);
    InitContext noHandler = init;
    noHandler.handler = nullptr;
    EXPECT_EQ(fresh->initialize(&noHandler), 2);  // a new engine: not initialised yet
    fresh->release(true);
}

} // namespace
} // namespace orvo
