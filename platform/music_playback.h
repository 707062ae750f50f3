// The playback thread: between BeginPlayback and EndPlayback it updates libmikmod, so the music
// goes on beside the program, which calls nothing of the engine meanwhile.
//
// Pacing. Device outputs pace themselves (PulseAudio and OSS block in their writes, SDL mixes in
// its own callback thread); the thread only naps between their updates. The file writers and the
// silent output mix a fixed block per update whatever the clock says, so for them the thread
// sleeps until the block is due (NextUpdateDue), keeping the music at real-time pace, and after a
// stall it goes on from where it was instead of catching up.
//
// Shutdown. An output can hang in its update (a stuck audio device); stopping waits at most
// kStopWait for the thread and otherwise leaves it behind with libmikmod, so the program still
// ends. Until the thread comes back, no driver can be loaded.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::music::detail {

// libmikmod 3.3's wav, raw and nosound drivers mix this many bytes per update (drv_wav.c,
// drv_nos.c): 8192 stereo 16-bit frames.
inline constexpr std::uint64_t kFileWriterBytesPerUpdate = 32768;

// How long stopping waits for the playback thread before leaving it behind.
inline constexpr auto kStopWait = std::chrono::seconds(1);

// The music one update of a fixed-block output mixes at `mixRate` Hz.
std::chrono::duration<double> BlockTime(int mixRate);

// Starts the thread. `napMs` > 0: the output paces itself and the thread naps that long between
// updates; 0: it mixes `blockTime` per update and the thread keeps it at real-time pace.
void StartPlaybackThread(int napMs, std::chrono::duration<double> blockTime);

// Stops the thread: true when it has stopped (or none ran), false when it did not come back from
// its update within kStopWait and was left behind.
bool StopPlaybackThread();

// True when no thread of the engine is stuck any more. A left-behind thread that has come back is
// forgotten, and the libmikmod state it kept (the module it played, the output) is released.
bool PlaybackThreadGone();

}  // namespace platform::music::detail
