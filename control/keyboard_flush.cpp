/*
 * Empties the BIOS keyboard buffer by setting its head word to its tail word.
 */
#include "control/keyboard_flush.h"

#include "platform/keyboard.h"

namespace control {

void FlushKeyboard() {
    platform::WriteBiosWord(platform::kKeyboardHead,
                            platform::ReadBiosWord(platform::kKeyboardTail));
}

}  // namespace control
