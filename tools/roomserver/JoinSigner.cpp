/*
 * Signs a room and user pair with HMAC-SHA256 and checks such signatures. The 32-byte secret is
 * either random for this signer or kept in a file that is created on first use, which keeps
 * signatures valid across restarts. The constructor keys one MAC context, and computeSignature
 * works on a duplicate of it, so the keyed one stays unchanged. sign remembers results under a
 * mutex, and verify compares against what sign returns.
 */
#include "tools/roomserver/JoinSigner.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo {

namespace {

constexpr int kSecretBytes = 32;

std::string randomSecret() {
    std::string secret(kSecretBytes, '\0');
    // Failing here is better than going on with a secret of zero bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), kSecretBytes) != 1)
        throw std::runtime_error("no random bytes for the join signature secret");
    return secret;
}

std::runtime_error fileFailure(const std::string& path, const std::string& what) {
    return std::runtime_error("secret file " + path + ": " + what);
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor number twice, perhaps after it had been given to
    // another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The checks use the open descriptor, not the path, so the file examined is the file read.
std::string readSecret(const std::string& path, int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw fileFailure(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw fileFailure(path, "not a regular file");
    if (status.st_size != kSecretBytes)
        throw fileFailure(path, "holds " + std::to_string(status.st_size) + " bytes, not " +
                                    std::to_string(kSecretBytes));
    std::string secret(kSecretBytes, '\0');
    size_t got = 0;
    // read may return fewer bytes than asked for or be interrupted by a signal. A result of 0
    // means the file shrank after fstat.
    while (got < secret.size()) {
        const ssize_t n = ::read(fd, secret.data() + got, secret.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fileFailure(path, n < 0 ? std::strerror(errno) : "shorter than its size");
        got += static_cast<size_t>(n);
    }
    return secret;
}

// A failed write removes the file; a partial one would be refused for its size by readSecret on
// the next start.
void writeSecret(const std::string& path, int fd, const std::string& secret) {
    size_t put = 0;
    while (put < secret.size()) {
        const ssize_t n = ::write(fd, secret.data() + put, secret.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before unlink, which may change errno.
            const std::string reason = std::strerror(errno);
            ::unlink(path.c_str());
            throw fileFailure(path, "cannot write: " + reason);
        }
        put += static_cast<size_t>(n);
    }
    // The secret must reach the disk before anything is signed with it, or a crash could lose it
    // while signatures are in use.
    if (::fsync(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(path.c_str());
        throw fileFailure(path, "cannot write: " + reason);
    }
}

} // namespace

JoinSigner JoinSigner::withRandomSecret() {
    return JoinSigner(randomSecret());
}

JoinSigner JoinSigner::fromSecretFile(const std::string& path) {
    // O_NOFOLLOW on both ways in: a link planted at the path must not redirect the secret.
    FileDescriptor existing(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (existing.get() >= 0)
        return JoinSigner(readSecret(path, existing.get()));
    if (errno == ELOOP)
        throw fileFailure(path, "is a symbolic link");
    // Only a missing file leads to a new secret. Any other failure, such as denied permission, is
    // reported, since a new secret would invalidate the earlier signatures.
    if (errno != ENOENT)
        throw fileFailure(path, std::string("cannot open: ") + std::strerror(errno));
    // O_EXCL makes this fail if another process created the file since the first open, so its
    // secret is not overwritten. The mode lets only the owner read and write.
    FileDescriptor made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               S_IRUSR | S_IWUSR));
    if (made.get() < 0)
        throw fileFailure(path, std::string("cannot create: ") + std::strerror(errno));
    std::string secret = randomSecret();
    writeSecret(path, made.get(), secret);
    return JoinSigner(secret);
}

JoinSigner::JoinSigner(const std::string& secret) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* keyed = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac);  // the context holds its own reference
    char digest[] = OSSL_DIGEST_NAME_SHA2_256;
    // Length 0 makes OpenSSL measure the string itself. The parameter takes a non-const pointer,
    // hence the local array.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    if (!keyed || EVP_MAC_init(keyed, reinterpret_cast<const unsigned char*>(secret.data()),
                               secret.size(), params) != 1) {
        EVP_MAC_CTX_free(keyed);
        throw std::runtime_error("HMAC-SHA256 for the join signature cannot be set up");
    }
    keyed_.reset(keyed, [](const EVP_MAC_CTX* context) {
        EVP_MAC_CTX_free(const_cast<EVP_MAC_CTX*>(context));
    });
}

std::string JoinSigner::sign(const std::string& roomId, const std::string& userId) const {
    // The room's length first, so that no other split of the same bytes signs alike.
    const std::string input = std::to_string(roomId.size()) + ":" + roomId + userId;
    // Leaving out long inputs, together with the limit on entries, bounds the memory that callers'
    // names can take up.
    const bool rememberable = input.size() <= kMaxRememberedInputBytes;
    if (rememberable) {
        std::lock_guard<std::mutex> lock(remembered_->mutex);
        auto found = remembered_->signatures.find(input);
        if (found != remembered_->signatures.end())
            return found->second;
    }
    // Computed outside the lock so that other threads need not wait. Two threads may compute the
    // same input; the results are equal and emplace keeps the first.
    std::string signature = computeSignature(input);
    if (rememberable && !signature.empty()) {
        std::lock_guard<std::mutex> lock(remembered_->mutex);
        // A full table is emptied at once; forgotten signatures are simply computed again.
        if (remembered_->signatures.size() >= kMaxRemembered)
            remembered_->signatures.clear();
        remembered_->signatures.emplace(input, signature);
    }
    return signature;
}

std::string JoinSigner::computeSignature(const std::string& input) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t digestSize = 0;
    // Finishing a MAC uses up its context, so each call works on a duplicate; this also spares
    // setting up the key again.
    EVP_MAC_CTX* context = EVP_MAC_CTX_dup(keyed_.get());
    const bool made =
        context &&
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) == 1 &&
        EVP_MAC_final(context, digest, &digestSize, sizeof digest) == 1;
    EVP_MAC_CTX_free(context);
    // Out of memory: an empty text, which no verification accepts.
    if (!made)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestSize * 2);
    // High half first: the byte 0xa7 becomes "a7", and the 32 bytes of SHA-256 make 64 characters.
    for (size_t i = 0; i < digestSize; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

bool JoinSigner::verify(const std::string& roomId, const std::string& userId,
                        const std::string& signature) const {
    const std::string expected = sign(roomId, userId);
    // Without the test for empty, a failed computation would match an empty signature. Sizes are
    // compared first because CRYPTO_memcmp reads the same number of bytes from both; its running
    // time does not show where they differ.
    return !expected.empty() && signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

} // namespace orvo
