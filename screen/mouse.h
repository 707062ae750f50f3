// The reader's mouse as the magazine's screens read it: the waits that a mouse event ends as a
// key does, and the click that stands for a key where any key goes on. The screens that answer
// the mouse item by item (the menus, the dialogs, the viewer) take its events themselves.
#pragma once

#include <cstdint>

namespace screen {

// Waits until a key or a mouse event waits, through the console's key test, so that it sleeps
// instead of spinning. Ctrl-Break ends the program here as at a key read. Used by the blocking
// key reads of the dialogs, the viewer and the title picture, which a click also ends.
void WaitForKeyOrMouse();

// Takes the mouse events that came before every key still waiting, up to the first button
// pressed, and returns the key that press stands for: Enter for the left button, Esc for the
// right. 0 when no button was pressed (the events taken, a wheel turn or a release, mean nothing
// here). Used where any key goes on: the title picture and the ANSI show.
std::uint8_t TakeClickAsKey();

// The title picture's key read: waits for a key or a click, and returns the key byte the console's
// key reader gives, or the key a click stands for (TakeClickAsKey).
std::uint8_t ReadKeyOrClick();

}  // namespace screen
