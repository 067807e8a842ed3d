/*
 * Holds what a later joiner is to be given: saved messages, control notices and push settings,
 * each bounded by a size or count limit. Messages sit in a map ordered by "seq", so the first
 * entry is the oldest and the one dropped when room is needed. Lookups by "id" walk that map.
 * keptBytes_ follows the map through keep and eraseKept, and the byte limit rests on it.
 */
#include "tools/roomserver/RoomMessageBoard.h"

namespace orvo {

namespace {

std::string textOf(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? std::string() : found->second.asString();
}

} // namespace

bool RoomMessageBoard::keep(const JsonObject& message) {
    std::string text;
    JsonValue(message).toJson(text);
    // Checked before anything is removed, so an oversized message leaves an earlier one with the
    // same id in place.
    if (text.size() > kMaxKeptMessageBytes)
        return false;
    JsonObject replaced;
    // The replaced message goes first, so its bytes don't push others out.
    remove(textOf(message, "id"), replaced);
    // Sixteen messages of 65536 bytes fill the board exactly; a seventeenth drops one.
    while (!messages_.empty() &&
           (messages_.size() >= kMaxMessages || keptBytes_ + text.size() > kMaxKeptBytes))
        eraseKept(messages_.begin());
    messages_[message.at("seq").asInt64()] = Kept{message, text.size()};
    keptBytes_ += text.size();
    return true;
}

bool RoomMessageBoard::remove(const std::string& id, JsonObject& removed) {
    for (auto kept = messages_.begin(); kept != messages_.end(); ++kept) {
        if (textOf(kept->second.message, "id") == id) {
            removed = kept->second.message;
            // The message is copied out beforehand, and the loop ends here because erasing
            // invalidates the iterator.
            eraseKept(kept);
            return true;
        }
    }
    return false;
}

void RoomMessageBoard::eraseKept(std::map<int64_t, Kept>::iterator kept) {
    keptBytes_ -= kept->second.bytes;
    messages_.erase(kept);
}

bool RoomMessageBoard::senderOf(const std::string& id, std::string& sender) const {
    for (const auto& kept : messages_) {
        if (textOf(kept.second.message, "id") == id) {
            sender = textOf(kept.second.message, "fromID");
            return true;
        }
    }
    return false;
}

JsonArray RoomMessageBoard::messagesFor(const std::string& userId) const {
    JsonArray list;
    for (const auto& kept : messages_) {
        const std::string to = textOf(kept.second.message, "toID");
        // A message without "toID" reads as empty and so goes to everyone.
        if (to.empty() || to == "__all" || to == userId)
            list.push_back(JsonValue(kept.second.message));
    }
    return list;
}

bool RoomMessageBoard::setControl(const std::string& name, const JsonValue& notice) {
    if (jsonText(notice).size() > kMaxControlBytes)
        return false;
    controls_[name] = notice;
    return true;
}

JsonObject RoomMessageBoard::controls() const {
    return controls_;
}

bool RoomMessageBoard::addPushUrl(const std::string& url, const std::string& userId) {
    if (url.size() > kMaxPushUrlBytes || pushUrls_.count(url) != 0 ||
        pushUrls_.size() >= kMaxPushUrls)
        return false;
    JsonObject owner;
    owner["uid"] = userId;
    pushUrls_[url] = std::move(owner);
    return true;
}

bool RoomMessageBoard::removePushUrl(const std::string& url) {
    return pushUrls_.erase(url) != 0;
}

bool RoomMessageBoard::setLiveTranscoding(const JsonValue& settings) {
    if (jsonText(settings).size() > kMaxLiveTranscodingBytes)
        return false;
    hasLiveTranscoding_ = true;
    liveTranscoding_ = settings;
    return true;
}

bool RoomMessageBoard::liveInfos(JsonObject& infos) const {
    // Addresses added before the settings are held until settings arrive.
    if (!hasLiveTranscoding_)
        return false;
    infos["liveTranscoding"] = liveTranscoding_;
    infos["pushAddrs"] = pushUrls_;
    return true;
}

} // namespace orvo
