// The highlight-bar menus over the contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "menus/main_menu.h"
#include "menus/menu_tables.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/images.h"
#include "screen/shared.h"
#include "screen/snapshots.h"
#include "tests/support/golden.h"
#include "tests/support/program_test.h"
#include "tests/support/steps.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using zuktest::Join;
using zuktest::Press;
using zuktest::Steps;

using Menus = zuktest::ProgramTest;

// Runs the main menu as the sequence does, then writes "menus ended" where the cursor stands, so a
// test can tell both that the menus returned and where they left the cursor.
void MainMenuProgram() {
    zuktest::RunMainMenuAsTheSequenceDoes();
    platform::console::Write("menus ended");
}

// The Enter path from the main menu into a submenu: the main menu item's index.
struct SubMenuCase {
    const char* golden;
    const menus::MenuTable* menu;
    // Items are counted from 0, so 7 is the eighth main menu item.
    int mainIndex;  // -1: the main menu itself
};
const SubMenuCase kMenus[] = {
    {"menu_main", &menus::MainMenu, -1},
    {"menu_introduction", &menus::IntroductionMenu, 0},
    {"menu_articles", &menus::ArticlesMenu, 1},
    {"menu_interviews", &menus::InterviewsMenu, 2},
    {"menu_pack_reviews", &menus::PackReviewsMenu, 3},
    {"menu_best_ansis", &menus::BestAnsisMenu, 7},
};

// Opening a submenu ends with an Idle so that it is fully drawn before the checks that follow run.
Steps IntoMenu(const SubMenuCase& c) {
    if (c.mainIndex < 0) return {Idle()};
    return Join({zuktest::OpenItem(c.mainIndex), {Idle()}});
}

::testing::AssertionResult LabelsShowSelection(const menus::MenuTable& menu, int selectedIndex) {
    // Each item must read its highlight label in attribute 0x0B if it is the selected one, and its
    // normal label in 0x08 otherwise; the first cell that differs fails the check.
    for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
        const menus::MenuItem& item = menu.items[i];
        const std::string_view label = i == selectedIndex ? item.highlightLabel : item.normalLabel;
        const int want = i == selectedIndex ? 0x0B : 0x08;
        // The text is checked before the attributes; on a mismatch, 32 columns of the row are
        // reported so the failure shows what was drawn instead.
        if (headless::TextAt(item.column, item.row, static_cast<int>(label.size())) != label) {
            return ::testing::AssertionFailure()
                   << "row " << int{item.row} << " reads '"
                   << headless::TextAt(item.column, item.row, 32) << "'";
        }
        for (std::size_t c = 0; c < label.size(); ++c) {
            if (headless::AttrAt(item.column + static_cast<int>(c), item.row) != want) {
                return ::testing::AssertionFailure()
                       << "row " << int{item.row} << " column " << item.column + c
                       << " has the wrong attribute";
            }
        }
        // A highlight shorter than its normal label leaves the rest of the normal label.
        if (i == selectedIndex && item.normalLabel.size() > label.size()) {
            // The cells past a shorter highlight label still belong to the normal label and must
            // keep its attribute 0x08.
            for (std::size_t c = label.size(); c < item.normalLabel.size(); ++c) {
                if (headless::AttrAt(item.column + static_cast<int>(c), item.row) != 0x08) {
                    return ::testing::AssertionFailure()
                           << "row " << int{item.row} << " tail not normal";
                }
            }
        }
    }
    // This is reached only if every item has passed both the text and the attribute checks.
    return ::testing::AssertionSuccess();
}

// Each case starts a fresh run, so the golden screen and the highlight are taken at the moment its
// menu first opens.
TEST_F(Menus, EachMenuOpensWithItsFirstItemHighlighted) {
    for (const SubMenuCase& c : kMenus) {
        headless::Run(MainMenuProgram, Join({IntoMenu(c), {Call([&] {
                                                 EXPECT_TRUE(zuktest::MatchesGolden(c.golden));
                                                 EXPECT_TRUE(LabelsShowSelection(*c.menu, 0));
                                             })}}));
    }
}

// Pressing Down i times from row 0 must select item i alone, and Shared.SelectedRow must follow it
// to that item's screen row.
TEST_F(Menus, MovingToAnItemHighlightsExactlyIt) {
    for (const SubMenuCase& c : kMenus) {
        for (int i = 0; i < static_cast<int>(c.menu->items.size()); ++i) {
            headless::Run(MainMenuProgram, Join({IntoMenu(c),
                                                 Press(keys::Down, i),
                                                 {Idle(), Call([&] {
                                                      EXPECT_TRUE(LabelsShowSelection(*c.menu, i))
                                                          << c.golden << " item " << i;
                                                      EXPECT_EQ(screen::Shared.SelectedRow,
                                                                c.menu->items[i].row);
                                                  })}}));
        }
    }
}

// DisplayGeneration is read before the keys and again after them; if it is unchanged, the keys
// drew nothing at all, not merely the same picture.
TEST_F(Menus, BoundsAndIgnoredKeysChangeAndDrawNothing) {
    for (const SubMenuCase& c : kMenus) {
        std::uint64_t generation = 0;
        const int last = static_cast<int>(c.menu->items.size()) - 1;
        // Up on the first row; letters, digits and unknown extended keys; Down held past the end.
        headless::Run(MainMenuProgram,
                      Join({IntoMenu(c),
                            {Call([&] { generation = platform::DisplayGeneration(); })},
                            Press({keys::Up, keys::ForChar('x'), keys::ForChar('7'),
                                   keys::Function(5), keys::PgDn, keys::Left}),
                            {Idle(), Call([&] {
                                 EXPECT_EQ(platform::DisplayGeneration(), generation) << c.golden;
                                 EXPECT_TRUE(LabelsShowSelection(*c.menu, 0));
                             })}}));
        // Pressing Down last + 5 times must stop on the last item; one more Down after the idle
        // must leave the generation as it was.
        headless::Run(MainMenuProgram, Join({IntoMenu(c),
                                             Press(keys::Down, last + 5),
                                             {Idle(), Call([&] {
                                                  EXPECT_TRUE(LabelsShowSelection(*c.menu, last));
                                                  generation = platform::DisplayGeneration();
                                              }),
                                              Key(keys::Down), Idle(), Call([&] {
                                                  EXPECT_EQ(platform::DisplayGeneration(),
                                                            generation);
                                              })}}));
    }
}

// Opening main item 2 (Interviews) and pressing Esc must return to the main menu with item 2 still
// selected.
TEST_F(Menus, EscInASubmenuReturnsToTheMainMenuOnItsItem) {
    headless::Run(MainMenuProgram,
                  Join({zuktest::OpenItem(2),
                        {Key(keys::Down), Idle(), Key(keys::Esc), Idle(),
                         Call([] { EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 2)); }),
                         // Entering again starts on the submenu's first row.
                         Key(keys::Enter), Idle(), Call([] {
                             EXPECT_TRUE(LabelsShowSelection(menus::InterviewsMenu, 0));
                         })}}));
}

// Down selects main item 1 and Esc ends the menus, which sets QuitFlag; the program's text then
// lands at column 16 of row 3.
TEST_F(Menus, EscInTheMainMenuEndsTheMenus) {
    const headless::Result result =
        headless::Run(MainMenuProgram, {Key(keys::Down), Key(keys::Esc), Idle()});
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(screen::Shared.QuitFlag);
    EXPECT_EQ(headless::TextAt(16, 3, 11), "menus ended");  // just after the highlighted label
}

// Two Downs in Articles select the row 7 item, which reads "farewell" in its highlight label; one
// more Down moves off it, and the normal label reads "Farewell".
TEST_F(Menus, FarewellLetterLabelChangesCaseWhenSelected) {
    headless::Run(
        MainMenuProgram,
        Join({zuktest::OpenItem(1),
              Press(keys::Down, 2),
              {Idle(),
               Call([] { EXPECT_EQ(headless::TextAt(52, 7, 24), "  SW's farewell letter  "); }),
               Key(keys::Down), Idle(),
               Call([] { EXPECT_EQ(headless::TextAt(52, 7, 24), "  SW's Farewell letter  "); })}}));
    // Every highlight label of the Best ANSIs menu is 29 characters long.
    for (const menus::MenuItem& item : menus::BestAnsisMenu.items)
        EXPECT_EQ(item.highlightLabel.size(), 29u);
}

// All four keys are typed before the menu reads any of them. Enter opens the first submenu, Esc
// closes it again, and the two Downs then move the main menu from item 0 to item 2.
TEST_F(Menus, KeysTypedAheadDuringASubmenuAreProcessedInOrder) {
    headless::Run(MainMenuProgram,
                  {Key(keys::Enter), Key(keys::Esc), Key(keys::Down), Key(keys::Down), Idle(),
                   Call([] { EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 2)); })});
}

TEST_F(Menus, ScanCodeLeftByTheTitleMovesNothing) {
    // An arrow key ended the title: its scan code (80) is still held by the key reader.
    headless::Run(
        [] {
            // ReadKey takes the 0 byte of the extended Down key and holds back its scan code 80.
            platform::PushKeystroke(keys::Down);
            platform::console::ReadKey();
            MainMenuProgram();
        },
        {Idle(), Call([] {
             EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 0));
             // 80 is the code of 'P'. The menu reads the held byte as its last key, yet the
             // highlight stays on item 0.
             EXPECT_EQ(screen::Shared.LastKey, 'P');
         })});
}

}  // namespace
