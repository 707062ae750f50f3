// The VGA's own picture of the text screen: 720x400 pixels, 80x25 cells of 9x16, the 8x16 CP437
// font, colours through the DAC. The window front end shows it, zukrun's `shot` and the README's
// gallery save it as PNG, the browser front end draws it into a canvas.
//
// Reference (what the VGA does in 80x25 colour text and what this renderer keeps; the timing of
// blink and cursor, the cursor's scan lines and the DAC's levels are in platform/display.h):
//   cell         9x16 pixels; the font gives 8 columns, the 9th repeats the 8th for characters
//                0xC0-0xDF (line graphics, so box lines join) and is background otherwise
//   attribute    bits 0-3 foreground, 4-6 background, bit 7 blink (blink enabled, the BIOS default)
//   colour       text colour -> attribute controller -> DAC entry (0-5, 20, 7, 56-63) -> 6-bit
//                R, G, B -> platform::Dac8
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/vga/scale.h"
#include "platform/display.h"

namespace vga {

inline constexpr int kFrameWidth = 720, kFrameHeight = 400;
inline constexpr int kCellWidth = 9, kCellHeight = 16;
inline constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 4;

// Renders `display` in `phase` into rgba: 720*400*4 bytes, R,G,B,A.
void Render(const platform::DisplayState& display, platform::Phase phase, std::uint8_t* rgba);

// Renders only the cells of `cells` into their place in rgba (720*400*4 bytes); the other pixels
// are left as they are. A front end that presents only what changed calls it.
void RenderCells(const platform::DisplayState& display, platform::Phase phase,
                 const platform::CellRect& cells, std::uint8_t* rgba);

// The machine's displayed screen as the VGA shows it now, in `phase`.
void RenderFrame(std::uint8_t* rgba, platform::Phase phase);

// The screen as it stands, as a picture to keep: the machine's displayed screen with the cursor
// and blinking text in their "on" phase, in `look`, OutputWidth x OutputHeight RGBA pixels.
// zukrun's `shot`, the window's screenshot key and the page's "Save picture" all save this.
std::vector<std::uint8_t> RenderShot(const Look& look);

// The 8x16 glyph of a CP437 byte: 16 rows, bit 7 the leftmost pixel: the IBM VGA's ROM font,
// rasterised at build time by FreeType from Px_IBM_VGA8.ttf (Debian package `fonts-pc`).
const std::array<std::uint8_t, 16>& Glyph(std::uint8_t ch);

}  // namespace vga
