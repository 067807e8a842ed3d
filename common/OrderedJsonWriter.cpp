/*
 * Each keyed call hands the key and then its value straight to writer_, which appends them to
 * buffer_, so call order is member order.
 */
#include "common/OrderedJsonWriter.h"

namespace orvo {

void OrderedJsonWriter::startObject(const char* key) {
    writer_.Key(key);
    writer_.StartObject();
}

void OrderedJsonWriter::textMember(const char* key, const std::string& value) {
    writer_.Key(key);
    // The explicit length keeps a NUL inside value from ending the text early.
    writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void OrderedJsonWriter::integerMember(const char* key, int64_t value) {
    writer_.Key(key);
    writer_.Int64(value);
}

void OrderedJsonWriter::numberMember(const char* key, double value) {
    writer_.Key(key);
    writer_.Double(value);
}

} // namespace orvo
