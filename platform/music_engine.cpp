// The music engine over libmikmod 3.3.11: the nine operations, each a few steps over the engine's
// parts (music_output, music_recording, music_module, music_playback and quiet_stderr), with the
// state they share in music_state.h.
//
// Driver files: see driver_file.h. An output that cannot be opened is skipped for the next one.
// While a driver is loaded and stderr is a terminal, stderr is kept quiet (quiet_stderr.h).
#include "platform/music_engine.h"

#include <mikmod.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/driver_file.h"
#include "platform/machine_state.h"
#include "platform/music_sound_system.h"
#include "platform/music_module.h"
#include "platform/music_playback.h"
#include "platform/music_state.h"
#include "platform/quiet_stderr.h"

namespace platform::music {

namespace detail {

EngineState& Engine() {
    static EngineState engine;
    return engine;
}

EngineState::~EngineState() {
    if (playback.thread.joinable()) StopPlaybackThread();
}

}  // namespace detail

namespace {

using detail::Engine;

constexpr std::size_t kMaxDriverFileBytes = 4096;

// Reads the driver file through the DOS file services; 0 or a driver-load result.
std::uint16_t ReadDriverFile(const std::string& name, std::uint32_t position, DriverSettings& out) {
    dos::Handle handle = dos::kNoHandle;
    if (dos::OpenRead(name, handle) != 0) return detail::kReadFailure;
    std::string text(kMaxDriverFileBytes + 1, '\0');
    std::size_t got = 0;
    const bool ok =
        dos::Seek(handle, position) == 0 && dos::Read(handle, text.data(), text.size(), got) == 0;
    dos::Close(handle);
    if (!ok) return detail::kReadFailure;
    if (got > kMaxDriverFileBytes) return detail::kFileTooLarge;
    text.resize(got);
    return ParseDriverFile(text, out);
}

// Stops the thread, frees the module, closes the output and finishes the recording; the state is
// then as before the driver was loaded. Does nothing when no driver is loaded. When the playback
// thread is stuck in its update, libmikmod and the module are left to it and only the driver's
// side is cleared.
void Release() {
    detail::EngineState& engine = Engine();
    detail::LoadedDriver& driver = engine.driver;
    if (!driver.loaded) return;
    detail::RecordingEnd end;
    end.wav = driver.output->alias == "wav";
    end.mixRate = driver.mixRate;
    if (detail::StopPlaybackThread()) {
        if (driver.module != nullptr) {
            Player_Stop();
            Player_Free(driver.module);
        }
        detail::CloseOutput(*driver.output);
        end.bytesMixed = engine.playback.updates * detail::kFileWriterBytesPerUpdate;
    } else {
        engine.playback.leftModule = driver.module;
        end.outputClosed = false;
    }
    detail::FinishRecording(driver.recording, end);
    detail::RestoreStderr(driver.heldStderr);
    driver = detail::LoadedDriver{};
}

}  // namespace

std::uint16_t LoadDriver(const std::string& fileName, std::uint32_t position,
                         std::uint8_t rateSetting, std::uint16_t /*bufferSize*/,
                         std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma) {
    detail::LoadedDriver& driver = Engine().driver;
    if (driver.loaded) ReleaseDriver();
    DriverSettings file;
    if (const std::uint16_t result = ReadDriverFile(fileName, position, file)) return result;
    // The resources the card uses: explicit choices stand, autodetect takes the driver file's.
    if (port == 0xFFFF && !file.port) return detail::kNoPort;
    if (irq == 255 && !file.irq) return detail::kNoIrq;
    if (dma == 255 && !file.dma) return detail::kNoDma;

    // A playback thread left behind in a stuck device still holds the sound system.
    if (!detail::PlaybackThreadGone()) return detail::kNoResponse;
    detail::RegisterOnce();
    const int mixRate = rateSetting == 44 || rateSetting == 45 || rateSetting == 0
                            ? 44100
                            : std::clamp(rateSetting * 1000, 8000, 48000);
    const int held = ::isatty(2) ? detail::QuietStderr() : -1;
    if (const std::uint16_t result = detail::OpenOutput(file, mixRate)) {
        detail::RestoreStderr(held);
        return result;
    }
    driver.heldStderr = held;
    if (port == 0xFFFF) port = *file.port;
    if (irq == 255) irq = *file.irq;
    if (dma == 255) dma = *file.dma;
    driver.loaded = true;
    ++Engine().stats.driverLoads;
    return 0;
}

void ReleaseDriver() {
    detail::EngineState& engine = Engine();
    ++engine.stats.releaseCalls;
    if (!engine.driver.loaded) return;
    Release();
    ++engine.stats.driverReleases;
}

bool HasExpandedMemory() {
    return false;
}

std::uint16_t LoadMusicModule(dos::Handle file, std::uint32_t position, std::uint16_t& /*flags*/,
                              ModuleHeaderBytes& header) {
    detail::LoadedDriver& driver = Engine().driver;
    if (!driver.loaded) return detail::kNoMemory;  // nowhere to put the samples
    DiscardMusicModule();
    return detail::LoadModule(file, position, header, driver.module);
}

std::uint16_t BeginOutput(std::uint8_t /*channels*/, std::uint8_t /*options*/) {
    // The mixer already has a voice per module channel; this only switches the output on.
    if (!Engine().driver.loaded) return 1;
    detail::QuietCall quiet;
    return static_cast<std::uint16_t>(MikMod_EnableOutput());
}

void BeginPlayback() {
    detail::EngineState& engine = Engine();
    detail::LoadedDriver& driver = engine.driver;
    detail::PlaybackThread& playback = engine.playback;
    if (!driver.loaded || driver.module == nullptr || playback.thread.joinable() ||
        playback.abandoned)
        return;
    {
        detail::QuietCall quiet;
        Player_Start(driver.module);
    }
    driver.playing = true;
    playback.updates = 0;
    playback.cpuNanos = 0;
    if (!sound_system::NeedsPlaybackThread()) return;  // the host mixes on demand
    detail::StartPlaybackThread(driver.output->napMs, detail::BlockTime(driver.mixRate));
}

void EndPlayback() {
    detail::LoadedDriver& driver = Engine().driver;
    if (detail::StopPlaybackThread() && driver.playing) Player_Stop();
    driver.playing = false;
}

void EndOutput() {
    if (detail::StopPlaybackThread() && Engine().driver.loaded) MikMod_DisableOutput();
}

void DiscardMusicModule() {
    detail::LoadedDriver& driver = Engine().driver;
    // A module a stuck playback thread may still be playing stays for the release.
    if (!detail::StopPlaybackThread() || driver.module == nullptr) return;
    Player_Free(driver.module);
    driver.module = nullptr;
    driver.playing = false;
}

EngineStats Stats() {
    const detail::EngineState& engine = Engine();
    const detail::LoadedDriver& driver = engine.driver;
    const MODULE* module = driver.module;
    EngineStats s = engine.stats;
    s.driverLoaded = driver.loaded;
    s.moduleLoaded = module != nullptr;
    s.playbackThreadRunning = engine.playback.running;
    s.output = driver.output != nullptr ? std::string(driver.output->alias) : std::string();
    s.updates = engine.playback.updates;
    s.playbackThreadCpuNanos = engine.playback.cpuNanos;
    if (module != nullptr) {
        s.moduleChannels = module->numchn;
        for (int ch = 0; ch < module->numchn && ch < gdm::kChannelSlots; ++ch)
            s.panning[ch] = static_cast<std::uint16_t>(module->panning[ch]);
    }
    return s;
}

void ResetStats() {
    detail::EngineState& engine = Engine();
    engine.stats = EngineStats{};
    engine.playback.updates = 0;
    engine.playback.cpuNanos = 0;
}

double SecondsMixed() {
    const detail::LoadedDriver& driver = Engine().driver;
    if (driver.output == nullptr || driver.output->napMs > 0) return 0;
    return static_cast<double>(Engine().playback.updates) *
           detail::BlockTime(driver.mixRate).count();
}

}  // namespace platform::music

namespace platform::detail {

void ReleaseMusicEngine() {
    music::Release();
}

}  // namespace platform::detail
