// The music engine: the nine operations of the DOS sound kit the magazine was written for, played
// by libmikmod. A driver file names the host output to use and the resources of the emulated card
// (see the README); the module is a GDM file read through the DOS file services. Between
// BeginPlayback and EndPlayback (or ReleaseDriver) a thread of the engine's own keeps the music
// going; the program calls nothing in between.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/gdm_format.h"

namespace platform::music {

using ModuleHeaderBytes = std::array<std::uint8_t, gdm::kHeaderBytes>;

// Called by StartMusic. Loads the driver file `fileName` (from byte `position` on) and opens its
// output at the rate setting (kHz, 44 and 45 meaning 44.1 kHz). `port`, `irq` and `dma` come back
// as the card uses them: an autodetect request (0xFFFF, 255, 255) is replaced by the driver file's
// values; explicit values are handed back unchanged. Returns 0 or a driver-load result code:
// 1/2/3 no port/IRQ/DMA to autodetect, 6 no output opens, 9 file too large, 10 not a driver file,
// 11 file unreadable.
std::uint16_t LoadDriver(const std::string& fileName, std::uint32_t position,
                         std::uint8_t rateSetting, std::uint16_t bufferSize, std::uint16_t& port,
                         std::uint8_t& irq, std::uint8_t& dma);

// Called by StopMusic and as the program's exit hook: stops the playback thread, frees any module,
// closes the output and finishes a recording (music_recording.h: named, or removed when it got no
// sound). Does nothing when no driver is loaded.
void ReleaseDriver();

// Called by StartMusic. There is no expanded-memory manager on this machine: always false.
bool HasExpandedMemory();

// Called by StartMusic with the open module file. Reads the whole GDM module from `position`,
// fills `header` with its first 157 bytes and loads it into the engine (the file can be closed
// afterwards). `flags` is left as it is. Returns 0 or a module-load result code: 1 corrupt,
// 3 not a GDM module, 4 too large (or no driver loaded), 5 samples unreadable.
std::uint16_t LoadMusicModule(dos::Handle file, std::uint32_t position, std::uint16_t& flags,
                              ModuleHeaderBytes& header);

// Called by StartMusic: starts the output for the module's channels. The result means nothing.
std::uint16_t BeginOutput(std::uint8_t channels, std::uint8_t options);

// Called by StartMusic: the module plays from now on, serviced by the engine's own thread.
void BeginPlayback();

// Called by StopMusic, in this order: stop the music (and the thread), stop the output, free the
// module. Each does nothing when there is nothing to stop or free. The playback thread gets about
// a second to stop; one stuck in its output (an audio device that no longer takes data) is left
// behind with the sound system, so the program ends anyway, and the next LoadDriver fails with
// "Sound device does not respond" until it has come back.
void EndPlayback();
void EndOutput();
void DiscardMusicModule();

// What the engine has done since the last ResetStats, for tests and the benchmark.
struct EngineStats {
    int driverLoads = 0;     // successful LoadDriver calls
    int driverReleases = 0;  // ReleaseDriver calls that released a loaded driver
    int releaseCalls = 0;    // all ReleaseDriver calls
    bool driverLoaded = false;
    bool moduleLoaded = false;
    bool playbackThreadRunning = false;
    std::string output;                        // the output alias in use ("" when none)
    std::uint64_t updates = 0;                 // engine updates made since BeginPlayback
    std::uint64_t playbackThreadCpuNanos = 0;  // CPU time used by the playback thread so far
    // The module's channel pans (0..255, 512 surround).
    std::array<std::uint16_t, gdm::kChannelSlots> panning{};
    int moduleChannels = 0;
};
EngineStats Stats();
void ResetStats();

// Seconds of music mixed so far by a file or silent output (0 for device outputs).
double SecondsMixed();

// The pacing of an output that mixes a fixed block per update (wav, raw, nosound): the updates
// made since the anchor are due one block apart, so the next is due at anchor + updates blocks.
// When the thread finds itself more than kMaxPacingLag behind (the process was stopped, the
// machine suspended), the update it just made starts a new count from now instead of the missed
// ones following back to back, so the music goes on from where it was.
struct Pacing {
    std::int64_t anchor = 0;    // host nanoseconds
    std::uint64_t updates = 0;  // updates made since the anchor
};
inline constexpr std::int64_t kMaxPacingLag = 500'000'000;

// Called by the playback thread after each update, at host time `now`: counts the update and
// returns the host time at which the next one is due.
std::int64_t NextUpdateDue(Pacing& pacing, std::int64_t now, std::int64_t blockNanos);

// Tests: makes the playback thread call `update` instead of libmikmod's update, for instance one
// that blocks as a stuck audio device does; nullptr puts libmikmod's back.
void SetUpdateForTests(void (*update)());

// Tests: runs `hook` each time the engine has created the file of a recording, before anything is
// written to it: the moment another process could plant a link under the recording's name.
// nullptr for none.
void SetRecordingHookForTests(void (*hook)());

}  // namespace platform::music
