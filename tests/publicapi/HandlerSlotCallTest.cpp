/*
 * Calls handler objects through bare slot numbers and checks which override ran and what it
 * received. Each recording handler turns a callback into text appended to its calls string, so one
 * string comparison covers both the override reached and the arguments it records. The engine
 * tests first call overridden slots from a table, then slots without an override, where the string
 * must stay empty. The channel test also checks the channel pointer that comes before the other
 * arguments. Slot numbers are zero-based positions in the interface.
 */
#include "IOrvoChannelEventHandler.h"
#include "IOrvoEngineEventHandler.h"
#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The library calls an application's handler by slot number. An application handler that
// overrides a few operations must be reached at those numbers with its arguments intact, and
// every other slot must fall on an empty default body.

namespace orvo {
namespace {

// Overrides six operations spread from slot 2 to slot 69 and leaves the rest to the base class.
// Every override starts its text with its own prefix, so a call that lands in a different override
// cannot produce the expected string.
class RecordingEngineHandler : public IOrvoEngineEventHandler {
public:
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override {
        calls += std::string("join:") + channelId + "/" + uid + "/" + std::to_string(elapsedMs);
    }
    void onError(int code, const char* message) override {
        calls += "error:" + std::to_string(code) + "/" + message;
    }
    void OnSharedWindowClosed(WindowId windowId) override {
        calls += "window:" + std::to_string(windowId);
    }
    void onServerTimestamp(unsigned serverTs) override {
        calls += "ts:" + std::to_string(serverTs);
    }
    // With the object pointer this call passes twelve arguments, more than the common 64-bit
    // calling conventions hold in registers, so the later ones travel on the stack. The recorded
    // ones include the first, id, and the last, seq.
    void onPubMsg(const char* id, const char*, const char*, const char*, const char* data,
                  const char*, const char*, unsigned ts, const char*, bool fromJoinList,
                  int64_t seq) override {
        calls += std::string("pub:") + id + "/" + data + "/" + std::to_string(ts) + "/" +
                 (fromJoinList ? "list" : "live") + "/" + std::to_string(seq);
    }
    void onTranslatedChatMessage(const char* fromId, const char* msg, const char*) override {
        calls += std::string("translated:") + fromId + "/" + msg;
    }
    std::string calls;
};

TEST(HandlerSlotCall, EngineHandlerOverridesAreReachedByTheirSlotNumbers) {
    RecordingEngineHandler handler;
    IOrvoEngineEventHandler* asSeen = &handler;
    struct Row {
        size_t slot;
        // A lambda without captures converts to this plain function pointer, so calls with
        // different argument types fit in one array.
        void (*call)(IOrvoEngineEventHandler*, size_t);
        const char* expected;
    };
    // A narrowed or re-signed argument would show in the text: 0x100000001 cut to 32 bits would
    // print 1 instead of 4294967297, 4000000000 read as a signed int would print -294967296, and 1
    // << 40 cut to 32 bits would print 0.
    const Row rows[] = {
        {2, [](IOrvoEngineEventHandler* h, size_t s) { test::callSlot(h, s, "c1", "u1", 7); },
         "join:c1/u1/7"},
        {33, [](IOrvoEngineEventHandler* h, size_t s) { test::callSlot(h, s, 113, "x"); },
         "error:113/x"},
        {40,
         [](IOrvoEngineEventHandler* h, size_t s) {
             test::callSlot(h, s, static_cast<WindowId>(UINT64_C(0x100000001)));
         },
         "window:4294967297"},
        {60, [](IOrvoEngineEventHandler* h, size_t s) { test::callSlot(h, s, 4000000000u); },
         "ts:4000000000"},
        {64,
         [](IOrvoEngineEventHandler* h, size_t s) {
             test::callSlot(h, s, "m1", "n", "f", "t", "d", "au", "am", 5u, "e", true,
                            INT64_C(1) << 40);
         },
         "pub:m1/d/5/list/1099511627776"},
        {69,
         [](IOrvoEngineEventHandler* h, size_t s) { test::callSlot(h, s, "f", "hi", "{}"); },
         "translated:f/hi"},
    };
    for (const Row& row : rows) {
        // The overrides append to one shared string, so without this a row would also see the text
        // of the rows before it.
        handler.calls.clear();
        row.call(asSeen, row.slot);
        EXPECT_EQ(handler.calls, row.expected) << "slot " << row.slot;
    }
}

TEST(HandlerSlotCall, EngineHandlerSlotsWithoutOverrideDoNothing) {
    RecordingEngineHandler handler;
    // onConnectionLost, onFirstLocalAudioFrame, reservedA, reservedC, onMsgListEnd.
    for (size_t slot : {1u, 21u, 38u, 54u, 68u})
        test::callSlot(static_cast<IOrvoEngineEventHandler*>(&handler), slot);
    EXPECT_EQ(handler.calls, "");
}

class RecordingChannelHandler : public IOrvoChannelEventHandler {
public:
    void onError(IOrvoChannel* channel, int code, const char* message) override {
        seenChannel = channel;
        calls += "error:" + std::to_string(code) + "/" + message;
    }
    void onJoinChannelSuccess(IOrvoChannel* channel, const char* uid, int elapsedMs) override {
        seenChannel = channel;
        calls += std::string("join:") + uid + "/" + std::to_string(elapsedMs);
    }
    void onChannelMediaRelayStateChanged(IOrvoChannel* channel, int state, int code) override {
        seenChannel = channel;
        calls += "relay:" + std::to_string(state) + "/" + std::to_string(code);
    }
    void onTranslatedChatMessage(IOrvoChannel* channel, const char* fromId, const char* msg,
                                 const char*) override {
        seenChannel = channel;
        calls += std::string("translated:") + fromId + "/" + msg;
    }
    IOrvoChannel* seenChannel = nullptr;
    std::string calls;
};

TEST(HandlerSlotCall, ChannelHandlerReceivesTheChannelFirst) {
    RecordingChannelHandler handler;
    IOrvoChannelEventHandler* asSeen = &handler;
    // The address must differ from seenChannel's initial nullptr, or the final comparison would
    // hold with no callback made.
    auto* channel = reinterpret_cast<IOrvoChannel*>(&handler);  // only compared, never used
    test::callSlot(asSeen, 1, channel, 2, "bad");
    test::callSlot(asSeen, 4, channel, "u9", 30);
    test::callSlot(asSeen, 31, channel, 3, 5);
    test::callSlot(asSeen, 43, channel, "f", "hola");
    // The string is not cleared between the four calls, so their texts run together without a
    // separator and their order is checked too.
    EXPECT_EQ(handler.calls, "error:2/badjoin:u9/30relay:3/5translated:f/hola");
    EXPECT_EQ(handler.seenChannel, channel);
    test::callSlot(asSeen, 0);  // reservedD: never called by the library, harmless
}

} // namespace
} // namespace orvo
