// The waits and the click that the title picture, the dialogs and the views share.
#include "screen/mouse.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace screen {

namespace console = platform::console;

// Spins on the console's key test and the mouse queue and takes neither, so the caller still finds
// whatever ended the wait.
void WaitForKeyOrMouse() {
    while (!console::KeyPressed() && !platform::MouseEventWaiting()) {
    }
}

std::uint8_t TakeClickAsKey() {
    platform::MouseEvent event;
    // Releases and wheel turns ahead of the first press are taken and dropped, so they cannot end
    // a later wait again.
    while (platform::TakeMouseEvent(event)) {
        if (event.kind != platform::MouseEvent::Kind::Press) continue;
        return event.button == platform::MouseButton::Right ? platform::ascii::Esc
                                                            : platform::ascii::Enter;
    }
    return 0;
}

std::uint8_t ReadKeyOrClick() {
    for (;;) {
        WaitForKeyOrMouse();
        if (const std::uint8_t key = TakeClickAsKey(); key != 0) return key;
        // If only such dropped events ended the wait, no key is waiting either and the loop waits
        // again.
        if (console::KeyPressed()) return console::ReadKey();
    }
}

}  // namespace screen
