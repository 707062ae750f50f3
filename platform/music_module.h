// Loading the GDM module into libmikmod: read whole through the DOS file services, checked (see
// gdm_check.h), loaded, and mended where libmikmod reads GDM modules otherwise than their tracker.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/music_engine.h"

struct MODULE;

namespace platform::music::detail {

// The largest module the engine loads; a larger one is refused before any of it is read.
inline constexpr std::uint64_t kMaxModuleBytes = 8u << 20;

// Reads the module from byte `position` of `file` on, fills `header` with its first 157 bytes and
// loads it: 0 with the module in `module`, or a module-load result (see LoadMusicModule).
std::uint16_t LoadModule(dos::Handle file, std::uint32_t position, ModuleHeaderBytes& header,
                         MODULE*& module);

}  // namespace platform::music::detail
