// Key steps the tests script the magazine with: presses typed ahead or read one at a time, the
// usual ways through the dialogs and menus, and lists of steps joined in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frontends/headless/headless.h"

namespace zuktest {

using Steps = std::vector<headless::Step>;

// The parts one after the other: Join({Press(keys::Down, 2), {Key(keys::Enter), Idle()}}).
Steps Join(std::initializer_list<Steps> parts);

// `times` presses of `keystroke`, typed ahead: all of them wait in the BIOS buffer (it holds 15)
// until the program reads them.
Steps Press(std::uint16_t keystroke, int times = 1);
// The keys in order, typed ahead.
Steps Press(std::initializer_list<std::uint16_t> keystrokes);

// Each press followed by Idle: the program reads a key before the next one is pressed.
Steps PressEach(std::uint16_t keystroke, int times);
Steps PressEach(std::initializer_list<std::uint16_t> keystrokes);

// Opens item `index` (0 is the first) of the menu shown with its first item highlighted: Down
// `index` times and Enter, typed ahead.
Steps OpenItem(int index);

// In the sound device dialog: Down to "No Sound", the seventh entry, and Enter.
Steps ChooseNoSound();

}  // namespace zuktest
