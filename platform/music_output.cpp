// Opening and closing the engine's host output.
#include "platform/music_output.h"

#include <dlfcn.h>
#include <mikmod.h>

#include <algorithm>
#include <string>

#include "platform/music_sound_system.h"
#include "platform/music_recording.h"
#include "platform/music_state.h"
#include "platform/quiet_stderr.h"
#include "platform/runtime.h"

namespace platform::music::detail {
namespace {

// libmikmod's sdl output starts SDL's audio subsystem, and with it SDL's device hot-plug thread,
// but never finishes it: not when the device fails to open, not at MikMod_Exit. Called after
// either, this finishes the start libmikmod made. SDL is reached through the library libmikmod
// already loaded, so the build needs no SDL headers; when libmikmod's SDL_Init itself failed,
// or there is no SDL, there is nothing to finish.
void FinishSdlAudio() {
    constexpr std::uint32_t kSdlInitAudio = 0x10;
    using WasInit = std::uint32_t (*)(std::uint32_t);
    using QuitSubSystem = void (*)(std::uint32_t);
    const auto wasInit = reinterpret_cast<WasInit>(::dlsym(RTLD_DEFAULT, "SDL_WasInit"));
    const auto quit = reinterpret_cast<QuitSubSystem>(::dlsym(RTLD_DEFAULT, "SDL_QuitSubSystem"));
    if (wasInit == nullptr || quit == nullptr || (wasInit(kSdlInitAudio) & kSdlInitAudio) == 0)
        return;
    quit(kSdlInitAudio);
}

}  // namespace

void RegisterOnce() {
    EngineState& engine = Engine();
    if (engine.registered) return;
    MikMod_InitThreads();
    sound_system::RegisterDrivers();
    MikMod_RegisterLoader(&load_gdm);
    engine.registered = true;
}

std::uint16_t OpenOutput(const DriverSettings& file, int mixRate) {
    LoadedDriver& driver = Engine().driver;
    int lastError = 0;
    for (const std::string& alias : file.outputs) {
        const auto found = std::find_if(kOutputs.begin(), kOutputs.end(),
                                        [&](const Output& o) { return o.alias == alias; });
        if (found == kOutputs.end()) continue;
        const int device = sound_system::DriverFromAlias(alias);
        if (device <= 0) continue;
        std::string params;
        Recording recording;
        if (found->writesFile) {
            std::string why;
            if (!CreateRecording(file.file, recording, why)) {
                LeaveHostMessage("the music was not recorded: " + file.file + " " + why);
                continue;
            }
            params = "file=" + RecordingPath(recording);
        }
        md_device = static_cast<UWORD>(device);
        md_mixfreq = static_cast<UWORD>(mixRate);
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX | DMODE_INTERP;
        md_pansep = 128;
        md_reverb = 0;
        int result;
        {
            QuietCall quiet;
            result = MikMod_Init(params.c_str());
        }
        if (result == 0) {
            driver.output = &*found;
            driver.mixRate = md_mixfreq;
            driver.recording = std::move(recording);
            return 0;
        }
        DropRecording(recording);
        lastError = MikMod_errno;
        if (alias == "sdl") {
            QuietCall quiet;
            FinishSdlAudio();
        }
    }
    if (lastError == MMERR_OUT_OF_MEMORY || lastError == MMERR_INITIALIZING_MIXER)
        return kNoMixMemory;
    return kNoResponse;
}

void CloseOutput(const Output& output) {
    QuietCall quiet;
    MikMod_Exit();
    if (output.alias == "sdl") FinishSdlAudio();
}

}  // namespace platform::music::detail
