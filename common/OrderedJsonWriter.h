#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>

namespace orvo {

// A compact JSON text whose members come out in the order they are written, with full string
// escaping (RapidJSON's Writer), for records the services read by position. The caller keeps
// the object structure balanced. Thread contract: one thread at a time.
class OrderedJsonWriter {
public:
    OrderedJsonWriter() : writer_(buffer_) {}
    OrderedJsonWriter(const OrderedJsonWriter&) = delete;
    OrderedJsonWriter& operator=(const OrderedJsonWriter&) = delete;

    void startObject() { writer_.StartObject(); }
    // Starts an object as the value of key.
    void startObject(const char* key);
    void endObject() { writer_.EndObject(); }

    void textMember(const char* key, const std::string& value);
    void integerMember(const char* key, int64_t value);
    void numberMember(const char* key, double value);

    // The text written so far.
    std::string text() const { return std::string(buffer_.GetString(), buffer_.GetSize()); }

private:
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

} // namespace orvo
