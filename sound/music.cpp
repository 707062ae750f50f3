// Owns the music state: the driver and module loads through the music engine, the status line,
// and the messages a failed load ends the program with.
#include "sound/music.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/runtime.h"
#include "sound/dialogs.h"

namespace sound {

// The one MusicState instance; StartMusic fills its fields in order, and StopMusic does not read
// them.
MusicState Music;

namespace {

namespace console = platform::console;
namespace engine = platform::music;
namespace gdm = platform::gdm;

// clang-format off
struct ResultMessage {
    // Only nonzero engine results have entries, so 0 (success) and codes missing from a table,
    // such as driver result 5, find no message and StartMusic carries on.
    std::uint16_t result;
    std::string_view message;
};
constexpr std::array<ResultMessage, 11> kDriverLoadMessages = {{
    {1,  "Base I/O address autodetection failure"},
    {2,  "IRQ level autodetection failure"},
    {3,  "DMA channel autodetection failure"},
    {4,  "DMA channel not supported"},
    {6,  "Sound device does not respond"},
    {7,  "Memory control blocks destroyed"},
    {8,  "Insufficient memory for mixing buffers"},
    {9,  "Insufficient memory for MSE file"},
    {10, "MSE has invalid identification string"},
    {11, "MSE disk read failure"},
    {12, "MVSOUND.SYS not loaded"},
}};
constexpr std::array<ResultMessage, 6> kModuleLoadMessages = {{
    {1, "Module is corrupt"},
    {2, "Could not autodetect module type (N/A)"},
    {3, "Bad file format ID string"},
    {4, "Insufficient memory to load module"},
    {5, "Can not unpack samples"},
    {6, "AdLib instruments not supported"},
}};
// clang-format on

template <std::size_t N>
std::string_view MessageFor(const std::array<ResultMessage, N>& table, std::uint16_t result) {
    // Linear search over at most 11 entries; the first entry with a matching code wins.
    for (const ResultMessage& entry : table)
        if (entry.result == result) return entry.message;
    // An empty view means "no message", which callers test with empty() to decide whether the load
    // failed.
    return {};
}

}  // namespace

std::string_view DriverLoadMessage(std::uint16_t result) {
    return MessageFor(kDriverLoadMessages, result);
}

std::string_view ModuleLoadMessage(std::uint16_t result) {
    return MessageFor(kModuleLoadMessages, result);
}

void FatalMessage(std::string_view message) {
    // The leading line end puts the message at the start of a fresh line even when the cursor
    // stands mid-line.
    console::WriteLine();
    console::WriteLine(message);
    // Every failure ends with exit code 0, the same code as the Esc abort in the dialogs.
    platform::EndProgram(0);
}

std::uint16_t CountChannels(const platform::music::ModuleHeaderBytes& header) {
    // The channel table starts gdm::kPanMap bytes into the header and spans gdm::kChannelSlots
    // entries; for example, four used entries and the rest kUnusedChannel give 4.
    const auto table = header.begin() + gdm::kPanMap;
    return static_cast<std::uint16_t>(
        std::count_if(table, table + gdm::kChannelSlots,
                      [](std::uint8_t entry) { return entry != gdm::kUnusedChannel; }));
}

std::string HexWord(std::uint16_t value) {
    std::string text;
    // Each digit is one nibble taken by shift and mask; 0x388 gives 3, 8, 8 and so "388h".
    text += HexDigits[(value >> 8) & 15];
    text += HexDigits[(value >> 4) & 15];
    text += HexDigits[value & 15];
    return text + "h";
}

void StartMusic() {
    // Fixed values set before LoadDriver, which receives the rate as its low byte.
    Music.OutputRateSetting = 45;
    Music.OutputBufferSize = 4096;
    const std::uint16_t driverResult = engine::LoadDriver(
        SoundSettings.DriverFileName, 0, static_cast<std::uint8_t>(Music.OutputRateSetting),
        Music.OutputBufferSize, SoundSettings.SoundPort, SoundSettings.SoundIrq,
        SoundSettings.SoundDma);
    if (const std::string_view message = DriverLoadMessage(driverResult); !message.empty())
        FatalMessage(message);
    // The hook is set only after a successful driver load, so every later FatalMessage exit
    // releases the driver.
    platform::ExitHook() = &engine::ReleaseDriver;

    // Flag 1 when an expanded-memory manager is present, 0 otherwise; it is passed unchanged to
    // LoadMusicModule.
    Music.ModuleLoadFlags = engine::HasExpandedMemory() ? 1 : 0;
    // A nonzero result from OpenRead means the file could not be opened.
    if (platform::dos::OpenRead("zuk3.gdm", Music.ModuleFile) != 0)
        FatalMessage("You deleted ZUK3.GDM dumbass!");
    const std::uint16_t moduleResult =
        engine::LoadMusicModule(Music.ModuleFile, 0, Music.ModuleLoadFlags, Music.ModuleHeader);
    if (const std::string_view message = ModuleLoadMessage(moduleResult); !message.empty())
        FatalMessage(message);
    if (const int error = platform::dos::Close(Music.ModuleFile); error != 0)
        platform::RunError(error);
    // Resetting the handle records that the file is no longer open; the module stays loaded in the
    // engine.
    Music.ModuleFile = platform::dos::kNoHandle;

    Music.ChannelCount = CountChannels(Music.ModuleHeader);
    // The channel count is narrowed to one byte for the engine.
    engine::BeginOutput(static_cast<std::uint8_t>(Music.ChannelCount), 0);
    engine::BeginPlayback();

    // The status line goes at (6,23) in attribute 7, with the port in hex and IRQ and DMA in
    // decimal.
    console::GotoXY(6, 23);
    console::TextColor(7);
    console::Write("Port: ");
    console::Write(HexWord(SoundSettings.SoundPort));
    console::Write("  IRQ: ");
    console::WriteNumber(SoundSettings.SoundIrq);
    console::Write("  DMA: ");
    console::WriteNumber(SoundSettings.SoundDma);
    console::WriteLine();
}

void StopMusic() {
    // Teardown runs in the reverse order of StartMusic: playback, output, module, then driver.
    engine::EndPlayback();
    engine::EndOutput();
    engine::DiscardMusicModule();
    engine::ReleaseDriver();
}

}  // namespace sound
