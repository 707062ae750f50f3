// Owns the order of the program: the main sequence from the data-file check to the closing
// picture, and the reset of every subsystem's state to program start.
#include "control/main_sequence.h"

#include "menus/main_menu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "reading/ansi_show.h"
#include "reading/issue_file.h"
#include "reading/viewer.h"
#include "screen/images.h"
#include "screen/palette.h"
#include "screen/shared.h"
#include "screen/snapshots.h"
#include "sound/dialogs.h"
#include "sound/music.h"

namespace control {

namespace console = platform::console;

void ResetProgramState() {
    // One line per subsystem, layer by layer; the menus keep no state of their own.
    screen::Shared = {};
    screen::Palette = {};
    screen::ResetScreenService();  // hands the snapshot slots' heap blocks back first
    reading::Reader = {};
    reading::Viewer = {};
    reading::AnsiShow = {};
    sound::SoundSettings = {};
    sound::Music = {};
}

void ZukMain() {
    ResetProgramState();
    // The console and screen services start before the main sequence.
    screen::InitScreenService();

    // Data-file check.
    console::TextColor(15);
    console::TextBackground(0);
    if (reading::OpenIssueFileAtStart() != 0) {
        console::WriteLine("ZUK Data File : ZUK3.DAT not found! ");
        platform::EndProgram(0);
    }

    // Sound setup and music.
    sound::SoundSettings.SoundEnabled = true;
    screen::ShowSetupScreen();
    sound::ChooseSoundDevice();
    if (sound::SoundSettings.SoundEnabled) {
        sound::ChooseIrq();
        sound::ChooseDma();
        sound::ChoosePort();
        sound::StartMusic();
    }

    // Title.
    screen::ReadPalette(screen::Palette.SavedPalette);
    screen::FadeOut(30);
    platform::FlushKeyboard();
    platform::FlushMouse();  // the clicks go with the keys
    screen::HideCursor();
    console::ClrScr();
    screen::FadeIn(0);
    screen::ScrollIntroPicture();
    screen::Shared.SelectedRow = 2;
    screen::ShowMainMenuScreen();
    screen::FadeIn(20);

    // Menus, for as long as the reader likes.
    menus::RunMainMenu();

    // Closing.
    screen::FadeOut(20);
    console::ClrScr();
    if (sound::SoundSettings.SoundEnabled) sound::StopMusic();
    screen::ShowClosingScreen();
    screen::FadeIn(30);
    console::GotoXY(1, 24);
    screen::ShowCursor();
    platform::EndProgram(0);
}

}  // namespace control
