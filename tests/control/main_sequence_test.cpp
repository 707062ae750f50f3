// The main sequence end to end on the headless machine: the data-file check, the setup picture,
// the title, the main menu and the closing picture, with their fades and the cursor.
#include "control/main_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "tests/support/golden.h"
#include "tests/support/program_test.h"
#include "tests/support/steps.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Sleep;
using zuktest::ChooseNoSound;
using zuktest::Join;

using MainSequence = zuktest::ProgramTest;

// A data file good enough for the start-up check.
constexpr const char* kDataFile = "intro.zuk\r\n1\r\nhello\r\n";

// A data file that is missing, or is no regular file (a folder, a FIFO nothing writes to),
// gives the message at start, without waiting.
TEST_F(MainSequence, MissingDataFilePrintsTheMessageAndEndsWithZero) {
    for (const char* what : {"missing", "a folder", "a FIFO"}) {
        SCOPED_TRACE(what);
        zuktest::TempIssueDir dir;
        const std::string path = dir.path() + "/zuk3.dat";
        if (std::string(what) == "a folder") {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else if (std::string(what) == "a FIFO") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        const headless::Result result = headless::Run(control::ZukMain, {});
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
        const std::vector<std::string> rows = headless::ScreenRows();
        EXPECT_EQ(rows[0], "ZUK Data File : ZUK3.DAT not found! " + std::string(44, ' '));
        for (int r = 1; r < 25; ++r) EXPECT_EQ(rows[r], std::string(80, ' '));
        EXPECT_EQ(headless::AttrAt(1, 1), 0x0F);
        EXPECT_EQ(headless::AttrAt(37, 1), 0x07);
        EXPECT_EQ(headless::CursorText(), "cursor 1 2 6 7 visible");
    }
}

TEST_F(MainSequence, WholeRunWithoutSoundShowsEveryPictureAndEndsClean) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", kDataFile);
    const headless::Result result = headless::Run(
        control::ZukMain,
        Join({{Idle(), Call([] { EXPECT_TRUE(zuktest::MatchesGolden("sequence_setup")); })},
              ChooseNoSound(),
              {Idle(), Call([] {
                   EXPECT_TRUE(zuktest::MatchesGolden("sequence_title"));
                   EXPECT_EQ(platform::TextColorRgb(7), (platform::Rgb{42, 42, 42}));
               }),
               Key(keys::Space), Idle(),
               Call([] { EXPECT_TRUE(zuktest::MatchesGolden("sequence_main_menu")); }),
               Key(keys::Esc), Idle()}}));
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(zuktest::MatchesGolden("sequence_closing"));
    const std::vector<std::string> rows = headless::ScreenRows();
    EXPECT_EQ(rows[23], std::string(80, ' '));
    EXPECT_EQ(rows[24], std::string(80, ' '));
    EXPECT_EQ(headless::CursorText(), "cursor 1 24 6 7 visible");
    // Full brightness again: the palette equals the one captured at start.
    for (int c = 0; c < 16; ++c) {
        const platform::Rgb rgb = platform::TextColorRgb(c);
        const int entry = platform::ColorToDacEntry(c) * 3;
        EXPECT_EQ(rgb, (platform::Rgb{screen::Palette.SavedPalette[entry],
                                      screen::Palette.SavedPalette[entry + 1],
                                      screen::Palette.SavedPalette[entry + 2]}));
    }
}

TEST_F(MainSequence, KeyDuringTheTitleFadeInEndsTheTitleAfterTheScroll) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", kDataFile);
    bool menuReached = false;
    bool cursorHidden = false;
    // The setup fade-out takes 64 steps of 30 ms paced by the retrace (about 2.7 s); the title's
    // fade-in follows over 64 frames (0.9 s), then the scroll.
    headless::Run(control::ZukMain,
                  Join({{Idle()},
                        ChooseNoSound(),
                        {Sleep(1000), Key(keys::ForChar('a')), Sleep(2300),
                         Call([&] { cursorHidden = !platform::Cursor().visible(); }),
                         Key(keys::ForChar('b')), Idle(), Call([&] {
                             // The title ended by itself ('b'); the main menu now runs.
                             menuReached = headless::AttrAt(2, 2) == 0x0B;
                         })}}));
    EXPECT_TRUE(cursorHidden);
    EXPECT_TRUE(menuReached);
}

TEST_F(MainSequence, KeyDuringTheSetupFadeDoesNotEndTheTitle) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", kDataFile);
    bool checked = false;
    headless::Run(
        control::ZukMain,
        Join({{Idle()}, ChooseNoSound(), {Sleep(1000), Key(keys::ForChar('a')), Idle(), Call([&] {
                                              // Still the title, waiting for its key.
                                              EXPECT_TRUE(
                                                  zuktest::MatchesGoldenReadOnly("sequence_title"));
                                              checked = true;
                                          })}}));
    EXPECT_TRUE(checked);
}

}  // namespace
