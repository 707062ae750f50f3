// The globals the menus share with the views, the title picture and the sound dialogs.
#pragma once

#include <cstdint>

namespace menus {

// The screen row of the highlighted item of the menu or dialog in use; also the article viewer's
// row counter and the sound dialogs' selection, so every menu sets it again after a view.
extern std::int16_t SelectedRow;
// The last key byte read (menus store the first byte upper-cased, an extended key's second byte
// as read).
extern std::uint8_t LastKey;
// Ends the current menu, dialog or viewer loop.
extern bool QuitFlag;

// Puts the three back to their values at program start.
void ResetMenuGlobals();

}  // namespace menus
