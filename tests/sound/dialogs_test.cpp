// The sound setup dialogs over the setup picture: their screens, keys, stored values and Esc.
#include "sound/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/shared.h"
#include "tests/support/golden.h"
#include "tests/support/program_test.h"
#include "tests/support/steps.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using zuktest::Join;
using zuktest::PressEach;
using zuktest::Steps;

// The whole program, in an issue folder with the data file alone: the dialogs come after the
// data-file check, over the setup picture. With sound chosen, the music start that follows ends
// the program for want of a driver file, before the driver could fill in autodetected settings;
// without, the program goes on to the title and waits there.
class SoundDialogs : public zuktest::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        folder.Write("zuk3.dat", "intro.zuk\r\n1\r\nhello\r\n");
    }
    static headless::Result RunMagazine(const Steps& steps) {
        return headless::Run(control::ZukMain, steps);
    }
    zuktest::TempIssueDir folder;
};

struct GoldenCase {
    const char* name;
    Steps keys;  // pressed before the screen is taken
};

TEST_F(SoundDialogs, ScreensMatchGolden) {
    const std::vector<GoldenCase> cases = {
        {"device_first_row", {}},
        {"device_last_row", PressEach(keys::Down, 6)},
        {"irq_last_row", PressEach(keys::Enter, 1)},
        {"irq_first_row", Join({PressEach(keys::Enter, 1), PressEach(keys::Up, 6)})},
        {"dma_last_row", PressEach(keys::Enter, 2)},
        {"dma_first_row", Join({PressEach(keys::Enter, 2), PressEach(keys::Up, 4)})},
        {"port_last_row", PressEach(keys::Enter, 3)},
        {"port_first_row", Join({PressEach(keys::Enter, 3), PressEach(keys::Up, 6)})},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        RunMagazine(Join({c.keys, {Idle(), Call([&] {
                                       EXPECT_TRUE(
                                           zuktest::MatchesGolden(std::string("dialog_") + c.name));
                                       checked = true;
                                   })}}));
        EXPECT_TRUE(checked);
    }
}

TEST_F(SoundDialogs, HighlightSpansAndColours) {
    RunMagazine({Idle(), Call([] {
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
    Steps keys;
    std::string driver;
    bool enabled;
    int irq, dma, port;
    int selectedRow;  // after the last dialog
};

TEST_F(SoundDialogs, KeysMoveWithinBoundsAndEnterStoresTheRow) {
    const std::vector<KeyCase> cases = {
        {"enter at once", PressEach(keys::Enter, 4), "GUS.MSE", true, 255, 255, 0xFFFF, 21},
        {"down past the end is No Sound",
         Join({PressEach(keys::Down, 9), PressEach(keys::Enter, 1)}), "", false, 0, 0, 0, 21},
        {"up at the top stays",
         Join({PressEach({keys::Up, keys::Up, keys::Enter}), PressEach(keys::Enter, 3)}), "GUS.MSE",
         true, 255, 255, 0xFFFF, 21},
        {"alt+f9 moves down, alt+f1 up",
         PressEach({keys::AltFunction(9), keys::AltFunction(9), keys::AltFunction(9),
                    keys::AltFunction(1), keys::Enter, keys::AltFunction(1), keys::Enter,
                    keys::Enter, keys::Enter}),
         "SB2X.MSE", true, 12, 255, 0xFFFF, 21},
        {"irq up to the top",
         Join({PressEach({keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter}),
               PressEach(keys::Up, 9), PressEach(keys::Enter, 3)}),
         "SB16.MSE", true, 2, 255, 0xFFFF, 21},
        {"dma stops at autodetect",
         PressEach({keys::Enter, keys::Enter, keys::Down, keys::Down, keys::Up, keys::Enter,
                    keys::Enter}),
         "GUS.MSE", true, 255, 5, 0xFFFF, 21},
        {"port choice",
         Join({PressEach(keys::Enter, 3), PressEach(keys::Up, 5), PressEach(keys::Enter, 1)}),
         "GUS.MSE", true, 255, 255, 0x220, 16},
        {"other keys do nothing",
         Join({PressEach({keys::ForChar('x'), keys::Function(1), keys::Left, keys::Home, keys::PgDn,
                          keys::ForChar('p'), keys::ForChar('P'), keys::Space, keys::Enter}),
               PressEach(keys::Enter, 3)}),
         "GUS.MSE", true, 255, 255, 0xFFFF, 21},
        {"pro audio spectrum, irq 7, dma 3, port 260h",
         Join({PressEach(keys::Down, 5), PressEach(keys::Enter, 1), PressEach(keys::Up, 3),
               PressEach(keys::Enter, 1), PressEach(keys::Up, 2), PressEach(keys::Enter, 1),
               PressEach({keys::Up, keys::Enter})}),
         "PAS.MSE", true, 7, 3, 0x260, 20},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const headless::Result result = RunMagazine(c.keys);
        if (c.enabled) {
            EXPECT_TRUE(result.ended);
            EXPECT_EQ(result.code, 0);
            // On the line below the last dialog's highlight.
            EXPECT_EQ(headless::TextAt(1, c.selectedRow + 1, 21), "MSE disk read failure");
        } else {
            EXPECT_FALSE(result.ended) << "the program did not go on to the title";
        }
        EXPECT_EQ(sound::SoundSettings.DriverFileName, c.driver);
        EXPECT_EQ(sound::SoundSettings.SoundEnabled, c.enabled);
        EXPECT_EQ(sound::SoundSettings.SoundIrq, c.irq);
        EXPECT_EQ(sound::SoundSettings.SoundDma, c.dma);
        EXPECT_EQ(sound::SoundSettings.SoundPort, c.port);
        EXPECT_EQ(screen::Shared.SelectedRow, c.selectedRow);
    }
}

TEST_F(SoundDialogs, NextRowFollowsTheUpperCasedScanCode) {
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

TEST_F(SoundDialogs, EveryKeyRedrawsTheListAndHighlight) {
    // Scribble over a list row and the highlight; a key the dialog ignores brings both back.
    const auto scribble = [] {
        std::uint8_t* text = platform::TextMemory(platform::kColorTextSegment);
        for (const int row : {15, 17})
            for (int col = 6; col <= 28; ++col) {
                text[((row - 1) * 80 + col - 1) * 2] = '#';
                text[((row - 1) * 80 + col - 1) * 2 + 1] = 0x4E;
            }
    };
    RunMagazine({Idle(), Call(scribble), Key(keys::ForChar('x')), Idle(), Call([] {
                     EXPECT_TRUE(zuktest::MatchesGoldenReadOnly("dialog_device_first_row"));
                 })});
}

TEST_F(SoundDialogs, EscInAnyDialogAbortsWithTheMessage) {
    for (int dialog = 0; dialog < 4; ++dialog) {
        SCOPED_TRACE("dialog " + std::to_string(dialog + 1));
        const headless::Result result =
            RunMagazine(Join({PressEach(keys::Enter, dialog), PressEach({keys::Down, keys::Esc})}));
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
