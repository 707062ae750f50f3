// The key feed of the real-time front ends: keys the person typed wait here and enter the BIOS
// ring as it empties, at most at a keyboard's repeat rate, so that a burst (a paste of keys, a
// held key the host repeats faster than the program reads) is typing spread over time, not cut
// at the ring's 15 keys. The feed holds about two seconds of typing; keys beyond it are dropped,
// as a PC's keyboard dropped keys when its buffer was full. Mouse events wait in the same line,
// so that none overtakes a key typed before it: one goes to the mouse driver as soon as the keys
// in front of it have entered the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/machine.h"
#include "platform/mouse.h"

namespace host {

// The fastest a PC keyboard repeats a held key: 30 keys a second.
inline constexpr std::int64_t kRepeatNanos = platform::kNanosPerSecond / 30;
// The keys the feed holds beyond the ring.
inline constexpr std::size_t kMaxTypedAhead = 64;

class KeyFeed {
  public:
    // A key typed: waits for the ring. False when the feed is full and the key is dropped.
    bool Push(std::uint16_t keystroke);
    // A mouse event: waits behind the keys typed before it. A drag's move or a wheel turn right
    // behind another merges into it. False when the feed is full and the event is dropped.
    bool PushMouse(const platform::MouseEvent& event);
    // Moves the mouse events at the front to the mouse driver, then the next key into the BIOS
    // ring when the ring has room and a repeat time has passed since the last one went in, then
    // the mouse events behind it. True when anything went in.
    bool Feed(std::int64_t host);
    // The program flushed the keyboard: the keys held here were typed before, and go too.
    void Flush();
    // The program flushed the mouse's events: the same for the mouse events held here.
    void FlushMouse();

    // True when a key waits and the ring has room for it: it goes in at NextFeed().
    bool Ready() const;
    std::int64_t NextFeed() const { return nextFeed_; }
    std::size_t size() const { return items_.size(); }

  private:
    // A key (keystroke not 0), or a mouse event.
    struct Item {
        std::uint16_t keystroke = 0;
        platform::MouseEvent mouse{};
    };
    bool FeedMouse();

    std::deque<Item> items_;
    std::int64_t nextFeed_ = 0;
};

}  // namespace host
