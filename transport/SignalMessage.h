#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// One signalling message. On the wire it is a JSON array: the id, the event name as a string,
// then the elements of args. userValue and userText stay local and come back with the "-ack".
// Thread: a value, used by one thread at a time.
struct SignalMessage {
    int64_t id = 0;          // written by the session: fresh when an ack is wanted, else -1
    uint64_t sendTick = 0;   // ms of the kit's tick
    uint64_t recvTick = 0;
    std::string event;       // a reply carries the sent event followed by "-ack"
    std::string args = "[]"; // "[null]", "[body]" or "[body, body]"
    uint64_t userValue = 0;
    std::string userText;

    // A non-empty event and args that, blanks aside, are bracketed.
    bool isValid() const;

    // The array text, or an empty text for an invalid message or an event that cannot stand
    // unescaped inside quotes. The elements of args always follow a second comma, so empty
    // args ("[]") give [id, "event", ], which a reader takes for a message without arguments.
    std::string toFrame() const;
    // Parses an array text into message (reset first); false when it is not one, also for
    // [id, "event"] without the comma before the arguments.
    static bool fromFrame(const std::string& text, SignalMessage& message);
};

// The id for the next message that wants an ack: 1, 2, 3 ..., never negative.
// Thread contract: any thread.
int64_t nextMessageId();

} // namespace orvo
