// The key feed: typed-ahead keys into the BIOS ring at a keyboard's pace.
#include "frontends/host/key_feed.h"

#include "platform/keyboard.h"

namespace host {

bool KeyFeed::Push(std::uint16_t keystroke) {
    if (keys_.size() >= kMaxTypedAhead) return false;
    keys_.push_back(keystroke);
    return true;
}

bool KeyFeed::Feed(std::int64_t host) {
    if (keys_.empty() || host < nextFeed_) return false;
    if (!platform::PushKeystroke(keys_.front())) return false;  // the ring is full
    keys_.pop_front();
    nextFeed_ = host + kRepeatNanos;
    return true;
}

bool KeyFeed::Ready() const {
    return !keys_.empty() && platform::KeystrokesWaiting() < platform::kKeyboardRingKeys;
}

}  // namespace host
