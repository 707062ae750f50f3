// The table of contents: the six highlight-bar menus as fixed tables. The sections they
// open are those of reading::kIssueSections, each opened by exactly one entry; the build checks it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace menus {

struct MenuTable;

enum class ActionKind : std::uint8_t { SubMenu, Article, Ansi };

struct MenuAction {
    ActionKind kind;
    const MenuTable* subMenu = nullptr;  // SubMenu: the menu to run ...
    std::int16_t subMenuRow = 0;         // ... entered with this row selected
    std::string_view section{};          // Article, Ansi: the data-file section
    std::string_view title{};            // Article: the viewer's header lines
    std::string_view author{};
    std::uint8_t terminator = 0;  // Ansi: the byte that ends the section (from kIssueSections)
};

struct MenuItem {
    std::uint8_t column;  // 1-based
    std::uint8_t row;
    std::string_view normalLabel;     // written in colour 8
    std::string_view highlightLabel;  // written over it in colour 11 when selected
    MenuAction action;
};

struct MenuTable {
    std::span<const MenuItem> items;  // in row order, on consecutive rows
    std::int16_t firstRow;            // the bounds for Up and Down
    std::int16_t lastRow;
};

extern const MenuTable MainMenu;
extern const MenuTable IntroductionMenu;
extern const MenuTable ArticlesMenu;
extern const MenuTable InterviewsMenu;
extern const MenuTable PackReviewsMenu;
extern const MenuTable BestAnsisMenu;

}  // namespace menus
