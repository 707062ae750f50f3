// The music engine's check of a GDM module before the module player sees it. The player trusts
// the module's own numbers: a pattern whose effect chain runs past its end sends it reading, for
// ever, past the end of the data; a loop past the end of a sample plays memory that is not the
// sample. LoadMusicModule refuses every module this check faults as corrupt; the fuzz target
// holds the check to "whatever it accepts, the player loads without hanging".
#pragma once

#include <cstdint>
#include <span>

namespace platform::music {

// What is wrong with the module `bytes` (a short English phrase), or nullptr when it holds
// together. Walks the module as a GDM loader reads it: the blocks the header locates lie inside
// the file; every order names a pattern; each pattern's cells are read exactly as they are packed
// (a note takes two bytes, each effect two, and an effect with the "more" bit set has another
// after it) and none reads past its pattern's length; no pattern has more than 64 rows or a cell
// on a channel the pan map does not give the module; every sample lies inside the sample data,
// is 8-bit mono and loops inside itself.
const char* ModuleDefect(std::span<const std::uint8_t> bytes);

}  // namespace platform::music
