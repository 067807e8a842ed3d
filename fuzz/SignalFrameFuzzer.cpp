// The signalling frame reader on any text: a frame it reads and writes again reads back to the
// same id, event and arguments.
#include "fuzz/FuzzCheck.h"
#include "transport/SignalMessage.h"

#include <string>

using namespace orvo;

namespace {

// The arguments between their outer brackets, blanks around them aside.
std::string innerArguments(const std::string& args) {
    const size_t open = args.find('[');
    const size_t close = args.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return args;
    const size_t first = args.find_first_not_of(" \t\r\n", open + 1);
    const size_t last = args.find_last_not_of(" \t\r\n", close - 1);
    return first == std::string::npos || first >= close ? std::string()
                                                        : args.substr(first, last - first + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SignalMessage message;
    if (!SignalMessage::fromFrame(std::string(reinterpret_cast<const char*>(data), size), message))
        return 0;
    const std::string frame = message.toFrame();
    if (frame.empty())
        return 0;
    SignalMessage again;
    FUZZ_CHECK(SignalMessage::fromFrame(frame, again));
    FUZZ_CHECK(again.id == message.id);
    FUZZ_CHECK(again.event == message.event);
    FUZZ_CHECK(innerArguments(again.args) == innerArguments(message.args));
    return 0;
}
