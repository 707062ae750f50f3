// The mouse driver: the pointer, the buttons held and the queue of events for the program.
#include "platform/mouse.h"

#include <algorithm>
#include <limits>

#include "platform/machine_state.h"

namespace platform {

using detail::M;

namespace {

// Maps a position counted from the oldest queued event to its ring slot: with head 14 and index 3,
// (14 + 3) % 16 gives slot 1.
detail::QueuedMouseEvent& QueueSlot(int index) {
    return M.mouse.queue[static_cast<std::size_t>((M.mouse.head + index) % kMouseQueueEvents)];
}

// The event about to be queued merges into the last one queued, when no key was typed between.
bool MergeIntoLast(const MouseEvent& event) {
    if (M.mouse.count == 0) return false;
    detail::QueuedMouseEvent& last = QueueSlot(M.mouse.count - 1);
    // The last event may absorb the new one only if keysTyped has not moved since it was queued,
    // so no key falls between them.
    return last.keysBefore == M.keysTyped && MergeMouseEvents(last.event, event);
}

}  // namespace

bool MergeMouseEvents(MouseEvent& last, const MouseEvent& next) {
    if (last.kind != next.kind) return false;
    if (next.kind == MouseEvent::Kind::Move) {
        last = next;
        return true;
    }
    if (next.kind != MouseEvent::Kind::Wheel) return false;
    // Wheel sums saturate at ±32767: two turns of 30000 merge into 32767.
    constexpr int kMost = std::numeric_limits<std::int16_t>::max();
    last.notches =
        static_cast<std::int16_t>(std::clamp(last.notches + next.notches, -kMost, kMost));
    return true;
}

bool PushMouseEvent(const MouseEvent& pushed) {
    detail::MouseDriver& mouse = M.mouse;
    MouseEvent event = pushed;
    // A wheel turn takes the pointer's current cell; any other event moves the pointer to its
    // clamped cell, so column 0 becomes 1.
    if (event.kind == MouseEvent::Kind::Wheel) {
        event.column = mouse.column;
        event.row = mouse.row;
    } else {
        event.column = static_cast<std::uint8_t>(std::clamp<int>(event.column, 1, kTextColumns));
        event.row = static_cast<std::uint8_t>(std::clamp<int>(event.row, 1, kTextRows));
        mouse.column = event.column;
        mouse.row = event.row;
    }
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(event.button));
    if (event.kind == MouseEvent::Kind::Press) mouse.buttons |= bit;
    if (event.kind == MouseEvent::Kind::Release) mouse.buttons &= static_cast<std::uint8_t>(~bit);
    // With no button held, a move only updates the pointer and counts as accepted.
    if (event.kind == MouseEvent::Kind::Move && mouse.buttons == 0) return true;
    if (MergeIntoLast(event)) return true;
    // When the queue is full, the event is dropped, though the pointer and buttons have already
    // taken it.
    if (mouse.count == kMouseQueueEvents) return false;
    QueueSlot(mouse.count++) = detail::QueuedMouseEvent{event, M.keysTyped};
    return true;
}

bool MouseEventWaiting() {
    return M.mouse.count > 0;
}

bool TakeMouseEvent(MouseEvent& event) {
    // While ReadKey holds back an extended key's second byte, that key is not yet read whole, so
    // no event may overtake it.
    if (M.mouse.count == 0 || M.heldScanCode != 0) return false;
    const detail::QueuedMouseEvent& next = QueueSlot(0);
    // Events sit in the order they came, so when the oldest must wait, every later one waits too.
    if (next.keysBefore > M.keysRead) return false;
    detail::Touch();
    event = next.event;
    M.mouse.head = (M.mouse.head + 1) % kMouseQueueEvents;
    --M.mouse.count;
    return true;
}

void FlushMouse() {
    // Only the count is cleared; head, pointer and held buttons stay.
    M.mouse.count = 0;
    if (M.frontEnd != nullptr) M.frontEnd->MouseFlushed();
}

}  // namespace platform
