// The VGA's own picture of the text screen: 720x400 pixels, 80x25 cells of 9x16, the 8x16 CP437
// font, colours through the DAC. The window front end shows it, zukrun's `shot` and the README's
// gallery save it as PNG, the browser front end draws it into a canvas.
//
// Reference (what the VGA does in 80x25 colour text and what this renderer keeps):
//   cell         9x16 pixels; the font gives 8 columns, the 9th repeats the 8th for characters
//                0xC0-0xDF (line graphics, so box lines join) and is background otherwise
//   attribute    bits 0-3 foreground, 4-6 background, bit 7 blink (blink enabled, the BIOS default)
//   colour       text colour -> attribute controller -> DAC entry (0-5, 20, 7, 56-63) -> 6-bit
//                R, G, B; a level v shows as (v*255+31)/63 of 255
//   blink        blinking characters show as background for 16 frames of 70 Hz, then as
//                themselves for 16
//   cursor       scan lines start..end of the cursor's cell in the foreground colour, on for 8
//                frames and off for 8; start > end or bit 5 of start set: no cursor. The video
//                BIOS's cursor emulation first moves shapes given for an 8-line cell (6-7: the
//                underline) to the 16-line cell (13-14)
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "platform/video.h"

namespace vga {

inline constexpr int kFrameWidth = 720, kFrameHeight = 400;
inline constexpr int kCellWidth = 9, kCellHeight = 16;
inline constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 4;

// The on/off phases of blinking text and of the cursor. "On": blinking text shows, the cursor is
// drawn (when visible).
struct Phase {
    bool blinkOn = true;
    bool cursorOn = true;
    bool operator==(const Phase&) const = default;
};

// Renders the displayed text screen as the VGA shows it now (text memory, DAC through the
// attribute controller mapping, cursor shape/position, blink) into rgba: 720*400*4 bytes, R,G,B,A.
void RenderFrame(std::uint8_t* rgba, Phase phase);

// Phase at an emulated time (blink toggles every 16 frames of 70 Hz, cursor every 8).
Phase PhaseAt(platform::Nanos now);

// The first emulated time after `now` at which PhaseAt changes (a multiple of 8 frames).
platform::Nanos NextPhaseChange(platform::Nanos now);

// The number of whole 70 Hz frames (vertical retraces) before emulated time `now`, and the time
// at which frame `frame` starts.
std::uint64_t FrameAt(platform::Nanos now);
platform::Nanos FrameStart(std::uint64_t frame);

// ---- The pieces RenderFrame is made of, for the tests and the front ends ----

// A 6-bit DAC level as an 8-bit one: (v*255+31)/63.
constexpr std::uint8_t Dac8(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & 63) * 255 + 31) / 63);
}

// The 8x16 glyph of a CP437 byte: 16 rows, bit 7 the leftmost pixel: the IBM VGA's ROM font,
// rasterised at build time by FreeType from Px_IBM_VGA8.ttf (Debian package `fonts-pc`).
const std::array<std::uint8_t, 16>& Glyph(std::uint8_t ch);

// The scan lines the VGA draws the cursor on, after the video BIOS's cursor emulation of the
// shape (start, end) set through int 10h function 1. `visible` false: no cursor.
struct CursorLines {
    int first = 0, last = 0;
    bool visible = false;
    bool operator==(const CursorLines&) const = default;
};
CursorLines CursorScanLines(std::uint8_t start, std::uint8_t end);

// What the display shows, apart from the machine: a 4000-byte page (character, attribute), the
// 16 text colours as the DAC holds them (6-bit), the cursor.
struct Screen {
    const std::uint8_t* page = nullptr;
    std::array<platform::Rgb, 16> colors{};
    platform::CursorState cursor{};
};

// The machine's displayed screen now.
Screen MachineScreen();

// Renders `screen` in `phase` into rgba (720*400*4 bytes).
void Render(const Screen& screen, Phase phase, std::uint8_t* rgba);

// The phase bits that change `screen`'s picture: blinkOn matters only when some cell blinks,
// cursorOn only when the cursor is visible. The others come back "on", so two phases that give
// the same picture compare equal.
Phase EffectivePhase(const Screen& screen, Phase phase);

}  // namespace vga
