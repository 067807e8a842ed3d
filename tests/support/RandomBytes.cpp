/*
 * Fills a string with the low bytes of successive outputs of a seeded mt19937.
 */
#include "tests/support/RandomBytes.h"

#include <random>

namespace orvo {

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine());
    return bytes;
}

} // namespace orvo
