/*
 * Reads the tab-separated log of one member and answers questions about its state at a given time
 * by replaying the entries up to then. load fills entries in file order; the queries change
 * nothing and keep no result. onlineAt, propertiesAt and streamsAt look at what followed the
 * latest join or rejoin answer, through latestJoin, while sourcesAt, roomAt and pushesAt start at
 * the first entry and apply resets of their own. Queries that stop at the first later entry need
 * the entries in ascending order of ms.
 */
#include "tests/chaos/MemberTimeline.h"

#include <fstream>
#include <sstream>

namespace orvo {

const std::string& MemberTimeline::Entry::field(const std::string& key) const {
    // Static, so the reference returned for an absent key stays valid after the call.
    static const std::string none;
    const auto found = fields.find(key);
    return found == fields.end() ? none : found->second;
}

bool MemberTimeline::Entry::isCallback(const char* callback) const {
    return kind == "callback" && name == callback;
}

bool MemberTimeline::Entry::isCall(const char* call) const {
    return kind == "call" && name == call;
}

MemberTimeline MemberTimeline::load(const std::string& uid, const std::string& path) {
    MemberTimeline timeline;
    timeline.uid = uid;
    std::ifstream file(path);
    std::string line;
    // A path that can't be opened ends the loop at once and gives a timeline with its uid and no
    // entries.
    while (std::getline(file, line)) {
        std::vector<std::string> parts;
        std::stringstream columns(line);
        std::string column;
        while (std::getline(columns, column, '\t'))
            parts.push_back(column);
        // Time, thread, kind and name are required, the fields are not. The digit test comes first
        // so that stoll below gets digits only.
        if (parts.size() < 4 || parts[0].empty() || parts[0].find_first_not_of("0123456789") !=
                                                        std::string::npos)
            continue;
        Entry entry;
        entry.ms = std::stoll(parts[0]);
        entry.thread = parts[1];
        entry.kind = parts[2];
        entry.name = parts[3];
        if (parts.size() > 4) {
            std::stringstream pairs(parts[4]);
            std::string pair;
            // Pairs are split at blanks and then at the first '=', so "url=a=b" gives the key url
            // and the value a=b; a word without '=' is dropped.
            while (pairs >> pair) {
                const size_t equals = pair.find('=');
                if (equals != std::string::npos)
                    entry.fields[pair.substr(0, equals)] = pair.substr(equals + 1);
            }
        }
        timeline.entries.push_back(std::move(entry));
    }
    return timeline;
}

bool MemberTimeline::noted(const char* name) const {
    for (const Entry& entry : entries)
        if (entry.kind == "note" && entry.name == name)
            return true;
    return false;
}

bool MemberTimeline::joinedAt(int64_t ms) const {
    // Walks backwards, so the latest entry that matches decides. With a join at 100 and a lost
    // connection at 500, time 400 gives true and time 500 false, as an entry at ms itself counts.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->ms > ms)
            continue;
        if (it->isCallback("onJoinChannelSuccess") || it->isCallback("onRejoinChannelSuccess"))
            return true;
        // The connected state comes before the join's answer, so it does not count alone.
        if (it->isCallback("onChannelConnectionState") || it->isCallback("onConnectionLost") ||
            it->isCallback("onLeaveChannel") || it->isCallback("onLocalUserEvicted"))
            return false;
    }
    return false;
}

std::vector<const MemberTimeline::Entry*> MemberTimeline::latestJoin(int64_t ms) const {
    // The pointers lead into entries and hold until entries changes. The join answer is not part
    // of the result; with no answer yet, everything up to ms is.
    std::vector<const Entry*> latest;
    for (const Entry& entry : entries) {
        if (entry.ms > ms)
            break;
        // A join or rejoin answer lists the room anew: users (fromJoinList 1) and streams.
        if (entry.isCallback("onJoinChannelSuccess") || entry.isCallback("onRejoinChannelSuccess"))
            latest.clear();
        else
            latest.push_back(&entry);
    }
    return latest;
}

std::map<std::string, int> MemberTimeline::onlineAt(int64_t ms) const {
    // A count above 1 means onUserOnline came again without onUserOffline between; going offline
    // erases the count, so a return starts at 1.
    std::map<std::string, int> online;
    for (const Entry* entry : latestJoin(ms)) {
        if (entry->isCallback("onUserOnline"))
            ++online[entry->field("uid")];
        else if (entry->isCallback("onUserOffline"))
            online.erase(entry->field("uid"));
    }
    return online;
}

std::map<std::string, std::string> MemberTimeline::propertiesAt(int64_t ms) const {
    std::map<std::string, std::string> held;
    for (const Entry* entry : latestJoin(ms)) {
        // A change counts only if the user made it to its own id and is held as online, so a late
        // onSetProperty does not bring back a user who has gone offline.
        const std::string& uid = entry->field("uid");
        const std::string& id = entry->field("id");
        if (entry->isCallback("onUserOnline"))
            held[uid] = entry->field("properties");
        else if (entry->isCallback("onUserOffline"))
            held.erase(uid);
        else if (entry->isCallback("onSetProperty") && id == entry->field("fromId") &&
                 held.count(id))
            held[id] = entry->field("properties");
    }
    return held;
}

std::map<std::string, std::string> MemberTimeline::streamsAt(int64_t ms) const {
    std::map<std::string, std::string> held;
    for (const Entry* entry : latestJoin(ms)) {
        const std::string& uid = entry->field("uid");
        // The slash also ends the uid in the prefix test below: without it, user 1 going offline
        // would take the streams of user 10 along.
        const std::string key = uid + "/" + entry->field("connectionId");
        if (entry->isCallback("onUserPublished"))
            held[key] = kindOf(entry->field("mediaType"));
        else if (entry->isCallback("onUserUnpublished"))
            held.erase(key);
        else if (entry->isCallback("onUserOffline"))
            for (auto it = held.begin(); it != held.end();)
                it = it->first.rfind(uid + "/", 0) == 0 ? held.erase(it) : std::next(it);
    }
    return held;
}

std::set<std::string> MemberTimeline::sourcesAt(int64_t ms) const {
    // The calls that start (true) or withdraw a kind of stream when they answer 0.
    static const struct {
        const char* call;
        const char* kind;
        bool starts;
    } kSourceCalls[] = {
        {"publish", "camera/microphone", true},
        {"unPublish", "camera/microphone", false},
        {"startScreenCaptureByDisplayId", "screen", true},
        {"stopScreenCapture", "screen", false},
        {"startPlayMovie", "file", true},
        {"stopPlayMovie", "file", false},
        {"playAVFileFromLibrary", "library file", true},
        {"unplayAVFileFromLibrary", "library file", false},
    };
    // Replays from the first entry, since a rejoin does not reset the member's own sources. After
    // joinChannel answered 0 at 100 and unPublish answered 0 at 400, time 300 gives
    // camera/microphone and time 400 an empty set.
    std::set<std::string> sources;
    for (const Entry& entry : entries) {
        if (entry.ms > ms)
            break;
        if ((entry.isCallback("onJoinOtherChannelResult") && entry.field("result") == "0") ||
            entry.isCallback("onLocalUserEvicted"))
            sources.clear();
        if (entry.kind != "call" || entry.field("result") != "0")
            continue;
        // A join with options publishes the default source by itself; joinChannelEx takes
        // none, so it publishes only what a publish call asks.
        if (entry.name == "joinChannel")
            sources.insert("camera/microphone");
        for (const auto& source : kSourceCalls) {
            if (entry.name != source.call)
                continue;
            if (source.starts)
                sources.insert(source.kind);
            else
                sources.erase(source.kind);
        }
    }
    return sources;
}

std::string MemberTimeline::homeRoom() const {
    // The first join call decides, whatever its answer, so a join made again after an eviction
    // changes nothing.
    for (const Entry& entry : entries)
        if (entry.isCall("joinChannel") || entry.isCall("joinChannelEx"))
            return entry.field("channelId");
    return std::string();
}

bool MemberTimeline::cdnPusher() const {
    for (const Entry& entry : entries)
        if (entry.isCall("joinChannelEx"))
            return entry.field("cdnLivePusher") == "1";
    return false;
}

std::string MemberTimeline::roomAt(int64_t ms) const {
    const std::string home = homeRoom();
    std::string room = home;
    for (const Entry& entry : entries) {
        if (entry.ms > ms)
            break;
        if (entry.isCallback("onJoinChannelSuccess"))
            room = home;
        if (!entry.isCallback("onJoinOtherChannelResult"))
            continue;
        // With home r, a move to rx answered 0 gives rx. A refused way back to r then keeps rx,
        // whereas a refused move to rx gives r.
        const std::string& target = entry.field("otherChannelId");
        if (entry.field("result") == "0")
            room = target;
        else if (target != home)
            room = home;
    }
    return room;
}

std::set<std::string> MemberTimeline::pushesAt(int64_t ms) const {
    // Unlike sourcesAt, this also starts over at a rejoin; a refused move clears nothing.
    std::set<std::string> pushes;
    for (const Entry& entry : entries) {
        if (entry.ms > ms)
            break;
        if (entry.isCallback("onJoinChannelSuccess") || entry.isCallback("onRejoinChannelSuccess") ||
            (entry.isCallback("onJoinOtherChannelResult") && entry.field("result") == "0"))
            pushes.clear();
        else if (entry.isCallback("onAddPublishStreamUrl"))
            pushes.insert(entry.field("url"));
        else if (entry.isCallback("onRemovePublishStreamUrl"))
            pushes.erase(entry.field("url"));
    }
    return pushes;
}

std::string MemberTimeline::kindOf(const std::string& mediaType) {
    if (mediaType == "4")
        return "library file";
    if (mediaType == "5")
        return "file";
    if (mediaType == "6")
        return "screen";
    // An absent mediaType arrives as an empty string and ends here too.
    return "camera/microphone";
}

} // namespace orvo
