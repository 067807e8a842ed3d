/*
 * Percent-encodes a value only when it holds '&' or '=', so "50%" passes unchanged while "a&b%"
 * becomes "a%26b%25".
 */
#include "room/reports/ReportValueEncoding.h"

namespace orvo {

std::string encodeReportValue(const std::string& value) {
    if (value.find_first_of("&=") == std::string::npos)
        return value;
    std::string encoded;
    encoded.reserve(value.size() + value.size() / 2);
    for (char c : value) {
        switch (c) {
        case '%':
            encoded += "%25";
            break;
        case '&':
            encoded += "%26";
            break;
        case '=':
            encoded += "%3D";
            break;
        // A form decoder reads a bare '+' as a space.
        case '+':
            encoded += "%2B";
            break;
        default:
            encoded += c;
            break;
        }
    }
    return encoded;
}

} // namespace orvo
