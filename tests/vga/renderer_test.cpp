// The VGA renderer: the font and its 9th column, colours through the DAC at every fade level,
// blink and cursor phases, the cursor's scan lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/palette.h"

namespace {

using vga::kCellHeight;
using vga::kCellWidth;

struct Color {
    std::uint8_t r, g, b;
    bool operator==(const Color&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Color& c) {
    return out << "rgb(" << int{c.r} << "," << int{c.g} << "," << int{c.b} << ")";
}

// A page of blanks in `attr`, with the standard colours, the cursor hidden, and a frame for it.
struct Fixture {
    platform::DisplayState screen;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(vga::kFrameBytes);

    explicit Fixture(std::uint8_t attr = 0x07) {
        for (int i = 0; i < platform::kPageCells; ++i) {
            screen.page[i * 2] = ' ';
            screen.page[i * 2 + 1] = attr;
        }
        for (int c = 0; c < 16; ++c) {
            const int e = platform::ColorToDacEntry(c);
            // The standard text palette: DAC entry bits rgbRGB.
            screen.colors[c] =
                platform::Rgb{static_cast<std::uint8_t>(((e >> 2) & 1) * 42 + ((e >> 5) & 1) * 21),
                              static_cast<std::uint8_t>(((e >> 1) & 1) * 42 + ((e >> 4) & 1) * 21),
                              static_cast<std::uint8_t>((e & 1) * 42 + ((e >> 3) & 1) * 21)};
        }
        screen.cursor = platform::CursorState{1, 1, 14, 0};  // hidden, as the magazine keeps it
    }

    void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
        const int cell = (row - 1) * 80 + column - 1;
        screen.page[cell * 2] = ch;
        screen.page[cell * 2 + 1] = attr;
    }

    void Render(platform::Phase phase = {}) { vga::Render(screen, phase, frame.data()); }

    // The pixel at (x, y) of the cell at (column, row).
    Color At(int column, int row, int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>((row - 1) * kCellHeight + y) * vga::kFrameWidth +
             static_cast<std::size_t>((column - 1) * kCellWidth + x)) *
            4;
        return Color{frame[i], frame[i + 1], frame[i + 2]};
    }

    Color Of(int color) const {
        const platform::Rgb rgb = screen.colors[color];
        return Color{platform::Dac8(rgb.r), platform::Dac8(rgb.g), platform::Dac8(rgb.b)};
    }

    // The cell's pixels as rows of '#' (foreground) and '.' (background).
    std::vector<std::string> Picture(int column, int row, int fg, int bg) const {
        std::vector<std::string> rows;
        for (int y = 0; y < kCellHeight; ++y) {
            std::string line;
            for (int x = 0; x < kCellWidth; ++x) {
                const Color c = At(column, row, x, y);
                line += c == Of(fg) ? '#' : c == Of(bg) ? '.' : '?';
            }
            rows.push_back(line);
        }
        return rows;
    }
};

TEST(Font, EveryGlyphIsThereAndOnlyTheBlankOnesAreEmpty) {
    for (int ch = 0; ch < 256; ++ch) {
        bool ink = false;
        for (std::uint8_t row : vga::Glyph(static_cast<std::uint8_t>(ch))) ink |= row != 0;
        const bool blank = ch == 0x00 || ch == 0x20 || ch == 0xFF;
        EXPECT_EQ(ink, !blank) << "glyph 0x" << std::hex << ch;
    }
}

TEST(Font, BlockElementsFillTheirPartOfTheNineColumnCell) {
    Fixture f(0x1E);
    const std::uint8_t blocks[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE};
    for (int i = 0; i < 5; ++i) f.Put(1 + i * 2, 1, blocks[i], 0x1E);
    f.Render();
    const std::string full(9, '#'), none(9, '.');
    for (int y = 0; y < kCellHeight; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(f.Picture(1, 1, 14, 1)[y], full);
        // The VGA's half blocks split the cell at row 7: the upper one 7 rows, the lower 9.
        EXPECT_EQ(f.Picture(3, 1, 14, 1)[y], y >= 7 ? full : none);
        EXPECT_EQ(f.Picture(5, 1, 14, 1)[y], y < 7 ? full : none);
        EXPECT_EQ(f.Picture(7, 1, 14, 1)[y], "####.....");  // the 9th column follows the 8th
        EXPECT_EQ(f.Picture(9, 1, 14, 1)[y], "....#####");
    }
}

TEST(Font, TheNinthColumnRepeatsTheEighthOnlyForC0ToDF) {
    Fixture f(0x07);
    for (int ch = 0; ch < 256; ++ch)
        f.Put(1 + ch % 80, 1 + ch / 80, static_cast<std::uint8_t>(ch), 0x07);
    f.Render();
    for (int ch = 0; ch < 256; ++ch) {
        for (int y = 0; y < kCellHeight; ++y) {
            const int column = 1 + ch % 80, row = 1 + ch / 80;
            const Color want = ch >= 0xC0 && ch <= 0xDF ? f.At(column, row, 7, y) : f.Of(0);
            ASSERT_EQ(f.At(column, row, 8, y), want)
                << "glyph 0x" << std::hex << ch << " row " << std::dec << y;
        }
    }
}

// The box-drawing glyphs 0xB3-0xDA and the edges their lines reach: Up, Down, Left, Right.
struct BoxCase {
    std::uint8_t ch;
    const char* edges;
};
// clang-format off
constexpr BoxCase kBoxes[] = {
    {0xB3, "UD"},   {0xB4, "UDL"},  {0xB5, "UDL"},  {0xB6, "UDL"},  {0xB7, "DL"},   {0xB8, "DL"},
    {0xB9, "UDL"},  {0xBA, "UD"},   {0xBB, "DL"},   {0xBC, "UL"},   {0xBD, "UL"},   {0xBE, "UL"},
    {0xBF, "DL"},   {0xC0, "UR"},   {0xC1, "ULR"},  {0xC2, "DLR"},  {0xC3, "UDR"},  {0xC4, "LR"},
    {0xC5, "UDLR"}, {0xC6, "UDR"},  {0xC7, "UDR"},  {0xC8, "UR"},   {0xC9, "DR"},   {0xCA, "ULR"},
    {0xCB, "DLR"},  {0xCC, "UDR"},  {0xCD, "LR"},   {0xCE, "UDLR"}, {0xCF, "ULR"},  {0xD0, "ULR"},
    {0xD1, "DLR"},  {0xD2, "DLR"},  {0xD3, "UR"},   {0xD4, "UR"},   {0xD5, "DR"},   {0xD6, "DR"},
    {0xD7, "UDLR"}, {0xD8, "UDLR"}, {0xD9, "UL"},   {0xDA, "DR"},
};
// clang-format on

TEST(Font, BoxDrawingLinesReachTheEdgesOfTheNinePixelCellAndNoOthers) {
    Fixture f(0x07);
    for (const BoxCase& box : kBoxes) f.Put(box.ch - 0xB3 + 1, 1, box.ch, 0x07);
    f.Render();
    for (const BoxCase& box : kBoxes) {
        const std::vector<std::string> cell = f.Picture(box.ch - 0xB3 + 1, 1, 7, 0);
        std::string left, right;
        for (const std::string& line : cell) {
            left += line.front();
            right += line.back();
        }
        const std::string edges = box.edges;
        auto has = [&](char e) { return edges.find(e) != std::string::npos; };
        SCOPED_TRACE(testing::Message() << "glyph 0x" << std::hex << int{box.ch});
        EXPECT_EQ(cell.front().find('#') != std::string::npos, has('U'));
        EXPECT_EQ(cell.back().find('#') != std::string::npos, has('D'));
        EXPECT_EQ(left.find('#') != std::string::npos, has('L'));
        EXPECT_EQ(right.find('#') != std::string::npos, has('R'));
        // A line that leaves the cell on one side meets the line of the same glyph beside it.
        if (has('L') && has('R')) {
            for (int y = 0; y < kCellHeight; ++y) EXPECT_EQ(left[y], right[y]) << "row " << y;
        }
        if (has('U') && has('D')) {
            EXPECT_EQ(cell.front(), cell.back());
        }
    }
}

TEST(Colors, EveryLevelOfAFadeStepShowsAsItsExactEightBitValue) {
    // The magazine's own fade step on the emulated DAC: light grey (entry 7) and yellow (entry 62,
    // text colour 14) through every level.
    platform::ResetMachine();
    screen::ReadPalette(screen::Palette.SavedPalette);
    std::uint8_t* page = platform::DisplayedTextMemory();
    page[0] = 0xDB;
    page[1] = 0x07;
    page[2] = 0xDB;
    page[3] = 0x0E;
    std::vector<std::uint8_t> frame(vga::kFrameBytes);
    for (int level = 0; level <= 63; ++level) {
        screen::SetPaletteLevel(static_cast<std::uint8_t>(level));
        vga::RenderFrame(frame.data(), {});
        const std::uint8_t grey =
            platform::Dac8(screen::LevelComponent(42, static_cast<std::uint8_t>(level)));
        const std::uint8_t full =
            platform::Dac8(screen::LevelComponent(63, static_cast<std::uint8_t>(level)));
        const std::uint8_t half =
            platform::Dac8(screen::LevelComponent(21, static_cast<std::uint8_t>(level)));
        SCOPED_TRACE(level);
        EXPECT_EQ((Color{frame[0], frame[1], frame[2]}), (Color{grey, grey, grey}));
        const std::size_t yellow = kCellWidth * 4;
        EXPECT_EQ((Color{frame[yellow], frame[yellow + 1], frame[yellow + 2]}),
                  (Color{full, full, half}));
        EXPECT_EQ(frame[3], 255);
    }
    EXPECT_EQ(platform::Dac8(0), 0);
    EXPECT_EQ(platform::Dac8(21), 85);
    EXPECT_EQ(platform::Dac8(42), 170);
    EXPECT_EQ(platform::Dac8(63), 255);
}

TEST(Colors, TheAttributeControllerMapsColourSixToEntryTwentyAndEightOnToFiftySix) {
    platform::ResetMachine();
    const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    std::uint8_t* page = platform::DisplayedTextMemory();
    for (int c = 0; c < 16; ++c) {
        page[c * 2] = 0xDB;
        page[c * 2 + 1] = static_cast<std::uint8_t>(c);
        platform::OutPort(platform::kDacWriteIndexPort, static_cast<std::uint8_t>(entries[c]));
        for (int k = 0; k < 3; ++k)
            platform::OutPort(platform::kDacDataPort, static_cast<std::uint8_t>(c * 4 + k));
    }
    std::vector<std::uint8_t> frame(vga::kFrameBytes);
    vga::RenderFrame(frame.data(), {});
    for (int c = 0; c < 16; ++c) {
        const std::size_t i = static_cast<std::size_t>(c) * kCellWidth * 4;
        EXPECT_EQ((Color{frame[i], frame[i + 1], frame[i + 2]}),
                  (Color{platform::Dac8(static_cast<std::uint8_t>(c * 4)),
                         platform::Dac8(static_cast<std::uint8_t>(c * 4 + 1)),
                         platform::Dac8(static_cast<std::uint8_t>(c * 4 + 2))}))
            << "colour " << c;
    }
}

TEST(Phases, BlinkTogglesEverySixteenFramesAndTheCursorEveryEight) {
    // Frame n of 70 Hz starts at n * 1e9 / 70 ns.
    struct Case {
        platform::Nanos at;
        bool blinkOn, cursorOn;
    };
    const Case cases[] = {
        {0, true, true},
        {114'285'714, true, true},                 // the last nanosecond of frame 7
        {114'285'715, true, false},                // frame 8
        {228'571'428, true, false},                // frame 15
        {228'571'429, false, true},                // frame 16
        {457'142'858, true, true},                 // frame 32
        {platform::kNanosPerSecond, true, true},   // frame 70
        {1'142'857'143, false, true},              // frame 80
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::PhaseAt(c.at), (platform::Phase{c.blinkOn, c.cursorOn})) << c.at;
    }
    EXPECT_EQ(platform::NextPhaseChange(0), 114'285'715u);
    EXPECT_EQ(platform::NextPhaseChange(114'285'715), 228'571'429u);
    // Far from the start the arithmetic still holds (a day of running).
    const platform::Nanos day = 86'400ull * platform::kNanosPerSecond;
    EXPECT_EQ(platform::PhaseAt(platform::NextPhaseChange(day) - 1).cursorOn,
              !platform::PhaseAt(platform::NextPhaseChange(day)).cursorOn);
}

TEST(Phases, BlinkingTextShowsAsBackgroundInTheOffPhase) {
    Fixture f(0x07);
    f.Put(1, 1, 'A', 0x9E);  // blinking yellow on blue
    f.Put(2, 1, 'A', 0x1E);  // the same, not blinking
    f.Render({true, true});
    EXPECT_EQ(f.Picture(1, 1, 14, 1), f.Picture(2, 1, 14, 1));
    f.Render({false, true});
    EXPECT_EQ(f.Picture(1, 1, 14, 1), std::vector<std::string>(16, "........."));
    EXPECT_NE(f.Picture(2, 1, 14, 1), std::vector<std::string>(16, "........."));
}

TEST(Phases, TheCursorCoversItsScanLinesInTheForegroundColourWhileOn) {
    Fixture f(0x07);
    f.Put(5, 3, ' ', 0x1C);
    f.screen.cursor = platform::CursorState{5, 3, 6, 7};  // the BIOS underline
    f.Render({true, true});
    std::vector<std::string> want(16, ".........");
    want[13] = want[14] = "#########";
    EXPECT_EQ(f.Picture(5, 3, 12, 1), want);
    f.Render({true, false});
    EXPECT_EQ(f.Picture(5, 3, 12, 1), std::vector<std::string>(16, "........."));
    f.screen.cursor = platform::CursorState{5, 3, 14, 0};  // the magazine's hidden shape
    f.Render({true, true});
    EXPECT_EQ(f.Picture(5, 3, 12, 1), std::vector<std::string>(16, "........."));
}

TEST(Phases, OnlyThePhasesThatChangeThePictureCount) {
    Fixture f(0x07);
    EXPECT_EQ(platform::EffectivePhase(f.screen, {false, false}), (platform::Phase{true, true}));
    f.Put(10, 10, 'x', 0x87);
    f.screen.cursor = platform::CursorState{1, 1, 6, 7};
    EXPECT_EQ(platform::EffectivePhase(f.screen, {false, false}), (platform::Phase{false, false}));
}

TEST(Cursor, TheBiosEmulationMovesEightLineShapesIntoTheSixteenLineCell) {
    struct Case {
        std::uint8_t start, end;
        platform::CursorLines want;
    };
    const Case cases[] = {
        {6, 7, {13, 14, true}},    // the normal underline
        {12, 13, {13, 14, true}},  // the monochrome underline
        {13, 14, {13, 14, true}},  // already a 16-line underline
        {0, 7, {0, 15, true}},     // a full block
        {4, 7, {8, 15, true}},     // a half block
        {1, 3, {1, 3, true}},      // near the top: kept as given
        {2, 1, {1, 15, true}},     // wrapped: from the end line to the bottom
        {14, 0, {}},               // start after end: the magazine's hidden cursor
        {0x20, 7, {}},             // bit 5: no cursor
        {0x2E, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CursorScanLines(c.start, c.end), c.want)
            << int{c.start} << "," << int{c.end};
    }
}

}  // namespace
