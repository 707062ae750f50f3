// The renderer's 8x16 font: one glyph per CP437 byte, 16 rows from the top, bit 7 the leftmost
// pixel. Defined in a file the build generates with tools/fontconv from the IBM VGA 8x16 ROM font
// (Px_IBM_VGA8.ttf, Debian package `fonts-pc`).
#pragma once

#include <array>
#include <cstdint>

namespace vga {

extern const std::array<std::array<std::uint8_t, 16>, 256> kFont;

}  // namespace vga
