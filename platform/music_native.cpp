// The music engine's host on Linux: all of libmikmod's drivers, fed by the engine's own thread.
#include <mikmod.h>

#include <string>

#include "platform/music_sound_system.h"

namespace platform::music::sound_system {

void RegisterDrivers() {
    MikMod_RegisterAllDrivers();
}

int DriverFromAlias(std::string_view alias) {
    return MikMod_DriverFromAlias(std::string(alias).c_str());
}

bool NeedsPlaybackThread() {
    return true;
}

}  // namespace platform::music::sound_system
