// Palette fades. The palette is read once into SavedPalette; every fade rewrites all 256 DAC
// entries from it, one step per vertical retrace, 64 steps a fade.
#pragma once

#include <array>
#include <cstdint>

namespace screen {

struct PaletteState {
    // The normal palette captured at start, entry-major: red, green, blue of entry i at 3i..3i+2.
    std::array<std::uint8_t, 768> SavedPalette{};
    // The level of the fade in progress, 0-63.
    std::uint16_t FadeLevel = 0;
};
// `Palette = {}` puts them back to their values at program start.
extern PaletteState Palette;

// Returns at the end of a vertical retrace (at once if one is in progress, at its end).
void WaitRetrace();
// Fills `palette` from the DAC (768 reads from entry 0). Called once, by the main sequence.
void ReadPalette(std::array<std::uint8_t, 768>& palette);
// Writes SavedPalette scaled by level/63.
void SetPaletteLevel(std::uint8_t level);
// Writes SavedPalette blended toward (red, green, blue): level 63 the tint, 0 the saved palette.
void SetPaletteTint(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t level);

// To black (63 down to 0), from black (0 up to 63), from the tint back to normal (63 down to 0).
void FadeOut(std::uint16_t stepDelayMs);
void FadeIn(std::uint16_t stepDelayMs);
void FadeFromTint(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                  std::uint16_t stepDelayMs);

// The byte written for saved component `saved` at `level` (pure; the fades use them).
std::uint8_t LevelComponent(std::uint8_t saved, std::uint8_t level);
std::uint8_t TintComponent(std::uint8_t saved, std::uint8_t tint, std::uint8_t level);

}  // namespace screen
