/*
 * Checks the operating-system queries by format, range and relation rather than by exact value,
 * since versions, processor names and load differ between hosts. The CPU tests first burn time in
 * a loop, so that there is process time to measure, and then bound the result by the processor
 * count.
 */
#include "platform/os/SystemInfo.h"

#include "platform/os/ProcessCpuMeter.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace orvo;

TEST(SystemInfo, ReportsThisMachine) {
    EXPECT_EQ(os::osName(), "Linux");
    EXPECT_TRUE(std::regex_match(os::osVersion(), std::regex(R"(\d+\.\d+\.\d+)"))) << os::osVersion();
#if defined(__x86_64__)
    EXPECT_EQ(os::architecture(), "x86_64");
#endif
    EXPECT_GE(os::processorCount(), 1);
    EXPECT_FALSE(os::processorName().empty());
}

TEST(SystemInfo, GuidsAreVersionFourAndDistinct) {
    // The fixed 4 is the version digit; the digit from 8 to b that opens the fourth group carries
    // the variant bits.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string guid = os::createGuid();
        EXPECT_TRUE(std::regex_match(guid, shape)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SystemInfo, ModulePathOfACodeAddressIsTheBinary) {
    const std::string path = os::modulePathOf(reinterpret_cast<const void*>(&os::createGuid));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("test_platform"), std::string::npos) << path;
    EXPECT_EQ(os::modulePathOf(nullptr), "");
}

TEST(SystemInfo, TempDirectoryEndsWithSlash) {
    const std::string dir = os::tempDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
}

TEST(SystemInfo, CpuUsageStaysInRange) {
    // volatile keeps the compiler from dropping a loop whose result nobody reads.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    const double first = os::processCpuUsage();
    const double second = os::processCpuUsage();
    for (double value : {first, second}) {
        EXPECT_GE(value, 0.0);
        // The ceiling counts 100 per processor, so with 4 processors a reading of up to 400 is
        // valid.
        EXPECT_LE(value, 100.0 * os::processorCount());
    }
}

TEST(SystemInfo, EachCpuMeterStartsItsOwnIntervals) {
    os::ProcessCpuMeter meter;
    // A new meter has no earlier sample to measure from, so its first reading is 0.
    EXPECT_EQ(meter.measure(), 0.0);
    // Busy until the process's CPU time has visibly moved, so the next interval holds work.
    const double before = os::processCpuSeconds();
    volatile double sink = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 100000; ++i)
            sink = sink + i * 0.5;
        return os::processCpuSeconds() > before;
    }));
    const double busy = meter.measure();
    EXPECT_GT(busy, 0.0);
    EXPECT_LE(busy, 100.0 * os::processorCount());
    os::ProcessCpuMeter other;
    // The process was busy a moment ago, yet the second meter reads 0: it does not take over the
    // first one's sample.
    EXPECT_EQ(other.measure(), 0.0);
}
