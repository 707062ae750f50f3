// The magazine's built-in pictures, in the text-memory layout: whole rows of 80 cells, each cell
// the code page 437 character byte then the attribute byte (background * 16 + foreground, blink
// never set). Converted at build time from the readable sources beside this header (*.pic).
// Copied to the screen by the screen-image operations and the title scroll.
#pragma once

#include <array>
#include <cstdint>

namespace assets {

// Sound setup: 22 rows; the device dialog's box, heading and list are part of the picture.
extern const std::array<std::uint8_t, 3520> SetupScreen;
// Main menu: 25 rows; blank panel at columns 2-17, rows 2-9, for the menu labels.
extern const std::array<std::uint8_t, 4000> MainMenuScreen;
// All five submenus: 25 rows; blank panel at columns 47-79, rows 5-13, for the labels.
extern const std::array<std::uint8_t, 4000> SubMenuScreen;
// Article viewer frame: 25 rows; text area columns 9-72, rows 6-20.
extern const std::array<std::uint8_t, 4000> ViewerScreen;
// Goodbye picture: 23 rows.
extern const std::array<std::uint8_t, 3680> ClosingScreen;
// Title picture scrolled in at start.
extern const std::array<std::uint8_t, 11526> IntroPicture;  // 72 rows, then 6 bytes of 0

}  // namespace assets
