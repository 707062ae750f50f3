// How the music engine meets the host's sound system. Natively (music_native.cpp) libmikmod's own
// drivers play and the engine's playback thread keeps them fed. In the browser (music_web.cpp) the
// page's Web Audio is the one sound device and its audio callback mixes on demand, between the
// program's waits; there is no thread. Only the engine's own files (music_engine.cpp and
// music_output.cpp) call these.
#pragma once

#include <string_view>

namespace platform::music::sound_system {

// Called once, before the first driver loads: registers the libmikmod drivers this host has.
void RegisterDrivers();

// The libmikmod driver number that plays a driver file's `output` alias here; 0 when none does.
int DriverFromAlias(std::string_view alias);

// True when the engine must run its own playback thread between BeginPlayback and EndPlayback;
// false when the host pulls mixed frames itself.
bool NeedsPlaybackThread();

}  // namespace platform::music::sound_system
