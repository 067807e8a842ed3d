// Both JSON readers on any text: whatever a reader leaves in its value, whole or partial, the
// writer makes strict JSON of it, and reading that back gives a value that writes the same.
#include "common/JsonReader.h"
#include "common/RapidJsonReader.h"
#include "fuzz/QuietJsonReader.h"
#include "fuzz/FuzzCheck.h"

#include <string>

using namespace orvo;

namespace {

using Reader = bool (*)(const std::string&, JsonValue&);

void checkRoundTrip(Reader read, const std::string& text) {
    JsonValue first;
    read(text, first);
    std::string written;
    first.toJson(written);
    for (Reader again : {Reader{parseJson}, Reader{parseJsonWithRapidJson}}) {
        JsonValue second;
        FUZZ_CHECK(again(written, second));
        std::string rewritten;
        second.toJson(rewritten);
        FUZZ_CHECK(rewritten == written);
    }
    const JsonValue copy(first);
    std::string copied;
    copy.toJson(copied);
    FUZZ_CHECK(copied == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(parseJson, text);
    checkRoundTrip(parseJsonWithRapidJson, text);
    return 0;
}
