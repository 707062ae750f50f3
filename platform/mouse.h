// The mouse, as a DOS mouse driver (INT 33h) gave one to a text-mode program: the pointer's text
// cell, its two buttons and the wheel, reported as events in the order they came, the way a
// text-mode program's event handler (function 0Ch) queued them. The front ends feed it, the
// program reads it, and nobody here draws the pointer: each front end shows its own.
//
// Keys and mouse events are one stream: an event reaches the program only once every key typed
// before it has been read whole (both bytes of an extended key), so a click after a key acts
// after it however the program interleaves its reads.
#pragma once

#include <cstdint>

namespace platform {

// The buttons by their INT 33h numbers (function 05h).
enum class MouseButton : std::uint8_t { Left = 0, Right = 1 };

struct MouseEvent {
    enum class Kind : std::uint8_t {
        Press,    // a button went down
        Release,  // and up again
        Move,     // the pointer moved to another cell while a button was held (a drag)
        Wheel,    // the wheel turned `notches`: positive toward the reader, scrolling down
    };
    Kind kind = Kind::Move;
    MouseButton button = MouseButton::Left;  // Press, Release
    std::int16_t notches = 0;                // Wheel
    // The pointer's text cell, counted from 1 as the console counts it (GotoXY).
    std::uint8_t column = 1, row = 1;
    bool operator==(const MouseEvent&) const = default;
};

// The events the driver holds for the program; beyond them an event is dropped, as a full
// keyboard buffer dropped keys (moves and wheel turns in a row are merged first).
inline constexpr int kMouseQueueEvents = 16;

// Two events in a row, as the driver's queue and the front ends' hold them: a drag's move replaces
// the move before it, and wheel turns add up (to 32767 at most either way). True when `next` was
// merged into `last`; false for any other pair, which stay two events.
bool MergeMouseEvents(MouseEvent& last, const MouseEvent& next);

// ---- The front ends (the driver's interrupt) ----

// What the person did with the mouse. A cell outside the screen is taken to its nearest edge,
// as the driver kept the pointer on the screen; a wheel turn happens where the pointer is (the
// event's cell is not looked at). A move with no button held only moves the pointer: no event
// for the program. Returns false when the queue was full and the event was dropped.
bool PushMouseEvent(const MouseEvent& event);

// ---- The program ----

// True when an event waits, whether or not keys typed before it still wait too. Not a service
// call: testing it between key tests keeps a poll loop a poll loop (console::KeyPressed).
bool MouseEventWaiting();

// Takes the next event into `event`, once every key typed before it has been read; false (and
// `event` untouched) when none waits or a key typed earlier waits.
bool TakeMouseEvent(MouseEvent& event);

// Discards every event waiting; a button held stays held. The front end is told, so that events
// it still holds back go too. Called where the program flushes the keyboard.
void FlushMouse();

}  // namespace platform
