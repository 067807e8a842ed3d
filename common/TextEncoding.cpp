#include "common/TextEncoding.h"

namespace orvo {

std::string convertUtf8ToAnsi(const char* text) {
    return text ? std::string(text) : std::string();
}

} // namespace orvo
