#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// The answer to an HttpApiRequest: a 96-byte wire header and four texts. Observers read the
// texts, not the length fields; status "200" is success, "-502" and "-504" are made locally.
// Thread: a value, used by one thread at a time.
struct HttpApiResponse {
    static constexpr size_t kHeaderSize = 96;
    static constexpr size_t kLengthCount = 20;
    static constexpr size_t kWireLengthCount = 16;
    static constexpr size_t kTextCount = 4;

    // A local record: magic, flag 1, all values 0, empty texts, all lengths 0.
    HttpApiResponse();
    // A locally made answer (no connection, time-out) to the given attempt.
    static HttpApiResponse synthetic(uint64_t requestId, uint64_t requestCreatedTick,
                                     uint64_t receivedTick, const std::string& status,
                                     const std::string& reason);

    char magic[7];
    uint8_t flag = 1;
    uint64_t requestId = 0;
    uint64_t requestCreatedTick = 0;  // the request's creation tick, never the wire value
    uint64_t receivedTick = 0;        // the local receive tick, never the wire value
    uint64_t value3 = 0;
    uint64_t value4 = 0;
    uint64_t value5 = 0;
    uint64_t value6 = 0;
    std::array<uint16_t, kLengthCount> lengths{};

    std::string status;
    std::string reason;
    std::string text2;
    std::string body;

    bool isValid() const;

    // Parses a wire form; false (response reset) for a short body, lengths that do not add up
    // to the body or an invalid record.
    static bool decode(const uint8_t* bytes, size_t size, HttpApiResponse& response);
    // Server role: the wire form with lengths[0..3] taken from the texts and 4..15 as they stand;
    // empty when a text is too long for its length field.
    std::vector<uint8_t> encode() const;

private:
    const std::string* text(size_t index) const;
};

} // namespace orvo
