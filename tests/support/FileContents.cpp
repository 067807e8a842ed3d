/*
 * Reads and writes whole files in binary mode, so no line ending is translated.
 */
#include "tests/support/FileContents.h"

#include <fstream>
#include <iterator>

namespace orvo {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state.
    out.close();
    return static_cast<bool>(out);
}

} // namespace orvo
