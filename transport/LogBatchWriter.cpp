/*
 * Turns stored log records into JSON lines that pile up in one string, ready to be compressed and
 * posted. Each append splits the message at the channel's marker, looks up cid and uid, and adds
 * one line to the text. Nothing here empties that text, so a writer serves a single batch.
 */
#include "transport/LogBatchWriter.h"

#include "common/BoundedText.h"
#include "common/OrderedJsonWriter.h"

#include <cstring>
#include <string>
#include <utility>

namespace orvo {

namespace {

// What a channel's log line puts between its cid/uid prefix and the text itself.
constexpr char kPrefixMarker[] = " [logAddEnd]";
// Without the NUL that sizeof counts: 12 bytes, so the cut behind the marker keeps the first
// character of the text.
constexpr size_t kPrefixMarkerLength = sizeof(kPrefixMarker) - 1;
constexpr char kTagSpace[] = "\t\n\r ";

} // namespace

LogBatchWriter::LogBatchWriter(std::string guid, std::string appId)
    : guid_(std::move(guid)), appId_(std::move(appId)) {}

std::string LogBatchWriter::tagValue(const std::string& text, const char* tag) {
    const size_t found = text.find(tag);
    if (found == std::string::npos)
        return std::string();
    // With text "cid: 42 uid:7" and tag "cid:", start is 5 and end is 7, which gives "42".
    const size_t start = text.find_first_not_of(kTagSpace, found + std::strlen(tag));
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find_first_of(kTagSpace, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void LogBatchWriter::append(const LogUploadRecord& record) {
    const std::string msg = boundedTextOf(record.msg);
    std::string prefix;
    std::string logText = msg;
    const size_t marker = msg.size() >= kPrefixMarkerLength ? msg.find(kPrefixMarker)
                                                            : std::string::npos;
    // For "cid:a uid:b [logAddEnd]hi" the marker is at 11, so prefix is "cid:a uid:b" and logText,
    // cut from 23, is "hi".
    if (marker != std::string::npos) {
        prefix = msg.substr(0, marker);
        logText = msg.substr(marker + kPrefixMarkerLength);
    }
    // Without a marker the prefix is empty, so the lookup falls back to the whole message.
    std::string cid = tagValue(prefix, "cid:");
    if (cid.empty())
        cid = tagValue(msg, "cid:");
    std::string uid = tagValue(prefix, "uid:");
    if (uid.empty())
        uid = tagValue(msg, "uid:");

    OrderedJsonWriter writer;
    writer.startObject();
    writer.textMember("logts", boundedTextOf(record.timestamp));
    writer.textMember("level", std::to_string(record.level));
    writer.textMember("file", boundedTextOf(record.file));
    writer.textMember("line", std::to_string(record.line));
    writer.textMember("log", logText);
    writer.textMember("cid", cid);
    writer.textMember("uid", uid);
    writer.textMember("guid", guid_);
    writer.textMember("appid", appId_);
    writer.endObject();

    text_ += writer.text();
    text_ += '\n';
}

} // namespace orvo
