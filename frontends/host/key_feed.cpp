// The key feed: typed-ahead keys into the BIOS ring at a keyboard's pace, mouse events in order
// with them.
#include "frontends/host/key_feed.h"

#include "platform/keyboard.h"

namespace host {

bool KeyFeed::Push(std::uint16_t keystroke) {
    if (items_.size() >= kMaxTypedAhead) return false;
    items_.push_back({keystroke, {}});
    return true;
}

bool KeyFeed::PushMouse(const platform::MouseEvent& event) {
    if (!items_.empty() && items_.back().keystroke == 0 &&
        platform::MergeMouseEvents(items_.back().mouse, event)) {
        return true;
    }
    if (items_.size() >= kMaxTypedAhead) return false;
    items_.push_back({0, event});
    return true;
}

// The mouse events at the front go to the driver (one the driver has no room for is dropped, as
// it drops it). True when any went.
bool KeyFeed::FeedMouse() {
    bool went = false;
    while (!items_.empty() && items_.front().keystroke == 0) {
        platform::PushMouseEvent(items_.front().mouse);
        items_.pop_front();
        went = true;
    }
    return went;
}

bool KeyFeed::Feed(std::int64_t host) {
    bool went = FeedMouse();
    if (items_.empty() || host < nextFeed_) return went;
    if (!platform::PushKeystroke(items_.front().keystroke)) return went;  // the ring is full
    items_.pop_front();
    nextFeed_ = host + kRepeatNanos;
    FeedMouse();
    return true;
}

void KeyFeed::Flush() {
    std::erase_if(items_, [](const Item& item) { return item.keystroke != 0; });
}

void KeyFeed::FlushMouse() {
    std::erase_if(items_, [](const Item& item) { return item.keystroke == 0; });
}

bool KeyFeed::Ready() const {
    return !items_.empty() && platform::KeystrokesWaiting() < platform::kKeyboardRingKeys;
}

}  // namespace host
