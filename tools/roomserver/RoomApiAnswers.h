#pragma once

#include "tools/roomserver/JoinSigner.h"

#include <cstdint>
#include <map>
#include <string>

namespace orvo {

// The loopback API host's answers, without any socket. "/ClientAPI/v3/getconfig" with a
// "channel_id" of letters and digits (or a network-test room's id with its own GUID as
// "user_id"), a "user_id" the client would take as its own (safe in a query, no ':', at most
// 1,024 bytes), "restrict=0" and a "channel_type" of "1" or "0" ("2", the network test's, for a
// network-test room and for it only) gets a room check answer whose one
// signalling line is the server's own signalling address; the room serial is the channel id
// and the join signature binds it to the user id. "/ClientAPI/renewToken" with "channel",
// "authkey", "userid" and "token" gets {"result": 0, "expirets"}. Tokens are not checked: this
// host has no secret to check them against. A malformed query answers "result" 400, a channel
// id that breaks the rule 11001 (a getconfig refusal also carries an empty "course_addr",
// "join_signal_sign" and "user_info", without which the client cannot read its result); other
// paths get status "404".
// Thread contract: const, any thread.
class RoomApiAnswers {
public:
    static constexpr int kResultMalformed = 400;
    static constexpr int kResultInvalidChannelId = 11001;

    struct Settings {
        std::string host;        // the address clients reach both servers at
        uint16_t signalPort = 0;
        int tokenSeconds = 0;    // "expire_ts" and "expirets"
    };
    struct Reply {
        std::string status = "200";
        std::string reason = "OK";
        std::string body;
        std::string line;  // what happened, for the event print; never a token or signature
    };

    RoomApiAnswers(const JoinSigner& signer, Settings settings);

    // `clientAddress`: the caller's address as the host sees it ("self_ip").
    Reply answer(const std::string& path, const std::string& query,
                 const std::string& clientAddress) const;

    // Splits "k=v&k2=v2" into pairs; false for a piece without '=', an empty key or a key given
    // twice (the values come unencoded, so an ambiguous query is refused, not guessed at).
    static bool parseQuery(const std::string& query, std::map<std::string, std::string>& pairs);

private:
    Reply getConfig(const std::map<std::string, std::string>& pairs,
                    const std::string& clientAddress) const;
    Reply renewToken(const std::map<std::string, std::string>& pairs) const;

    const JoinSigner& signer_;
    const Settings settings_;
};

} // namespace orvo
