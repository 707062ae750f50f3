// The test programs' shared beginnings.
#include "tests/support/program_test.h"

#include "menus/main_menu.h"
#include "platform/console.h"
#include "screen/images.h"
#include "screen/palette.h"
#include "screen/shared.h"
#include "screen/snapshots.h"

namespace zuktest {

void RunMainMenuAsTheSequenceDoes() {
    // The program state is reset first, so every step after it starts from the globals' values at
    // program start.
    control::ResetProgramState();
    screen::InitScreenService();
    screen::ReadPalette(screen::Palette.SavedPalette);
    platform::console::TextColor(15);
    platform::console::TextBackground(0);
    screen::HideCursor();
    // Set before the menu picture is drawn, so row 2 is the one shown highlighted.
    screen::Shared.SelectedRow = 2;
    screen::ShowMainMenuScreen();
    menus::RunMainMenu();
}

}  // namespace zuktest
