// The key feed of the real-time front ends: keys the person typed wait here and enter the BIOS
// ring as it empties, at most at a keyboard's repeat rate, so that a burst (a paste of keys, a
// held key the host repeats faster than the program reads) is typing spread over time, not cut
// at the ring's 15 keys. The feed holds about two seconds of typing; keys beyond it are dropped,
// as a PC's keyboard dropped keys when its buffer was full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/machine.h"

namespace host {

// The fastest a PC keyboard repeats a held key: 30 keys a second.
inline constexpr std::int64_t kRepeatNanos = platform::kNanosPerSecond / 30;
// The keys the feed holds beyond the ring.
inline constexpr std::size_t kMaxTypedAhead = 64;

class KeyFeed {
  public:
    // A key typed: waits for the ring. False when the feed is full and the key is dropped.
    bool Push(std::uint16_t keystroke);
    // Moves the next key into the BIOS ring when the ring has room and a repeat time has passed
    // since the last one went in. True when a key went in.
    bool Feed(std::int64_t host);
    // The program flushed the keyboard: the keys held here were typed before, and go too.
    void Flush() { keys_.clear(); }

    // True when a key waits and the ring has room for it: it goes in at NextFeed().
    bool Ready() const;
    std::int64_t NextFeed() const { return nextFeed_; }
    std::size_t size() const { return keys_.size(); }

  private:
    std::deque<std::uint16_t> keys_;
    std::int64_t nextFeed_ = 0;
};

}  // namespace host
