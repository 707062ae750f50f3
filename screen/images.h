// The built-in full-screen pictures and the title scroll. Each Show* copies its picture to text
// memory at 0xB800:0000, row n of the picture to screen row n; rows below it stay as they were.
#pragma once

namespace screen {

void ShowSetupScreen();     // 22 rows; the start-up shows it before the sound dialogs
void ShowMainMenuScreen();  // 25 rows; before the main menu and on leaving a submenu
void ShowSubMenuScreen();   // 25 rows; on entering any submenu
void ShowViewerScreen();    // 25 rows; the article viewer's frame
void ShowClosingScreen();   // 23 rows; at the end

// Scrolls the title picture up the screen in 47 steps of 3 ms, then waits for a key and stores
// the byte read in LastKey (a click: the key it stands for). Called once by the main sequence.
void ScrollIntroPicture();

}  // namespace screen
