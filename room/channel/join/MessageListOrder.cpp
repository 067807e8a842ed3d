/*
 * Brings a message list that arrives as an array or as an object into one vector, trusting the
 * order of an array and sorting the members of an object by "seq".
 */
#include "room/channel/join/MessageListOrder.h"

#include <algorithm>

namespace orvo {
namespace {

uint64_t seqOf(const JsonObject& message) {
    auto it = message.find("seq");
    return it == message.end() ? 0 : it->second.asUInt64();
}

} // namespace

bool compareMsgSeq(const JsonObject& a, const JsonObject& b) {
    return seqOf(a) < seqOf(b);
}

std::vector<JsonObject> orderedMessageList(const JsonValue& list) {
    std::vector<JsonObject> messages;
    if (list.is(kJsonArray)) {
        for (const JsonValue& element : list.asArray())
            messages.push_back(element.asObject());
        return messages;
    }
    if (!list.is(kJsonObject))
        return messages;
    for (const auto& member : list.asObject())
        messages.push_back(member.second.asObject());
    // Keys compare as text, so "10" comes before "9" until this sort; equal seqs stay in key
    // order.
    std::stable_sort(messages.begin(), messages.end(), compareMsgSeq);
    return messages;
}

} // namespace orvo
