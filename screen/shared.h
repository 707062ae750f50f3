// The few globals every subsystem of the magazine shares: the menus, the views, the title picture
// and the sound dialogs all read keys into LastKey and move SelectedRow. They live at the bottom
// layer so that no subsystem has to include a higher one to reach them.
#pragma once

#include <cstdint>

namespace screen {

struct SharedState {
    // The screen row of the highlighted item of the menu or dialog in use; also the article
    // viewer's row counter and the sound dialogs' selection, so every menu sets it again after a
    // view.
    std::int16_t SelectedRow = 0;
    // The last key byte read (menus store the first byte upper-cased, an extended key's second byte
    // as read).
    std::uint8_t LastKey = 0;
    // Ends the current menu, dialog or viewer loop.
    bool QuitFlag = false;
};

// `Shared = {}` puts them back to their values at program start.
extern SharedState Shared;

}  // namespace screen
