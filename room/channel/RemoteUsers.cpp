/*
 * Keeps the map of remote users in step with the server's notices and tells the application of
 * each change. A notice comes in as JSON, its user id is checked, the map is changed under lock_,
 * and only with the lock released are the handlers called. The report methods leave the map alone,
 * so a user already erased can still be reported.
 */
#include "room/channel/RemoteUsers.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"
#include "room/engine/GainStage.h"

#include <cassert>

namespace orvo {

RemoteUsers::~RemoteUsers() {
    clear();
}

bool RemoteUsers::namesRemoteUser(const std::string& uid) const {
    return !uid.empty() && uid != core_.localUserId();
}

void RemoteUsers::recordRemoteUser(const std::string& uid) {
    assert(core_.onEngineThread());
    // Built before the lock is taken, so the media threads do not wait on the allocation.
    auto fresh = std::make_unique<RemoteUserInfo>(uid);
    CritScope lock(&lock_);
    users_[uid] = std::move(fresh);
}

// The ids are read under an earlier, separate hold of lock_, so they match what is erased only
// while no other thread changes the table in between; adding and removing users stays on the
// engine thread for that reason.
std::vector<std::string> RemoteUsers::clear() {
    std::vector<std::string> uids = userIds();
    CritScope lock(&lock_);
    users_.clear();
    return uids;
}

std::vector<std::string> RemoteUsers::userIds() {
    std::vector<std::string> uids;
    CritScope lock(&lock_);
    for (const auto& entry : users_)
        uids.push_back(entry.first);
    return uids;
}

size_t RemoteUsers::count() {
    CritScope lock(&lock_);
    return users_.size();
}

bool RemoteUsers::holds(const std::string& uid) {
    CritScope lock(&lock_);
    return users_.count(uid) != 0;
}

void RemoteUsers::reportUserOnline(const std::string& uid, const std::string& properties,
                                   int fromJoinList, const std::string& fromChannel) {
    assert(core_.onEngineThread());
    const char* from = fromChannel.empty() ? nullptr : fromChannel.c_str();
    IOrvoChannel* channel = core_.notifier().channel();
    // The lambdas capture by reference, and from points into fromChannel, so the handlers must
    // have run by the time notify returns.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onUserOnline(uid.c_str(), properties.c_str(), fromJoinList, from);
        },
        [&](IOrvoChannelEventHandler* h) {
            h->onUserOnline(channel, uid.c_str(), properties.c_str(), fromJoinList, from);
        });
}

void RemoteUsers::handleUserIn(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonObject object = body.asObject();
    auto id = object.find("id");
    if (id == object.end())
        return;
    const std::string uid = id->second.asString();
    if (!namesRemoteUser(uid))
        return;
    auto from = object.find("fromChannelName");
    const std::string fromChannel = from == object.end() ? std::string() : from->second.asString();
    // Recorded before the report, so a handler that looks the user up from its callback finds it.
    recordRemoteUser(uid);
    auto properties = object.find("properties");
    std::string propertiesText;
    // Passed on as JSON text; a notice without properties gives an empty string, not null.
    if (properties != object.end())
        properties->second.toJson(propertiesText);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::handleUserIn cid: "
                               << core_.roomId() << " uid: " << uid
                               << " from channel: " << fromChannel;
    reportUserOnline(uid, propertiesText, 0, fromChannel);
}

void RemoteUsers::handleUserOut(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonArray args = body.asArray();
    // A notice without a user id names nobody; one without a reason reports reason 0.
    if (args.empty())
        return;
    const std::string uid = args[0].asString();
    if (!namesRemoteUser(uid))
        return;
    // The reason is the third element: with three elements args[2] is read, with two the default 0
    // stands. The second element is not used.
    const int reason = args.size() > 2 ? args[2].asInt() : kOfflineReasonNotGiven;
    {
        // The scope ends the lock before the callback below, which may take long or come back into
        // this table. A user that was not in the table is still reported offline.
        CritScope lock(&lock_);
        auto found = users_.find(uid);
        if (found != users_.end())
            users_.erase(found);
    }
    reportUserOffline(uid, reason);
}

void RemoteUsers::reportUserOffline(const std::string& uid, int reason) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onUserOffline. user:" << uid
                               << core_.logIds() << " reason" << reason;
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) { h->onUserOffline(uid.c_str(), reason); },
        [&](IOrvoChannelEventHandler* h) { h->onUserOffline(channel, uid.c_str(), reason); });
}

} // namespace orvo
