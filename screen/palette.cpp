// Owns the palette state and the fades: every DAC write of the magazine goes through here.
#include "screen/palette.h"

#include "platform/console.h"
#include "platform/video.h"

namespace screen {

PaletteState Palette;

namespace {

// The shape all three fades share: 64 palette writes from `from` to `to`, each right after a
// retrace has ended, followed by the step delay.
template <typename WriteStep>
void Fade(std::uint16_t from, std::uint16_t to, std::uint16_t stepDelayMs, WriteStep writeStep) {
    Palette.FadeLevel = from;
    for (;;) {
        WaitRetrace();
        writeStep(static_cast<std::uint8_t>(Palette.FadeLevel));
        platform::console::Delay(stepDelayMs);
        if (Palette.FadeLevel == to) break;
        Palette.FadeLevel = from < to ? Palette.FadeLevel + 1 : Palette.FadeLevel - 1;
    }
}
}  // namespace

std::uint8_t LevelComponent(std::uint8_t saved, std::uint8_t level) {
    return static_cast<std::uint8_t>(level * saved / 63);
}

std::uint8_t TintComponent(std::uint8_t saved, std::uint8_t tint, std::uint8_t level) {
    const auto difference = static_cast<std::int16_t>(tint - saved);
    // C++ division truncates toward zero, as the fade wants (-46.25 gives -46).
    const auto step = static_cast<std::int16_t>(difference * level / 63);
    return static_cast<std::uint8_t>((saved + step) & 0xFF);
}

void WaitRetrace() {
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) == 0) {
    }
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusVerticalRetrace) != 0) {
    }
}

void ReadPalette(std::array<std::uint8_t, 768>& palette) {
    platform::OutPort(platform::kDacReadIndexPort, 0);
    for (std::uint8_t& component : palette) component = platform::InPort(platform::kDacDataPort);
}

void SetPaletteLevel(std::uint8_t level) {
    platform::OutPort(platform::kDacWriteIndexPort, 0);
    for (std::uint8_t saved : Palette.SavedPalette)
        platform::OutPort(platform::kDacDataPort, LevelComponent(saved, level));
}

void SetPaletteTint(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t level) {
    const std::uint8_t tint[3] = {red, green, blue};
    platform::OutPort(platform::kDacWriteIndexPort, 0);
    for (std::size_t i = 0; i < Palette.SavedPalette.size(); ++i) {
        platform::OutPort(platform::kDacDataPort, TintComponent(Palette.SavedPalette[i], tint[i % 3], level));
    }
}

void FadeOut(std::uint16_t stepDelayMs) {
    Fade(63, 0, stepDelayMs, SetPaletteLevel);
}

void FadeIn(std::uint16_t stepDelayMs) {
    Fade(0, 63, stepDelayMs, SetPaletteLevel);
}

void FadeFromTint(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                  std::uint16_t stepDelayMs) {
    Fade(63, 0, stepDelayMs, [&](std::uint8_t level) { SetPaletteTint(red, green, blue, level); });
}

}  // namespace screen
