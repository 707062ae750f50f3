// The music engine's state, all in one place, and the result codes its parts give. Only the
// engine's own files (music_*.cpp) include this.
//
// What a loaded driver holds (the output, the module, the recording) is given back by
// ReleaseDriver, which a machine reset calls too. The playback thread, libmikmod's registrations
// and the statistics last as long as the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/music_engine.h"
#include "platform/music_output.h"
#include "platform/music_recording.h"

struct MODULE;  // libmikmod's loaded module

namespace platform::music::detail {

// Driver-load results (see LoadDriver; kNotADriverFile, 10, is in driver_file.h).
inline constexpr std::uint16_t kNoPort = 1, kNoIrq = 2, kNoDma = 3, kNoResponse = 6;
inline constexpr std::uint16_t kNoMixMemory = 8, kFileTooLarge = 9, kReadFailure = 11;
// Module-load results (see LoadMusicModule).
inline constexpr std::uint16_t kCorrupt = 1, kBadFormat = 3, kNoMemory = 4, kBadSamples = 5;

// What the program has loaded: from a successful LoadDriver to ReleaseDriver.
struct LoadedDriver {
    bool loaded = false;
    const Output* output = nullptr;  // the host output in use (an entry of kOutputs)
    int mixRate = 44100;             // Hz
    MODULE* module = nullptr;
    bool playing = false;
    int heldStderr = -1;  // the real stderr while it is kept quiet for the driver's life
    Recording recording;  // the file the wav or raw output writes
};

// The playback thread (see music_playback.h).
struct PlaybackThread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;  // under `mutex`
    bool threadDone = false;     // under `mutex`: the playback loop has returned
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> updates{0};
    std::atomic<std::uint64_t> cpuNanos{0};
    // A thread left behind in a stuck update keeps libmikmod, and the module it played, until it
    // comes back (if ever); the next LoadDriver then finishes the release.
    bool abandoned = false;
    MODULE* leftModule = nullptr;
    void (*update)() = nullptr;  // what the thread calls to update; nullptr: MikMod_Update
};

struct EngineState {
    bool registered = false;  // libmikmod's drivers and the GDM loader
    LoadedDriver driver;
    PlaybackThread playback;
    EngineStats stats;

    // At process exit, a thread still playing (the program ended without its exit hook) is
    // stopped, within kStopWait, rather than left to terminate the process.
    ~EngineState();
};

// The one engine state of the process.
EngineState& Engine();

}  // namespace platform::music::detail
