// The pictures shown whole and the title scroll.
#include "assets/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/images.h"
#include "screen/shared.h"
#include "tests/support/program_test.h"

namespace {

namespace console = platform::console;
using headless::Call;
using headless::Key;
using headless::Sleep;

using Images = zuktest::ProgramTest;
using TitleScroll = zuktest::ProgramTest;

const std::uint8_t* Text() {
    return platform::TextMemory(platform::kColorTextSegment);
}

// A cell no picture holds: a smiling face, light magenta on red.
constexpr std::uint8_t kMarkChar = 0x02;
constexpr std::uint8_t kMarkAttr = 0x4D;

bool IsMarked(int column, int row) {
    const std::uint8_t* cell = Text() + ((row - 1) * 80 + (column - 1)) * 2;
    return cell[0] == kMarkChar && cell[1] == kMarkAttr;
}

// Each picture over a screen of marked cells: its rows replace every cell, the rows below it keep
// theirs, and a label of the picture stands where the reader sees it.
TEST_F(Images, PicturesCoverTheirRowsAndLeaveTheRowsBelow) {
    struct Case {
        const char* name;
        void (*show)();
        int rows;
        int column, row;
        const char* label;
    };
    const Case cases[] = {
        {"setup", screen::ShowSetupScreen, 22, 6, 13, "Select Sound Card [1/4]"},
        {"main menu", screen::ShowMainMenuScreen, 25, 3, 12, "c o n t e n t s"},
        {"submenu", screen::ShowSubMenuScreen, 25, 48, 3, "z u k \u00b7 issue three"},
        {"viewer", screen::ShowViewerScreen, 25, 3, 23, "Esc exit"},
        {"closing", screen::ShowClosingScreen, 23, 3, 14, "thanks for reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Run(
            [&] {
                std::uint8_t* text = platform::TextMemory(platform::kColorTextSegment);
                for (int i = 0; i < platform::kPageCells; ++i) {
                    text[2 * i] = kMarkChar;
                    text[2 * i + 1] = kMarkAttr;
                }
                c.show();
            },
            {});
        const std::string label = c.label;
        const auto cells = std::count_if(label.begin(), label.end(),
                                         [](char b) { return (b & 0xC0) != 0x80; });  // UTF-8
        EXPECT_EQ(headless::TextAt(c.column, c.row, static_cast<int>(cells)), label);
        int wrong = 0;
        std::string first;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                if (IsMarked(column, row) == (row > c.rows)) continue;
                if (wrong++ == 0)
                    first = "(" + std::to_string(column) + "," + std::to_string(row) + ") " +
                            (row > c.rows ? "drawn over" : "not drawn");
            }
        }
        EXPECT_EQ(wrong, 0) << "cells wrong, the first " << first;
    }
}

// The visible rows after scroll step k are picture rows k+1 .. k+25.
bool ShowsPictureFromRow(int firstRow) {
    const std::uint8_t* picture = assets::IntroPicture.data();
    for (int row = 0; row < 25; ++row) {
        const int pictureRow = firstRow + row;  // 1-based
        if (pictureRow > 72) return false;
        if (std::memcmp(Text() + row * 160, picture + (pictureRow - 1) * 160, 160) != 0)
            return false;
    }
    return true;
}

TEST_F(TitleScroll, ClimbsOneRowPerStepThenWaitsForAKey) {
    std::vector<bool> stepShown;
    std::vector<headless::Step> steps;
    // Each step ends with a 3 ms delay; sample in the middle of the delays.
    steps.push_back(Sleep(1));
    for (int k = 1; k <= 47; ++k) {
        steps.push_back(Call([&] {
            const int step = static_cast<int>(stepShown.size()) + 1;
            stepShown.push_back(ShowsPictureFromRow(step + 1));
        }));
        steps.push_back(Sleep(3));
    }
    steps.push_back(Key(platform::keys::ForChar('q')));
    headless::Run([] { screen::ScrollIntroPicture(); }, steps);
    ASSERT_EQ(stepShown.size(), 47u);
    for (int k = 1; k <= 47; ++k) EXPECT_TRUE(stepShown[k - 1]) << "step " << k;
    EXPECT_TRUE(ShowsPictureFromRow(48));
    // The picture's six trailing zero bytes lie just below the visible screen.
    for (int i = 4000; i < 4006; ++i) EXPECT_EQ(Text()[i], 0) << i;
    EXPECT_EQ(screen::Shared.LastKey, 'q');
}

TEST_F(TitleScroll, AKeyDuringTheScrollEndsTheWaitOnlyAfterStep47) {
    platform::Nanos endTime = 0;
    headless::Run(
        [&] {
            screen::ScrollIntroPicture();
            endTime = platform::Now();
        },
        {Key(platform::keys::Down), Sleep(1000)});
    EXPECT_EQ(endTime, 47 * 3 * platform::kNanosPerMs);
    EXPECT_EQ(screen::Shared.LastKey,
              0);  // an extended key: its scan code stays with the key reader
    EXPECT_TRUE(console::KeyPressed());
    EXPECT_EQ(console::ReadKey(), 80);
}

}  // namespace
