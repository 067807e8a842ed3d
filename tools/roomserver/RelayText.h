#pragma once

#include "transport/SharedText.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace orvo {

// An argument text told to many members at once: made once, shared by every delivery of it and
// read as the text it holds, so a room message relayed to a whole room is held once, not once
// per member.
// Thread: immutable once made; copies share the text and may go to any thread.
class RelayText {
public:
    // Takes the text over; implicit, so a text stands where a delivery needs one.
    RelayText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

    operator const std::string&() const { return *text_; }
    // The one text itself: deliveries that share it are deliveries of one notification.
    const SharedText& shared() const { return text_; }

    template <typename... Args>
    size_t find(Args&&... args) const {
        return text_->find(std::forward<Args>(args)...);
    }

    friend std::string operator+(std::string left, const RelayText& right) {
        return left.append(*right.text_);
    }
    friend std::ostream& operator<<(std::ostream& out, const RelayText& text) {
        return out << *text.text_;
    }

private:
    SharedText text_;
};

} // namespace orvo
