// The tune source reader on any text. A source it refuses gets a message with its line; a source
// it accepts must make a module that the music engine's check passes and that the module reader
// takes back with the same song (channels, patterns cell by cell, orders, speed and tempo), and
// whose playing order can be worked out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/gdm_check.h"
#include "tools/zuktune/tune.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zuktune::Song song;
    std::string error;
    if (!zuktune::ParseTune(text, song, error)) {
        FUZZ_CHECK(!error.empty(), "a refused source without a message");
        return 0;
    }
    // Small stand-in samples: synthesis is not under test here, and keeps each run short.
    std::vector<zuktune::Sample> samples(song.instruments.size());
    for (zuktune::Sample& s : samples) s.data.assign(32, 0x80);
    const std::vector<std::uint8_t> module = zuktune::WriteGdm(song, samples);
    FUZZ_CHECK(platform::music::ModuleDefect(module) == nullptr,
               "the engine's check refuses a module the writer made");

    zuktune::Song back;
    std::vector<zuktune::Sample> backSamples;
    FUZZ_CHECK(zuktune::ReadGdm(module, back, backSamples, error),
               "the reader refuses a module the writer made");
    FUZZ_CHECK(back.pans == song.pans && back.orders == song.orders && back.speed == song.speed &&
                   back.bpm == song.bpm,
               "the song settings do not come back");
    FUZZ_CHECK(back.patterns.size() == song.patterns.size(), "patterns lost or gained");
    for (std::size_t p = 0; p < song.patterns.size(); ++p) {
        FUZZ_CHECK(back.patterns[p].rows == song.patterns[p].rows,
                   "a pattern does not come back cell for cell");
    }
    FUZZ_CHECK(backSamples.size() == samples.size(), "samples lost or gained");
    zuktune::PlayOrder(song);
    return 0;
}
