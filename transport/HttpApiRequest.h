#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// One API call to the UDP API host ("*UHTTP"). The first five fields form the 64-byte wire
// header; the seven texts follow it. userValue and userText never leave the process: they come
// back with the answer.
// Thread: a value, used by one thread at a time; the transport keeps its own copy.
struct HttpApiRequest {
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kLengthCount = 20;
    static constexpr size_t kTextCount = 7;

    HttpApiRequest();

    char magic[7];
    uint8_t flag = 1;
    uint64_t requestId = 0;    // fresh for every send attempt
    uint64_t createdTick = 0;  // set when the transport accepts the request
    std::array<uint16_t, kLengthCount> lengths{};

    std::string protocol = "HTTP";  // "HTTP" or "HTTPS"
    std::string method = "POST";    // "POST" or "GET"
    std::string host;
    std::string path;
    std::string text4;
    std::string text5;
    std::string query;  // key=value pairs joined by '&'

    uint64_t userValue = 0;
    std::string userText;

    // Recomputes lengths[0..6] from the texts; 7..19 become 0. A text too long for its 16-bit
    // length leaves a length that differs from it, so the request stays invalid.
    void updateLengths();
    // Magic, a non-zero flag, protocol, method, host and path present, lengths[0..6] those of
    // the texts and lengths[7..19] zero, protocol "HTTP" or "HTTPS", method "POST" or "GET".
    bool isValid() const;

    // The wire form, or an empty buffer for an invalid request.
    std::vector<uint8_t> encode() const;
    // Server role: parses a wire form; false (request reset) when it is not a valid request.
    static bool decode(const uint8_t* bytes, size_t size, HttpApiRequest& request);

private:
    const std::string* text(size_t index) const;
};

// The id of the next send attempt: 1, 2, 3 ... in a process, never 0.
// Thread contract: any thread.
uint64_t nextRequestId();

} // namespace orvo
