#pragma once

#include <openssl/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvo {

// The join signature the API host hands out with a getconfig answer and the signalling server
// checks in "joinRoom": an HMAC-SHA256 of the room and the user id under a secret of this
// process, so a join names the room and user id its getconfig was answered for.
// The key is set up once: each signature copies the keyed state instead of setting up the
// algorithm and the key again. A pair signed once is remembered (up to kMaxRemembered pairs,
// then forgotten all at once), so the join check of the signature a getconfig handed out, and
// every rejoin, read it instead of computing it again: on a cold cache an HMAC takes tens of
// microseconds, which the joining client waits for.
// Thread contract: const methods from any thread; copies share the secret and what is
// remembered.
class JoinSigner {
public:
    // A signer with a fresh random secret; throws when no random bytes are to be had.
    static JoinSigner withRandomSecret();
    // A signer whose secret outlives the process: read from the regular file at `path`, or,
    // when there is none, made fresh and written there (mode 0600). Throws with a message
    // naming the path (never the secret) for a link, a file of the wrong size or one that
    // cannot be read or made. Blocks on the file system.
    static JoinSigner fromSecretFile(const std::string& path);
    // Throws when the HMAC-SHA256 algorithm cannot be set up.
    explicit JoinSigner(const std::string& secret);

    // Lower-case hex text of the signature.
    std::string sign(const std::string& roomId, const std::string& userId) const;
    // Compares in constant time.
    bool verify(const std::string& roomId, const std::string& userId,
                const std::string& signature) const;

    static constexpr size_t kMaxRemembered = 1024;
    // Longer inputs (room and user id) are signed each time, never remembered.
    static constexpr size_t kMaxRememberedInputBytes = 2048;

private:
    struct Remembered {
        std::mutex mutex;
        std::map<std::string, std::string> signatures;  // by the signed input
    };

    std::string computeSignature(const std::string& input) const;

    std::shared_ptr<const EVP_MAC_CTX> keyed_;  // only read (copied) after construction
    std::shared_ptr<Remembered> remembered_ = std::make_shared<Remembered>();
};

} // namespace orvo
