// The headless front end: a virtual clock, scripted keys through the real BIOS buffer, and the
// machine's state as text. The test suite and the zukrun tool drive the magazine through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/mouse.h"

namespace headless {

// One scripted action, taken at a wait of the program.
struct Step {
    enum class Kind { Key, Mouse, Idle, Sleep, Call } kind;
    std::uint16_t keystroke = 0;
    unsigned ms = 0;
    std::function<void()> call;
    platform::MouseEvent mouse{};
};

Step Key(std::uint16_t keystroke);      // press a key: it enters the BIOS buffer like a real one
Step CtrlBreak();                       // press Ctrl-Break
Step Mouse(const platform::MouseEvent& event);  // a mouse event, through the real mouse driver
Step Idle();                            // run until the program waits for a key with none pending
Step Sleep(unsigned ms);                // let `ms` of emulated time pass
Step Call(std::function<void()> call);  // run `call` at this point (inspect the machine)

// A click on the cell (column, row), 1-based: the button pressed and released there.
std::vector<Step> Click(int column, int row,
                        platform::MouseButton button = platform::MouseButton::Left);
// The left button pressed on (column, row), the pointer dragged to (toColumn, toRow) and the
// button released there.
std::vector<Step> Drag(int column, int row, int toColumn, int toRow);
// The wheel turned `notches` where the pointer is: positive toward the reader (scrolling down).
Step Wheel(int notches);

// Keys for text: one Key step per character.
std::vector<Step> Type(const std::string& text);

struct Result {
    int code = 0;        // the program's exit code
    bool ended = false;  // false: the steps ran out and the program was ended as on a hang-up
    std::vector<std::string> messages;  // the host messages the run left (LeaveHostMessage)
};

// Called at the start of every wait of the program with its emulated time: from then until the
// next wait the display shows what it shows at the call (zukrun's `gif` follows the screen so).
using WaitWatcher = std::function<void(platform::Nanos now)>;

// Resets the machine with `config`, runs `entry` as the program and takes `steps` in order at its
// waits, telling `watcher` (if any) of each wait. When the steps run out, the program runs on
// until it waits for a key with none pending, and is then ended as on SIGHUP (exit hook
// included). Call steps left when the program ends run on its final state. `entry` may be any
// callable, so a test can capture what it checks.
Result Run(const std::function<void()>& entry, std::vector<Step> steps,
           platform::MachineConfig config = {}, WaitWatcher watcher = {});

// The emulated time the script has reached: inside a Call step, the time at which that step is
// taken (after the sleeps in front of it), which can be later than the start of the wait the
// program is in (platform::Now()). After the run, the program's final time.
platform::Nanos StepTime();

// The sections the program's views said they show (platform/showing.h), in order, since the
// last Run began: a name when a view opened, "" when it closed.
const std::vector<std::string>& SectionsShown();

// The displayed screen as 25 rows of UTF-8 text, CP437 shown as Unicode, 80 characters each.
std::vector<std::string> ScreenRows();
// The attribute bytes of the 25 rows, 160 hex digits each.
std::vector<std::string> AttrRows();
// "cursor COL ROW START END visible|hidden".
std::string CursorText();
// 16 lines "N R G B": text colour N as the DAC shows it now.
std::vector<std::string> PaletteLines();
// The attribute of the cell at (column, row), 1-based.
std::uint8_t AttrAt(int column, int row);
// The text of `length` cells from (column, row), as UTF-8.
std::string TextAt(int column, int row, int length);

}  // namespace headless
