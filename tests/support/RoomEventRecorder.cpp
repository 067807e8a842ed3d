#include "tests/support/RoomEventRecorder.h"

#include <algorithm>

namespace orvo {
namespace {

std::string text(const char* value) {
    return value ? value : "(null)";
}

std::string stateText(int state, int reason) {
    return "onChannelConnectionState " + std::to_string(state) + " " + std::to_string(reason);
}

std::string errorText(int code, const char* message) {
    return "onError " + std::to_string(code) + " " + text(message);
}

std::string propertyText(const char* id, const char* fromId, const char* properties) {
    return "onSetProperty " + text(id) + "|" + text(fromId) + "|" + text(properties);
}

} // namespace

void RoomEventRecorder::record(IOrvoChannel* channel, std::string eventText) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{std::move(eventText), std::this_thread::get_id(), channel});
    changed_.notify_all();
}

std::vector<RoomEventRecorder::Event> RoomEventRecorder::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> RoomEventRecorder::texts() const {
    std::vector<std::string> result;
    for (const Event& event : events())
        result.push_back(event.text);
    return result;
}

size_t RoomEventRecorder::count(const std::string& eventText) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [&](const Event& e) { return e.text == eventText; }));
}

bool RoomEventRecorder::waitFor(const std::string& eventText, size_t wanted,
                                std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] {
        return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
                   return e.text == eventText;
               })) >= wanted;
    });
}

bool RoomEventRecorder::waitForEvents(size_t total, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return events_.size() >= total; });
}

void RoomEventRecorder::onChannelConnectionState(int state, int reason) {
    record(nullptr, stateText(state, reason));
}
void RoomEventRecorder::onConnectionLost() {
    record(nullptr, "onConnectionLost");
}
void RoomEventRecorder::onError(int code, const char* message) {
    record(nullptr, errorText(code, message));
}
void RoomEventRecorder::onLeaveChannel(const RtcStats* /*stats*/) {
    record(nullptr, "onLeaveChannel");
}
void RoomEventRecorder::onTokenPrivilegeWillExpire(const char* token) {
    record(nullptr, "onTokenPrivilegeWillExpire " + text(token));
}
void RoomEventRecorder::onRequestToken() {
    record(nullptr, "onRequestToken");
}
void RoomEventRecorder::onSetProperty(const char* id, const char* fromId, const char* properties) {
    record(nullptr, propertyText(id, fromId, properties));
}

void RoomEventRecorder::onChannelConnectionState(IOrvoChannel* channel, int state, int reason) {
    record(channel, stateText(state, reason));
}
void RoomEventRecorder::onConnectionLost(IOrvoChannel* channel) {
    record(channel, "onConnectionLost");
}
void RoomEventRecorder::onError(IOrvoChannel* channel, int code, const char* message) {
    record(channel, errorText(code, message));
}
void RoomEventRecorder::onLeaveChannel(IOrvoChannel* channel, const RtcStats* /*stats*/) {
    record(channel, "onLeaveChannel");
}
void RoomEventRecorder::onTokenPrivilegeWillExpire(IOrvoChannel* channel, const char* token) {
    record(channel, "onTokenPrivilegeWillExpire " + text(token));
}
void RoomEventRecorder::onRequestToken(IOrvoChannel* channel) {
    record(channel, "onRequestToken");
}
void RoomEventRecorder::onSetProperty(IOrvoChannel* channel, const char* id, const char* fromId,
                                      const char* properties) {
    record(channel, propertyText(id, fromId, properties));
}

} // namespace orvo
