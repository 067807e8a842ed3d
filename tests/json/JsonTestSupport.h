#pragma once

#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvo {
namespace jsontest {

// Runs work on a thread whose stack holds stackBytes: work that recursed once per level of a
// deep input would overflow it and crash the test program.
inline void runOnBoundedStack(size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, stackBytes));
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

using Reader = std::function<bool(const std::string&, JsonValue&)>;

// Both readers by name, for tests that hold for either.
inline const std::vector<std::pair<const char*, Reader>>& readers() {
    static const std::vector<std::pair<const char*, Reader>> all = {
        {"parseJson", [](const std::string& in, JsonValue& out) { return parseJson(in, out); }},
        {"parseJsonWithRapidJson",
         [](const std::string& in, JsonValue& out) { return parseJsonWithRapidJson(in, out); }},
    };
    return all;
}

} // namespace jsontest
} // namespace orvo
