/*
 * Feeds hostile texts to every JSON reader and checks that none overruns the stack or leaves a
 * value that cannot be written as valid JSON. The tests build their texts first;
 * readAllOnBoundedStack then runs each reader over them on a 2 MiB stack and hands verdict and
 * value to the test's own check. The last test needs no reader: it builds a deep value in code,
 * then writes, copies and assigns it on the same small stack.
 */
#include "common/JsonReader.h"
#include "common/RapidJsonReader.h"

#include "tests/json/JsonTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace orvo;
using orvo::jsontest::readers;

namespace {

// Far below what one level of recursion per nesting level would need for 100000 levels.
constexpr size_t kBoundedStackBytes = 2 * 1024 * 1024;

// Whatever a reader left in out, complete or partial, must write as text that a strict reader
// accepts.
void expectWritesValidJson(const char* reader, const JsonValue& out) {
    const std::string written = jsonText(out);
    rapidjson::Document reread;
    reread.Parse(written.data(), written.size());
    EXPECT_FALSE(reread.HasParseError()) << reader << " wrote " << written;
}

// Runs every reader over the texts on a bounded stack, with the own reader's messages captured,
// and checks that each result writes as valid JSON before handing it to check.
void readAllOnBoundedStack(const std::vector<std::string>& texts,
                           const std::function<void(const char*, bool, const JsonValue&)>& check) {
    testing::internal::CaptureStdout();
    jsontest::runOnBoundedStack(kBoundedStackBytes, [&] {
        for (const auto& [name, read] : readers())
            for (const std::string& text : texts) {
                JsonValue out;
                const bool ok = read(text, out);
                expectWritesValidJson(name, out);
                check(name, ok, out);
            }
    });
    testing::internal::GetCapturedStdout();
}

const std::string kSample =
    "{\"code\":0,\"users\":[{\"id\":\"u1\",\"props\":{\"n\":\"\\u00e9\\ud83d\\ude00\"}},"
    "{\"id\":\"u2\",\"ok\":true,\"v\":-1.5e3,\"list\":[1,2,[3,{\"x\":null}]]}],\"msg\":\"a\\\"b\"}";

} // namespace

TEST(JsonHostileInput, HundredThousandOpenBracketsAreRefused) {
    // The third and fourth texts are balanced and well formed, so only a nesting limit can refuse
    // them. The others stay open as well as deep; the last reaches 100000 levels from 50000 pairs.
    const std::vector<std::string> texts = {
        std::string(100000, '['),
        std::string(100000, '{'),
        std::string(100000, '[') + std::string(100000, ']'),
        [] {
            std::string text;
            for (int i = 0; i < 100000; ++i)
                text += "{\"a\":";
            return text + "1" + std::string(100000, '}');
        }(),
        [] {
            std::string text;
            for (int i = 0; i < 50000; ++i)
                text += "[{\"a\":";
            return text;
        }(),
    };
    readAllOnBoundedStack(texts, [](const char* reader, bool ok, const JsonValue&) {
        EXPECT_FALSE(ok) << reader;
    });
}

TEST(JsonHostileInput, EveryTruncationOfAValidTextIsSafe) {
    std::vector<std::string> texts;
    // Stops before the full length: the sample ends in the brace that closes the outer object, so
    // every shorter cut, the empty one included, is incomplete.
    for (size_t length = 0; length < kSample.size(); ++length)
        texts.push_back(kSample.substr(0, length));
    readAllOnBoundedStack(texts, [](const char* reader, bool ok, const JsonValue& out) {
        // No prefix is a complete object; the own reader may keep what it read.
        EXPECT_FALSE(ok) << reader;
        if (std::string(reader) == "parseJsonWithRapidJson") {
            EXPECT_TRUE(out.isNull());
        }
    });
    JsonValue whole;
    EXPECT_TRUE(parseJson(kSample, whole));
    EXPECT_TRUE(parseJsonWithRapidJson(kSample, whole));
}

TEST(JsonHostileInput, LoneSurrogatesAndNulBytesAreSafe) {
    std::vector<std::string> texts = {
        "\"\\ud800\"", "\"\\udfff\"", "\"\\ud800\\ud800\"", "\"\\ud800\\u\"", "\"\\ud800\\", "\"\\u",
        "[\"\\udbff", "{\"\\udc00\":\"\\ud83d\"}", "\"\\ud83d\\ude0\"",
    };
    for (size_t at = 0; at <= kSample.size(); at += 7) {
        std::string withNul = kSample;
        withNul.insert(at, 1, '\0');
        texts.push_back(withNul);
        std::string replaced = kSample;
        if (at < replaced.size())
            replaced[at] = '\0';
        texts.push_back(replaced);
    }
    texts.push_back(std::string(64, '\0'));
    // Either verdict is acceptable, so the check is empty; the helper still requires that each
    // result writes as valid JSON.
    readAllOnBoundedStack(texts, [](const char*, bool, const JsonValue&) {});
}

// Byte flips and cuts of a valid text, as a corrupted datagram would bring them.
TEST(JsonHostileInput, MutatedTextsAreSafe) {
    std::vector<std::string> texts;
    // A fixed seed makes the same 3000 texts on each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so they are dropped before
        // the callers take remainders.
        return state >> 8;
    };
    // Holds a NUL in the middle, so its length comes from sizeof, less one for the terminator;
    // strlen would stop early.
    const char interesting[] = "[]{}\",:\\u0e-+.\0 tfn";
    for (int i = 0; i < 3000; ++i) {
        std::string text = kSample;
        const int edits = 1 + next() % 4;
        for (int e = 0; e < edits; ++e) {
            const size_t at = next() % text.size();
            switch (next() % 3) {
            case 0: text[at] = interesting[next() % (sizeof(interesting) - 1)]; break;
            case 1: text[at] = static_cast<char>(next()); break;
            default: text.erase(at, 1 + next() % 8); break;
            }
            // Erasing may take the last character, and the next edit would then compute a
            // remainder by zero.
            if (text.empty())
                text = "[";
        }
        texts.push_back(text);
    }
    readAllOnBoundedStack(texts, [](const char*, bool, const JsonValue&) {});
}

// Arrays and objects taking turns, 100000 levels deep, around one text.
TEST(JsonHostileInput, HundredThousandLevelsBuiltInCodeAreWrittenAndCopied) {
    constexpr int kLevels = 100000;
    JsonValue deep("core");
    // Moving keeps each level cheap; a copy would walk all the levels built so far.
    for (int level = 0; level < kLevels; ++level) {
        if (level % 2) {
            JsonObject members;
            members["k"] = std::move(deep);
            deep = JsonValue(std::move(members));
        } else {
            JsonArray elements(1);
            elements[0] = std::move(deep);
            deep = JsonValue(std::move(elements));
        }
    }
    jsontest::runOnBoundedStack(kBoundedStackBytes, [&] {
        const std::string written = jsonText(deep);
        std::string expected;
        // Opening runs from the outermost level, 99999, an object because it is odd, down to level
        // 0, the array around the core. Closing runs the other way.
        for (int level = kLevels - 1; level >= 0; --level)
            expected += level % 2 ? "{\"k\":" : "[";
        expected += "\"core\"";
        for (int level = 0; level < kLevels; ++level)
            expected += level % 2 ? "}" : "]";
        EXPECT_EQ(expected, written);

        // The copies are also destroyed on the small stack, so releasing a deep value must fit
        // into it as well.
        const JsonValue copied(deep);
        EXPECT_EQ(written, jsonText(copied));
        JsonValue assigned = "previous";
        assigned = copied;
        EXPECT_EQ(written, jsonText(assigned));
        // A copy of a value from inside itself.
        assigned = assigned.asObject()["k"];
        // Level 99999 was an object, so its member's text is the whole without the five characters
        // {"k": in front and the brace at the end, six in all.
        EXPECT_EQ(written.substr(5, written.size() - 6), jsonText(assigned));
    });
}
