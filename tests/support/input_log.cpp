// The input-logging program of the input path's tests.
#include "tests/support/input_log.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/mouse.h"

namespace zuktest {

// Busy-waits until a key or a mouse event is waiting. A waiting mouse event is always taken before
// a key, so when both are waiting, every queued mouse event is logged before the next key.
std::string LogInputUntilQ() {
    namespace console = platform::console;
    std::string log;
    for (;;) {
        while (!console::KeyPressed() && !platform::MouseEventWaiting()) {
        }
        if (platform::MouseEvent event; platform::TakeMouseEvent(event)) {
            // The letter comes from indexing "PRMW" with the kind's value, so the kinds must
            // number 0 to 3 in the order Press, Release, Move, Wheel; a press at column 5, row 6
            // adds "P5,6 ".
            log += "PRMW"[static_cast<int>(event.kind)] + std::to_string(event.column) + "," +
                   std::to_string(event.row) + " ";
            continue;
        }
        const std::uint8_t key = console::ReadKey();
        // The 'q' that ends the run is never added to the log.
        if (key == 'q') return log;
        char hex[4];
        // Four bytes hold two hex digits, the space and the terminating NUL, so 0x61 becomes "61
        // ".
        std::snprintf(hex, sizeof hex, "%02X ", key);
        log += hex;
    }
}

}  // namespace zuktest
