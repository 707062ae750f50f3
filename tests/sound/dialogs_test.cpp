// The sound setup dialogs over the setup picture: their screens, keys, stored values and Esc.
#include "sound/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/shared.h"
#include "platform/console.h"
#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/images.h"
#include "tests/sound/fixtures.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Step;

// The program's sound phase alone: the setup picture, then the dialogs in the main sequence's
// order.
void SetupEntry() {
    sound::SoundSettings = {};
    screen::Shared = {};
    platform::console::TextColor(15);
    platform::console::TextBackground(0);
    sound::SoundSettings.SoundEnabled = true;
    screen::ShowSetupScreen();
    sound::ChooseSoundDevice();
    if (sound::SoundSettings.SoundEnabled) {
        sound::ChooseIrq();
        sound::ChooseDma();
        sound::ChoosePort();
    }
}

// Keys typed one at a time: each is read before the next is pressed (the BIOS ring holds 15).
std::vector<Step> Keys(std::initializer_list<std::uint16_t> list) {
    std::vector<Step> steps;
    for (const std::uint16_t k : list) {
        steps.push_back(Key(k));
        steps.push_back(Idle());
    }
    return steps;
}

std::vector<Step> Repeat(std::uint16_t key, int times) {
    std::vector<Step> steps;
    for (int i = 0; i < times; ++i) {
        steps.push_back(Key(key));
        steps.push_back(Idle());
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct GoldenCase {
    const char* name;
    std::vector<Step> keys;  // pressed before the screen is taken
};

TEST(SoundDialogs, ScreensMatchGolden) {
    const std::vector<GoldenCase> cases = {
        {"device_first_row", {}},
        {"device_last_row", Repeat(keys::Down, 6)},
        {"irq_last_row", Keys({keys::Enter})},
        {"irq_first_row", Keys({keys::Enter}) + Repeat(keys::Up, 6)},
        {"dma_last_row", Keys({keys::Enter, keys::Enter})},
        {"dma_first_row", Keys({keys::Enter, keys::Enter}) + Repeat(keys::Up, 4)},
        {"port_last_row", Keys({keys::Enter, keys::Enter, keys::Enter})},
        {"port_first_row", Keys({keys::Enter, keys::Enter, keys::Enter}) + Repeat(keys::Up, 6)},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        const std::vector<Step> steps =
            c.keys + std::vector<Step>{
                         Idle(), Call([&] {
                             EXPECT_TRUE(zuktest::MatchesGolden(std::string("dialog_") + c.name));
                             checked = true;
                         })};
        headless::Run(SetupEntry, steps);
        EXPECT_TRUE(checked);
    }
}

TEST(SoundDialogs, HighlightSpansAndColours) {
    headless::Run(SetupEntry, {Idle(), Call([] {
                                   // Device dialog: 23 columns of white on blue, list in grey.
                                   EXPECT_EQ(headless::AttrAt(6, 15), 0x1F);
                                   EXPECT_EQ(headless::AttrAt(28, 15), 0x1F);
                                   EXPECT_EQ(headless::AttrAt(6, 16), 0x07);
                                   EXPECT_EQ(headless::CursorText().substr(0, 13), "cursor 29 15 ");
                               }),
                               Key(keys::Enter), Idle(), Call([] {
                                   // IRQ dialog: 16 columns; the rest of the row keeps the list's.
                                   EXPECT_EQ(headless::AttrAt(21, 21), 0x1F);
                                   EXPECT_EQ(headless::AttrAt(22, 21), 0x07);
                                   EXPECT_EQ(headless::TextAt(6, 13, 18), "IRQ Setting       ");
                                   EXPECT_EQ(headless::AttrAt(25, 13), 0x0F);
                               })});
}

struct KeyCase {
    const char* name;
    std::vector<Step> keys;
    std::string driver;
    bool enabled;
    int irq, dma, port;
    int selectedRow;  // after the last dialog
};

TEST(SoundDialogs, KeysMoveWithinBoundsAndEnterStoresTheRow) {
    const std::vector<KeyCase> cases = {
        {"enter at once", Repeat(keys::Enter, 4), "GUS.MSE", true, 255, 255, 0xFFFF, 21},
        {"down past the end is No Sound", Repeat(keys::Down, 9) + Keys({keys::Enter}), "", false, 0,
         0, 0, 21},
        {"up at the top stays", Keys({keys::Up, keys::Up, keys::Enter}) + Repeat(keys::Enter, 3),
         "GUS.MSE", true, 255, 255, 0xFFFF, 21},
        {"alt+f9 moves down, alt+f1 up",
         Keys({keys::AltFunction(9), keys::AltFunction(9), keys::AltFunction(9),
               keys::AltFunction(1), keys::Enter, keys::AltFunction(1), keys::Enter, keys::Enter,
               keys::Enter}),
         "SB2X.MSE", true, 12, 255, 0xFFFF, 21},
        {"irq up to the top",
         Keys({keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter}) + Repeat(keys::Up, 9) +
             Repeat(keys::Enter, 3),
         "SB16.MSE", true, 2, 255, 0xFFFF, 21},
        {"dma stops at autodetect",
         Keys({keys::Enter, keys::Enter, keys::Down, keys::Down, keys::Up, keys::Enter,
               keys::Enter}),
         "GUS.MSE", true, 255, 5, 0xFFFF, 21},
        {"port choice", Repeat(keys::Enter, 3) + Repeat(keys::Up, 5) + Keys({keys::Enter}),
         "GUS.MSE", true, 255, 255, 0x220, 16},
        {"other keys do nothing",
         Keys({keys::ForChar('x'), keys::Function(1), keys::Left, keys::Home, keys::PgDn,
               keys::ForChar('p'), keys::ForChar('P'), keys::Space, keys::Enter}) +
             Repeat(keys::Enter, 3),
         "GUS.MSE", true, 255, 255, 0xFFFF, 21},
        {"pro audio spectrum, irq 7, dma 3, port 260h",
         Repeat(keys::Down, 5) + Keys({keys::Enter}) + Repeat(keys::Up, 3) + Keys({keys::Enter}) +
             Repeat(keys::Up, 2) + Keys({keys::Enter}) + Keys({keys::Up, keys::Enter}),
         "PAS.MSE", true, 7, 3, 0x260, 20},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const headless::Result result = headless::Run(SetupEntry, c.keys + std::vector{Idle()});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(sound::SoundSettings.DriverFileName, c.driver);
        EXPECT_EQ(sound::SoundSettings.SoundEnabled, c.enabled);
        EXPECT_EQ(sound::SoundSettings.SoundIrq, c.irq);
        EXPECT_EQ(sound::SoundSettings.SoundDma, c.dma);
        EXPECT_EQ(sound::SoundSettings.SoundPort, c.port);
        EXPECT_EQ(screen::Shared.SelectedRow, c.selectedRow);
    }
}

TEST(SoundDialogs, NextRowFollowsTheUpperCasedScanCode) {
    struct Case {
        std::int16_t row;
        std::uint8_t key;
        std::int16_t last, expected;
    };
    // 'P' is Down and Alt+F9 (0x70 upper-cased), 'H' is Up and Alt+F1 (0x68 upper-cased).
    const Case cases[] = {{15, 'P', 21, 16}, {21, 'P', 21, 21},  {19, 'P', 19, 19},
                          {18, 'P', 19, 19}, {16, 'H', 21, 15},  {15, 'H', 21, 15},
                          {17, 'K', 21, 17}, {17, 0x3B, 21, 17}, {17, 'p', 21, 17}};
    for (const Case& c : cases)
        EXPECT_EQ(sound::NextDialogRow(c.row, c.key, c.last), c.expected)
            << "row " << c.row << " key " << int(c.key);
}

TEST(SoundDialogs, EveryKeyRedrawsTheListAndHighlight) {
    // Scribble over a list row and the highlight; a key the dialog ignores brings both back.
    const auto scribble = [] {
        std::uint8_t* text = platform::TextMemory(platform::kColorTextSegment);
        for (const int row : {15, 17})
            for (int col = 6; col <= 28; ++col) {
                text[((row - 1) * 80 + col - 1) * 2] = '#';
                text[((row - 1) * 80 + col - 1) * 2 + 1] = 0x4E;
            }
    };
    headless::Run(SetupEntry, {Idle(), Call(scribble), Key(keys::ForChar('x')), Idle(), Call([] {
                                   EXPECT_TRUE(zuktest::MatchesGolden("dialog_device_first_row"));
                               })});
}

TEST(SoundDialogs, EscInAnyDialogAbortsWithTheMessage) {
    for (int dialog = 0; dialog < 4; ++dialog) {
        SCOPED_TRACE("dialog " + std::to_string(dialog + 1));
        const headless::Result result =
            headless::Run(SetupEntry, Repeat(keys::Enter, dialog) + Keys({keys::Down, keys::Esc}) +
                                          std::vector{Idle()});
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(headless::TextAt(1, 24, 41), "ZUK Issue 3 Sound Card Detection Aborted ");
        EXPECT_EQ(headless::AttrAt(1, 24), 0x0F);
        EXPECT_EQ(headless::CursorText().substr(0, 12), "cursor 1 25 ");
        // The dialog stays on screen above the message, its highlight where Down left it.
        const int highlighted[] = {16, 21, 19, 21};
        EXPECT_EQ(headless::AttrAt(6, highlighted[dialog]), 0x1F);
    }
}

}  // namespace
