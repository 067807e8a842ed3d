#pragma once

#include <string>

namespace orvo {

// The join signature the API host hands out with a getconfig answer and the signalling server
// checks in "joinRoom": an HMAC-SHA256 of the room and the user id under a secret of this
// process, so a join names the room and user id its getconfig was answered for.
// Thread contract: const methods from any thread.
class JoinSigner {
public:
    // A signer with a fresh random secret; throws when no random bytes are to be had.
    static JoinSigner withRandomSecret();
    // A signer whose secret outlives the process: read from the regular file at `path`, or,
    // when there is none, made fresh and written there (mode 0600). Throws with a message
    // naming the path (never the secret) for a link, a file of the wrong size or one that
    // cannot be read or made. Blocks on the file system.
    static JoinSigner fromSecretFile(const std::string& path);
    explicit JoinSigner(std::string secret);

    // Lower-case hex text of the signature.
    std::string sign(const std::string& roomId, const std::string& userId) const;
    // Compares in constant time.
    bool verify(const std::string& roomId, const std::string& userId,
                const std::string& signature) const;

private:
    std::string secret_;
};

} // namespace orvo
