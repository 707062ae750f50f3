// The background music: StartMusic loads the chosen driver and zuk3.gdm through the music engine,
// starts playback and writes the status line; StopMusic takes it all down again at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/music_engine.h"

namespace sound {

struct MusicState {
    std::uint16_t OutputRateSetting = 0;  // handed to the engine as one byte
    std::uint16_t OutputBufferSize = 0;
    platform::dos::Handle ModuleFile = platform::dos::kNoHandle;  // open only while loading
    std::uint16_t ModuleLoadFlags = 0;                  // 1 with an expanded-memory manager
    platform::music::ModuleHeaderBytes ModuleHeader{};  // the module's first 157 bytes
    std::uint16_t ChannelCount = 0;  // entries of the header's channel table not 255
};
// `Music = {}` puts it back to its values at program start.
extern MusicState Music;

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// Called once by the main sequence after the port dialog, while SoundEnabled: loads the driver
// (and from then on the exit hook releases it), loads zuk3.gdm, starts the music and writes the
// status line at (6,23). Every failure ends the program through FatalMessage.
void StartMusic();

// Called once by the main sequence at the end, while SoundEnabled: stops the music and output and
// frees the module and the driver.
void StopMusic();

// Writes a line end, `message` and a line end at the cursor, then ends the program (exit code 0).
[[noreturn]] void FatalMessage(std::string_view message);

// The number of entries of the header's channel table (offsets 81..112) that are not 255.
std::uint16_t CountChannels(const platform::music::ModuleHeaderBytes& header);

// The low 12 bits of `value` as three hex digits and "h" (0x220 gives "220h").
std::string HexWord(std::uint16_t value);

// The message for a driver-load or module-load result; empty for 0 and for codes without one.
std::string_view DriverLoadMessage(std::uint16_t result);
std::string_view ModuleLoadMessage(std::uint16_t result);

}  // namespace sound
