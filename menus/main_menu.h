// The highlight-bar menus: two drawing layers over a picture and a polling key loop.
#pragma once

#include "menus/menu_tables.h"

namespace menus {

// Writes every normal label in colour 8; the foreground stays 8, the background is set to 0.
void DrawMenuItems(const MenuTable& menu);
// Writes the label of the item on SelectedRow in colour 11 (none if no item has that row).
void HighlightMenuItem(const MenuTable& menu);

// The main menu. The main sequence calls it once with the main menu picture shown and
// SelectedRow = 2; returns when the reader presses Esc (or right-clicks) there, with QuitFlag true.
// A click on an item opens it, the wheel moves the highlight.
void RunMainMenu();

// One submenu, entered from the main menu with SelectedRow at its first row. Returns on Esc (or a
// right click) with the main menu picture shown again and QuitFlag false.
void RunSubMenu(const MenuTable& menu);

}  // namespace menus
