// The driver-file reader on any text. A file it takes must give settings the engine can use (a
// `file` it may write, outputs as clean lower-case names, resources in range), and the same
// settings written out again in the plain form must read back the same.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/driver_file.h"

namespace {

using platform::music::DriverSettings;

std::string Write(const DriverSettings& s) {
    std::string text = "ZUK3 MUSIC DRIVER 1\noutput = ";
    for (std::size_t i = 0; i < s.outputs.size(); ++i) text += (i ? ", " : "") + s.outputs[i];
    text += "\nfile = " + s.file + "\n";
    char number[32];
    if (s.port) {
        std::snprintf(number, sizeof number, "port = %Xh\n", *s.port);
        text += number;
    }
    if (s.irq) text += "irq = " + std::to_string(*s.irq) + "\n";
    if (s.dma) text += "dma = " + std::to_string(*s.dma) + "\n";
    return text;
}

bool Same(const DriverSettings& a, const DriverSettings& b) {
    return a.outputs == b.outputs && a.file == b.file && a.port == b.port && a.irq == b.irq &&
           a.dma == b.dma;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DriverSettings settings;
    const std::uint16_t result = platform::music::ParseDriverFile(text, settings);
    FUZZ_CHECK(result == 0 || result == platform::music::kNotADriverFile, "an unknown result");
    if (result != 0) return 0;
    FUZZ_CHECK(platform::music::RecordingNameAllowed(settings.file), "a file it may not write");
    for (const std::string& output : settings.outputs) {
        FUZZ_CHECK(!output.empty() && output.find_first_of(",\n") == std::string::npos &&
                       output.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
                   "an output name that is not clean and lower case");
    }
    FUZZ_CHECK(!settings.port || *settings.port != 0xFFFF, "the autodetect request as a port");
    FUZZ_CHECK(!settings.irq || *settings.irq <= 15, "an irq out of range");
    FUZZ_CHECK(!settings.dma || *settings.dma <= 7, "a dma channel out of range");
    // Outputs with blanks inside (a name like "pulse audio") do not survive the plain form's
    // trimming unchanged, nor do outputs that are comments; only compare what the form can hold.
    for (const std::string& output : settings.outputs)
        if (output.find_first_of(" \t\r#;=") != std::string::npos) return 0;
    DriverSettings again;
    FUZZ_CHECK(platform::music::ParseDriverFile(Write(settings), again) == 0,
               "the settings written out are not a driver file");
    FUZZ_CHECK(Same(settings, again), "the settings written out read back differently");
    return 0;
}
