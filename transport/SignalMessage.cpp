/*
 * Converts a message between its fields and its array text. toFrame puts the id and the quoted
 * event in front of the elements of args; fromFrame cuts the text at its first two commas and
 * keeps the rest as args without parsing it, so the elements are not checked as JSON.
 */
#include "transport/SignalMessage.h"

#include "transport/WrappingIdCounter.h"

#include <charconv>

namespace orvo {

namespace {

WrappingIdCounter<int64_t> gMessageIds;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& text, size_t begin = 0, size_t end = std::string::npos) {
    if (end > text.size())
        end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool isBracketed(const std::string& text) {
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// The event goes out between quotes without escaping, so it must not be able to end them.
bool isPlainEventName(const std::string& event) {
    // A comma is refused too, because fromFrame takes the second comma of the frame as the end of
    // the event.
    for (char c : event)
        if (c == '"' || c == '\\' || c == ',' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

bool readQuotedEvent(const std::string& field, std::string& event) {
    std::string text = trimmed(field);
    // Three characters are the least, so an event of two quotes with nothing between them is
    // refused.
    if (text.size() < 3 || text.front() != '"' || text.back() != '"')
        return false;
    event = text.substr(1, text.size() - 2);
    return true;
}

// Text that is not wholly a decimal number, or overflows 64 bits, gives 0; the frame is still
// accepted with that id.
int64_t readId(const std::string& text) {
    int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return id;
}

} // namespace

int64_t nextMessageId() {
    return gMessageIds.next();
}

bool SignalMessage::isValid() const {
    return !event.empty() && isBracketed(trimmed(args));
}

std::string SignalMessage::toFrame() const {
    if (!isValid() || !isPlainEventName(event))
        return std::string();
    // With id 7, event ping and args [null] the result is [7, "ping", null].
    const size_t open = args.find('[');
    const size_t close = args.rfind(']');
    // Everything after the opening bracket, so that the closing one closes the whole array.
    return "[" + std::to_string(id) + ", \"" + event + "\", " + args.substr(open + 1, close - open);
}

bool SignalMessage::fromFrame(const std::string& text, SignalMessage& message) {
    message = SignalMessage();
    std::string frame = trimmed(text);
    if (!isBracketed(frame))
        return false;
    size_t firstComma = frame.find(',');
    if (firstComma == std::string::npos)
        return false;
    std::string idText = trimmed(frame, 1, firstComma);
    if (idText.empty())
        return false;
    SignalMessage parsed;
    parsed.id = readId(idText);
    // The arguments always follow a second comma; [id, "event"] is no message.
    const size_t secondComma = frame.find(',', firstComma + 1);
    if (secondComma == std::string::npos ||
        !readQuotedEvent(frame.substr(firstComma + 1, secondComma - firstComma - 1), parsed.event))
        return false;
    // The tail keeps the closing bracket of the frame: [7, "ping", null] gives the args [ null],
    // blank included.
    parsed.args = "[" + frame.substr(secondComma + 1);
    message = parsed;
    return true;
}

} // namespace orvo
