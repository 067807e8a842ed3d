#include "tools/roomserver/JoinSigner.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace orvo {

namespace {

constexpr int kSecretBytes = 32;

} // namespace

JoinSigner JoinSigner::withRandomSecret() {
    std::string secret(kSecretBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), kSecretBytes) != 1)
        throw std::runtime_error("no random bytes for the join signature secret");
    return JoinSigner(std::move(secret));
}

JoinSigner::JoinSigner(std::string secret) : secret_(std::move(secret)) {}

std::string JoinSigner::sign(const std::string& roomId, const std::string& userId) const {
    // The room's length first, so that no other split of the same bytes signs alike.
    const std::string input = std::to_string(roomId.size()) + ":" + roomId + userId;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest, &digestSize);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestSize * 2);
    for (unsigned int i = 0; i < digestSize; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

bool JoinSigner::verify(const std::string& roomId, const std::string& userId,
                        const std::string& signature) const {
    const std::string expected = sign(roomId, userId);
    return signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

} // namespace orvo
