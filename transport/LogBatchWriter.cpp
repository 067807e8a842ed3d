#include "transport/LogBatchWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <utility>

namespace orvo {

namespace {

// What a channel's log line puts between its cid/uid prefix and the text itself.
constexpr char kPrefixMarker[] = " [logAddEnd]";
constexpr size_t kPrefixMarkerLength = sizeof(kPrefixMarker) - 1;
constexpr char kTagSpace[] = "\t\n\r ";

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& value) {
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeMember(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key,
                 const std::string& value) {
    writer.Key(key);
    writeString(writer, value);
}

} // namespace

LogBatchWriter::LogBatchWriter(std::string guid, std::string appId)
    : guid_(std::move(guid)), appId_(std::move(appId)) {}

std::string LogBatchWriter::tagValue(const std::string& text, const char* tag) {
    const size_t found = text.find(tag);
    if (found == std::string::npos)
        return std::string();
    const size_t start = text.find_first_not_of(kTagSpace, found + std::strlen(tag));
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find_first_of(kTagSpace, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void LogBatchWriter::append(const LogUploadRecord& record) {
    const std::string msg(record.msg, strnlen(record.msg, sizeof(record.msg)));
    std::string prefix;
    std::string logText = msg;
    const size_t marker = msg.size() >= kPrefixMarkerLength ? msg.find(kPrefixMarker)
                                                            : std::string::npos;
    if (marker != std::string::npos) {
        prefix = msg.substr(0, marker);
        logText = msg.substr(marker + kPrefixMarkerLength);
    }
    std::string cid = tagValue(prefix, "cid:");
    if (cid.empty())
        cid = tagValue(msg, "cid:");
    std::string uid = tagValue(prefix, "uid:");
    if (uid.empty())
        uid = tagValue(msg, "uid:");

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writeMember(writer, "logts",
                std::string(record.timestamp, strnlen(record.timestamp, sizeof(record.timestamp))));
    writeMember(writer, "level", std::to_string(record.level));
    writeMember(writer, "file", std::string(record.file, strnlen(record.file, sizeof(record.file))));
    writeMember(writer, "line", std::to_string(record.line));
    writeMember(writer, "log", logText);
    writeMember(writer, "cid", cid);
    writeMember(writer, "uid", uid);
    writeMember(writer, "guid", guid_);
    writeMember(writer, "appid", appId_);
    writer.EndObject();

    text_.append(buffer.GetString(), buffer.GetSize());
    text_ += '\n';
}

} // namespace orvo
