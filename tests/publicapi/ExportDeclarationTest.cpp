#include "OrvoSdk.h"

#include <gtest/gtest.h>

#include <type_traits>

// The exported factory and version functions keep their C signatures.
static_assert(std::is_same_v<decltype(&createRtcEngine), orvo::IOrvoEngine* (*)()>);
static_assert(std::is_same_v<decltype(&GetSdkVersion), const char* (*)()>);

namespace orvo {
namespace {

// The engine and its channels are deleted by the library only.
static_assert(!std::is_destructible_v<IOrvoEngine>);
static_assert(!std::is_destructible_v<IOrvoChannel>);
static_assert(!std::is_destructible_v<IOrvoEngineEventHandler>);
static_assert(std::has_virtual_destructor_v<IOrvoEngine>);
static_assert(std::has_virtual_destructor_v<IOrvoChannel>);

class NoOverrides : public IOrvoEngineEventHandler {};
static_assert(!std::is_abstract_v<NoOverrides>);
static_assert(std::is_polymorphic_v<NoOverrides>);

} // namespace
} // namespace orvo
