// Palette fades: the arithmetic of a step, the 64 writes of a fade and their pacing by the retrace.
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/support/program_test.h"

namespace {

using headless::Call;
using headless::Sleep;

using Fades = zuktest::ProgramTest;

// One case of LevelComponent: a saved component, a fade level from 0 to 63, and the value expected
// back.
struct LevelCase {
    int saved, level, written;
};

// The cases fit saved * level / 63 truncated: 42 * 32 = 1344, and 1344 / 63 = 21.3 gives 21, while
// 1 * 62 / 63 falls to 0.
TEST(PaletteArithmetic, LevelScalesAndTruncates) {
    const LevelCase cases[] = {{42, 32, 21}, {63, 63, 63}, {63, 0, 0},
                               {17, 0, 0},   {1, 62, 0},   {63, 1, 1}};
    for (const LevelCase& c : cases) {
        EXPECT_EQ(screen::LevelComponent(c.saved, c.level), c.written)
            << c.saved << " at " << c.level;
    }
}

// The written value is the byte TintComponent returns, and shown is its low six bits, the part the
// palette keeps.
struct TintCase {
    int saved, tint, level, written, shown;
};

// The cases fit saved + (tint - saved) * level / 63 with the product truncated toward zero: 63
// toward 16 at level 62 is 63 - 46 = 17, and 0 toward 100 at level 41 is 65, shown as 65 & 63 = 1.
TEST(PaletteArithmetic, TintTruncatesTowardZeroAndWrapsAbove63) {
    const TintCase cases[] = {
        {63, 16, 62, 17, 17}, {63, 16, 1, 63, 63},  {63, 16, 63, 16, 16}, {0, 100, 63, 100, 36},
        {0, 100, 62, 98, 34}, {0, 100, 41, 65, 1},  {0, 100, 40, 63, 63}, {0, 100, 0, 0, 0},
        {42, 16, 32, 29, 29}, {21, 32, 20, 24, 24},
    };
    for (const TintCase& c : cases) {
        const std::uint8_t written = screen::TintComponent(c.saved, c.tint, c.level);
        EXPECT_EQ(written, c.written) << c.saved << " toward " << c.tint << " at " << c.level;
        EXPECT_EQ(written & 63, c.shown);
    }
}

// The saved palette must be read first, because the fade scales from it; at the end the grey of
// colour 7 is back at its saved value.
TEST_F(Fades, SixtyFourWritesFirstAtTheStartLevel) {
    std::uint64_t writes = 0;
    headless::Run(
        [&] {
            screen::ReadPalette(screen::Palette.SavedPalette);
            const std::uint64_t before = platform::DisplayGeneration();
            screen::FadeIn(0);
            writes = platform::DisplayGeneration() - before;
        },
        {});
    EXPECT_EQ(writes, 64u * 768u);  // 64 palette writes of 768 bytes
    EXPECT_EQ(screen::Palette.FadeLevel, 63);
    EXPECT_EQ(platform::TextColorRgb(7), (platform::Rgb{42, 42, 42}));
}

// Waiting for a retrace first puts the start on a frame edge, so the fade spans exactly 64 frames
// of the 70 Hz display, about 914.3 ms.
TEST_F(Fades, FadeInWithoutDelayLastsSixtyFourFrames) {
    platform::Nanos start = 0, end = 0;
    headless::Run(
        [&] {
            screen::ReadPalette(screen::Palette.SavedPalette);
            screen::WaitRetrace();
            start = platform::Now();
            screen::FadeIn(0);
            end = platform::Now();
        },
        {});
    EXPECT_NEAR(static_cast<double>(end - start), 64 * 1e9 / 70, 100.0);
}

// The expected total is 190 frames, about 2714.3 ms, plus the final 30 ms delay.
TEST_F(Fades, EachStepEndsAtTheFirstRetraceEndAfterTheDelay) {
    platform::Nanos total = 0;
    headless::Run(
        [&] {
            screen::ReadPalette(screen::Palette.SavedPalette);
            screen::WaitRetrace();
            const platform::Nanos start = platform::Now();
            screen::FadeOut(30);
            total = platform::Now() - start;
        },
        {});
    // 30 ms spans 2.1 frames, so after the first step each takes three frames; the last step's
    // delay ends the fade.
    const double frame = 1e9 / 70;
    EXPECT_NEAR(static_cast<double>(total), (1 + 63 * 3) * frame + 30e6, 1000.0);
}

// Each idle step lets a fade finish, and Enter moves past the first ReadKey into the tint fade,
// whose first step shows the tint over the grey.
TEST_F(Fades, PaletteSampledDuringFadesOnTheVirtualClock) {
    std::vector<platform::Rgb> seen;
    auto grey = [&] { seen.push_back(platform::TextColorRgb(7)); };
    headless::Run(
        [] {
            screen::ReadPalette(screen::Palette.SavedPalette);
            screen::FadeOut(20);
            platform::console::ReadKey();
            screen::FadeFromTint(100, 16, 32, 20);
            platform::console::ReadKey();
        },
        {Sleep(5), Call(grey), headless::Idle(), Call(grey), headless::Key(platform::keys::Enter),
         Sleep(15), Call(grey), headless::Idle(), Call(grey)});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (platform::Rgb{42, 42, 42}));  // the first step rewrites the saved palette
    EXPECT_EQ(seen[1], (platform::Rgb{0, 0, 0}));     // faded out, and it stays black
    EXPECT_EQ(seen[2], (platform::Rgb{36, 16, 32}));  // the tint: red 100 shows as 36
    EXPECT_EQ(seen[3], (platform::Rgb{42, 42, 42}));  // back to normal
}

// Esc is queued before the fades start, and it is still waiting afterwards because neither fade
// takes keys.
TEST_F(Fades, ReadNoKeys) {
    headless::Run(
        [] {
            screen::ReadPalette(screen::Palette.SavedPalette);
            screen::FadeOut(0);
            screen::FadeIn(0);
        },
        {headless::Key(platform::keys::Esc), Sleep(5000)});
    EXPECT_EQ(platform::KeystrokesWaiting(), 1);
}

}  // namespace
