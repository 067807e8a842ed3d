// The "*UHTTP" codecs on any bytes: a request the server decodes encodes back to the very same
// bytes, and a decoded response encodes to one that decodes to the same record.
#include "fuzz/FuzzCheck.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"

#include <vector>

using namespace orvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpApiRequest request;
    if (HttpApiRequest::decode(data, size, request)) {
        const std::vector<uint8_t> encoded = request.encode();
        FUZZ_CHECK(encoded == std::vector<uint8_t>(data, data + size));
    }

    HttpApiResponse response;
    if (HttpApiResponse::decode(data, size, response)) {
        const std::vector<uint8_t> encoded = response.encode();
        HttpApiResponse again;
        FUZZ_CHECK(HttpApiResponse::decode(encoded.data(), encoded.size(), again));
        FUZZ_CHECK(again.requestId == response.requestId && again.value3 == response.value3 &&
                   again.value4 == response.value4 && again.value5 == response.value5 &&
                   again.value6 == response.value6 && again.lengths == response.lengths &&
                   again.status == response.status && again.reason == response.reason &&
                   again.text2 == response.text2 && again.body == response.body);
    }
    return 0;
}
