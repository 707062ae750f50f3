// The music engine's driver files: small text files of our own in the issue folder, one per card
// of the setup dialog, that name the host outputs to try and the resources the emulated card
// reports. The format (also in sound/README.md):
//
//   ZUK3 MUSIC DRIVER 1                        the identification line, exactly
//   # comment  or  ; comment                   ignored, as are blank lines and unknown keys
//   output = pulseaudio, sdl, oss, nosound     the outputs to try, in order
//   file   = session.wav                       what the wav and raw outputs write
//   port   = 220h      irq = 5      dma = 1    the card's resources (port in hex: 220h or 0x220)
//
// Used by LoadDriver; pure, so the fuzz target and the tests feed it any text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::music {

struct DriverSettings {
    std::vector<std::string> outputs;  // lower case, in the order given
    std::string file = "zuk3.wav";
    std::optional<std::uint16_t> port;  // 0..FFFEh (FFFFh is the autodetect request itself)
    std::optional<std::uint8_t> irq;    // 0..15
    std::optional<std::uint8_t> dma;    // 0..7
};

// The driver-load result for a file that is no driver file of ours ("MSE has invalid
// identification string"): a wrong first line, a line that is no "key = value", or a `file` the
// engine may not write.
inline constexpr std::uint16_t kNotADriverFile = 10;

// Reads the text of a driver file into `out`; 0, or kNotADriverFile. A UTF-8 byte order mark in
// front of the identification line (Notepad writes one) is skipped. A malformed or out-of-range
// port, irq or dma value leaves that resource unset (a port must be hex, 220h or 0x220; irq and
// dma may be decimal too), so asking for it to be autodetected fails with its own message.
std::uint16_t ParseDriverFile(std::string_view text, DriverSettings& out);

// True when the wav and raw outputs may write `name`: a plain file name of the issue folder (no
// folder part, not hidden) ending in .wav or .raw, so none of the issue's own files (zuk3.dat,
// zuk3.gdm, the driver files, the program) nor any other file of the folder's owner can be
// overwritten; without commas, which libmikmod takes as the end of its setting, or control bytes.
bool RecordingNameAllowed(std::string_view name);

}  // namespace platform::music
