/*
 * Defines the shared menu state, starting cleared, and a reset back to it.
 */
#include "menus/menu_globals.h"

namespace menus {

std::int16_t SelectedRow = 0;
std::uint8_t LastKey = 0;
bool QuitFlag = false;

void ResetMenuGlobals() {
    SelectedRow = 0;
    LastKey = 0;
    QuitFlag = false;
}

}  // namespace menus
