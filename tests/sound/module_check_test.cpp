// The engine's module check on the small modules in tests/sound/modules (made by make_modules.py
// there): the one that holds together, the issue's own tune and every module the zuktune writer
// makes pass; each broken one is faulted for its own defect.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/gdm_check.h"
#include "tests/sound/fixtures.h"

namespace {

std::string Fixture(const std::string& name) {
    return soundtest::ReadFile(std::string(ZUK_SOURCE_DIR) + "/tests/sound/modules/" + name);
}

// A nullptr result means the module passed; EXPECT_STREQ treats two nullptrs as equal, so passing
// cases compare cleanly.
const char* Defect(const std::string& bytes) {
    return platform::music::ModuleDefect(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(ModuleCheck, FaultsEachBrokenModuleForItsDefect) {
    const struct {
        const char* file;
        const char* defect;  // nullptr: the module holds together
    } cases[] = {
        {"good.gdm", nullptr},
        {"effect_chain_past_end.gdm", "an effect runs past the end of its pattern"},
        {"note_past_pattern.gdm", "a note runs past the end of its pattern"},
        {"too_many_rows.gdm", "a pattern has more than 64 rows"},
        {"channel_outside_pan_map.gdm", "a cell on a channel the module does not have"},
        {"loop_past_sample.gdm", "a sample loops outside itself"},
        {"sixteen_bit_sample.gdm", "a sample is 16-bit, stereo or packed"},
        {"pattern_length_under_two.gdm", "a pattern runs past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string module = Fixture(c.file);
        // A missing fixture reads as an empty string, and anything under 157 bytes is faulted as
        // shorter than its header, so this stops a failed read from passing as that defect.
        ASSERT_GE(module.size(), 157u);
        const char* defect = Defect(module);
        EXPECT_STREQ(defect, c.defect);
    }
    EXPECT_EQ(Defect(soundtest::TuneModule()), nullptr);
}

TEST(ModuleCheck, DoubtsEveryOffsetAndCountOfTheHeader) {
    const std::string good = Fixture("good.gdm");
    // Each case copies the good module and changes a single byte, so every expected result comes
    // from that byte alone.
    auto with = [&](std::size_t at, std::uint8_t value) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(value);
        return bytes;
    };
    // The cases show the counts at 122 and 127 stored one below their value (255 gives 256 orders,
    // 9 gives ten patterns), 157 as the first order entry where 254 and 255 pass as markers, and a
    // loop start of 32 faulted while a loop end of 33 is accepted.
    const struct {
        const char* what;
        std::string bytes;
        const char* defect;
    } cases[] = {
        {"shorter than the header", good.substr(0, 156), "shorter than its header"},
        {"256 orders", with(122, 255), "256 orders"},
        {"the order list far away", with(121, 0x10),
         "the order list runs past the end of the file"},
        {"an order naming pattern 5 of 1", with(157, 5), "an order names no pattern"},
        {"orders 254 and 255 are markers", with(157, 254), nullptr},
        {"samples beyond their headers", with(136, 200),
         "the sample headers run past the end of the file"},
        {"a sample longer than the data", with(158 + 45 + 1, 0x10),
         "the sample data runs past the end of the file"},
        {"a loop starting at its end", with(158 + 49, 32), "a sample loops outside itself"},
        {"a loop ending one past the sample, as the original tracker wrote", with(158 + 53, 33),
         nullptr},
        {"ten patterns in the room of one", with(127, 9),
         "a pattern runs past the end of the file"},
    };
    for (const auto& c : cases) {
        // The trace names the changed byte's case, since all cases share one module.
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(Defect(c.bytes), c.defect);
    }
}

}  // namespace
