// The highlight-bar menus over the contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/main_menu.h"
#include "screen/shared.h"
#include "menus/menu_tables.h"
#include "platform/console.h"
#include "frontends/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/images.h"
#include "screen/snapshots.h"
#include "tests/support/golden.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Step;

// The main menu as the main sequence starts it.
void MainMenuProgram() {
    screen::InitScreenService();
    platform::console::TextColor(15);
    platform::console::TextBackground(0);
    screen::HideCursor();
    screen::Shared.SelectedRow = 2;
    screen::ShowMainMenuScreen();
    menus::RunMainMenu();
    platform::console::Write("menus ended");
}

std::vector<Step> Keys(std::uint16_t keystroke, int count) {
    return std::vector<Step>(static_cast<std::size_t>(count), Key(keystroke));
}

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The Enter path from the main menu into a submenu: the main menu item's index.
struct SubMenuCase {
    const char* golden;
    const menus::MenuTable* menu;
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

std::vector<Step> IntoMenu(const SubMenuCase& c) {
    if (c.mainIndex < 0) return {Idle()};
    return Then(Keys(keys::Down, c.mainIndex), {Key(keys::Enter), Idle()});
}

::testing::AssertionResult LabelsShowSelection(const menus::MenuTable& menu, int selectedIndex) {
    for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
        const menus::MenuItem& item = menu.items[i];
        const std::string_view label = i == selectedIndex ? item.highlightLabel : item.normalLabel;
        const int want = i == selectedIndex ? 0x0B : 0x08;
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
            for (std::size_t c = label.size(); c < item.normalLabel.size(); ++c) {
                if (headless::AttrAt(item.column + static_cast<int>(c), item.row) != 0x08) {
                    return ::testing::AssertionFailure()
                           << "row " << int{item.row} << " tail not normal";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Menus, EachMenuOpensWithItsFirstItemHighlighted) {
    for (const SubMenuCase& c : kMenus) {
        static const SubMenuCase* current;
        current = &c;
        headless::Run(&MainMenuProgram,
                      Then(IntoMenu(c), {Call([] {
                               EXPECT_TRUE(zuktest::MatchesGolden(current->golden));
                               EXPECT_TRUE(LabelsShowSelection(*current->menu, 0));
                           })}));
    }
}

TEST(Menus, MovingToAnItemHighlightsExactlyIt) {
    for (const SubMenuCase& c : kMenus) {
        for (int i = 0; i < static_cast<int>(c.menu->items.size()); ++i) {
            static const SubMenuCase* current;
            static int index;
            current = &c;
            index = i;
            headless::Run(&MainMenuProgram,
                          Then(Then(IntoMenu(c), Keys(keys::Down, i)),
                               {Idle(), Call([] {
                                    EXPECT_TRUE(LabelsShowSelection(*current->menu, index))
                                        << current->golden << " item " << index;
                                    EXPECT_EQ(screen::Shared.SelectedRow, current->menu->items[index].row);
                                })}));
        }
    }
}

TEST(Menus, BoundsAndIgnoredKeysChangeAndDrawNothing) {
    for (const SubMenuCase& c : kMenus) {
        static const SubMenuCase* current;
        static std::uint64_t generation;
        current = &c;
        const int last = static_cast<int>(c.menu->items.size()) - 1;
        // Up on the first row; letters, digits and unknown extended keys; Down held past the end.
        headless::Run(&MainMenuProgram,
                      Then(IntoMenu(c), {Call([] { generation = platform::DisplayGeneration(); }),
                                         Key(keys::Up), Key(keys::ForChar('x')),
                                         Key(keys::ForChar('7')), Key(keys::Function(5)),
                                         Key(keys::PgDn), Key(keys::Left), Idle(), Call([] {
                                             EXPECT_EQ(platform::DisplayGeneration(), generation)
                                                 << current->golden;
                                             EXPECT_TRUE(LabelsShowSelection(*current->menu, 0));
                                         })}));
        static int lastIndex;
        lastIndex = last;
        headless::Run(&MainMenuProgram,
                      Then(Then(IntoMenu(c), Keys(keys::Down, last + 5)),
                           {Idle(), Call([] {
                                EXPECT_TRUE(LabelsShowSelection(*current->menu, lastIndex));
                                generation = platform::DisplayGeneration();
                            }),
                            Key(keys::Down), Idle(),
                            Call([] { EXPECT_EQ(platform::DisplayGeneration(), generation); })}));
    }
}

TEST(Menus, EscInASubmenuReturnsToTheMainMenuOnItsItem) {
    headless::Run(
        &MainMenuProgram,
        {Key(keys::Down), Key(keys::Down), Key(keys::Enter), Key(keys::Down), Idle(),
         Key(keys::Esc), Idle(), Call([] { EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 2)); }),
         // Entering again starts on the submenu's first row.
         Key(keys::Enter), Idle(),
         Call([] { EXPECT_TRUE(LabelsShowSelection(menus::InterviewsMenu, 0)); })});
}

TEST(Menus, EscInTheMainMenuEndsTheMenus) {
    const headless::Result result =
        headless::Run(&MainMenuProgram, {Key(keys::Down), Key(keys::Esc), Idle()});
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(screen::Shared.QuitFlag);
    EXPECT_EQ(headless::TextAt(16, 3, 11), "menus ended");  // just after the highlighted label
}

TEST(Menus, FarewellLetterLabelChangesCaseWhenSelected) {
    headless::Run(&MainMenuProgram,
                  {Key(keys::Down), Key(keys::Enter), Key(keys::Down), Key(keys::Down), Idle(),
                   Call([] { EXPECT_EQ(headless::TextAt(52, 7, 24), "  SW's farewell letter  "); }),
                   Key(keys::Down), Idle(), Call([] {
                       EXPECT_EQ(headless::TextAt(52, 7, 24), "  SW's Farewell letter  ");
                   })});
    for (const menus::MenuItem& item : menus::BestAnsisMenu.items)
        EXPECT_EQ(item.highlightLabel.size(), 29u);
}

TEST(Menus, KeysTypedAheadDuringASubmenuAreProcessedInOrder) {
    headless::Run(&MainMenuProgram,
                  {Key(keys::Enter), Key(keys::Esc), Key(keys::Down), Key(keys::Down), Idle(),
                   Call([] { EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 2)); })});
}

TEST(Menus, ScanCodeLeftByTheTitleMovesNothing) {
    // An arrow key ended the title: its scan code (80) is still held by the key reader.
    headless::Run(
        [] {
            platform::PushKeystroke(keys::Down);
            platform::console::ReadKey();
            MainMenuProgram();
        },
        {Idle(), Call([] {
             EXPECT_TRUE(LabelsShowSelection(menus::MainMenu, 0));
             EXPECT_EQ(screen::Shared.LastKey, 'P');
         })});
}

}  // namespace
