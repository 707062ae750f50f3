// Dropping typed-ahead keys.
#pragma once

namespace control {

// Discards every keystroke waiting in the BIOS keyboard buffer by copying its tail word
// (0040:001C) into its head word (0040:001A). A second byte that the key reader holds back from
// an extended key is not touched. Used by the main sequence, the main menu and the ANSI show.
void FlushKeyboard();

}  // namespace control
