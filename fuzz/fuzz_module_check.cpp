// The music engine's module check on any module. Whatever the check accepts is handed to the
// module player as the engine would hand it, and must load (or be refused) without hanging or
// crashing: libFuzzer's -timeout catches a load that never ends, as the 242-byte module
// did before the check walked the patterns.
#include <mikmod.h>

#include <cstdint>
#include <span>

#include "platform/gdm_check.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterLoader(&load_gdm);
    md_device = 0;
    return MikMod_Init("");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 157) return 0;  // the engine reads the header itself first
    if (platform::music::ModuleDefect(std::span(data, size)) != nullptr) return 0;
    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                    64, 0);
    if (module != nullptr) Player_Free(module);
    return 0;
}
