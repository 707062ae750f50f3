// The sound setup dialogs: which device, IRQ, DMA channel and base port the music plays through.
// Each is a list in the setup picture's box, moved with Up/Down and confirmed with Enter; Esc ends
// the program. The answers fill the sound settings that StartMusic hands to the music engine.
#pragma once

#include <cstdint>
#include <string>

namespace sound {

// The choices of the dialogs. 255 (IRQ, DMA) and 0xFFFF (port) ask for autodetection until the
// driver load writes back the values in use.
struct SoundSettingsState {
    std::string DriverFileName;  // "GUS.MSE" ... "PAS.MSE"; empty when "No Sound" was chosen
    std::uint8_t SoundIrq = 0;
    std::uint8_t SoundDma = 0;
    std::uint16_t SoundPort = 0;
    bool SoundEnabled = false;     // set by the main sequence; cleared by "No Sound"
    std::uint8_t ExtendedKey = 0;  // the upper-cased second byte of the last extended key
};
// `SoundSettings = {}` puts them back to their values at program start.
extern SoundSettingsState SoundSettings;

// Called once each by the main sequence, over the setup picture, in this order (the last three
// only while SoundEnabled). Each returns after Enter, having stored the highlighted row's value;
// Esc writes the abort message at (1,24) and ends the program with exit code 0. A click on a row
// is that row and Enter, a right click is Esc, the wheel moves the highlight.
void ChooseSoundDevice();
void ChooseIrq();
void ChooseDma();
void ChoosePort();

// The highlighted row after extended key `extendedKey` (upper-cased scan code) in a dialog whose
// rows run from 15 to `lastRow`: 'P' (Down, Alt+F9) moves down, 'H' (Up, Alt+F1) up, within them.
std::int16_t NextDialogRow(std::int16_t row, std::uint8_t extendedKey, std::int16_t lastRow);

}  // namespace sound
