// The host outputs a driver file may name, and opening one through libmikmod.
//
// Only libmikmod drivers that fail cleanly are offered: "alsa" aborts the process in libmikmod
// 3.3.11 when there is no device, "pipe" would run a command named by the file and "stdout" would
// send raw audio to the terminal, so none of them can be named.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/driver_file.h"

namespace platform::music::detail {

// clang-format off
struct Output {
    std::string_view alias;  // libmikmod's driver alias
    bool writesFile;         // takes the driver file's "file" setting
    int napMs;               // pause between updates of an output that paces itself; 0: the
                             // output mixes a fixed block per update and is paced by the thread
};
inline constexpr std::array<Output, 7> kOutputs = {{
    {"pulseaudio", false, 10},  // blocks in its writes
    {"sdl",        false, 50},  // mixes in SDL's own thread; the update has nothing to do
    {"openal",     false, 10},  // refills its queue of buffers
    {"oss",        false, 10},  // blocks in its writes
    {"nosound",    false, 0},
    {"wav",        true,  0},
    {"raw",        true,  0},
}};
// clang-format on

// Registers libmikmod's drivers and the GDM loader, the first time only.
void RegisterOnce();

// Tries the driver file's outputs in order at `mixRate` Hz; the first that opens is the engine's
// output from then on (with its recording, for the file writers). Returns 0 or a driver-load
// result: no output opens, or none had memory for its mixer.
std::uint16_t OpenOutput(const DriverSettings& file, int mixRate);

// Closes libmikmod's output (MikMod_Exit), and for "sdl" what libmikmod left of SDL's audio.
void CloseOutput(const Output& output);

}  // namespace platform::music::detail
