// The module writer's model of a tune: a readable source (song settings, synthesized instruments,
// patterns in a tracker-like grid, the order list) compiled into a GDM module that libmikmod,
// OpenMPT and libxmp all play alike. Used by the zuktune tool and by its round-trip tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdm_format.h"

namespace zuktune {

namespace gdm = platform::gdm;

// GDM effect numbers of the loader-safe subset (the only ones the source may use).
inline constexpr std::uint8_t kPortaUp = 0x01, kPortaDown = 0x02, kTonePorta = 0x03;
inline constexpr std::uint8_t kVolumeSlide = 0x0A, kJump = 0x0B, kSetVolume = 0x0C;
inline constexpr std::uint8_t kBreak = 0x0D, kExtended = 0x0E, kSpeed = 0x0F;
inline constexpr std::uint8_t kArpeggio = 0x10, kTempo = 0x1F;

// One cell of a pattern. `note` is the GDM note byte (octave << 4 | semitone 1..12), 0 for none.
struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;  // 1-based; 0 none (only together with no note)
    std::int8_t volume = -1;      // the volume column, 0..64; -1 none (written as effect 0x0C)
    std::uint8_t effect = 0;      // a GDM effect number; 0 none
    std::uint8_t param = 0;
    bool operator==(const Cell&) const = default;
};

using Row = std::vector<Cell>;  // one cell per channel

struct Pattern {
    std::string name;
    std::vector<Row> rows;  // gdm::kPatternRows rows
};

// How an instrument's sample is synthesized. Tones with `period` are built from whole cycles so
// they loop seamlessly; one-shot sounds (drums) give `rate` and `length` directly.
struct Instrument {
    int number = 0;
    std::string name;
    std::string tone = "sine";     // sine, triangle, saw, square, pulse, organ, noise
    double duty = 0.5;             // pulse width of "pulse"
    std::vector<double> partials;  // harmonic amplitudes of "organ"
    int period = 0;                // samples per cycle at C-4 (sets the C-4 rate); 0: one-shot
    int cycles = 0;                // cycles in the looped part
    int head = 0;                  // cycles before the loop (where attack and decay happen)
    int chorus = 0;                // a second voice with this many more cycles per loop
    double sub = 0;                // level of a square one octave below (needs even cycles)
    int rate = 0;                  // C-4 rate of a one-shot sound, Hz
    int length = 0;                // length of a one-shot sound, samples
    double pitch = 0;              // one-shot: oscillator frequency in Hz
    double sweepFrom = 0, sweepTo = 0, sweepTime = 0;  // one-shot: pitch glide in Hz, seconds
    double attack = 0, decay = 0, sustain = 1;         // seconds, seconds, level 0..1
    double noise = 0;                                  // white noise mixed in, 0..1
    double lowpass = 1;                                // one-pole low-pass coefficient, 1 = open
    double highpass = 0;                               // one-pole high-pass amount, 0 = off
    double drive = 0;                                  // soft clipping, 0 = clean
    int volume = 64;                                   // default volume 0..64
    unsigned seed = 1;                                 // noise generator seed
    int line = 0;                                      // where it was defined in the source
};

// A sample as it goes into the module: unsigned 8-bit PCM.
struct Sample {
    std::string name;
    std::vector<std::uint8_t> data;
    bool loop = false;
    std::uint32_t loopBegin = 0, loopEnd = 0;  // loopEnd exclusive
    std::uint16_t c4Rate = 8363;
    std::uint8_t volume = 64;
    bool operator==(const Sample&) const = default;
};

struct Song {
    std::string title, musician;
    int speed = 6;  // ticks per row
    int bpm = 125;  // row time = speed * 2.5 / bpm seconds
    std::vector<std::string> channelNames;
    std::vector<std::uint8_t> pans;  // per channel, 0 (left) .. 15 (right)
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int> orders;  // pattern indices
};

// Parses a tune source. On failure returns false with "LINE: message" in `error`.
bool ParseTune(std::string_view text, Song& song, std::string& error);

// Builds one instrument's sample; deterministic for a given instrument.
Sample Synthesize(const Instrument& instrument);

// Writes the module: header | orders | sample headers | patterns | sample data, padded to 256.
std::vector<std::uint8_t> WriteGdm(const Song& song, const std::vector<Sample>& samples);

// Reads a module written by WriteGdm back into a song (patterns named by number, no instrument
// recipes) and its samples. On failure returns false with a message in `error`.
bool ReadGdm(std::span<const std::uint8_t> bytes, Song& song, std::vector<Sample>& samples,
             std::string& error);

// Where the song is when: the rows in playing order with their start times, following speed and
// tempo changes, pattern breaks and jumps, up to the end or the first row played twice.
struct RowTime {
    int order = 0;
    int row = 0;
    double start = 0;  // seconds
};
struct Timeline {
    std::vector<RowTime> rows;
    double length = 0;   // seconds until the end or the loop
    bool loops = false;  // a jump leads back to a row already played
};
Timeline PlayOrder(const Song& song);

}  // namespace zuktune
